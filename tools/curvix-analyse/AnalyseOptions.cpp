/*
 * Turns the analyser's command-line arguments into options or a single error message. One pass
 * over the arguments sorts them into files and options, accepts --option=value as well as --option
 * value, reads numbers with an SI multiplier and a range check, and stops at the first problem.
 * After the pass, the modes are checked against each other and the action is chosen: help wins
 * over everything, --pickup and --impedance exclude each other, the pickup-only options need
 * --pickup, and the other modes need files. The usage line and help text are what runAnalyse
 * prints after a usage error or for --help.
 */
#include "AnalyseOptions.h"

#include "analysis/SiValue.h"

#include <cmath>
#include <functional>

namespace curvix::analyse
{

namespace
{
    /** What a value must be to make sense. */
    enum class Range
    {
        // Strictly greater than zero.
        positive,
        // Zero allowed, negatives refused.
        zeroOrMore
    };

    /** Reads a value with SI multiplier and unit, or says what is wrong with it, naming the option. */
    std::string readValue (const std::string& option, const std::string& text, const char* what, Range range, double& value)
    {
        const auto parsed = analysis::parseSiValue (text);

        if (! parsed)
            return "option " + option + " expects " + what + ", got '" + text + "'";

        // Written as negated comparisons so that a NaN, for which every comparison is false, is
        // refused under either range.
        if (range == Range::positive ? ! (*parsed > 0.0) : ! (*parsed >= 0.0))
            return "option " + option + (range == Range::positive ? " must be positive" : " must be 0 or more") + ", got '" + text + "'";

        // The target is written only on success, so after an error it keeps its earlier value.
        value = *parsed;
        return {};
    }

