/*
 * Reads the pickup-sim command line into a SimulatorOptions and also supplies the texts that
 * describe the set-up and the usage. A static table pairs each option's name with a ValueKind and
 * a setter; parseSimulatorOptions() walks the arguments, finds each option, takes its value after
 * '=' or from the next argument, and applyValue() checks that value by kind and stores it. Once
 * every argument is read, rules spanning several options follow: the added capacitance, the client
 * name, the options each mode rejects, the sample rate, the interface's low-pass against Nyquist,
 * and finally the model's own validation. The first error found ends parsing.
 */
#include "SimulatorOptions.h"

#include "analysis/SiValue.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace curvix::sim
{

namespace
{
    /** The longest loop latency accepted, in samples: ten seconds at 192 kHz. */
    constexpr long maximumLatencySamples = 1920000;

    /** How an option reads its value. */
    enum class ValueKind
    {
        // The option takes no value; its setText setter is called with an empty string.
        none,
        positiveNumber,
        // A whole number of samples in plain decimal digits, at most maximumLatencySamples, handed
        // to setNumber as a double.
        latency,
        // A level in dB relative to full scale, 0 or below, or "off"; it is stored as a linear
        // RMS.
        noiseLevel,
        // A decimal seed that fits strtoull; it reaches setText as text, because a double cannot
        // hold every 64-bit integer exactly.
        seed,
        text,
        nonNegativeNumber,
        // The 3rd and 5th harmonics, "DB3,DB5" or "none"; applyValue writes these fields itself
        // and calls no setter.
        harmonics,
        // "HP_HZ,LP_HZ[,GAIN_DB]"; like harmonics, applyValue stores the four interface fields
        // directly.
        interfaceFilters,
        // A positive resistance, or "none", which stores 0.
        resistanceOrNone,
        // One of the words pickup, open or short, stored directly in options.impedance.device.
        device
    };

    /** One command-line option: its name, the kind of value it takes and what it sets. */
    struct OptionDefinition
    {
        // Matched exactly against the argument, so options cannot be shortened.
        const char* name;
        ValueKind kind;
        // Used by the numeric kinds (positive, non-negative, latency, noise level, resistance or
        // none); empty for every other kind.
        std::function<void (SimulatorOptions&, double)> setNumber;
        // Used by the none, text and seed kinds. The setter a kind uses must be filled in, since
        // calling an empty std::function throws std::bad_function_call.
        std::function<void (SimulatorOptions&, const std::string&)> setText;
    };

    // Turns a pointer to a double member of PickupParameters into a setter, so one helper serves
    // each plain pickup value in the table.
    std::function<void (SimulatorOptions&, double)> setPickupValue (double PickupParameters::*member)
    {
        return [member] (SimulatorOptions& o, double v)
        { o.pickup.*member = v; };
    }

    // The same for the double members of ImpedanceParameters.
    std::function<void (SimulatorOptions&, double)> setImpedanceValue (double ImpedanceParameters::*member)
    {
        return [member] (SimulatorOptions& o, double v)
        { o.impedance.*member = v; };
    }

    // The three impedance print options share this setter: each stores the file name, which table
    // to write and the print action, so when several are given the last one decides.
    std::function<void (SimulatorOptions&, const std::string&)> printImpedanceTable (ImpedanceTable table)
    {
        return [table] (SimulatorOptions& o, const std::string& t)
        {
            o.responseFile = t;
            o.impedanceTable = table;
            o.action = SimulatorAction::printImpedance;
        };
    }

    /** The options that only an impedance measurement has. */
    const char* const impedanceOnlyOptions[] {"--input-r", "--input-c", "--eddy-r", "--dut", "--lead-r",
                                              "--print-impedance", "--print-circuit-impedance", "--print-divider"};

    /** The options of the exciter and pickup's response that an impedance measurement has no use for. */
    const char* const responseOnlyOptions[] {"--coil-r", "--coil-l", "--load", "--ref-freq", "--ref-gain", "--loopback",
                                             "--print-response", "--print-phase", "--print-model"};

    // The table is a function-local static, built once on first use, so findOption() can return
    // pointers into it that stay valid for the whole run.
    const std::vector<OptionDefinition>& optionDefinitions()
    {
        static const std::vector<OptionDefinition> definitions {
            {"--coil-r", ValueKind::positiveNumber, setPickupValue (&PickupParameters::exciterResistance), {}},
            {"--coil-l", ValueKind::positiveNumber, setPickupValue (&PickupParameters::exciterInductance), {}},
            {"--pickup-l", ValueKind::positiveNumber, setPickupValue (&PickupParameters::pickupInductance), {}},
            {"--pickup-r", ValueKind::positiveNumber, setPickupValue (&PickupParameters::pickupResistance), {}},
            {"--pickup-c", ValueKind::positiveNumber, setPickupValue (&PickupParameters::pickupCapacitance), {}},
            {"--added-c", ValueKind::positiveNumber, [] (SimulatorOptions& o, double v)
             { o.addedCapacitance = v; },
             {}},
            {"--load", ValueKind::positiveNumber, setPickupValue (&PickupParameters::loadResistance), {}},
            {"--ref-freq", ValueKind::positiveNumber, setPickupValue (&PickupParameters::referenceFrequency), {}},
            {"--ref-gain", ValueKind::positiveNumber, setPickupValue (&PickupParameters::referenceGain), {}},
            {"--latency", ValueKind::latency, [] (SimulatorOptions& o, double v)
             { o.pickup.latencySamples = (int) v; },
             {}},
            {"--noise-db", ValueKind::noiseLevel, [] (SimulatorOptions& o, double v)
             { o.pickup.noiseRms = v; },
             {}},
            {"--hum-db", ValueKind::noiseLevel, [] (SimulatorOptions& o, double v)
             { o.pickup.humRms = v; },
             {}},
            {"--hum-hz", ValueKind::positiveNumber, setPickupValue (&PickupParameters::humFrequency), {}},
            {"--hum-harmonics", ValueKind::harmonics, {}, {}},
            {"--hum-wander", ValueKind::nonNegativeNumber, setPickupValue (&PickupParameters::humWanderHz), {}},
            {"--hum-wander-seconds", ValueKind::positiveNumber, setPickupValue (&PickupParameters::humWanderSeconds), {}},
            {"--noise-seed", ValueKind::seed, {}, [] (SimulatorOptions& o, const std::string& t)
             { o.pickup.noiseSeed = std::strtoull (t.c_str(), nullptr, 10); }},
            {"--no-prewarp", ValueKind::none, {}, [] (SimulatorOptions& o, const std::string&)
             { o.pickup.prewarpResonance = false; }},
            {"--interface", ValueKind::interfaceFilters, {}, {}},
            {"--loopback", ValueKind::none, {}, [] (SimulatorOptions& o, const std::string&)
             { o.pickup.loopback = true; }},
            {"--impedance", ValueKind::positiveNumber, [] (SimulatorOptions& o, double v)
             {
                 // --impedance both switches the mode and sets R_REF; the mode is what the checks
                 // after the argument loop key on.
                 o.impedanceMode = true;
                 o.impedance.referenceResistance = v;
             },
             {}},
            {"--input-r", ValueKind::positiveNumber, setImpedanceValue (&ImpedanceParameters::inputResistance), {}},
            {"--input-c", ValueKind::nonNegativeNumber, setImpedanceValue (&ImpedanceParameters::inputCapacitance), {}},
            {"--eddy-r", ValueKind::resistanceOrNone, setImpedanceValue (&ImpedanceParameters::eddyResistance), {}},
            {"--dut", ValueKind::device, {}, {}},
            {"--lead-r", ValueKind::nonNegativeNumber, setImpedanceValue (&ImpedanceParameters::leadResistance), {}},
            {"--print-impedance", ValueKind::text, {}, printImpedanceTable (ImpedanceTable::realisedPickup)},
            {"--print-circuit-impedance", ValueKind::text, {}, printImpedanceTable (ImpedanceTable::circuitPickup)},
            {"--print-divider", ValueKind::text, {}, printImpedanceTable (ImpedanceTable::divider)},
            {"--name", ValueKind::text, {}, [] (SimulatorOptions& o, const std::string& t)
             { o.clientName = t; }},
            {"--server", ValueKind::text, {}, [] (SimulatorOptions& o, const std::string& t)
             { o.serverName = t; }},
            {"--print-response", ValueKind::text, {}, [] (SimulatorOptions& o, const std::string& t)
             {
                 o.responseFile = t;
                 o.action = SimulatorAction::printResponse;
             }},
            {"--print-phase", ValueKind::text, {}, [] (SimulatorOptions& o, const std::string& t)
             {
                 // Only this option sets responsePhase; both share the printResponse action and
                 // the file name.
                 o.responseFile = t;
                 o.responsePhase = true;
                 o.action = SimulatorAction::printResponse;
             }},
            {"--print-model", ValueKind::none, {}, [] (SimulatorOptions& o, const std::string&)
             { o.action = SimulatorAction::printModel; }},
            {"--sample-rate", ValueKind::positiveNumber, [] (SimulatorOptions& o, double v)
             { o.sampleRate = v; },
             {}},
            {"--help", ValueKind::none, {}, [] (SimulatorOptions& o, const std::string&)
             { o.action = SimulatorAction::showHelp; }},
            {"-h", ValueKind::none, {}, [] (SimulatorOptions& o, const std::string&)
             { o.action = SimulatorAction::showHelp; }},
        };

        return definitions;
    }

    // A linear search with exact comparison over a few dozen names; null means the argument is not
    // an option.
    const OptionDefinition* findOption (const std::string& name)
    {
        for (const auto& definition : optionDefinitions())
            if (name == definition.name)
                return &definition;

        return nullptr;
    }

    /** Splits the text at every comma; "a,,b" gives an empty middle field. */
    std::vector<std::string> splitAtCommas (const std::string& text)
    {
        std::vector<std::string> fields;
        size_t start = 0;

        // An empty text yields one empty field, and a trailing comma yields an empty last field,
        // which a number parser then rejects. For example "30,12k" gives "30" and "12k".
        for (;;)
        {
            const auto comma = text.find (',', start);
            fields.push_back (text.substr (start, comma == std::string::npos ? std::string::npos : comma - start));

            if (comma == std::string::npos)
                return fields;

            start = comma + 1;
        }
    }

    /** Reads a plain finite decimal number in dB (a sign allowed, no multiplier). */
    bool parseDecibels (const std::string& text, double& value)
    {
        // strtod would skip leading white space without complaint, so it is refused here; trailing
        // characters are refused by the *end check. "-1.5" passes, while " -1.5" and "1.5dB" do
        // not.
        if (text.empty() || std::isspace ((unsigned char) text.front()))
            return false;

        char* end = nullptr;
        const auto number = std::strtod (text.c_str(), &end);

        if (*end != '\0' || ! std::isfinite (number))
            return false;

        value = number;
        return true;
    }

    // Only the digits 0 to 9 count, so no sign, space or empty text ever reaches strtol or
    // strtoull, and strtoull cannot turn "-1" into a large value.
    bool isDecimalDigits (const std::string& text)
    {
        if (text.empty())
            return false;

        for (auto c : text)
            if (c < '0' || c > '9')
                return false;

        return true;
    }

    /** Reads and stores the value of one option; returns an error message or an empty string. */
    std::string applyValue (const OptionDefinition& definition, const std::string& value, SimulatorOptions& options)
    {
        // A copy of the name, so the error messages can be built by string concatenation.
        const std::string name (definition.name);

        switch (definition.kind)
        {
            case ValueKind::none:
                // The value is always empty here, because parseSimulatorOptions() refuses an
                // attached value for these options and does not fetch the next argument.
                definition.setText (options, value);
                return {};

            case ValueKind::text:
                if (value.empty())
                    return "option " + name + " needs a non-empty value";

                definition.setText (options, value);
                return {};

            case ValueKind::positiveNumber:
            case ValueKind::nonNegativeNumber:
            {
                double number = 0.0;

                if (! parseEngineeringNumber (value, number))
                    return "option " + name + " expects a number (optionally with p, n, u, m, k, M or G), got '" + value + "'";

                // The negated comparisons also fail for NaN. For example 0 passes --input-c
                // (non-negative) but fails --coil-r (positive).
                if (definition.kind == ValueKind::positiveNumber ? ! (number > 0.0) : ! (number >= 0.0))
                    return "option " + name + " must be " + (definition.kind == ValueKind::positiveNumber ? "positive" : "0 or more") + ", got '" + value + "'";

                definition.setNumber (options, number);
                return {};
            }

            case ValueKind::harmonics:
            {
                // The 3rd and 5th harmonics in dB below the fundamental, or none.
                if (value == "none")
                {
                    // "none" stores linear amplitudes of 0, so the hum keeps only its fundamental.
                    options.pickup.humThird = options.pickup.humFifth = 0.0;
                    return {};
                }

                char* end = nullptr;
                const auto third = std::strtod (value.c_str(), &end);
                // The comma must follow a number that consumed at least one character, and the
                // fifth must then consume the rest. "-6,-12" passes, while "-6", ",-12" and
                // "-6,-12x" fail. fifthText is only parsed when the comma is present.
                const bool comma = end != value.c_str() && *end == ',';
                const auto* fifthText = end + 1;
                const auto fifth = comma ? std::strtod (fifthText, &end) : 0.0;

                if (! comma || end == fifthText || *end != '\0' || ! std::isfinite (third) || ! std::isfinite (fifth) || third > 0.0 || fifth > 0.0)
                    return "option " + name + " expects the 3rd and 5th harmonics' levels in dB relative to the fundamental, "
                                              "0 or less, as DB3,DB5 (for example -6,-12), or 'none'; got '" + value + "'";

                // dB to amplitude ratio: -6 gives 10^-0.3 = 0.501 and -12 gives 0.251; 0 dB, the
                // highest allowed, gives 1.
                options.pickup.humThird = std::pow (10.0, third / 20.0);
                options.pickup.humFifth = std::pow (10.0, fifth / 20.0);
                return {};
            }

            case ValueKind::interfaceFilters:
            {
                // The high-pass and low-pass corners in Hz, and optionally the gain in dB.
                const auto fields = splitAtCommas (value);
                // The gain stays 0 dB when only two fields are given.
                double highPassHz = 0.0, lowPassHz = 0.0, gainDb = 0.0;

                // "10,20k,-1.5" reads as a 10 Hz high-pass, a 20000 Hz low-pass and -1.5 dB; the
                // gain takes no SI suffix, while the corners do.
                if (fields.size() < 2 || fields.size() > 3
                    || ! parseEngineeringNumber (fields[0], highPassHz)
                    || ! parseEngineeringNumber (fields[1], lowPassHz)
                    || (fields.size() == 3 && ! parseDecibels (fields[2], gainDb)))
                    return "option " + name + " expects the high-pass and low-pass corners in Hz and optionally "
                                              "the gain in dB, as HP_HZ,LP_HZ[,GAIN_DB] (for example 30,12k or 10,20k,-1.5); got '" + value + "'";

                // Both corners must be positive before their order is checked, so a message names
                // the first rule broken.
                if (! (highPassHz > 0.0) || ! (lowPassHz > 0.0))
                    return "option " + name + " needs positive corner frequencies, got '" + value + "'";

                if (! (highPassHz < lowPassHz))
                    return "option " + name + " needs the high-pass corner below the low-pass corner, got '" + value + "'";

                options.pickup.interfaceOn = true;
                options.pickup.interfaceHighPassHz = highPassHz;
                options.pickup.interfaceLowPassHz = lowPassHz;
                options.pickup.interfaceGainDb = gainDb;
                return {};
            }

            case ValueKind::resistanceOrNone:
            {
                double number = 0.0;

                if (value == "none")
                {
                    // A stored 0 is what describeImpedanceSetUp() treats as no eddy loss.
                    definition.setNumber (options, 0.0);
                    return {};
                }

                if (! parseEngineeringNumber (value, number) || ! (number > 0.0))
                    return "option " + name + " expects a positive resistance in ohms (optionally with p, n, u, m, k, M or G) or 'none', got '" + value + "'";

                definition.setNumber (options, number);
                return {};
            }

            case ValueKind::device:
            {
                // The words are compared exactly, in lower case; "short" selects
                // DeviceUnderTest::shortCircuit.
                const std::pair<const char*, DeviceUnderTest> devices[] {
                    {"pickup", DeviceUnderTest::pickup}, {"open", DeviceUnderTest::open}, {"short", DeviceUnderTest::shortCircuit}};

                for (const auto& [word, device] : devices)
                {
                    if (value == word)
                    {
                        options.impedance.device = device;
                        return {};
                    }
                }

                return "option " + name + " expects pickup, open or short, got '" + value + "'";
            }

            case ValueKind::latency:
            {
                if (! isDecimalDigits (value))
                    return "option " + name + " expects a whole number of samples (0 or more), got '" + value + "'";

                // errno is cleared first because strtol sets it only on overflow. A digit string
                // too long for a long reports ERANGE and is then refused as too large, like any
                // value above the maximum; the bound also keeps the later cast to int in range.
                errno = 0;
                const auto samples = std::strtol (value.c_str(), nullptr, 10);

                if (errno != 0 || samples > maximumLatencySamples)
                    return "option " + name + " must be at most " + std::to_string (maximumLatencySamples) + " samples, got '" + value + "'";

                definition.setNumber (options, (double) samples);
                return {};
            }

            case ValueKind::noiseLevel:
            {
                // "off" stores an RMS of 0.
                if (value == "off")
                {
                    definition.setNumber (options, 0.0);
                    return {};
                }

                char* end = nullptr;
                const auto db = std::strtod (value.c_str(), &end);

                if (value.empty() || *end != '\0' || ! std::isfinite (db))
                    return "option " + name + " expects a level in dB relative to full scale or 'off', got '" + value + "'";

                if (db > 0.0)
                    return "option " + name + " must be 0 dB (full scale) or less, got '" + value + "'";

                // dB to linear RMS: -20 gives 0.1, -60 gives 0.001, and 0 gives 1, full scale.
                definition.setNumber (options, std::pow (10.0, db / 20.0));
                return {};
            }

            case ValueKind::seed:
            {
                if (isDecimalDigits (value))
                {
                    errno = 0;
                    // Only overflow is checked here, by errno, and the result is not kept; the
                    // setter parses the same text again.
                    std::strtoull (value.c_str(), nullptr, 10);

                    if (errno == 0)
                    {
                        definition.setText (options, value);
                        return {};
                    }
                }

                return "option " + name + " expects a whole number from 0 to 18446744073709551615, got '" + value + "'";
            }
        }

        // Reached only for a kind that no case handles.
        return "option " + name + " cannot be read";
    }
} // namespace

//==============================================================================
PickupParameters defaultSimulatorPickup()
{
    // Starts from PickupParameters' own defaults and then sets the level pin that the help text
    // gives, 40 Hz and a gain of 0.1.
    PickupParameters p;
    p.referenceFrequency = 40.0;
    p.referenceGain = 0.1;
    return p;
}

// Turns analysis::parseSiNumber's optional into a bool; on failure value is left as it was.
bool parseEngineeringNumber (const std::string& text, double& value)
{
    const auto number = analysis::parseSiNumber (text);

    if (! number)
        return false;

    value = *number;
    return true;
}

SimulatorOptionsResult parseSimulatorOptions (const std::vector<std::string>& arguments)
{
    // The result carries the options and an error text. An empty error means the options can be
    // used; otherwise parsing stopped at the first problem and the options are only partly filled.
    SimulatorOptionsResult result;
    auto& options = result.options;
    options.pickup = defaultSimulatorPickup();
    bool sampleRateGiven = false;
    // The canonical name of each option read, in order and with repeats. The checks after the loop
    // use it to tell values the user gave from defaults, which the option values alone cannot
    // show.
    std::vector<std::string> given;

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        auto name = arguments[i];
        std::string value;
        bool valueAttached = false;

        // Only options starting with "--" can take "=value", and the split is at the first '=':
        // "--name=a=b" gives the value "a=b", while "-h=x" is looked up whole and rejected as
        // unknown.
        if (name.rfind ("--", 0) == 0)
        {
            const auto equals = name.find ('=');

            if (equals != std::string::npos)
            {
                value = name.substr (equals + 1);
                name = name.substr (0, equals);
                valueAttached = true;
            }
        }

        const auto* definition = findOption (name);

        if (definition == nullptr)
        {
            // Anything starting with '-' is reported as an unknown option, and anything else as a
            // stray argument. A value taken from the next argument never gets here, so "--noise-db
            // -40" is read as intended.
            result.error = name.rfind ("-", 0) == 0 ? "unknown option '" + name + "'"
                                                    : "unexpected argument '" + name + "'";
            return result;
        }

        if (definition->kind == ValueKind::none)
        {
            if (valueAttached)
            {
                result.error = "option " + name + " takes no value";
                return result;
            }
        }
        else if (! valueAttached)
        {
            if (i + 1 >= arguments.size())
            {
                result.error = "option " + name + " needs a value";
                return result;
            }

            // The next argument is taken as it stands, even if it looks like an option: "--name
            // --server" names the client "--server".
            value = arguments[++i];
        }

        if (name == "--sample-rate")
            sampleRateGiven = true;

        given.push_back (definition->name);

        // A repeated option is applied again, so for the plain setters the last one given wins.
        auto message = applyValue (*definition, value, options);

        if (! message.empty())
        {
            result.error = message;
            return result;
        }
    }

    // Help skips every check below, so it shows even alongside options that would conflict; an
    // error from an option read before it still comes first.
    if (options.action == SimulatorAction::showHelp)
        return result;

    // A capacitor soldered across the output adds to the pickup's own capacitance, whatever
    // order the options came in.
    options.pickup.pickupCapacitance += options.addedCapacitance;

    // The check comes after the loop, so it applies whichever --name was given last.
    if (options.clientName.find (':') != std::string::npos)
    {
        result.error = "option --name must not contain ':' (JACK separates client and port names with it)";
        return result;
    }

    const auto wasGiven = [&given] (const char* name)
    { return std::find (given.begin(), given.end(), name) != given.end(); };

    // Each mode rejects the other mode's options, and the first offending one in the list's order
    // is named.
    if (! options.impedanceMode)
    {
        for (const auto* name : impedanceOnlyOptions)
        {
            if (wasGiven (name))
            {
                result.error = "option " + std::string (name) + " only applies with --impedance R_REF";
                return result;
            }
        }
    }
    else
    {
        for (const auto* name : responseOnlyOptions)
        {
            if (wasGiven (name))
            {
                result.error = "option " + std::string (name) + " does not apply with --impedance"
                               + (std::string (name) == "--load" ? " (the input's resistance is --input-r)" : "");
                return result;
            }
        }
    }

    // These actions write a file or print and quit without joining JACK, so only they have a
    // sample rate known while parsing.
    const bool offline = options.action == SimulatorAction::printResponse || options.action == SimulatorAction::printModel
                         || options.action == SimulatorAction::printImpedance;

    // sampleRateGiven, not the stored rate, decides this, because the rate holds a value even when
    // the option was not given.
    if (sampleRateGiven && ! offline)
    {
        result.error = options.impedanceMode
                           ? "option --sample-rate only applies with --print-impedance, --print-circuit-impedance or --print-divider (a JACK client runs at the server's rate)"
                           : "option --sample-rate only applies with --print-response or --print-model (a JACK client runs at the server's rate)";
        return result;
    }

    // For example, at 48000 Hz the Nyquist frequency is 24000, so --interface 30,24k is refused
    // and 30,23k is accepted. With JACK the server's rate is not known yet, so this check is left
    // to later.
    if (offline && options.pickup.interfaceOn && options.sampleRate > 0.0
        && ! (options.pickup.interfaceLowPassHz < 0.5 * options.sampleRate))
    {
        char text[160];
        std::snprintf (text, sizeof (text), "option --interface needs the low-pass corner (%g Hz) below the Nyquist frequency, %g Hz at the sample rate %g Hz",
                       options.pickup.interfaceLowPassHz, 0.5 * options.sampleRate, options.sampleRate);
        result.error = text;
        return result;
    }

    if (options.impedanceMode)
    {
        // The pickup's values as given, or the impedance measurement's own typical pickup; the
        // rest of the set-up as the shared options have it.
        const ImpedanceParameters defaults;
        const auto& p = options.pickup;
        auto& z = options.impedance;
        z.pickupInductance = wasGiven ("--pickup-l") ? p.pickupInductance : defaults.pickupInductance;
        z.pickupResistance = wasGiven ("--pickup-r") ? p.pickupResistance : defaults.pickupResistance;
        // A given --pickup-c already includes --added-c from the addition above, while the
        // impedance default gets it added here, so --added-c counts once either way.
        z.pickupCapacitance = wasGiven ("--pickup-c") ? p.pickupCapacitance : defaults.pickupCapacitance + options.addedCapacitance;
        // The remaining values are shared by both modes and are copied as the common options left
        // them.
        z.latencySamples = p.latencySamples;
        z.noiseRms = p.noiseRms;
        z.noiseSeed = p.noiseSeed;
        z.humRms = p.humRms;
        z.humFrequency = p.humFrequency;
        z.humThird = p.humThird;
        z.humFifth = p.humFifth;
        z.humWanderHz = p.humWanderHz;
        z.humWanderSeconds = p.humWanderSeconds;
        z.prewarpResonance = p.prewarpResonance;
        z.interfaceOn = p.interfaceOn;
        z.interfaceHighPassHz = p.interfaceHighPassHz;
        z.interfaceLowPassHz = p.interfaceLowPassHz;
        z.interfaceGainDb = p.interfaceGainDb;

        // Outside the offline actions the rate passed is 0.0 rather than the option's stored rate.
        const auto problem = z.validate (offline ? options.sampleRate : 0.0);

        if (! problem.empty())
            result.error = "unusable impedance values: " + problem;

        // Impedance mode ends here, so the exciter and pickup values in options.pickup are never
        // validated in that mode.
        return result;
    }

    const auto problem = options.pickup.validate (offline ? options.sampleRate : 0.0);

    if (! problem.empty())
        result.error = "unusable pickup values: " + problem;

    return result;
}

