// Runs the built pickup-sim program and checks what its command line does without a JACK server.

#include "ResponseTable.h"
#include "ResponseTableCheck.h"
#include "SimulatorOptions.h"

#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace curvix::sim
{
namespace
{
    // Gives each test a fresh temporary folder for the program's output streams and tables.
    // TearDown removes only the four names listed and then the folder, so a test writing a file
    // under any other name must add it to that list.
    class CommandLine : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; if it
            // fails and returns null, the ASSERT stops the test.
            char pattern[] = "/tmp/pickup-sim-test.XXXXXX";
            ASSERT_NE (mkdtemp (pattern), nullptr);
            folder = pattern;
        }

        void TearDown() override
        {
            // stdout and stderr are the files runProgram sends the program's streams to in this
            // folder.
            for (const auto* name : {"stdout", "stderr", "table.csv", "table48.csv"})
                unlink ((folder + "/" + name).c_str());

            rmdir (folder.c_str());
        }

        /** Runs the program with the arguments, its output streams going to files, and waits.
            No JACK server may be reached by accident: the server's name is one nobody uses. */
        ProgramRun run (const std::vector<std::string>& arguments)
        {
            return runProgram (PICKUP_SIM_PROGRAM, arguments, folder, {{"JACK_DEFAULT_SERVER", "pickup-sim-test-no-such-server"}});
        }

        std::string folder;
    };

    TEST_F (CommandLine, HelpPrintsTheOptionsAndSucceeds)
    {
        const auto result = run ({"--help"});
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_EQ (result.out, simulatorHelpText());
        EXPECT_EQ (result.err, "");
    }

    // Every bad command line exits with status 2, prints nothing on stdout and writes a message
    // that starts with the program's name and includes the usage. --sample-rate on its own is
    // refused, though other tests accept it together with a print option. 25k as a reference
    // frequency and a 30k low-pass are both above Nyquist at 48 kHz.
    TEST_F (CommandLine, BadOptionsExitWithStatus2AndAUsageMessage)
    {
        const std::vector<std::vector<std::string>> badLines {
            {"--bogus"},
            {"--coil-r"},
            {"--coil-r", "twelve"},
            {"--pickup-c", "-470p"},
            {"--load", "0"},
            {"--latency", "-5"},
            {"--noise-db", "3"},
            {"--sample-rate", "44100"},
            {"--ref-freq", "25k", "--print-response", "-"},
            {"--interface", "30"},
            {"--interface", "30,30k", "--print-response", "-"},
            {"extra"},
        };

        for (const auto& arguments : badLines)
        {
            const auto result = run (arguments);
            EXPECT_EQ (result.exitCode, 2) << arguments[0];
            EXPECT_EQ (result.out, "") << arguments[0];
            // rfind starting at position 0 can only match at the start, so this is a prefix test.
            EXPECT_EQ (result.err.rfind ("pickup-sim: ", 0), 0u) << result.err;
            EXPECT_NE (result.err.find ("\nUsage: pickup-sim"), std::string::npos) << result.err;
        }
    }

    // The file must equal the formatted table for the default simulator pickup at 48 kHz, which
    // shows 48 kHz is the printing rate when none is given.
    TEST_F (CommandLine, PrintResponseWritesTheModelsTableAndSucceeds)
    {
        const auto path = folder + "/table.csv";
        const auto result = run ({"--print-response", path});
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.out, "");
        EXPECT_EQ (result.err, "");

        PickupModel model (defaultSimulatorPickup());
        model.prepare (48000.0);

        const auto table = readWholeFile (path);
        expectResponseTable (table, model);
        EXPECT_EQ (table, formatResponseTable (model));
    }

    // The file is written at an explicit 48 kHz and the standard output at the default rate;
    // equality shows both that "-" means the standard output and that the default rate is 48 kHz.
    TEST_F (CommandLine, PrintResponseToDashWritesTheSameTableToTheStandardOutput)
    {
        const auto path = folder + "/table48.csv";
        ASSERT_EQ (run ({"--print-response", path, "--sample-rate", "48000"}).exitCode, 0);

        const auto result = run ({"--print-response", "-"});
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_EQ (result.out, readWholeFile (path));
    }

    TEST_F (CommandLine, PrintPhaseWritesTheModelsPhaseUnwrapped)
    {
        const auto result = run ({"--print-phase", "-", "--interface", "30,12k"});
        ASSERT_EQ (result.exitCode, 0) << result.err;

        auto p = defaultSimulatorPickup();
        p.interfaceOn = true;
        p.interfaceHighPassHz = 30.0;
        p.interfaceLowPassHz = 12000.0;
        PickupModel model (p);
        model.prepare (48000.0);
        EXPECT_EQ (result.out, formatPhaseTable (model));

        // Each line the model's phase, to a whole number of turns, and no step of half a turn.
        std::istringstream lines (result.out);
        std::string header;
        std::getline (lines, header);
        // Lines end in CRLF, so the header read by getline keeps its trailing \r.
        EXPECT_EQ (header, "Frequency, (Hz)\tPhase (degrees)\r");
        double hz = 0.0, phase = 0.0, previous = 0.0;
        int count = 0;

        // Extraction skips the \r\n between rows as whitespace.
        for (; lines >> hz >> phase; ++count)
        {
            // remainder reduces the difference to the nearest multiple of 360: a printed -370
            // against a model value of -10 gives remainder(-360, 360) = 0.
            EXPECT_NEAR (std::remainder (phase - model.responsePhaseDegrees (hz), 360.0), 0.0, 0.001) << hz;

            // A step smaller than half a turn between neighbouring rows shows the phase has been
            // unwrapped.
            if (count > 0)
                EXPECT_LT (std::abs (phase - previous), 180.0) << hz;

            previous = phase;
        }

        EXPECT_EQ (count, 270);
    }

    TEST_F (CommandLine, PrintModelGivesTheDigitalAndTheCircuitsResonance)
    {
        const auto result = run ({"--pickup-c", "330p", "--sample-rate", "44.1k", "--print-model"});
        ASSERT_EQ (result.exitCode, 0) << result.err;

        auto p = defaultSimulatorPickup();
        p.pickupCapacitance = 330.0e-12;
        PickupModel model (p);
        model.prepare (44100.0);
        EXPECT_EQ (result.out, formatModelValues (model));

        // The names a script reads, in this order, each with a number.
        std::vector<std::string> names;
        std::istringstream lines (result.out);

        for (std::string name, value; lines >> name >> value;)
        {
            names.push_back (name);
            // stod throws on text that is not a number, which fails the test.
            EXPECT_GT (std::stod (value), 0.0) << name;
        }

        EXPECT_EQ (names, (std::vector<std::string> {"f0Hz", "q", "circuitF0Hz", "circuitQ", "exciterCornerHz", "sampleRateHz",
                                                      "pickupInductanceH", "pickupResistanceOhm", "pickupCapacitanceF",
                                                      "loadResistanceOhm", "exciterResistanceOhm", "exciterInductanceH"}));

        // An invalid value is still refused, with status 2, when the model is being printed.
        EXPECT_EQ (run ({"--print-model", "--pickup-c", "-1"}).exitCode, 2);
    }

    // The comparison model sets only the inductance, capacitance, load and rate, so the printed
    // response must not depend on latency or noise level.
    TEST_F (CommandLine, PrintResponseFollowsTheOptionsAndTheSampleRate)
    {
        const auto result = run ({"--pickup-l", "3.1", "--pickup-c", "330p", "--load", "470k",
                                  "--sample-rate", "44.1k", "--latency", "64", "--noise-db", "-40",
                                  "--print-response", "-"});
        ASSERT_EQ (result.exitCode, 0) << result.err;

        auto p = defaultSimulatorPickup();
        p.pickupInductance = 3.1;
        p.pickupCapacitance = 330.0e-12;
        p.loadResistance = 470.0e3;
        PickupModel model (p);
        model.prepare (44100.0);

        expectResponseTable (result.out, model);
    }

    TEST_F (CommandLine, PrintResponseHonoursTheInterfaceAndTheLoopback)
    {
        for (const bool loopback : {false, true})
        {
            std::vector<std::string> arguments {"--interface", "30,12k,-3", "--sample-rate", "44.1k", "--print-response", "-"};

            if (loopback)
                arguments.push_back ("--loopback");

            const auto result = run (arguments);
            ASSERT_EQ (result.exitCode, 0) << result.err;

            auto p = defaultSimulatorPickup();
            p.interfaceOn = true;
            p.interfaceHighPassHz = 30.0;
            p.interfaceLowPassHz = 12000.0;
            p.interfaceGainDb = -3.0;
            p.loopback = loopback;
            PickupModel model (p);
            model.prepare (44100.0);

            expectResponseTable (result.out, model);
            EXPECT_EQ (result.out, formatResponseTable (model));
        }
    }

    // An output file that cannot be opened gives status 1, unlike the status 2 used for bad
    // options.
    TEST_F (CommandLine, AnUnwritableResponseFileFailsWithStatus1)
    {
        const auto result = run ({"--print-response", folder + "/no-such-folder/table.csv"});
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_NE (result.err.find ("cannot open"), std::string::npos) << result.err;
    }

    // Each impedance table must match its reference function, and only the realised impedance may
    // change with the sample rate.
    TEST_F (CommandLine, ImpedanceTablesFollowTheOptionsAndTheSampleRate)
    {
        const std::vector<std::string> setUp {"--impedance", "22k", "--pickup-l", "3", "--eddy-r", "300k", "--input-c", "150p",
                                              "--lead-r", "1", "--sample-rate", "44.1k"};
        ImpedanceParameters p;
        p.referenceResistance = 22.0e3;
        p.pickupInductance = 3.0;
        p.eddyResistance = 300.0e3;
        p.inputCapacitance = 150.0e-12;
        p.leadResistance = 1.0;
        ImpedanceDivider model (p);
        model.prepare (44100.0);

        // Pairs each print option with the function that gives the expected impedance at a
        // frequency.
        const std::pair<const char*, std::function<std::complex<double> (double)>> tables[] {
            {"--print-impedance", [&model] (double hz)
             { return model.realisedPickupImpedance (hz); }},
            {"--print-circuit-impedance", [&p] (double hz)
             { return p.pickupImpedance (hz); }},
            {"--print-divider", [&model] (double hz)
             { return model.dividerImpedance (hz); }},
        };

        std::vector<std::string> outputs;

        for (const auto& [option, impedance] : tables)
        {
            SCOPED_TRACE (option);
            auto arguments = setUp;
            arguments.insert (arguments.end(), {option, "-"});
            const auto result = run (arguments);
            ASSERT_EQ (result.exitCode, 0) << result.err;
            EXPECT_EQ (result.err, "");
            expectImpedanceTable (result.out, impedance);
            EXPECT_EQ (result.out, formatImpedanceTable (impedance));
            outputs.push_back (result.out);
        }

        // The circuit's own impedance does not depend on the sample rate; the realised one does.
        auto at48k = setUp;
        // The last element of setUp is the sample rate value, so this swaps 44.1k for 48k.
        at48k.back() = "48k";
        at48k.insert (at48k.end(), {"--print-circuit-impedance", "-"});
        EXPECT_EQ (run (at48k).out, outputs[1]);
        // end()[-2] is the print option just appended before "-".
        at48k.end()[-2] = "--print-impedance";
        EXPECT_NE (run (at48k).out, outputs[0]);
    }

    TEST_F (CommandLine, TheImpedanceTablesOfTheDevicesFollowTheCircuitAtTheirFrequencies)
    {
        // The first row, at 40 Hz: the circuit's own table has the circuit there; the realised
        // pickup and the divider have it at the frequency the bilinear transform maps 40 Hz to,
        // prewarped to 1 / (2 pi sqrt (4.4 H 650 pF)) = 2976 Hz: 1.27 % lower at 48 kHz.
        constexpr double pi = 3.14159265358979323846;
        // Skips the header up to the first CRLF, reads frequency, magnitude in ohms and phase in
        // degrees from the first row, and returns it as a complex impedance.
        const auto firstRow = [this] (const std::vector<std::string>& arguments)
        {
            const auto out = run (arguments).out;
            const auto start = out.find ("\r\n") + 2;
            std::istringstream row (out.substr (start, out.find ("\r\n", start) - start));
            double hz = 0.0, ohms = 0.0, degrees = 0.0;
            row >> hz >> ohms >> degrees;
            EXPECT_EQ (hz, 40.0);
            return std::polar (ohms, degrees * pi / 180.0);
        };

        // For 4.4 H and 650 pF this is about 18700 rad/s, or 2976 Hz.
        const auto omega0 = 1.0 / std::sqrt (4.4 * 650.0e-12);
        // Prewarped bilinear map with T = 1/48000: omega0 / 96000 is omega0 T / 2, and pi 40 /
        // 48000 is the digital 40 Hz times T / 2.
        const auto warpedHz = omega0 / std::tan (omega0 / 96000.0) * std::tan (pi * 40.0 / 48000.0) / (2.0 * pi);
        EXPECT_NEAR (warpedHz / 40.0, 0.9873, 0.0001);

        // Coil of 8200 ohms and 4.4 H in parallel with 650 pF, the values these expectations
        // require the program to use when the options leave them unset.
        const auto pickup = [] (double hz)
        {
            const std::complex<double> jw (0.0, 2.0 * pi * hz);
            const auto coil = 8200.0 + jw * 4.4;
            return coil / (1.0 + jw * 650.0e-12 * coil);
        };

        // 1 megohm (1e-6 S) in parallel with 100 pF, computed as an admittance and inverted.
        const auto input = [] (double hz)
        { return 1.0 / std::complex<double> (1.0e-6, 2.0 * pi * hz * 100.0e-12); };

        // The input impedance in parallel with the 0.5 ohm lead plus the pickup, all at the warped
        // frequency.
        const auto loaded = 1.0 / (1.0 / input (warpedHz) + 1.0 / (0.5 + pickup (warpedHz)));
        // Relative error magnitude |z / expected - 1|, which compares magnitude and phase
        // together.
        const auto near = [] (std::complex<double> z, std::complex<double> expected)
        { return std::abs (z / expected - 1.0); };

        EXPECT_LT (near (firstRow ({"--impedance", "10k", "--print-circuit-impedance", "-"}), pickup (40.0)), 1.0e-5);
        EXPECT_LT (near (firstRow ({"--impedance", "10k", "--print-impedance", "-"}), pickup (warpedHz)), 1.0e-5);
        EXPECT_LT (near (firstRow ({"--impedance", "10k", "--dut", "pickup", "--print-divider", "-"}), loaded), 1.0e-5);
        EXPECT_LT (near (firstRow ({"--impedance", "10k", "--dut", "open", "--print-divider", "-"}), input (warpedHz)), 1.0e-5);
        // Shorted, only the 0.5 ohm lead remains; the printed table's rounding allows only 1e-4 on
        // so small a value.
        EXPECT_LT (near (firstRow ({"--impedance", "10k", "--dut", "short", "--print-divider", "-"}), 0.5), 1.0e-4);
    }

    TEST_F (CommandLine, AnImpedanceTableGoesToItsFileAndAnUnwritableOneFailsWithStatus1)
    {
        const auto path = folder + "/table.csv";
        const auto result = run ({"--impedance", "10k", "--print-impedance", path});
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.out, "");
        // Writing to a file and to "-" must give the same text.
        EXPECT_EQ (readWholeFile (path), run ({"--impedance", "10k", "--print-impedance", "-"}).out);

        const auto failed = run ({"--impedance", "10k", "--print-divider", folder + "/no-such-folder/z.zma"});
        EXPECT_EQ (failed.exitCode, 1);
        EXPECT_NE (failed.err.find ("cannot open"), std::string::npos) << failed.err;
    }

    // --dut without --impedance, a pickup option such as --load together with --impedance, an
    // unknown device and a negative reference are all usage errors. A valid --impedance without a
    // print option starts the client, which fails with status 1 without a server.
    TEST_F (CommandLine, BadImpedanceOptionsExitWithStatus2AndTheImpedanceClientNeedsAServer)
    {
        for (const auto& arguments : std::vector<std::vector<std::string>> {{"--dut", "open"},
                                                                          {"--impedance", "10k", "--load", "1M"},
                                                                          {"--impedance", "10k", "--dut", "wire"},
                                                                          {"--impedance", "-10k"}})
        {
            const auto result = run (arguments);
            EXPECT_EQ (result.exitCode, 2) << arguments[0];
            EXPECT_EQ (result.out, "");
            EXPECT_NE (result.err.find ("\nUsage: pickup-sim"), std::string::npos) << result.err;
        }

        const auto result = run ({"--impedance", "10k"});
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_NE (result.err.find ("pickup-sim: cannot connect to the JACK server"), std::string::npos) << result.err;
    }

    // With no arguments the program starts the client, and the unused server name makes the
    // connection fail with status 1.
    TEST_F (CommandLine, WithoutAServerTheClientFailsWithStatus1)
    {
        const auto result = run ({});
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_NE (result.err.find ("pickup-sim: cannot connect to the JACK server"), std::string::npos) << result.err;
    }
} // namespace
} // namespace curvix::sim
