/*
 * Turns curvix-measure's arguments into a MeasureOptions and an error line, and supplies the usage
 * line and help text. parseMeasureOptions walks the arguments from left to right and splits
 * "--option=value". It looks each name up first in the table of switches, then in the table of
 * options that take a value. Each handler parses its value into the options and returns an empty
 * string or a message; the first message ends the walk. Only after every argument has been read
 * does checkTogether reject bad combinations and set outKind from the --out name.
 */
#include "MeasureOptions.h"

#include "analysis/SiValue.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <map>

namespace curvix::measure
{

namespace
{
    // Each char is cast to unsigned char before std::tolower, because passing a negative char (a
    // non-ASCII byte where char is signed) to it is undefined. The string is taken by value,
    // changed in place and returned.
    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c)
                        { return (char) std::tolower (c); });
        return text;
    }

    // The size test runs first, so text.size() - end.size() cannot wrap around. For example, "a"
    // against ".csv" gives false without calling compare.
    bool endsWith (const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
    }

    /** A quantity with SI multiplier and unit within [low, high], or why not, naming the option. */
    std::string readQuantity (const std::string& option, const std::string& text, const char* what, double low, double high, std::optional<double>& target)
    {
        // A text the SI parser cannot read yields the "expects" message, which quotes the option,
        // the kind of value and the text as given.
        const auto parsed = analysis::parseSiValue (text);

        if (! parsed)
            return "option " + option + " expects " + what + ", got '" + text + "'";

        // The negated form also rejects NaN, since every comparison with NaN is false. With --rate
        // 4k, 4000 lies below 8000 and the message gives both bounds in SI form.
        if (! (*parsed >= low && *parsed <= high))
            return "option " + option + " must lie between " + analysis::formatSiValue (low) + " and " + analysis::formatSiValue (high) + ", got '" + text + "'";

        // The target is written only once the value is valid. On any error it keeps its earlier
        // value.
        target = *parsed;
        return {};
    }

    /** A whole number within [low, high]. */
    std::string readCount (const std::string& option, const std::string& text, int low, int high, int& target)
    {
        char* end = nullptr;
        // strtol sets ERANGE on overflow but never clears errno, so it is cleared here to make the
        // overflow test below mean this call.
        errno = 0;
        const auto value = std::strtol (text.c_str(), &end, 10);

        // The empty case is needed because strtol on "" stops at once with *end == '\0' and would
        // otherwise pass as 0. Trailing text such as "12x" leaves *end at 'x'. strtol skips
        // leading whitespace and takes a sign, so " 5" and "+5" are accepted.
        if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || value < low || value > high)
            return "option " + option + " expects a whole number from " + std::to_string (low) + " to " + std::to_string (high) + ", got '" + text + "'";

        // The value lies within [low, high], both ints, so the cast keeps it.
        target = (int) value;
        return {};
    }

    /** The volume: 0 to 1 as the knob has it, or a level in dB (0 dB is full scale). */
    std::string readVolume (const std::string& text, std::optional<double>& target)
    {
        // Lowercasing first lets "dB", "DB" and "db" all select the decibel branch.
        const auto lower = lowerCase (text);

        if (endsWith (lower, "db"))
        {
            char* end = nullptr;
            // This drops the two-letter suffix: "-12dB" leaves "-12".
            const auto number = lower.substr (0, lower.size() - 2);
            const auto db = std::strtod (number.c_str(), &end);

            // This rejects a bare "dB" (empty number), trailing characters, inf or nan, and any
            // level above 0 dB, which would be louder than full scale.
            if (number.empty() || end == nullptr || *end != '\0' || ! std::isfinite (db) || db > 0.0)
                return "option --volume expects a level from 0 to 1 or in dB up to 0dB, got '" + text + "'";

            // Amplitude from dB: -12 gives 10^(-0.6), about 0.251, and 0 gives 1. Very low levels
            // approach 0 but stay positive.
            target = std::pow (10.0, db / 20.0);
            return {};
        }

        // Without a dB suffix, the volume is a plain SI number on the knob's 0 to 1 scale.
        return readQuantity ("--volume", text, "a level from 0 to 1 or in dB such as -12dB", 0.0, 1.0, target);
    }

    std::string readInduxor (const std::string& text, MeasureOptions& options)
    {
        const auto comma = text.find (',');

        // Exactly one comma is required: "120,400u" passes, while "120" and "1,2,3" are rejected.
        if (comma == std::string::npos || text.find (',', comma + 1) != std::string::npos)
            return "option --induxor expects the exciter coil's resistance and inductance separated by a comma (such as 120,400u), got '" + text + "'";

        // The resistance must lie between 1 and 10k ohm. The inductance is read only if the
        // resistance was accepted, so only the first error is reported.
        auto message = readQuantity ("--induxor", text.substr (0, comma), "a resistance such as 120", 1.0, 10000.0, options.induxorOhm);

        if (message.empty())
            message = readQuantity ("--induxor", text.substr (comma + 1), "an inductance such as 400u or 0.4mH", 0.1e-3, 300.0e-3, options.induxorHenry);

        // Compensation is switched on whenever --induxor is read. A later --no-induxor switches it
        // off again, because arguments apply in command-line order.
        options.induxorLoad = true;
        return message;
    }

    /** An option that takes a value, and what it does with it. */
    using ValueOption = std::function<std::string (const std::string& value, MeasureOptions&)>;

    /** A switch and what it sets. */
    using FlagOption = std::function<void (MeasureOptions&)>;

    // This map is a function-local static, built once on first use. Paired switches such as --sync
    // and --no-sync write the same optional, so the last one given wins. An optional that neither
    // switch sets stays empty.
    const std::map<std::string, FlagOption>& flagOptions()
    {
        static const std::map<std::string, FlagOption> flags {
            {"--help", [] (MeasureOptions& o) { o.showHelp = true; }},
            {"-h", [] (MeasureOptions& o) { o.showHelp = true; }},
            {"--version", [] (MeasureOptions& o) { o.showVersion = true; }},
            {"--json", [] (MeasureOptions& o) { o.json = true; }},
            {"--no-settings", [] (MeasureOptions& o) { o.noSettings = true; }},
            {"--six-db", [] (MeasureOptions& o) { o.sixDb = true; }},
            {"--no-six-db", [] (MeasureOptions& o) { o.sixDb = false; }},
            {"--sync", [] (MeasureOptions& o) { o.sync = true; }},
            {"--no-sync", [] (MeasureOptions& o) { o.sync = false; }},
            {"--fast", [] (MeasureOptions& o) { o.fast = true; }},
            {"--precise", [] (MeasureOptions& o) { o.fast = false; }},
            {"--auto-level", [] (MeasureOptions& o) { o.autoLevel = true; }},
            {"--no-auto-level", [] (MeasureOptions& o) { o.autoLevel = false; }},
            {"--no-induxor", [] (MeasureOptions& o) { o.induxorLoad = false; }},
            {"--no-calibration", [] (MeasureOptions& o) { o.noCalibration = true; }},
            {"--impedance", [] (MeasureOptions& o) { o.impedance = true; }},
            {"--no-impedance", [] (MeasureOptions& o) { o.impedance = false; }},
            {"--no-standards", [] (MeasureOptions& o) { o.noStandards = true; }},
        };
        return flags;
    }

    // This rejects an empty value, as in "--out=" or "--out ''". The target keeps its earlier
    // value.
    std::string requireText (const std::string& option, const std::string& value, std::string& target)
    {
        if (value.empty())
            return "option " + option + " needs a value";

        target = value;
        return {};
    }

    // This overload serves optional targets: the optional is assigned only when the text is
    // non-empty.
    std::string requireText (const std::string& option, const std::string& value, std::optional<std::string>& target)
    {
        std::string text;
        auto message = requireText (option, value, text);

        if (message.empty())
            target = text;

        return message;
    }

    // This is another function-local static map. Every handler returns an empty string on success
    // or a one-line message naming the option.
    const std::map<std::string, ValueOption>& valueOptions()
    {
        static const std::map<std::string, ValueOption> options {
            {"--out", [] (const std::string& v, MeasureOptions& o) { return requireText ("--out", v, o.outFile); }},
            {"--calibrate", [] (const std::string& v, MeasureOptions& o) { return requireText ("--calibrate", v, o.calibrateFile); }},
            {"--via", [] (const std::string& v, MeasureOptions& o) -> std::string
             {
                 // The match is exact and case-sensitive: "Coil" is rejected.
                 if (v == "loopback")
                     o.calibrateVia = CalibrationVia::loopback;
                 else if (v == "coil")
                     o.calibrateVia = CalibrationVia::referenceCoil;
                 else
                     return "option --via expects loopback or coil, got '" + v + "'";

                 return {};
             }},
            {"--device-type", [] (const std::string& v, MeasureOptions& o) -> std::string
             {
                 // The match is case-insensitive, and the result is normalised to "JACK" or
                 // "ALSA". upper is a const char*, so an unknown type is recognised by converting
                 // it to a string and testing for "".
                 const auto upper = lowerCase (v) == "jack" ? "JACK" : lowerCase (v) == "alsa" ? "ALSA" : "";

                 if (std::string (upper).empty())
                     return "option --device-type expects JACK or ALSA, got '" + v + "'";

                 o.deviceType = upper;
                 return {};
             }},
            {"--input", [] (const std::string& v, MeasureOptions& o) { return requireText ("--input", v, o.input); }},
            {"--output", [] (const std::string& v, MeasureOptions& o) { return requireText ("--output", v, o.output); }},
            {"--rate", [] (const std::string& v, MeasureOptions& o) { return readQuantity ("--rate", v, "a sample rate such as 48000 or 48k", 8000.0, 768000.0, o.sampleRate); }},
            {"--block", [] (const std::string& v, MeasureOptions& o)
             {
                 // The count goes into a local first, so blockSize stays unset when the value is
                 // rejected.
                 int size = 0;
                 auto message = readCount ("--block", v, 16, 8192, size);
                 if (message.empty())
                     o.blockSize = size;
                 return message;
             }},
            {"--connect-out", [] (const std::string& v, MeasureOptions& o) { return requireText ("--connect-out", v, o.connectOut); }},
            {"--connect-in", [] (const std::string& v, MeasureOptions& o) { return requireText ("--connect-in", v, o.connectIn); }},
            {"--connect-in2", [] (const std::string& v, MeasureOptions& o) { return requireText ("--connect-in2", v, o.connectIn2); }},
            {"--resistor", [] (const std::string& v, MeasureOptions& o) { return readQuantity ("--resistor", v, "a resistance such as 100k", 10.0, 10.0e6, o.resistorOhm); }},
            {"--open", [] (const std::string& v, MeasureOptions& o) { return requireText ("--open", v, o.openFile); }},
            {"--short", [] (const std::string& v, MeasureOptions& o) { return requireText ("--short", v, o.shortFile); }},
            {"--from", [] (const std::string& v, MeasureOptions& o) { return readQuantity ("--from", v, "a frequency such as 40 or 1k", 40.0, 20000.0, o.fromHz); }},
            {"--to", [] (const std::string& v, MeasureOptions& o) { return readQuantity ("--to", v, "a frequency such as 10k", 40.0, 20000.0, o.toHz); }},
            {"--induxor", [] (const std::string& v, MeasureOptions& o) { return readInduxor (v, o); }},
            {"--volume", [] (const std::string& v, MeasureOptions& o) { return readVolume (v, o.volume); }},
            {"--gain", [] (const std::string& v, MeasureOptions& o)
             {
                 // A trailing "dB" in any case is stripped before SI parsing: "-6dB" becomes "-6",
                 // which lies within -20 to 20.
                 auto text = v;
                 if (endsWith (lowerCase (text), "db"))
                     text.resize (text.size() - 2);
                 return readQuantity ("--gain", text, "an input gain in dB from -20 to 20", -20.0, 20.0, o.gainDb);
             }},
            {"--calibration", [] (const std::string& v, MeasureOptions& o) { return requireText ("--calibration", v, o.calibrationFile); }},
            {"--passes", [] (const std::string& v, MeasureOptions& o) { return readCount ("--passes", v, 1, 100, o.passes); }},
            {"--name", [] (const std::string& v, MeasureOptions& o)
             {
                 // Unlike the requireText options, --name accepts any value, including an empty
                 // one.
                 o.name = v;
                 return std::string();
             }},
            {"--reference", [] (const std::string& v, MeasureOptions& o) { return requireText ("--reference", v, o.referenceFile); }},
            {"--limits", [] (const std::string& v, MeasureOptions& o) { return requireText ("--limits", v, o.limitsFile); }},
            {"--tolerance", [] (const std::string& v, MeasureOptions& o)
             {
                 // The same "dB" stripping applies here: "0.5dB" reads as 0.5, which must lie
                 // between 0.001 and 100.
                 auto text = v;
                 if (endsWith (lowerCase (text), "db"))
                     text.resize (text.size() - 2);
                 return readQuantity ("--tolerance", text, "a tolerance in dB such as 1 or 0.5", 0.001, 100.0, o.toleranceDb);
             }},
            {"--normalise-at", [] (const std::string& v, MeasureOptions& o) { return readQuantity ("--normalise-at", v, "a frequency such as 100 or 1k", 1.0, 100000.0, o.normaliseHz); }},
        };
        return options;
    }

    /** What is wrong with the options as a whole, once each was read. */
    std::string checkTogether (MeasureOptions& o)
    {
        // With --help or --version, no combination is checked, so "--help" alone is usable without
        // --out.
        if (o.showHelp || o.showVersion)
            return {};

        // This check and the next require exactly one of --out and --calibrate.
        if (! o.outFile.empty() && ! o.calibrateFile.empty())
            return "--out and --calibrate exclude each other: a run measures a curve or a calibration";

        if (o.outFile.empty() && o.calibrateFile.empty())
            return "say where the result goes: --out FILE (a curve) or --calibrate FILE (a calibration)";

        if (! o.outFile.empty())
        {
            // outKind is set only here, so a calibration run keeps the default plotFile.
            const auto kind = outputKindOf (o.outFile);

            if (! kind)
                return "--out " + o.outFile + ": the name must end in .curvix (plot file), .txt or .frd (text), .csv (table) or .zma (impedance)";

            // The checks below run in this order, so when several combinations are wrong only the
            // first message is returned.
            o.outKind = *kind;
        }

        if (! o.calibrateFile.empty() && (! o.referenceFile.empty() || ! o.limitsFile.empty()))
            return "a calibration is not judged: --reference and --limits go with --out";

        if (o.calibrationFile && o.noCalibration)
            return "--calibration and --no-calibration exclude each other";

        if (! o.referenceFile.empty() && ! o.limitsFile.empty())
            return "--reference and --limits exclude each other: compare with a curve or with a band";

        // This check and the next make --reference and --tolerance require each other.
        if (! o.referenceFile.empty() && ! o.toleranceDb)
            return "--reference needs --tolerance DB";

        if (o.toleranceDb && o.referenceFile.empty())
            return "--tolerance goes with --reference FILE";

        if (o.normaliseHz && o.referenceFile.empty() && o.limitsFile.empty())
            return "--normalise-at goes with --reference or --limits";

        // This applies only when both ends are given, and equal ends are rejected. A single end is
        // compared with nothing here.
        if (o.fromHz && o.toHz && ! (*o.fromHz < *o.toHz))
            return "--from must lie below --to";

        // Connections are refused only for an explicitly given type other than JACK. When
        // --device-type is absent, no check is made.
        if ((o.connectOut || o.connectIn || o.connectIn2) && o.deviceType && *o.deviceType != "JACK")
            return "--connect-out and --connect-in wire JACK ports: they need --device-type JACK";

        if ((! o.openFile.empty() || ! o.shortFile.empty()) && o.noStandards)
            return "--open and --short exclude --no-standards";

        // Comparing the optional<bool> with true holds only when it is set and true. Unset values
        // and --no-impedance pass.
        if (o.impedance == true && ! o.calibrateFile.empty())
            return "a calibration is measured as a response: --calibrate excludes --impedance";

        if (o.impedance == true && (! o.referenceFile.empty() || ! o.limitsFile.empty()))
            return "an impedance curve is not judged: --reference and --limits go with responses";

        return {};
    }
} // namespace

