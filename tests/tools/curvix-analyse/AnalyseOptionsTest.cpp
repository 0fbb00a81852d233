// The analyser's command line: what each form sets, and what each mistake says.

#include "AnalyseOptions.h"

#include "support/ArgumentList.h"

#include <gtest/gtest.h>

#include <functional>

namespace curvix::analyse
{
namespace
{
    using curvix::testing::quotedArguments;

    TEST (AnalyseOptions, ReadsBothModesWithTheirValues)
    {
        // Each case gives the arguments and a check that is run on the options they produce.
        struct Case
        {
            std::vector<std::string> arguments;
            std::function<void (const AnalyseOptions&)> check;
        };

        const Case cases[] {
            {{"a.txt", "b.csv", "c.curvix"}, [] (const AnalyseOptions& o)
             {
                 EXPECT_EQ (o.action, AnalyseAction::analyseCurves);
                 EXPECT_FALSE (o.json);
                 EXPECT_EQ (o.files, (std::vector<std::string> {"a.txt", "b.csv", "c.curvix"}));
             }},
            {{"a.txt", "--json", "--", "--odd name", "-"}, [] (const AnalyseOptions& o)
             {
                 EXPECT_TRUE (o.json);
                 EXPECT_EQ (o.files, (std::vector<std::string> {"a.txt", "--odd name", "-"}));
             }},
            {{"--help"}, [] (const AnalyseOptions& o)
             { EXPECT_EQ (o.action, AnalyseAction::showHelp); }},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt"}, [] (const AnalyseOptions& o)
             {
                 EXPECT_EQ (o.action, AnalyseAction::pickupValues);
                 EXPECT_EQ (o.pickup.pickupFile, "p.txt");
                 EXPECT_EQ (o.pickup.capacitorFile, "c.txt");
                 EXPECT_DOUBLE_EQ (o.pickup.addedCapacitanceF, 1.0e-9);
                 // With no --dc-resistance the optional stays empty, rather than 0.
                 EXPECT_FALSE (o.pickup.dcResistanceOhm.has_value());
                 // These are the defaults pickup mode takes when no load option is given.
                 EXPECT_EQ (o.pickup.loadResistanceOhm, 1.0e6);
                 EXPECT_EQ (o.pickup.loadCapacitanceF, 0.0);
                 EXPECT_DOUBLE_EQ (o.pickup.predictLoad.cableCapacitanceF, 470.0e-12);
                 // The default load resistance is only compared to ±0.001 Ω.
                 EXPECT_NEAR (o.pickup.predictLoad.loadResistanceOhm, 111111.111, 0.001);
             }},
            {{"--json", "--with-capacitor=2.2nF", "c.txt", "--dc-resistance", "6.2kohm", "--pickup=p.txt", "--load-resistance", "470k", "--load-capacitance=100p", "--predict-load", "300pF,1M"}, [] (const AnalyseOptions& o)
             {
                 EXPECT_TRUE (o.json);
                 EXPECT_EQ (o.action, AnalyseAction::pickupValues);
                 EXPECT_EQ (o.pickup.pickupFile, "p.txt");
                 EXPECT_EQ (o.pickup.capacitorFile, "c.txt");
                 EXPECT_DOUBLE_EQ (o.pickup.addedCapacitanceF, 2.2e-9);
                 EXPECT_DOUBLE_EQ (*o.pickup.dcResistanceOhm, 6200.0);
                 EXPECT_DOUBLE_EQ (o.pickup.loadResistanceOhm, 470.0e3);
                 EXPECT_DOUBLE_EQ (o.pickup.loadCapacitanceF, 100.0e-12);
                 EXPECT_DOUBLE_EQ (o.pickup.predictLoad.cableCapacitanceF, 300.0e-12);
                 EXPECT_DOUBLE_EQ (o.pickup.predictLoad.loadResistanceOhm, 1.0e6);
             }},
            {{"--impedance", "a.zma", "b.txt"}, [] (const AnalyseOptions& o)
             {
                 EXPECT_EQ (o.action, AnalyseAction::impedanceValues);
                 EXPECT_FALSE (o.json);
                 EXPECT_EQ (o.files, (std::vector<std::string> {"a.zma", "b.txt"}));
             }},
            {{"a.zma", "--json", "--impedance=b.zma", "--", "--c.zma"}, [] (const AnalyseOptions& o)
             {
                 EXPECT_EQ (o.action, AnalyseAction::impedanceValues);
                 EXPECT_TRUE (o.json);
                 EXPECT_EQ (o.files, (std::vector<std::string> {"a.zma", "b.zma", "--c.zma"}));
             }},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--dc-resistance", "0", "--load-capacitance", "0"}, [] (const AnalyseOptions& o)
             {
                 EXPECT_EQ (*o.pickup.dcResistanceOhm, 0.0);
                 EXPECT_EQ (o.pickup.loadCapacitanceF, 0.0);
             }},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (quotedArguments (c.arguments));
            const auto result = parseAnalyseOptions (c.arguments);
            // The error is checked to be empty first, so a case that fails to parse does not run
            // its check on default options.
            ASSERT_EQ (result.error, "");
            c.check (result.options);
        }
    }

    TEST (AnalyseOptions, MistakesAreNamed)
    {
        // Each expected text needs to appear only somewhere in the message. "nan" and "inf" are
        // refused as values; --predict-load needs exactly two comma-separated parts with known
        // units; the pickup-only options are refused in the other modes.
        const std::pair<std::vector<std::string>, const char*> cases[] {
            {{}, "no files"},
            {{"--json"}, "no files"},
            {{"--frobnicate", "a.txt"}, "unknown option '--frobnicate'"},
            {{"-x", "a.txt"}, "unknown option '-x'"},
            {{"--json=yes", "a.txt"}, "--json takes no value"},
            {{"--pickup"}, "--pickup needs a file"},
            {{"--pickup", "p.txt"}, "needs --with-capacitor"},
            {{"--pickup", "p.txt", "--with-capacitor"}, "--with-capacitor needs"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n"}, "--with-capacitor needs a file"},
            {{"--pickup", "p.txt", "--with-capacitor", "one", "c.txt"}, "--with-capacitor expects a capacitance"},
            {{"--pickup", "p.txt", "--with-capacitor", "0", "c.txt"}, "--with-capacitor must be positive"},
            {{"--pickup", "p.txt", "--with-capacitor", "-1n", "c.txt"}, "--with-capacitor must be positive"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--dc-resistance", "-6k"}, "--dc-resistance must be 0 or more"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--dc-resistance", "nan"}, "--dc-resistance expects"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--load-resistance", "0"}, "--load-resistance must be positive"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--load-resistance"}, "--load-resistance needs a value"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--load-capacitance", "inf"}, "--load-capacitance expects"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--predict-load", "470p"}, "--predict-load expects a cable capacitance and a load resistance"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--predict-load", "470p,1M,5"}, "--predict-load expects a cable"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--predict-load", "470x,1M"}, "--predict-load expects a cable capacitance such as"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "--predict-load", "470p,0"}, "--predict-load must be positive"},
            {{"--pickup", "p.txt", "--with-capacitor", "1n", "c.txt", "extra.txt"}, "unexpected argument 'extra.txt'"},
            {{"a.txt", "--dc-resistance", "6k"}, "--dc-resistance only applies with --pickup"},
            {{"a.txt", "--with-capacitor", "1n", "c.txt"}, "--with-capacitor only applies with --pickup"},
            {{"--impedance"}, "--impedance needs a file"},
            {{"--json", "--impedance"}, "--impedance needs a file"},
            {{"--impedance", "a.zma", "--load-resistance", "1M"}, "--load-resistance only applies with --pickup"},
            {{"--impedance", "a.zma", "--pickup", "p.txt", "--with-capacitor", "1n", "c.txt"}, "--pickup and --impedance cannot be combined"},
        };

        for (const auto& [arguments, expected] : cases)
        {
            const auto result = parseAnalyseOptions (arguments);
            EXPECT_NE (result.error.find (expected), std::string::npos) << quotedArguments (arguments) << " -> " << result.error;
        }
    }

    TEST (AnalyseOptions, HelpAndUsageNameTheProgramAndEveryOption)
    {
        // "-h" is the short form of --help.
        EXPECT_EQ (parseAnalyseOptions ({"-h"}).options.action, AnalyseAction::showHelp);
        // rfind at position 0 checks that the usage line starts with the program's name.
        EXPECT_EQ (analyseUsageLine().rfind ("Usage: curvix-analyse", 0), 0u);
        EXPECT_NE (analyseUsageLine().find ("--impedance"), std::string::npos);

        // Every option the parser accepts must appear in the help text.
        for (const auto* option : {"--json", "--help", "--pickup", "--with-capacitor", "--dc-resistance", "--load-resistance", "--load-capacitance", "--predict-load", "--impedance"})
            EXPECT_NE (analyseHelpText().find (option), std::string::npos) << option;
    }
} // namespace
} // namespace curvix::analyse
