// The pickup's values as the Pickup window and the analyser's report write them.

#include "analysis/PickupValueText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

using curvix::analysis::PickupValueText;

namespace
{
// NaN stands for a value that was not found; the report writes a dash, while the window writes nan
// for frequency and Q but a dash for inductance.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// Each case calls one formatting member through a pointer to member function, so one table covers
// every quantity for both readers.
TEST (PickupValueText, EachReaderGetsTheValuesInItsOwnWay)
{
    using Quantity = std::string (PickupValueText::*) (double) const;

    struct Case
    {
        Quantity quantity;
        double value;
        const char* window;
        const char* report;
    };

    // The window puts a space before the unit, writes Ω in UTF-8, frequency in kHz from 1000 Hz, Q
    // with two decimals and level with one. The report joins the unit to the number, spells ohm,
    // keeps hertz with one decimal, and gives Q three decimals and level two.
    const Case cases[] = {
        {&PickupValueText::inductance, 2.5, "2.5 H", "2.5H"},
        {&PickupValueText::inductance, 2.50137, "2.501 H", "2.501H"},
        {&PickupValueText::inductance, 0.0004, "400 uH", "400uH"},
        {&PickupValueText::capacitance, 474.86e-12, "474.9 pF", "474.9pF"},
        {&PickupValueText::capacitance, 1.0e-9, "1 nF", "1nF"},
        {&PickupValueText::capacitance, 0.0, "0 F", "0F"},
        {&PickupValueText::resistance, 111111.1111, "111.1 k\xce\xa9", "111.1kohm"},
        {&PickupValueText::resistance, 6000.0, "6 k\xce\xa9", "6kohm"},
        {&PickupValueText::resistance, 470.0, "470 \xce\xa9", "470ohm"},
        {&PickupValueText::frequency, 940.04, "940.0 Hz", "940.0 Hz"},
        {&PickupValueText::frequency, 4631.83, "4.632 kHz", "4631.8 Hz"},
        {&PickupValueText::frequency, 1000.0, "1.000 kHz", "1000.0 Hz"},
        {&PickupValueText::q, 6.894288, "6.89", "6.894"},
        {&PickupValueText::q, 13.8197, "13.82", "13.820"},
        {&PickupValueText::level, 5.3172, "5.3 dB", "5.32 dB"},
        {&PickupValueText::level, -0.04, "-0.0 dB", "-0.04 dB"},

        // What was not found: the report marks it with a dash.
        {&PickupValueText::frequency, none, "nan kHz", "- Hz"},
        {&PickupValueText::q, none, "nan", "-"},
        {&PickupValueText::inductance, none, "- H", "-"},
    };

    const PickupValueText window (PickupValueText::Reader::window);
    const PickupValueText report (PickupValueText::Reader::report);

    for (const auto& c : cases)
    {
        // Both readers format the same value; it is streamed on failure so the case can be told
        // apart.
        EXPECT_EQ ((window.*c.quantity) (c.value), c.window) << c.value;
        EXPECT_EQ ((report.*c.quantity) (c.value), c.report) << c.value;
    }
}

TEST (PickupValueText, ALossResistanceOrTheSentenceThatThereIsNone)
{
    const PickupValueText window (PickupValueText::Reader::window);
    const PickupValueText report (PickupValueText::Reader::report);

    // 995500.5 Ω comes out as 995.5 k in both readers, four significant digits.
    EXPECT_EQ (window.lossResistance (995500.5), "995.5 k\xce\xa9");
    EXPECT_EQ (report.lossResistance (995500.5), "995.5kohm");
    // With no loss resistance, both readers give the same sentence.
    EXPECT_EQ (window.lossResistance (std::nullopt), "none (the measured Q is not lower)");
    EXPECT_EQ (report.lossResistance (std::nullopt), "none (the measured Q is not lower)");
}
} // namespace
