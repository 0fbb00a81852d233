#pragma once

namespace curvix
{

/** The keys of the settings file, the application's memory between runs. */
namespace SettingsKeys
{
    /** The main window's position on the screen. */
    inline constexpr auto windowX = "windowX";
    inline constexpr auto windowY = "windowY";

    /** The audio device setup, as the framework's device manager writes it. */
    inline constexpr auto audioSetup = "audioSetup";

    /** The processor's parameters, base64 of its state block. */
    inline constexpr auto filterState = "filterState";

    /** What the plot view shows besides the curves: the names of the overlays switched on
        ("cursorReadout", "resonanceTable"), separated by spaces. Missing: all of them. */
    inline constexpr auto viewOptions = "viewOptions";
} // namespace SettingsKeys

} // namespace curvix
