/*
 * Tests parseSimulatorOptions, the pickup simulator's command-line parser, along with its help
 * text, the engineering-number parser and the start-up descriptions. Each test passes a vector of
 * arguments and then reads either the filled SimulatorOptions or the error string, where an empty
 * error means the line was accepted. Response-mode options fill options.pickup. --impedance sets
 * impedanceMode and fills options.impedance from its own defaults, and it refuses the exciter and
 * response-only options. One test also runs the default model to confirm its output level at 40
 * Hz.
 */
#include "SimulatorOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace curvix::sim
{
namespace
{
    // Used only to build the 40 Hz test sine.
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Short name for the parser, shared by the accepting helper and the refusal tables.
    SimulatorOptionsResult parse (const std::vector<std::string>& arguments)
    {
        return parseSimulatorOptions (arguments);
    }

    /** Parses a command line that must be accepted. */
    SimulatorOptions accepted (const std::vector<std::string>& arguments)
    {
        // A refusal fails the test here, but the options are still returned so the caller's own
        // checks run and report too.
        const auto result = parse (arguments);
        EXPECT_EQ (result.error, "");
        return result.options;
    }

    TEST (SimulatorOptions, NoArgumentsRunTheDefaultPickupAsClientPickupSim)
    {
        const auto options = accepted ({});
        // A value-initialised PickupParameters holds the model's own defaults, which the parser's
        // defaults must match for every circuit value.
        const PickupParameters modelDefaults;

        EXPECT_EQ (options.action, SimulatorAction::run);
        EXPECT_EQ (options.clientName, "pickup-sim");
        EXPECT_EQ (options.serverName, "");
        EXPECT_EQ (options.pickup.exciterResistance, modelDefaults.exciterResistance);
        EXPECT_EQ (options.pickup.exciterInductance, modelDefaults.exciterInductance);
        EXPECT_EQ (options.pickup.pickupInductance, modelDefaults.pickupInductance);
        EXPECT_EQ (options.pickup.pickupResistance, modelDefaults.pickupResistance);
        EXPECT_EQ (options.pickup.pickupCapacitance, modelDefaults.pickupCapacitance);
        EXPECT_EQ (options.pickup.loadResistance, modelDefaults.loadResistance);
        EXPECT_EQ (options.pickup.latencySamples, 0);
        EXPECT_EQ (options.pickup.noiseRms, 0.0);
        // Noise starts off, with seed 1, and the level is referenced to 40 Hz with a gain of 0.1.
        EXPECT_EQ (options.pickup.noiseSeed, 1u);
        EXPECT_TRUE (options.pickup.prewarpResonance);
        EXPECT_EQ (options.pickup.referenceFrequency, 40.0);
        EXPECT_EQ (options.pickup.referenceGain, 0.1);
    }

    TEST (SimulatorOptions, DefaultPickupReturnsAQuarterScaleDriveAt40HzAboveMinus40Dbfs)
    {
        PickupModel model (defaultSimulatorPickup());
        model.prepare (48000.0);

        // Measured through the running filter, whole periods after the start-up has died away.
        constexpr double drive = 0.25;
        constexpr double hz = 40.0;
        // At 48 kHz one 40 Hz period is 48000 / 40 = 1200 samples.
        const int period = 1200;
        double sumOfSquares = 0.0;

        // Runs 20 periods and sums only the last 10, so the start-up transient does not enter the
        // RMS.
        for (int i = 0; i < 20 * period; ++i)
        {
            const auto y = model.processSample (drive * std::sin (2.0 * pi * hz * i / 48000.0));

            if (i >= 10 * period)
                sumOfSquares += y * y;
        }

        // The sum covers 10 * 1200 = 12000 samples.
        const auto rms = std::sqrt (sumOfSquares / (10 * period));
        EXPECT_GT (rms, 0.01);
        // A 0.25 amplitude sine has RMS 0.25 / sqrt(2), about 0.1768. The 0.1 gain at the 40 Hz
        // reference gives about 0.01768, above the 0.01 that -40 dBFS stands for.
        EXPECT_NEAR (rms, drive * 0.1 / std::sqrt (2.0), 1.0e-6);
    }

    TEST (SimulatorOptions, EveryValueOptionSetsItsValue)
    {
        // Exercises the SI suffixes: 1.5m is 1.5e-3, 12k is 12000, 220p is 220e-12 and 500k is
        // 500000.
        const auto options = accepted ({"--coil-r", "80", "--coil-l", "1.5m", "--pickup-l", "4",
                                        "--pickup-r", "12k", "--pickup-c", "220p", "--load", "500k",
                                        "--ref-freq", "1000", "--ref-gain", "0.05", "--latency", "123",
                                        "--noise-db", "-60", "--noise-seed", "42", "--no-prewarp",
                                        "--name", "dut", "--server", "bench"});

        EXPECT_EQ (options.action, SimulatorAction::run);
        EXPECT_DOUBLE_EQ (options.pickup.exciterResistance, 80.0);
        EXPECT_DOUBLE_EQ (options.pickup.exciterInductance, 1.5e-3);
        EXPECT_DOUBLE_EQ (options.pickup.pickupInductance, 4.0);
        EXPECT_DOUBLE_EQ (options.pickup.pickupResistance, 12000.0);
        EXPECT_DOUBLE_EQ (options.pickup.pickupCapacitance, 220.0e-12);
        EXPECT_DOUBLE_EQ (options.pickup.loadResistance, 500000.0);
        EXPECT_DOUBLE_EQ (options.pickup.referenceFrequency, 1000.0);
        EXPECT_DOUBLE_EQ (options.pickup.referenceGain, 0.05);
        EXPECT_EQ (options.pickup.latencySamples, 123);
        // A level of -60 dB becomes 10^(-60/20) = 0.001 RMS.
        EXPECT_DOUBLE_EQ (options.pickup.noiseRms, 0.001);
        EXPECT_EQ (options.pickup.noiseSeed, 42u);
        EXPECT_FALSE (options.pickup.prewarpResonance);
        EXPECT_EQ (options.clientName, "dut");
        EXPECT_EQ (options.serverName, "bench");
    }

    TEST (SimulatorOptions, ValuesMayBeAttachedWithAnEqualsSign)
    {
        // With the equals-sign form, "off" turns noise off and a latency of 0 is accepted.
        const auto options = accepted ({"--pickup-c=100n", "--name=other", "--noise-db=off", "--latency=0"});
        EXPECT_DOUBLE_EQ (options.pickup.pickupCapacitance, 100.0e-9);
        EXPECT_EQ (options.clientName, "other");
        EXPECT_EQ (options.pickup.noiseRms, 0.0);
        EXPECT_EQ (options.pickup.latencySamples, 0);
    }

    TEST (SimulatorOptions, TheLastOfARepeatedOptionWins)
    {
        // With a repeated option, the value given later is the one kept, including "off" after a
        // level.
        EXPECT_DOUBLE_EQ (accepted ({"--load", "1M", "--load", "250k"}).pickup.loadResistance, 250000.0);
        EXPECT_EQ (accepted ({"--noise-db", "-50", "--noise-db", "off"}).pickup.noiseRms, 0.0);
    }

    TEST (SimulatorOptions, HumHasALevelInDecibelsAndAMainsFrequency)
    {
        const auto options = accepted ({"--hum-db", "-40", "--hum-hz", "60"});
        // -40 dB becomes 10^(-40/20) = 0.01 RMS.
        EXPECT_NEAR (options.pickup.humRms, 0.01, 1.0e-12);
        EXPECT_EQ (options.pickup.humFrequency, 60.0);
        EXPECT_EQ (accepted ({"--hum-db", "off"}).pickup.humRms, 0.0);
        EXPECT_EQ (accepted ({}).pickup.humRms, 0.0);
        // A hum level above 0 dB is refused, and so is a mains frequency of 0.
        EXPECT_FALSE (parseSimulatorOptions ({"--hum-db", "3"}).error.empty());
        EXPECT_FALSE (parseSimulatorOptions ({"--hum-hz", "0"}).error.empty());
    }

    TEST (SimulatorOptions, HumHarmonicsAndAWanderingGrid)
    {
        const auto defaults = accepted ({});
        // By default the third harmonic is at half the hum's level and the fifth at a quarter,
        // with no wander.
        EXPECT_EQ (defaults.pickup.humThird, 0.5);
        EXPECT_EQ (defaults.pickup.humFifth, 0.25);
        EXPECT_EQ (defaults.pickup.humWanderHz, 0.0);

        // The two levels are in dB: -20 gives 0.1, and -26 gives about 0.0501.
        const auto options = accepted ({"--hum-harmonics", "-20,-26", "--hum-wander", "0.03", "--hum-wander-seconds", "20"});
        EXPECT_NEAR (options.pickup.humThird, 0.1, 1.0e-12);
        EXPECT_NEAR (options.pickup.humFifth, std::pow (10.0, -26.0 / 20.0), 1.0e-12);
        EXPECT_EQ (options.pickup.humWanderHz, 0.03);
        EXPECT_EQ (options.pickup.humWanderSeconds, 20.0);

        const auto pure = accepted ({"--hum-harmonics", "none"});
        EXPECT_EQ (pure.pickup.humThird, 0.0);
        EXPECT_EQ (pure.pickup.humFifth, 0.0);

        // Refused: a single level, a trailing comma, a positive level, a non-number, a repeated
        // "none" and an empty value.
        for (const auto* bad : {"-6", "-6,", "3,-12", "-6,x", "none,none", ""})
            EXPECT_FALSE (parseSimulatorOptions ({"--hum-harmonics", bad}).error.empty()) << bad;

        EXPECT_FALSE (parseSimulatorOptions ({"--hum-wander", "-0.1"}).error.empty());
        EXPECT_FALSE (parseSimulatorOptions ({"--hum-wander", "60"}).error.empty()) << "a swing as large as the grid's frequency";
        // The wander period must be positive.
        EXPECT_FALSE (parseSimulatorOptions ({"--hum-wander-seconds", "0"}).error.empty());
    }

    TEST (SimulatorOptions, AnAddedCapacitorAddsToThePickupsCapacitanceInEitherOrder)
    {
        // The default pickup capacitance of 470 pF plus 1 nF gives 1470 pF. The added value is
        // applied after all options, so giving --pickup-c after it still gives 100 pF + 1 nF.
        EXPECT_DOUBLE_EQ (accepted ({"--added-c", "1n"}).pickup.pickupCapacitance, 1470.0e-12);
        EXPECT_DOUBLE_EQ (accepted ({"--added-c", "1n", "--pickup-c", "100p"}).pickup.pickupCapacitance, 1100.0e-12);
        // The added capacitor is also kept on its own in addedCapacitance.
        EXPECT_DOUBLE_EQ (accepted ({"--pickup-c", "100p", "--added-c", "1n"}).addedCapacitance, 1.0e-9);
        // An added capacitance of zero is refused.
        EXPECT_FALSE (parseSimulatorOptions ({"--added-c", "0"}).error.empty());
    }

    TEST (SimulatorOptions, PrintResponseTakesAFileAndAnOptionalSampleRate)
    {
        auto options = accepted ({"--print-response", "out.csv"});
        EXPECT_EQ (options.action, SimulatorAction::printResponse);
        EXPECT_EQ (options.responseFile, "out.csv");
        // Without --sample-rate, the table is worked out at 48000 Hz.
        EXPECT_EQ (options.sampleRate, 48000.0);

        // The order of --sample-rate and --print-response does not matter, and "-" is accepted as
        // the file name.
        options = accepted ({"--sample-rate", "96k", "--print-response", "-"});
        EXPECT_EQ (options.action, SimulatorAction::printResponse);
        EXPECT_EQ (options.responseFile, "-");
        EXPECT_EQ (options.sampleRate, 96000.0);
    }

    TEST (SimulatorOptions, InterfaceTakesItsTwoCornersAndAnOptionalGain)
    {
        struct GoodInterface
        {
            std::vector<std::string> arguments;
            double highPassHz, lowPassHz, gainDb;
        };

        // Each row gives arguments and the expected corners and gain. A missing third field means
        // 0 dB, and a leading + is accepted. Corners take SI suffixes (500m is 0.5 Hz) and
        // exponents, and when --interface is repeated the last one wins.
        const GoodInterface goodLines[] {
            {{"--interface", "30,12000"}, 30.0, 12000.0, 0.0},
            {{"--interface", "30,12k,-1.5"}, 30.0, 12000.0, -1.5},
            {{"--interface=5,20k,+3"}, 5.0, 20000.0, 3.0},
            {{"--interface", "500m,1k,0"}, 0.5, 1000.0, 0.0},
            {{"--interface", "1e1,2.3e4", "--sample-rate", "48k", "--print-response", "-"}, 10.0, 23000.0, 0.0},
            {{"--interface", "30,12k,-6", "--interface", "20,20k"}, 20.0, 20000.0, 0.0},
        };

        for (const auto& good : goodLines)
        {
            SCOPED_TRACE (good.arguments.front() + " " + good.arguments.back());
            const auto options = accepted (good.arguments);
            EXPECT_TRUE (options.pickup.interfaceOn);
            // Setting an interface never turns on loopback.
            EXPECT_FALSE (options.pickup.loopback);
            EXPECT_DOUBLE_EQ (options.pickup.interfaceHighPassHz, good.highPassHz);
            EXPECT_DOUBLE_EQ (options.pickup.interfaceLowPassHz, good.lowPassHz);
            EXPECT_EQ (options.pickup.interfaceGainDb, good.gainDb);
        }

        const auto plain = accepted ({});
        EXPECT_FALSE (plain.pickup.interfaceOn);
        EXPECT_FALSE (plain.pickup.loopback);

        // Loopback alone leaves the interface off.
        const auto loop = accepted ({"--loopback", "--print-response", "-"});
        EXPECT_TRUE (loop.pickup.loopback);
        EXPECT_FALSE (loop.pickup.interfaceOn);
    }

    TEST (SimulatorOptions, TheStartUpLineNamesTheInterfaceAndTheLoopback)
    {
        // Neither option gives an empty line. With both, loopback comes first, joined by "; ", and
        // the gain is always printed with its sign, as in +0 dB.
        const std::pair<std::vector<std::string>, std::string> cases[] {
            {{}, ""},
            {{"--loopback"}, "loopback without the pickup"},
            {{"--interface", "30,12k,-1.5"}, "interface 30-12000 Hz, gain -1.5 dB"},
            {{"--interface", "7.5,18k", "--loopback"}, "loopback without the pickup; interface 7.5-18000 Hz, gain +0 dB"},
        };

        for (const auto& [arguments, expected] : cases)
            EXPECT_EQ (describeInterfaceAndLoopback (accepted (arguments).pickup), expected);
    }

    TEST (SimulatorOptions, HelpWinsOverEverythingElseThatParses)
    {
        // Help is chosen wherever --help or -h appears among otherwise valid options.
        EXPECT_EQ (accepted ({"--help"}).action, SimulatorAction::showHelp);
        EXPECT_EQ (accepted ({"--load", "1k", "-h"}).action, SimulatorAction::showHelp);
        EXPECT_EQ (accepted ({"--help", "--sample-rate", "44100"}).action, SimulatorAction::showHelp);
    }

    // One refused command line, used by both refusal tables.
    struct BadCommandLine
    {
        std::vector<std::string> arguments;
        std::string expectedInMessage;
    };

    TEST (SimulatorOptions, BadCommandLinesAreRefusedWithAMessageNamingTheProblem)
    {
        // Messages are matched by substring, so each entry gives only the part that names the
        // problem. nan, inf and 1e999 fail as numbers, while 0 or negative values fail as not
        // positive. A reference of 30k lies above the 24 kHz Nyquist frequency at the default 48
        // kHz. A 24k low-pass corner equals that Nyquist frequency and is refused, and
        // --print-model also brings in the sample-rate check.
        const BadCommandLine badLines[] {
            {{"--bogus"}, "unknown option '--bogus'"},
            {{"-x"}, "unknown option '-x'"},
            {{"stray"}, "unexpected argument 'stray'"},
            {{"--coil-r"}, "--coil-r needs a value"},
            {{"--load", "1M", "--name"}, "--name needs a value"},
            {{"--coil-r", "abc"}, "--coil-r expects a number"},
            {{"--coil-l", "0.4mH"}, "--coil-l expects a number"},
            {{"--pickup-c", "470 p"}, "--pickup-c expects a number"},
            {{"--pickup-c", ""}, "--pickup-c expects a number"},
            {{"--pickup-l", "nan"}, "--pickup-l expects a number"},
            {{"--pickup-l", "inf"}, "--pickup-l expects a number"},
            {{"--pickup-r", "1e999"}, "--pickup-r expects a number"},
            {{"--pickup-r", "0"}, "--pickup-r must be positive"},
            {{"--load", "-1M"}, "--load must be positive"},
            {{"--ref-freq", "-40"}, "--ref-freq must be positive"},
            {{"--ref-gain", "0"}, "--ref-gain must be positive"},
            {{"--sample-rate", "0", "--print-response", "-"}, "--sample-rate must be positive"},
            {{"--latency", "-1"}, "--latency expects a whole number"},
            {{"--latency", "1.5"}, "--latency expects a whole number"},
            {{"--latency", "99999999999999999999"}, "--latency must be at most"},
            {{"--noise-db", "loud"}, "--noise-db expects a level"},
            {{"--noise-db", "6"}, "--noise-db must be 0 dB"},
            {{"--noise-seed", "-3"}, "--noise-seed expects a whole number"},
            {{"--no-prewarp=yes"}, "--no-prewarp takes no value"},
            {{"--name", ""}, "--name needs a non-empty value"},
            {{"--name", "a:b"}, "--name must not contain ':'"},
            {{"--print-response", ""}, "--print-response needs a non-empty value"},
            {{"--sample-rate", "44100"}, "--sample-rate only applies with --print-response"},
            {{"--ref-freq", "30k", "--print-response", "-"}, "referenceFrequency must be below the Nyquist frequency"},
            {{"--ref-freq", "20k", "--sample-rate", "32000", "--print-response", "-"}, "unusable pickup values"},
            {{"--interface"}, "--interface needs a value"},
            {{"--interface", "30"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "30,"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", ",12k"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "30,12k,"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "30,12k,-1,2"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "30,12kHz"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "30;12k"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "30,12k,x"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "30,12k,1k"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "30,12k,inf"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "30,12k, -1"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "nan,12k"}, "--interface expects the high-pass and low-pass corners"},
            {{"--interface", "0,12k"}, "--interface needs positive corner frequencies"},
            {{"--interface", "-30,12k"}, "--interface needs positive corner frequencies"},
            {{"--interface", "12k,30"}, "--interface needs the high-pass corner below the low-pass corner"},
            {{"--interface", "30,30"}, "--interface needs the high-pass corner below the low-pass corner"},
            {{"--interface", "30,24k", "--print-response", "-"}, "below the Nyquist frequency, 24000 Hz at the sample rate 48000 Hz"},
            {{"--interface", "30,20k", "--sample-rate", "32k", "--print-model"}, "below the Nyquist frequency, 16000 Hz"},
            {{"--loopback=yes"}, "--loopback takes no value"},
        };

        for (const auto& bad : badLines)
        {
            std::string commandLine;

            for (const auto& a : bad.arguments)
                commandLine += "'" + a + "' ";

            SCOPED_TRACE (commandLine);
            const auto result = parse (bad.arguments);
            // ASSERT stops at the first line wrongly accepted, before its empty error is searched.
            ASSERT_NE (result.error, "");
            EXPECT_NE (result.error.find (bad.expectedInMessage), std::string::npos) << result.error;
        }
    }

    TEST (SimulatorOptions, EngineeringNumbersTakeOneSiMultiplier)
    {
        // One suffix at most, lower case except M and G. Exponents, a leading dot and a minus sign
        // are accepted.
        const std::pair<const char*, double> good[] {
            {"470p", 470.0e-12}, {"10n", 10.0e-9}, {"2.2u", 2.2e-6}, {"0.4m", 0.4e-3}, {"6k", 6000.0}, {"1M", 1.0e6}, {"1G", 1.0e9}, {"1e-3", 1.0e-3}, {"120", 120.0}, {"-5", -5.0}, {".5", 0.5}};

        for (const auto& [text, expected] : good)
        {
            double value = 0.0;
            EXPECT_TRUE (parseEngineeringNumber (text, value)) << text;
            EXPECT_DOUBLE_EQ (value, expected) << text;
        }

        // Refused: empty input, a leading space, a suffix alone, two suffixes, a space before the
        // suffix, an unknown letter, an upper-case K, nan, inf, an overflowing 1e400 and a unit
        // after the suffix.
        for (const auto* text : {"", " 5", "k", "5kk", "5 k", "5x", "5K", "nan", "inf", "1e400", "5pF"})
        {
            // The value starts at 7 to show that a refused parse leaves its output untouched.
            double value = 7.0;
            EXPECT_FALSE (parseEngineeringNumber (text, value)) << text;
            EXPECT_EQ (value, 7.0) << text;
        }
    }

    TEST (SimulatorOptions, HelpListsEveryOptionAndTheUsageLineNamesTheProgram)
    {
        const auto help = simulatorHelpText();

        // Each option name only has to appear somewhere in the help text.
        for (const auto* option : {"--coil-r", "--coil-l", "--pickup-l", "--pickup-r", "--pickup-c", "--load",
                                   "--ref-freq", "--ref-gain", "--latency", "--noise-db", "--noise-seed",
                                   "--no-prewarp", "--interface", "--loopback", "--name", "--server", "--print-response",
                                   "--sample-rate", "--help"})
            EXPECT_NE (help.find (option), std::string::npos) << option;

        // rfind with a start of 0 returning 0 means the text begins with the usage prefix.
        EXPECT_EQ (help.rfind ("Usage: pickup-sim", 0), 0u);
        EXPECT_EQ (simulatorUsageLine().rfind ("Usage: pickup-sim", 0), 0u);
    }

    //==============================================================================
    /** Every value of two impedance set-ups, compared one by one. */
    void expectSameImpedance (const ImpedanceParameters& actual, const ImpedanceParameters& expected)
    {
        // Enumerations, integers and exact settings are compared exactly, and circuit values with
        // EXPECT_DOUBLE_EQ. Noise and hum levels come from dB conversions, so they get an absolute
        // tolerance of 1e-15.
        EXPECT_EQ (actual.referenceResistance, expected.referenceResistance);
        EXPECT_EQ (actual.device, expected.device);
        EXPECT_DOUBLE_EQ (actual.pickupInductance, expected.pickupInductance);
        EXPECT_DOUBLE_EQ (actual.pickupResistance, expected.pickupResistance);
        EXPECT_DOUBLE_EQ (actual.pickupCapacitance, expected.pickupCapacitance);
        EXPECT_DOUBLE_EQ (actual.eddyResistance, expected.eddyResistance);
        EXPECT_DOUBLE_EQ (actual.leadResistance, expected.leadResistance);
        EXPECT_DOUBLE_EQ (actual.inputResistance, expected.inputResistance);
        EXPECT_DOUBLE_EQ (actual.inputCapacitance, expected.inputCapacitance);
        EXPECT_EQ (actual.latencySamples, expected.latencySamples);
        EXPECT_NEAR (actual.noiseRms, expected.noiseRms, 1.0e-15);
        EXPECT_EQ (actual.noiseSeed, expected.noiseSeed);
        EXPECT_NEAR (actual.humRms, expected.humRms, 1.0e-15);
        EXPECT_EQ (actual.humFrequency, expected.humFrequency);
        EXPECT_NEAR (actual.humThird, expected.humThird, 1.0e-15);
        EXPECT_NEAR (actual.humFifth, expected.humFifth, 1.0e-15);
        EXPECT_EQ (actual.humWanderHz, expected.humWanderHz);
        EXPECT_EQ (actual.humWanderSeconds, expected.humWanderSeconds);
        EXPECT_EQ (actual.prewarpResonance, expected.prewarpResonance);
        EXPECT_EQ (actual.interfaceOn, expected.interfaceOn);
        EXPECT_EQ (actual.interfaceHighPassHz, expected.interfaceHighPassHz);
        EXPECT_EQ (actual.interfaceLowPassHz, expected.interfaceLowPassHz);
        EXPECT_EQ (actual.interfaceGainDb, expected.interfaceGainDb);
    }

    TEST (SimulatorOptions, ImpedanceModeTakesItsOptionsTheSharedOnesAndItsOwnPickupDefaults)
    {
        struct Case
        {
            std::vector<std::string> arguments;
            ImpedanceParameters expected;
        };

        // The impedance mode's own defaults are 4.4 H, 8.2 kohm, 650 pF, 0.5 ohm leads and an
        // input of 1 Mohm in parallel with 100 pF. Every field not set here keeps the
        // ImpedanceParameters default.
        ImpedanceParameters plain;
        plain.referenceResistance = 10.0e3;
        plain.pickupInductance = 4.4;
        plain.pickupResistance = 8200.0;
        plain.pickupCapacitance = 650.0e-12;
        plain.leadResistance = 0.5;
        plain.inputResistance = 1.0e6;
        plain.inputCapacitance = 100.0e-12;

        // Every impedance option is set. 470 pF plus the added 1 nF gives 1470 pF, and zero input
        // capacitance and zero lead resistance are allowed.
        auto everyOwn = plain;
        everyOwn.referenceResistance = 47.0e3;
        everyOwn.pickupInductance = 2.5;
        everyOwn.pickupResistance = 6000.0;
        everyOwn.pickupCapacitance = 1470.0e-12;
        everyOwn.inputResistance = 500.0e3;
        everyOwn.inputCapacitance = 0.0;
        everyOwn.eddyResistance = 200.0e3;
        everyOwn.device = DeviceUnderTest::open;
        everyOwn.leadResistance = 0.0;

        // A capacitor across the pickup adds to the impedance mode's own default.
        auto added = plain;
        added.referenceResistance = 100.0e3;
        // The mode's 650 pF plus the added 1 nF gives 1650 pF, even with --added-c before
        // --impedance. A later "--eddy-r none" brings back the default eddy resistance.
        added.pickupCapacitance = 1650.0e-12;
        added.device = DeviceUnderTest::shortCircuit;
        added.leadResistance = 2.0;

        // The shared options work in impedance mode too: -40 dB hum gives 0.01, "-20,-20" gives
        // 0.1 for each harmonic, and -80 dB noise gives 1e-4.
        auto shared = plain;
        shared.latencySamples = 64;
        shared.humRms = 0.01;
        shared.humFrequency = 60.0;
        shared.humThird = 0.1;
        shared.humFifth = 0.1;
        shared.humWanderHz = 0.03;
        shared.humWanderSeconds = 20.0;
        shared.noiseRms = 1.0e-4;
        shared.noiseSeed = 7;
        shared.prewarpResonance = false;
        shared.interfaceOn = true;
        shared.interfaceHighPassHz = 30.0;
        shared.interfaceLowPassHz = 12000.0;
        shared.interfaceGainDb = -1.5;

        const Case cases[] {
            {{"--impedance", "10k"}, plain},
            {{"--impedance=47k", "--pickup-l", "2.5", "--pickup-r", "6k", "--pickup-c", "470p", "--added-c", "1n",
              "--input-r", "500k", "--input-c", "0", "--eddy-r", "200k", "--dut", "open", "--lead-r", "0"},
             everyOwn},
            {{"--added-c", "1n", "--impedance", "100k", "--eddy-r", "200k", "--eddy-r", "none", "--dut", "short", "--lead-r", "2"}, added},
            {{"--impedance", "10k", "--latency", "64", "--hum-db", "-40", "--hum-hz", "60", "--hum-harmonics", "-20,-20",
              "--hum-wander", "0.03", "--hum-wander-seconds", "20", "--noise-db", "-80", "--noise-seed", "7",
              "--no-prewarp", "--interface", "30,12k,-1.5"},
             shared},
        };

        for (const auto& c : cases)
        {
            // The trace shows the second argument, which here is always the --impedance value or
            // the first option's value.
            SCOPED_TRACE (c.arguments[1]);
            const auto options = accepted (c.arguments);
            EXPECT_TRUE (options.impedanceMode);
            EXPECT_EQ (options.action, SimulatorAction::run);
            expectSameImpedance (options.impedance, c.expected);
        }

        // Without --impedance nothing changes: the exciter and the response mode's pickup.
        const auto response = accepted ({"--pickup-l", "3"});
        // Without --impedance, --pickup-l changes only the response-mode pickup, and the other
        // values keep their PickupParameters defaults.
        EXPECT_FALSE (response.impedanceMode);
        EXPECT_EQ (response.pickup.pickupInductance, 3.0);
        EXPECT_EQ (response.pickup.pickupResistance, PickupParameters {}.pickupResistance);
    }

    TEST (SimulatorOptions, ImpedanceTablesTakeAFileAndAnOptionalSampleRate)
    {
        // Each of these options picks its own ImpedanceTable and sets the action to
        // printImpedance.
        const std::pair<const char*, ImpedanceTable> tables[] {
            {"--print-impedance", ImpedanceTable::realisedPickup},
            {"--print-circuit-impedance", ImpedanceTable::circuitPickup},
            {"--print-divider", ImpedanceTable::divider},
        };

        for (const auto& [option, table] : tables)
        {
            SCOPED_TRACE (option);
            auto options = accepted ({"--impedance", "10k", option, "z.zma"});
            EXPECT_EQ (options.action, SimulatorAction::printImpedance);
            EXPECT_EQ (options.impedanceTable, table);
            EXPECT_EQ (options.responseFile, "z.zma");
            EXPECT_EQ (options.sampleRate, 48000.0);

            // The print option may come before --impedance, and --sample-rate may come between
            // them.
            options = accepted ({option, "-", "--sample-rate", "96k", "--impedance", "1k"});
            EXPECT_EQ (options.action, SimulatorAction::printImpedance);
            EXPECT_EQ (options.responseFile, "-");
            EXPECT_EQ (options.sampleRate, 96000.0);
        }
    }

    TEST (SimulatorOptions, BadImpedanceCommandLinesAreRefusedWithAMessageNamingTheProblem)
    {
        // Impedance-only options are refused without --impedance, and exciter or response-only
        // options are refused with it. --dut is case sensitive. A hum wander of 60 passes as an
        // option but fails the final check of the impedance values.
        const BadCommandLine badLines[] {
            {{"--impedance"}, "--impedance needs a value"},
            {{"--impedance", "0"}, "--impedance must be positive"},
            {{"--impedance", "10 k"}, "--impedance expects a number"},
            {{"--input-r", "1M"}, "--input-r only applies with --impedance"},
            {{"--input-c", "100p"}, "--input-c only applies with --impedance"},
            {{"--eddy-r", "100k"}, "--eddy-r only applies with --impedance"},
            {{"--dut", "open"}, "--dut only applies with --impedance"},
            {{"--lead-r", "1"}, "--lead-r only applies with --impedance"},
            {{"--print-impedance", "-"}, "--print-impedance only applies with --impedance"},
            {{"--print-circuit-impedance", "-"}, "--print-circuit-impedance only applies with --impedance"},
            {{"--print-divider", "-"}, "--print-divider only applies with --impedance"},
            {{"--impedance", "10k", "--coil-r", "80"}, "--coil-r does not apply with --impedance"},
            {{"--impedance", "10k", "--coil-l", "1m"}, "--coil-l does not apply with --impedance"},
            {{"--impedance", "10k", "--load", "1M"}, "--load does not apply with --impedance (the input's resistance is --input-r)"},
            {{"--impedance", "10k", "--ref-freq", "1k"}, "--ref-freq does not apply with --impedance"},
            {{"--impedance", "10k", "--ref-gain", "0.1"}, "--ref-gain does not apply with --impedance"},
            {{"--loopback", "--impedance", "10k"}, "--loopback does not apply with --impedance"},
            {{"--impedance", "10k", "--print-response", "-"}, "--print-response does not apply with --impedance"},
            {{"--impedance", "10k", "--print-phase", "-"}, "--print-phase does not apply with --impedance"},
            {{"--impedance", "10k", "--print-model"}, "--print-model does not apply with --impedance"},
            {{"--impedance", "10k", "--dut", "wire"}, "--dut expects pickup, open or short, got 'wire'"},
            {{"--impedance", "10k", "--dut", "Open"}, "--dut expects pickup, open or short"},
            {{"--impedance", "10k", "--eddy-r", "0"}, "--eddy-r expects a positive resistance in ohms"},
            {{"--impedance", "10k", "--eddy-r", "-5k"}, "--eddy-r expects a positive resistance in ohms"},
            {{"--impedance", "10k", "--eddy-r", "lots"}, "--eddy-r expects a positive resistance in ohms"},
            {{"--impedance", "10k", "--lead-r", "-1"}, "--lead-r must be 0 or more"},
            {{"--impedance", "10k", "--input-c", "-1p"}, "--input-c must be 0 or more"},
            {{"--impedance", "10k", "--input-r", "0"}, "--input-r must be positive"},
            {{"--impedance", "10k", "--print-divider", ""}, "--print-divider needs a non-empty value"},
            {{"--impedance", "10k", "--sample-rate", "44100"}, "--sample-rate only applies with --print-impedance"},
            {{"--impedance", "10k", "--interface", "30,24k", "--print-impedance", "-"}, "below the Nyquist frequency, 24000 Hz at the sample rate 48000 Hz"},
            {{"--impedance", "10k", "--hum-wander", "60"}, "unusable impedance values: humWanderHz"},
        };

        for (const auto& bad : badLines)
        {
            std::string commandLine;

            for (const auto& a : bad.arguments)
                commandLine += "'" + a + "' ";

            SCOPED_TRACE (commandLine);
            const auto result = parse (bad.arguments);
            ASSERT_NE (result.error, "");
            EXPECT_NE (result.error.find (bad.expectedInMessage), std::string::npos) << result.error;
        }
    }

    TEST (SimulatorOptions, TheStartUpLineDescribesTheImpedanceSetUp)
    {
        // Values are printed with SI prefixes. The eddy loss appears only when set, open leads or
        // a short replace the pickup's description, and an interface is appended after "; ".
        const std::pair<std::vector<std::string>, std::string> cases[] {
            {{"--impedance", "10k"}, "divider R_ref 10kohm into the pickup 4.4H, 8.2kohm, 650pF behind leads of 0.5ohm; input 1Mohm || 100pF"},
            {{"--impedance", "10k", "--eddy-r", "150k", "--input-r", "470k", "--lead-r", "0"},
             "divider R_ref 10kohm into the pickup 4.4H, 8.2kohm, 650pF, eddy loss 150kohm behind leads of 0ohm; input 470kohm || 100pF"},
            {{"--impedance", "47k", "--dut", "open"}, "divider R_ref 47kohm into open leads; input 1Mohm || 100pF"},
            {{"--impedance", "1M", "--dut", "short", "--lead-r", "2", "--interface", "30,12k"},
             "divider R_ref 1Mohm into a short of 2ohm; input 1Mohm || 100pF; interface 30-12000 Hz, gain +0 dB"},
        };

        for (const auto& [arguments, expected] : cases)
            EXPECT_EQ (describeImpedanceSetUp (accepted (arguments).impedance), expected);
    }

    TEST (SimulatorOptions, HelpListsTheImpedanceOptions)
    {
        const auto help = simulatorHelpText();

        // The help text must show the impedance options along with their value placeholders.
        for (const auto* option : {"--impedance R_REF", "--input-r", "--input-c", "--eddy-r", "--dut pickup|open|short",
                                   "--lead-r", "--print-impedance", "--print-circuit-impedance", "--print-divider", "out2"})
            EXPECT_NE (help.find (option), std::string::npos) << option;
    }
} // namespace
} // namespace curvix::sim