    std::string readLoad (const std::string& option, const std::string& text, analysis::PickupLoad& load)
    {
        const auto comma = text.find (',');

        // Exactly one comma is accepted: "470p,111k" splits into "470p" and "111k", while "1,2,3"
        // or "470p" alone is refused before any number is read.
        if (comma == std::string::npos || text.find (',', comma + 1) != std::string::npos)
            return "option " + option + " expects a cable capacitance and a load resistance separated by a comma (such as 470p,111k), got '" + text + "'";

        // The cable capacitance may be 0 but the load resistance must be positive; the second part
        // is read only if the first succeeded, so the message names the first problem.
        auto message = readValue (option, text.substr (0, comma), "a cable capacitance such as 470p", Range::zeroOrMore, load.cableCapacitanceF);

        if (message.empty())
            message = readValue (option, text.substr (comma + 1), "a load resistance such as 111k", Range::positive, load.loadResistanceOhm);

        return message;
    }
} // namespace

AnalyseOptionsResult parseAnalyseOptions (const std::vector<std::string>& arguments)
{
    AnalyseOptionsResult result;
    auto& options = result.options;
    auto& pickup = options.pickup;
    // Kept in order so that the error after the pass names the first pickup-only option given.
    std::vector<std::string> pickupOnlyOptions;
    bool pickupMode = false, impedanceMode = false, capacitorGiven = false, endOfOptions = false;

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        auto name = arguments[i];

        // A lone "-" and anything not starting with '-' is a file, and after "--" every argument
        // is a file, even one starting with '-'.
        if (endOfOptions || name.size() < 2 || name[0] != '-')
        {
            options.files.push_back (name);
            continue;
        }

        if (name == "--")
        {
            endOfOptions = true;
            continue;
        }

        // --option=value is the same as --option value.
        std::optional<std::string> attached;

        // Only double-dash options are split, at the first '=': "--load-resistance=1M" gives the
        // name "--load-resistance" and the value "1M", while "-h=x" stays whole and ends as an
        // unknown option.
        if (const auto equals = name.find ('='); name.rfind ("--", 0) == 0 && equals != std::string::npos)
        {
            attached = name.substr (equals + 1);
            name = name.substr (0, equals);
        }

        // Takes the attached value first and clears it, then the following argument, advancing i
        // past it; so "--with-capacitor=1n file2" reads the capacitance from the attached part and
        // the file from the next argument.
        const auto nextValue = [&] (std::string& value) -> bool
        {
            if (attached)
            {
                value = *attached;
                attached.reset();
                return true;
            }

            if (i + 1 >= arguments.size())
                return false;

            value = arguments[++i];
            return true;
        };

        std::string value, message;

        if (name == "--json" || name == "--help" || name == "-h")
        {
            // A flag given an attached value is an error rather than having the value ignored.
            if (attached)
                message = "option " + name + " takes no value";
            else if (name == "--json")
                options.json = true;
            else
                options.action = AnalyseAction::showHelp;
        }
        else if (name == "--impedance")
        {
            impedanceMode = true;

            // "--impedance=FILE" adds FILE to the files; plain --impedance consumes no argument
            // and the files come from the positional arguments.
            if (attached)
            {
                options.files.push_back (*attached);
                attached.reset();
            }
        }
        else if (name == "--pickup")
        {
            pickupMode = true;

            if (! nextValue (pickup.pickupFile))
                message = "option --pickup needs a file";
        }
        else if (name == "--with-capacitor")
        {
            capacitorGiven = true;
            pickupOnlyOptions.push_back (name);

            if (! nextValue (value))
                message = "option --with-capacitor needs a capacitance and a file";
            else
                message = readValue (name, value, "a capacitance such as 1n or 1nF", Range::positive, pickup.addedCapacitanceF);

            // The file is only looked for when the capacitance was read, so a bad capacitance does
            // not consume the next argument as a file.
            if (message.empty() && ! nextValue (pickup.capacitorFile))
                message = "option --with-capacitor needs a file after the capacitance";
        }
        else if (name == "--dc-resistance" || name == "--load-resistance" || name == "--load-capacitance" || name == "--predict-load")
        {
            pickupOnlyOptions.push_back (name);

            if (! nextValue (value))
                message = "option " + name + " needs a value";
            else if (name == "--dc-resistance")
                message = readValue (name, value, "a resistance such as 6.2k", Range::zeroOrMore, pickup.dcResistanceOhm.emplace());
            else if (name == "--load-resistance")
                message = readValue (name, value, "a resistance such as 1M", Range::positive, pickup.loadResistanceOhm);
            else if (name == "--load-capacitance")
                message = readValue (name, value, "a capacitance such as 100p", Range::zeroOrMore, pickup.loadCapacitanceF);
            else
                message = readLoad (name, value, pickup.predictLoad);
        }
        else
        {
            // Also covers single-dash options other than -h.
            message = "unknown option '" + name + "'";
        }

        // Parsing stops at the first error, so later arguments are never looked at.
        if (! message.empty())
        {
            result.error = message;
            return result;
        }
    }

    // Help is returned before the mode checks, so "--help --pickup x" shows help instead of
    // complaining about the missing capacitor.
    if (options.action == AnalyseAction::showHelp)
        return result;

    // The order of these checks decides which error is reported when several apply; if none sets
    // an action, it keeps the value it had before the pass.
    if (pickupMode && impedanceMode)
    {
        result.error = "options --pickup and --impedance cannot be combined";
    }
    else if (pickupMode)
    {
        options.action = AnalyseAction::pickupValues;

        if (! capacitorGiven)
            result.error = "option --pickup needs --with-capacitor CX FILE2 as well";
        else if (! options.files.empty())
            result.error = "unexpected argument '" + options.files.front() + "' (the pickup mode reads only the files of --pickup and --with-capacitor)";
    }
    else if (! pickupOnlyOptions.empty())
    {
        result.error = "option " + pickupOnlyOptions.front() + " only applies with --pickup";
    }
    else if (options.files.empty())
    {
        // With --impedance but no file at all, the error names the option rather than saying only
        // that no files were given.
        result.error = impedanceMode ? "option --impedance needs a file" : "no files given";
    }
    else if (impedanceMode)
    {
        options.action = AnalyseAction::impedanceValues;
    }

