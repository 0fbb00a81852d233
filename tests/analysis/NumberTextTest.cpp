/*
 * Tests readLeadingNumber on a table of texts, checking whether a number is found, its value, and
 * how many characters it spans. The cases show that leading spaces and trailing text are accepted
 * and that overflowing exponents give infinities while underflowing ones give zero. NaN and
 * infinity are read by name in any case. For a hex prefix, only the leading 0 is read.
 */
#include "analysis/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using curvix::analysis::readLeadingNumber;

TEST (NumberText, ReadsTheLeadingNumberAsPeopleAndProgramsWriteIt)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* text;
        bool found;
        double value;
    };

    const Case cases[] = {
        {"440", true, 440.0},
        {"  -3.5 dB", true, -3.5},
        {"+2", true, 2.0},
        {".5", true, 0.5},
        {"5.", true, 5.0},
        {"1e-3", true, 0.001},
        {"1.2kHz", true, 1.2},
        {"2.5E+0000000000000000003", true, 2500.0},
        {"1e99999999999999", true, infinity},
        {"-1e400", true, -infinity},
        {"1e-99999999999", true, 0.0},
        {"nan", true, nan},
        {"-NaN", true, nan},
        {"Infinity mH", true, infinity},
        {"-inf", true, -infinity},
        {"", false, 0.0},
        {"abc", false, 0.0},
        {"+-1", false, 0.0},
        {"--1", false, 0.0},
        {"0x10", true, 0.0},
        {"e5", false, 0.0},
    };

    for (const auto& c : cases)
    {
        const auto number = readLeadingNumber (c.text);
        EXPECT_EQ (number.found, c.found) << "'" << c.text << "'";

        // NaN never equals itself, so the NaN cases are checked with isnan instead of
        // EXPECT_DOUBLE_EQ.
        if (std::isnan (c.value))
            EXPECT_TRUE (std::isnan (number.value)) << "'" << c.text << "' gives " << number.value;
        else
            EXPECT_DOUBLE_EQ (number.value, c.value) << "'" << c.text << "'";
    }
}

TEST (NumberText, SaysWhereTheRestOfTheTextBegins)
{
    // The length counts the leading spaces too: '  -3.5 dB' spans six characters, and '0x10' stops
    // after the 0.
    const std::pair<const char*, size_t> cases[] = {
        {"440", 3}, {"  -3.5 dB", 6}, {"1.2kHz", 3}, {"1e-99999999999 Hz", 14}, {"nan", 3}, {"Infinity mH", 8}, {"abc", 0}, {"", 0}, {"0x10", 1},
    };

    for (const auto& [text, length] : cases)
        EXPECT_EQ (readLeadingNumber (text).length, length) << "'" << text << "'";
}
