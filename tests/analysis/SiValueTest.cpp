// Values with SI multipliers and units, as the command line and the application read and show them.

#include "analysis/SiValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace curvix::analysis
{
namespace
{
    TEST (SiValue, ReadsNumbersWithOneMultiplierAndAnOptionalUnit)
    {
        // Accepted multipliers are p, n, u (or the micro sign or Greek mu in UTF-8), m, k, M and
        // G. Units follow the multiplier, and ohm may be spelt in any case, plural or as an omega
        // or ohm sign. An exponent may come before a multiplier, so 1.5E3k is 1.5e6.
        const std::pair<const char*, double> good[] {
            {"1n", 1.0e-9}, {"470p", 470.0e-12}, {"8.2k", 8200.0}, {"1M", 1.0e6}, {"0.4m", 0.4e-3}, {"250k", 250.0e3}, {"2.2u", 2.2e-6}, {"2.2\xc2\xb5", 2.2e-6}, {"2.2\xce\xbc", 2.2e-6}, {"1G", 1.0e9}, {"120", 120.0}, {"-5", -5.0}, {"+5", 5.0}, {".5", 0.5}, {"5.", 5.0}, {"1e-3", 1.0e-3}, {"1.5E3k", 1.5e6}, {"1nF", 1.0e-9}, {"2.5H", 2.5}, {"6kohm", 6000.0}, {"6kohms", 6000.0}, {"6kOhm", 6000.0}, {"250k\xce\xa9", 250.0e3}, {"250k\xe2\x84\xa6", 250.0e3}, {"1MHz", 1.0e6}, {"470pF", 470.0e-12}, {"1F", 1.0}, {"1mH", 1.0e-3}, {"100ohm", 100.0}};

        for (const auto& [text, expected] : good)
        {
            const auto value = parseSiValue (text);
            ASSERT_TRUE (value.has_value()) << text;
            // The tolerance is relative, 1e-15 of the expected value, to allow for rounding in the
            // multiplication.
            EXPECT_NEAR (*value, expected, std::abs (expected) * 1.0e-15) << text;
        }
    }

    TEST (SiValue, RefusesAnythingElse)
    {
        // parseSiValue refuses any space, uppercase K, repeated or trailing multipliers, NaN and
        // infinity, out-of-range results (1e-400 included), hex, comma decimals and truncated
        // UTF-8 sequences.
        for (const auto* text : {"", " 5", "5 ", "5 k", "k", "F", "5kk", "5K", "5x", "nan", "NaN", "inf", "-inf", "infinity",
                                 "1e400", "1e-400", "1e300G", "0x10", "--5", "+-5", "5pFF", "5Fk", "5ohmk", "1,5", "5\xce", "5\xc2", "\xc2\xb5"})
            EXPECT_FALSE (parseSiValue (text).has_value()) << text;
    }

    TEST (SiValue, NumbersWithoutUnitsAreReadByTheStricterParser)
    {
        // parseSiNumber takes a multiplier but no unit; parseDecimal takes neither.
        EXPECT_EQ (parseSiNumber ("470p"), 470.0e-12);
        EXPECT_FALSE (parseSiNumber ("470pF"));
        EXPECT_FALSE (parseSiNumber ("2.5H"));
        EXPECT_EQ (parseDecimal ("-2.5e3"), -2500.0);
        EXPECT_FALSE (parseDecimal ("2.5k"));

        // readDecimalPrefix returns the count of characters it read; when it reads none, value
        // keeps its previous 12.5.
        double value = 7.0;
        EXPECT_EQ (readDecimalPrefix ("12.5\tdB", value), 4u);
        EXPECT_EQ (value, 12.5);
        EXPECT_EQ (readDecimalPrefix ("dB", value), 0u);
        EXPECT_EQ (value, 12.5);
    }

    TEST (SiValue, TypedValuesTakeSpacesAnyCaseOfTheUnitAndKForKilo)
    {
        // Unlike parseSiValue, readTypedValue allows spaces, any case of the unit and K for kilo,
        // and accepts only the listed units; M and m still differ, so 1MHz is 1e6 and 1mHz is
        // 1e-3.
        const std::vector<std::string_view> hertz {"Hz"}, henry {"H"};

        struct Case
        {
            const char* text;
            const std::vector<std::string_view>* units;
            // Scale for a bare number only: 33 in a henry field with 1e-3 gives 33 mH, while 33m,
            // 400u and 2.5 H ignore it.
            double plainScale;
            std::optional<double> expected;
        };

        const Case cases[] {
            {"3k", &hertz, 1.0, 3000.0},
            {"3 kHz", &hertz, 1.0, 3000.0},
            {"  3 k Hz ", &hertz, 1.0, 3000.0},
            {"1.2KHZ", &hertz, 1.0, 1200.0},
            {"440", &hertz, 1.0, 440.0},
            {"440 hz", &hertz, 1.0, 440.0},
            {"1MHz", &hertz, 1.0, 1.0e6},
            {"1mHz", &hertz, 1.0, 1.0e-3},
            {"2.2\xc2\xb5", &hertz, 1.0, 2.2e-6},
            {"33", &henry, 1.0e-3, 33.0e-3}, // a plain number is in the field's unit
            {"33m", &henry, 1.0e-3, 33.0e-3},
            {"400u", &henry, 1.0e-3, 400.0e-6},
            {"2.5 H", &henry, 1.0e-3, 2.5},
            {"470 pF", &siUnits(), 1.0, 470.0e-12},
            {"6.2 kohm", &siUnits(), 1.0, 6200.0},
            {"", &hertz, 1.0, std::nullopt},
            {"kHz", &hertz, 1.0, std::nullopt},
            {"3 kV", &hertz, 1.0, std::nullopt},
            {"3 H", &hertz, 1.0, std::nullopt},
            {"3 kkHz", &hertz, 1.0, std::nullopt},
            {"3 Hz k", &hertz, 1.0, std::nullopt},
            {"nan", &hertz, 1.0, std::nullopt},
            {"-inf Hz", &hertz, 1.0, std::nullopt},
            {"1e308 k", &hertz, 1.0, std::nullopt}, // beyond a double once multiplied
            {"1,5k", &hertz, 1.0, std::nullopt},
        };

        for (const auto& c : cases)
        {
            const auto value = readTypedValue (c.text, *c.units, c.plainScale);
            // Refused texts must give nullopt; the value is compared only when one is expected.
            ASSERT_EQ (value.has_value(), c.expected.has_value()) << c.text;

            if (c.expected.has_value())
            {
                EXPECT_NEAR (*value, *c.expected, std::abs (*c.expected) * 1.0e-15) << c.text;
            }
        }
    }

    TEST (SiValue, FormatsWithTheMultiplierThatKeepsTheMantissaBelow1000)
    {
        // The digit count is significant digits, at least three, so 123456 with 2 still gives
        // 123k. Exponent notation is used outside pico to giga, and NaN or infinity give a dash.
        const std::tuple<double, const char*, int, const char*> cases[] {
            {470.0e-12, "F", 4, "470pF"},
            {8200.0, "ohm", 4, "8.2kohm"},
            {2.5, "H", 4, "2.5H"},
            {111111.1111, "ohm", 4, "111.1kohm"},
            {999.96, "Hz", 4, "1kHz"}, // rounding carries into the next multiplier
            {-0.0047, "", 3, "-4.7m"},
            {0.0, "F", 4, "0F"},
            {1.0e-15, "F", 3, "1e-15F"}, // below pico
            {2.0e12, "", 3, "2e+12"},    // above giga
            {123456.0, "", 2, "123k"},   // never fewer than three digits
            {std::nan (""), "H", 4, "-"},
            {HUGE_VAL, "H", 4, "-"},
        };

        for (const auto& [value, unit, digits, expected] : cases)
            EXPECT_EQ (formatSiValue (value, unit, digits), expected) << value;
    }

    TEST (SiValue, WhatIsFormattedReadsBack)
    {
        // Each value formatted with six digits in every unit must parse back within a relative
        // 1e-5, so the formatter's output is always text the parser accepts.
        for (auto value : {1.0e-12, 3.3e-11, 4.7e-10, 2.2e-6, 0.0123, 1.0, 47.0, 999.4, 1000.0, 6.8e3, 1.0e6, 2.5e8, 9.99e9, -470.0})
            for (const auto* unit : {"", "F", "H", "ohm", "Hz"})
            {
                const auto text = formatSiValue (value, unit, 6);
                const auto back = parseSiValue (text);
                ASSERT_TRUE (back.has_value()) << text;
                EXPECT_NEAR (*back, value, std::abs (value) * 1.0e-5) << text;
            }
    }
} // namespace
} // namespace curvix::analysis