    return result;
}

std::string analyseUsageLine()
{
    // runAnalyse prints this after the parse error, so it only points to --help instead of listing
    // the options.
    return "Usage: curvix-analyse [--json] FILE...   or   curvix-analyse --pickup FILE --with-capacitor CX FILE2 [OPTION]...\n"
           "   or   curvix-analyse --impedance [--json] FILE...\n"
           "(curvix-analyse --help explains all three)";
}

std::string analyseHelpText()
{
    // Returned whole for runAnalyse to print on --help; its exit-status paragraph matches the
    // ExitStatus values 0, 1 and 2.
    return "Usage: curvix-analyse [--json] FILE...\n"
           "Analyses every frequency-response curve in the files: peak, plateau, peak height,\n"
           "-3 dB edges and bandwidth, and a second-order fit (natural frequency f0, Q, slope k\n"
           "and its residual). A file may be a Curvix plot file (.curvix), Curvix's CSV export\n"
           "(each column a curve, named by its header) or two-column text as measuring programs\n"
           "export it (frequency in Hz and level in dB on every line that starts with a number,\n"
           "with decimal points or decimal commas; a line at 0 Hz is skipped), of up to 2^20\n"
           "points. The kind is told by the content. A curve without a single level is refused.\n"
           "\n"
           "  --json        print one JSON array, an object per curve, instead of a table\n"
           "  -h, --help    show this text and quit\n"
           "\n"
           "Usage: curvix-analyse --pickup FILE --with-capacitor CX FILE2 [OPTION]...\n"
           "Derives a pickup's inductance L and capacitance C from its curve as it is (FILE) and\n"
           "with a known capacitor CX across its output (FILE2), its parallel loss resistance\n"
           "(eddy currents, core losses) from the measured Q, and predicts its resonance under a\n"
           "load. Each file should hold one curve; of several, the first is used (and named).\n"
           "\n"
           "  --dc-resistance R        the coil's DC resistance (without it, R/R_L is taken as 0)\n"
           "  --load-resistance RL     the measurement's load resistance (default 1M)\n"
           "  --load-capacitance CL    the measurement's cable capacitance (default 0)\n"
           "  --predict-load C,R       the load to predict: cable capacitance and load resistance\n"
           "                           (default 470p,111.1k: 250k volume and tone pots and a 1M\n"
           "                           amplifier input in parallel)\n"
           "  --json                   print one JSON object instead of text\n"
           "\n"
           "Usage: curvix-analyse --impedance [--json] FILE...\n"
           "Fits a pickup's equivalent circuit to each impedance curve (frequency in Hz, |Z| in\n"
           "ohms and its phase in degrees on every line that starts with a number, as .zma files\n"
           "have them; decimal points or decimal commas): the DC resistance R in series with the\n"
           "inductance L, the two in parallel with the capacitance C, the eddy-current loss as a\n"
           "resistance Rp in parallel with L (\"parallel resistance\") or as an inductance that\n"
           "falls as f^-alpha with its loss (\"falling inductance\", L stated at 1 kHz), or \"none\"\n"
           "when neither fits better. Prints R, L, C, the loss, the resonance (where the fitted\n"
           "phase crosses 0 degrees), the fitted peak |Z| and the RMS of |Z - Z_fit| / |Z| in\n"
           "percent. A curve that ends below its resonance gives R and L only.\n"
           "\n"
           "  --json        print one JSON array, an object per file, instead of a table\n"
           "\n"
           "Values take an SI multiplier (p n u m k M G; m is milli, M is mega) and a unit\n"
           "(F H Hz ohm): 1n, 1nF, 470p, 6.2k, 6.2kohm, 1M.\n"
           "\n"
           "Exit status: 0 when every file was read (and, in pickup mode, the values derived;\n"
           "in impedance mode, a circuit fitted to every file), 1 when a file could not be read\n"
           "or the values make no sense or nothing could be fitted, 2 for a usage error.\n";
}

} // namespace curvix::analyse