std::string describeImpedanceSetUp (const ImpedanceParameters& z)
{
    using analysis::formatSiValue;
    std::string device;

    // The leads' fraction of an ohm as it is, not in milliohms (which would read like megohms).
    char leads[64];
    // %g prints 0.5 as "0.5ohm", and the same text serves both the pickup's leads and the short.
    std::snprintf (leads, sizeof (leads), "%gohm", z.leadResistance);

    switch (z.device)
    {
        case DeviceUnderTest::pickup:
            // The eddy loss is listed only when positive; "none" stored 0.
            device = "the pickup " + formatSiValue (z.pickupInductance, "H") + ", " + formatSiValue (z.pickupResistance, "ohm")
                     + ", " + formatSiValue (z.pickupCapacitance, "F")
                     + (z.eddyResistance > 0.0 ? ", eddy loss " + formatSiValue (z.eddyResistance, "ohm") : std::string())
                     + " behind leads of " + leads;
            break;

        case DeviceUnderTest::open:
            device = "open leads";
            break;

        case DeviceUnderTest::shortCircuit:
            device = std::string ("a short of ") + leads;
            break;
    }

    // "||" reads as "in parallel with", for the input's resistance and capacitance across the
    // device.
    auto text = "divider R_ref " + formatSiValue (z.referenceResistance, "ohm") + " into " + device + "; input "
                + formatSiValue (z.inputResistance, "ohm") + " || " + formatSiValue (z.inputCapacitance, "F");

    if (z.interfaceOn)
    {
        char line[128];
        // %+g always shows the gain's sign, so 0 prints as "+0" and -1.5 as "-1.5".
        std::snprintf (line, sizeof (line), "; interface %g-%g Hz, gain %+g dB", z.interfaceHighPassHz,
                       z.interfaceLowPassHz, z.interfaceGainDb);
        text += line;
    }

    return text;
}