// The extension is tested at the end of the name in any case: "Curve.FRD" gives curveText, while
// "a.zma.bak" gives nothing.
std::optional<OutputKind> outputKindOf (const std::string& file)
{
    const auto lower = lowerCase (file);

    if (endsWith (lower, ".curvix"))
        return OutputKind::plotFile;

    if (endsWith (lower, ".txt") || endsWith (lower, ".frd"))
        return OutputKind::curveText;

    if (endsWith (lower, ".csv"))
        return OutputKind::csv;

    if (endsWith (lower, ".zma"))
        return OutputKind::impedanceText;

    return std::nullopt;
}

MeasureOptionsResult parseMeasureOptions (const std::vector<std::string>& arguments)
{
    MeasureOptionsResult result;
    auto& options = result.options;

    // The loop also ends as soon as a value handler leaves a message in result.error.
    for (size_t i = 0; i < arguments.size() && result.error.empty(); ++i)
    {
        auto name = arguments[i];

        // Bare words and a lone "-" (shorter than two characters) are rejected, because every
        // argument must be an option or an option's value.
        if (name.size() < 2 || name[0] != '-')
        {
            result.error = "unexpected argument '" + name + "': the result goes after --out or --calibrate";
            break;
        }

        // --option=value is the same as --option value.
        std::optional<std::string> attached;

        // Only names starting with "--" are split, at the first '=': "--name=a=b" gives the value
        // "a=b". "-h=1" is not split and ends as an unknown option.
        if (const auto equals = name.find ('='); name.rfind ("--", 0) == 0 && equals != std::string::npos)
        {
            attached = name.substr (equals + 1);
            name = name.substr (0, equals);
        }

        // Switches are looked up before value options. For a switch, an attached value is an
        // error, and continue then ends the loop through its condition.
        if (const auto flag = flagOptions().find (name); flag != flagOptions().end())
        {
            if (attached)
                result.error = "option " + name + " takes no value";
            else
                flag->second (options);

            continue;
        }

        const auto option = valueOptions().find (name);

        if (option == valueOptions().end())
        {
            result.error = "unknown option " + name;
            break;
        }

        // An option that needs a value but comes last on the line gets this message.
        if (! attached && i + 1 >= arguments.size())
        {
            result.error = "option " + name + " needs a value";
            break;
        }

        // The next argument is consumed as the value even if it starts with '-': "--name --json"
        // names the curve "--json".
        result.error = option->second (attached ? *attached : arguments[++i], options);
    }

    // Combinations are checked only when every single option was read without error.
    if (result.error.empty())
        result.error = checkTogether (options);

    return result;
}

