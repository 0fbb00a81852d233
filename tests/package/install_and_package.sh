#!/usr/bin/env bash
# The program as a Linux desktop installs it: `cmake --install` into a temporary prefix puts the
# programs, the desktop entry, the icons and the MIME type in place, the desktop entry is valid,
# and CPack makes a Debian package whose dependencies dpkg-shlibdeps found.
#
# usage: install_and_package.sh BUILD_DIR
set -euo pipefail
BUILD=$1
source "$(dirname "$0")/../../scripts/shell-helpers.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/curvix-package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

prefix="$WORK/prefix"
cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" || { cat "$WORK/install.log"; fail "cmake --install failed"; }

for f in bin/curvix bin/pickup-sim bin/curvix-analyse bin/curvix-measure share/man/man1/curvix-measure.1.gz share/applications/curvix.desktop \
    share/icons/hicolor/scalable/apps/curvix.svg share/icons/hicolor/256x256/apps/curvix.png \
    share/mime/packages/curvix.xml share/doc/curvix/README.md share/doc/curvix/docs/main-window.png; do
    [ -s "$prefix/$f" ] || fail "not installed: $f"
done
for f in bin/curvix bin/pickup-sim bin/curvix-analyse bin/curvix-measure; do
    [ -x "$prefix/$f" ] || fail "not executable: $f"
done
file "$prefix/share/icons/hicolor/256x256/apps/curvix.png" | grep -q "PNG image data, 256 x 256" || fail "the icon is not a 256 px PNG"
"$prefix/bin/curvix-analyse" --help >/dev/null || fail "the installed curvix-analyse does not run"
"$prefix/bin/curvix-measure" --version | grep -q '^curvix-measure [0-9]' || fail "the installed curvix-measure does not run"
grep -q 'reference.*FILE.*tolerance' <<<"$(zcat "$prefix/share/man/man1/curvix-measure.1.gz")" || fail "the man page of curvix-measure lacks its options"

# The desktop entry: valid, starting the installed program, matching the window's class.
desktop="$prefix/share/applications/curvix.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
grep -qx 'Exec=curvix %f' "$desktop" || fail "the desktop entry does not start bin/curvix"
grep -qx 'StartupWMClass=Curvix' "$desktop" || fail "the desktop entry does not name the window's class"
grep -q 'glob pattern="\*.curvix"' "$prefix/share/mime/packages/curvix.xml" || fail "the MIME type does not claim .curvix files"

# The Debian package.
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/package" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log"; fail "cpack failed"; }
deb=$(ls "$WORK"/package/curvix_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package was made: $(ls "$WORK/package")"
echo "package: $(basename "$deb")"
dpkg-deb --info "$deb" | sed -n 's/^ Depends: /depends: /p'
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6 libjack libfreetype6 libasound2; do
    echo "$depends" | grep -q "$lib" || fail "the package does not depend on $lib: $depends"
done
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/curvix ./usr/bin/pickup-sim ./usr/bin/curvix-analyse ./usr/bin/curvix-measure ./usr/share/man/man1/curvix-measure.1.gz ./usr/share/applications/curvix.desktop \
    ./usr/share/icons/hicolor/256x256/apps/curvix.png ./usr/share/mime/packages/curvix.xml ./usr/share/doc/curvix/README.md; do
    echo "$contents" | grep -q " $f\$" || fail "the package lacks $f"
done
echo "1 passed, 0 failed"