std::string describeInterfaceAndLoopback (const PickupParameters& pickup)
{
    // Empty when there is neither loopback nor interface; "; " is inserted only when both are
    // present.
    std::string text = pickup.loopback ? "loopback without the pickup" : "";

    if (pickup.interfaceOn)
    {
        char line[128];
        std::snprintf (line, sizeof (line), "interface %g-%g Hz, gain %+g dB", pickup.interfaceHighPassHz,
                       pickup.interfaceLowPassHz, pickup.interfaceGainDb);
        text += (text.empty() ? "" : "; ") + std::string (line);
    }

    return text;
}

std::string simulatorUsageLine()
{
    // The short line shown alongside a command-line error.
    return "Usage: pickup-sim [OPTION]...   (pickup-sim --help lists the options)";
}

std::string simulatorHelpText()
{
    // The defaults in this text are written out by hand and are not read from the code, so any
    // change to a default or an option must be made here too.
    return "Usage: pickup-sim [OPTION]...\n"
           "A JACK client that stands in for a magnetic guitar pickup excited by a coil: the\n"
           "signal arriving at its input port \"in\" drives the simulated exciter coil, and its\n"
           "output port \"out\" carries what the pickup returns, sample by sample. Wire it with\n"
           "jack_connect between an audio interface's output and input ports.\n"
           "\n"
           "Values take an optional SI multiplier suffix: p n u m k M G (470p = 470e-12,\n"
           "0.4m = 0.4e-3, 1M = 1e6; m is milli, M is mega). Units are ohms, henries, farads, Hz.\n"
           "\n"
           "The exciter coil (driven by the input):\n"
           "  --coil-r OHM         DC resistance of the exciter coil (default 120)\n"
           "  --coil-l H           inductance of the exciter coil, in henries (default 0.4m)\n"
           "The pickup:\n"
           "  --pickup-l H         inductance of the pickup's coil, in henries (default 2.5;\n"
           "                       4.4 with --impedance)\n"
           "  --pickup-r OHM       DC resistance of the pickup's coil (default 6k; 8.2k with\n"
           "                       --impedance)\n"
           "  --pickup-c F         capacitance across the pickup's output, coil plus cable,\n"
           "                       in farads (default 470p; 650p with --impedance)\n"
           "  --added-c F          a capacitor added across the output, as for measuring the\n"
           "                       pickup's inductance and capacitance from two curves; adds\n"
           "                       to --pickup-c (default none)\n"
           "  --load OHM           load resistance, the input impedance (default 1M)\n"
           "Level and loop:\n"
           "  --ref-freq HZ        frequency at which the level is pinned (default 40)\n"
           "  --ref-gain GAIN      linear gain of the whole chain, output over input amplitude,\n"
           "                       at --ref-freq (default 0.1: a 0.25 full-scale sine at 40 Hz\n"
           "                       returns an RMS of 0.0177, -35 dBFS)\n"
           "  --latency SAMPLES    loop latency added after the pickup, 0 or more (default 0)\n"
           "  --noise-db DB|off    white noise added at the output, RMS in dB relative to full\n"
           "                       scale, at most 0 (default off)\n"
           "  --noise-seed N       seed of the noise generator (default 1)\n"
           "  --hum-db DB|off      mains hum added at the output: RMS of its fundamental in dB\n"
           "                       relative to full scale, at most 0, with its 3rd and 5th\n"
           "                       harmonics (default off)\n"
           "  --hum-hz HZ          the mains frequency of the hum (default 50)\n"
           "  --hum-harmonics DB3,DB5|none\n"
           "                       levels of the hum's 3rd and 5th harmonics in dB relative to\n"
           "                       its fundamental, or none (default -6,-12)\n"
           "  --hum-wander HZ      how far the mains frequency swings around --hum-hz, at most,\n"
           "                       as grids wander (default 0: a steady grid; 0.03 is typical)\n"
           "  --hum-wander-seconds S  the time of one swing (default 30)\n"
           "  --no-prewarp         discretise the pickup's resonance without prewarping\n"
           "The audio interface:\n"
           "  --interface HP_HZ,LP_HZ[,GAIN_DB]\n"
           "                       shape the drive as a real interface does before it reaches\n"
           "                       the exciter: a 2nd-order Butterworth high-pass at HP_HZ (its\n"
           "                       coupling capacitors), a 4th-order Butterworth low-pass at\n"
           "                       LP_HZ (its anti-alias filter), below the Nyquist frequency,\n"
           "                       and a gain in dB (default 0), for example 30,12k; the hum and\n"
           "                       noise keep their levels, and --ref-gain pins the pickup\n"
           "                       without the interface (default: an ideal interface)\n"
           "  --loopback           leave the exciter and pickup out, as with the interface's\n"
           "                       output cabled to its input: the drive returns at unity gain,\n"
           "                       through --interface if given, with the latency, hum and noise\n"
           "Impedance measurement:\n"
           "  --impedance R_REF    simulate an impedance measurement instead of the exciter: the\n"
           "                       input \"in\" drives a reference resistor of R_REF ohms into the\n"
           "                       device under test; the output \"out\" carries V1, the voltage\n"
           "                       across the device (for the interface's input 1), and a second\n"
           "                       output \"out2\" carries V2, the drive itself (input 2), so that\n"
           "                       Z = R_REF V1 / (V2 - V1). The pickup is --pickup-r in series\n"
           "                       with --pickup-l, in parallel with --pickup-c. Hum and noise\n"
           "                       reach \"out\" alone, --latency delays both outputs, --interface\n"
           "                       shapes the drive of both; --coil-r, --coil-l, --load,\n"
           "                       --ref-freq, --ref-gain, --loopback, --print-response,\n"
           "                       --print-phase and --print-model do not apply\n"
           "  --input-r OHM        the interface's input resistance across the device\n"
           "                       (default 1M)\n"
           "  --input-c F          the interface's input capacitance across the device, 0 or\n"
           "                       more (default 100p)\n"
           "  --eddy-r OHM|none    eddy-current loss as a resistance across the pickup's\n"
           "                       inductance (default none)\n"
           "  --dut pickup|open|short\n"
           "                       what the leads connect to: the pickup, nothing (the open\n"
           "                       measurement: the input alone) or a wire (the short)\n"
           "                       (default pickup)\n"
           "  --lead-r OHM         resistance of the leads, 0 or more: in series with the\n"
           "                       pickup, and all that a short leaves (default 0.5)\n"
           "JACK:\n"
           "  --name CLIENT        client name; the ports are CLIENT:in and CLIENT:out, and\n"
           "                       CLIENT:out2 with --impedance (default pickup-sim)\n"
           "  --server NAME        JACK server to join (default: $JACK_DEFAULT_SERVER or the\n"
           "                       default server); a server is never started\n"
           "Without JACK:\n"
           "  --print-response FILE  write the model's own digital response (latency and noise\n"
           "                       excluded; --interface and --loopback included) at the 270\n"
           "                       sweep frequencies from 40 Hz to 19591 Hz as a TAB-separated\n"
           "                       table with CR LF line ends, in dB relative to 40 Hz, then\n"
           "                       quit; FILE - is the standard output\n"
           "  --print-phase FILE   the same for the phase, in degrees (unwrapped from 40 Hz)\n"
           "  --print-model        print the resonance as the digital filter rings (f0Hz, q:\n"
           "                       what a fit to a measured curve finds), the circuit's own\n"
           "                       (circuitF0Hz, circuitQ), the exciter's corner frequency and\n"
           "                       the electrical values, one per line, then quit\n"
           "  --print-impedance FILE  with --impedance: write the pickup's impedance as the\n"
           "                       simulator realises it at --sample-rate (what a measurement\n"
           "                       corrected with the open and the short finds: the circuit's\n"
           "                       own at its resonance, apart from it by the bilinear\n"
           "                       transform's warping, more so towards 20 kHz) at the 270\n"
           "                       sweep frequencies: a '*' comment line, then the frequency in\n"
           "                       Hz, ohms and degrees, TAB-separated, CR LF line ends; then\n"
           "                       quit; FILE - is the standard output\n"
           "  --print-circuit-impedance FILE  the same for the pickup circuit's own impedance\n"
           "  --print-divider FILE the same for what the divider shows for --dut without\n"
           "                       corrections, R_REF V1 / (V2 - V1): the device behind the\n"
           "                       leads, in parallel with the input\n"
           "  --sample-rate HZ     sample rate for --print-response, --print-phase and --print-model\n"
           "                       and the impedance tables (default 48000)\n"
           "  -h, --help           show this text and quit\n"
           "\n"
           "Exit status: 0 after SIGINT or SIGTERM or a written table, 1 if JACK or a file fails\n"
           "or the JACK server shuts down, 2 for a command-line error.\n";
}

} // namespace curvix::sim