std::string measureUsageLine()
{
    return "usage: curvix-measure [options] --out FILE | --calibrate FILE   (curvix-measure --help for more)";
}

// The help text is one raw string literal, and the ExitStatus values listed in it are kept by
// hand.
std::string measureHelpText()
{
    return R"(Usage: curvix-measure [OPTION]... --out FILE
  or:  curvix-measure [OPTION]... --calibrate FILE [--via loopback|coil]
Measure a pickup's frequency response through an audio device, without the window.

Runs one sweep (or several, averaged) with the same engine and the same settings as the
Curvix application and writes the curve: FILE ending in .curvix is a plot file, .txt or
.frd text (frequency, dB, phase), .csv a table, .zma an impedance curve. Unless
--no-settings is given, every value not given here is the application's stored one
(device, range, modes, levels, calibration, Auto Level, the impedance fixture), so that
the bench and the window agree. On a terminal a progress line shows
the points done and the time left; otherwise only the result is printed.

Result:
  --out FILE            the curve file to write (nothing is written if the run is stopped)
  --calibrate FILE      measure the rig instead and write a calibration file, as the
                        window's Calibrate does; --via loopback (output straight to the
                        input, the default) or --via coil (exciter into a reference coil)
  --name NAME           the curve's name (default: the file's name without extension)
  --passes N            measure N passes and average them (default 1)
  --version             print the version and quit
  --json                print the analysis of the measured curve as one JSON object: the
                        keys curvix-analyse --json prints, and audioSeconds, dropouts,
                        pointsMeasuredAgain (with a verdict: passed, worstDb, worstHz,
                        pointsCompared, peakDifferenceHz, qDifference)

Device:
  --device-type JACK|ALSA   the kind of audio device
  --input NAME, --output NAME
                        the input and output device (JACK: the client, such as system)
  --rate HZ             the sample rate
  --block N             the block size, samples
  --connect-out PORT    JACK: connect Curvix's output to PORT (instead of the system's)
  --connect-in PORT     JACK: connect PORT to Curvix's input (instead of the system's)
  --no-settings         ignore the application's stored settings

Impedance:
  --impedance, --no-impedance
                        measure the device's impedance in a divider: the output drives
                        it through a resistor, input 1 reads the device, input 2 the
                        drive at the resistor; the curve goes to a .zma file (frequency,
                        ohms, degrees) and --json gives the fitted R, L and C
  --resistor OHM        the divider's resistor (such as 100k)
  --open FILE, --short FILE
                        the fixture's standards (.zma, measured as impedance sweeps with
                        the device removed and replaced by a wire), taken out of the
                        curve; --no-standards measures without the window's
  --connect-in2 PORT    JACK: connect PORT (the drive at the resistor) to Curvix's
                        second input

Sweep:
  --from HZ, --to HZ    the range (40 Hz to 20 kHz; SI values such as 1k)
  --six-db, --no-six-db the 6 dB/octave reduction of the drive
  --induxor R,L         the exciter coil's resistance and inductance (such as 120,400u),
                        and its load compensation on; --no-induxor switches it off
  --sync, --no-sync     synchronous detection
  --fast, --precise     the fast sweep, or the precise one
  --volume V            the output level: 0 to 1, or in dB (-12dB)
  --gain DB             the input gain, -20 to 20 dB
  --auto-level, --no-auto-level
                        probe the device and set the volume before measuring
  --calibration FILE    divide this rig calibration out of the curve;
                        --no-calibration measures without one

Verdict:
  --reference FILE --tolerance DB
                        compare with a known good curve (a plot file, text or CSV; its
                        first curve): every point must lie within +-DB of it
  --limits FILE         compare with a band instead: text with three columns, frequency,
                        lower dB, upper dB ("*", "#" and ";" lines are comments)
  --normalise-at HZ     both curves are compared as shapes, each normalised to its level
                        at this frequency (default: the measured curve's first point)

Exit status:
  0    measured and written (and within the band)
  1    measured and written, outside the band
  2    the command line or a file it names is not usable
  3    the audio device could not be opened as asked, a JACK port does not exist, or
       the device stopped
  4    nothing came back: the return stayed too weak to start a curve
  5    the input clipped at some points (written all the same)
  6    some points could not be measured: the return never settled (written all the same)
  7    the result could not be written
  130  stopped by Ctrl+C or SIGTERM: the tone faded out, nothing was written
)";
}

} // namespace curvix::measure
