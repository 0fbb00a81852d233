/*
 * Checks the text shown for, and read back from, the parameter knobs, and the logarithmic range
 * that maps a knob's 0..1 position to a value. Each case names a kind (frequency, resistance or
 * inductance), and `formatterFor` and `parserFor` turn that name into the matching builder.
 * Formatted values are compared as exact strings. Parsed text is compared as floats, with NaN
 * standing for text that must give no value. The last test pins down the range's ends, its
 * clamping and its geometric middle.
 */
#include "engine/ParameterText.h"
#include "engine/LogarithmicRange.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace curvix;

namespace
{
// One formatting case: `kind` selects the formatter, and `expected` must match its output
// character for character.
struct ValueTextCase
{
    const char* kind;
    float value;
    const char* expected;
};

// Any kind other than "frequency" or "resistance" falls through to the inductance formatter, so a
// misspelled kind is tested as inductance.
ValueToTextFunction formatterFor (const std::string& kind)
{
    if (kind == "frequency")
        return buildFrequencyToStringFunction();
    if (kind == "resistance")
        return buildResistanceToStringFunction();
    return buildInductanceToStringFunction();
}

// The same fallback as `formatterFor`: an unknown kind is parsed as inductance.
TextToValueFunction parserFor (const std::string& kind)
{
    if (kind == "frequency")
        return buildStringToFrequencyFunction();
    if (kind == "resistance")
        return buildStringToResistanceFunction();
    return buildStringToInductanceFunction();
}
} // namespace

TEST (ParameterText, ValuesReadInTheirUnits)
{
    // The cases sit on both sides of each unit switch. 999 Hz stays in hertz with no decimal,
    // while 1000 Hz becomes "1.0 kHz". 99.99 mH rounds to "100.0 mH" but keeps its decimal because
    // the value is still below 100, whereas 100 exactly prints with none.
    const ValueTextCase cases[] = {
        {"frequency", 40.0f, "40 Hz"},
        {"frequency", 999.0f, "999 Hz"},
        {"frequency", 1000.0f, "1.0 kHz"},
        {"frequency", 10000.0f, "10.0 kHz"},
        {"frequency", 19591.0f, "19.6 kHz"},
        {"resistance", 120.0f, "120 Ohm"},
        {"resistance", 1500.0f, "1.5 kOhm"},
        {"resistance", 999.0f, "999 Ohm"},
        {"inductance", 0.4f, "0.4 mH"},
        {"inductance", 150.0f, "150 mH"},
        {"inductance", 99.99f, "100.0 mH"}, // not above the threshold, so one decimal
        {"inductance", 100.0f, "100 mH"},
    };

    // The formatter is called with 0 as its second argument.
    for (const auto& c : cases)
        EXPECT_EQ (formatterFor (c.kind) (c.value, 0), juce::String (c.expected)) << c.kind << " " << c.value;
}

TEST (ParameterText, TypedTextReadsBack)
{
    // No value at all: the knob keeps the one it has.
    constexpr auto nothing = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* kind;
        const char* text;
        float expected;
    };

    // Accepted forms include units in any case, a bare prefix, and spaces on either side. Rejected
    // forms include another unit, a doubled prefix and hex. "33k" for inductance shows that
    // parsing does not clamp. "1e-999" underflows to 0 and is accepted, while overflow, infinity
    // and "nan" give NaN.
    const Case cases[] = {
        {"frequency", "1.2 kHz", 1200.0f},
        {"frequency", "1.2KHZ", 1200.0f},
        {"frequency", "1.2k", 1200.0f}, // a unit prefix alone, as on parts
        {"frequency", "3k", 3000.0f},
        {"frequency", "3 k", 3000.0f},
        {"frequency", "3kHz", 3000.0f},
        {"frequency", "3 kHz  ", 3000.0f},
        {"frequency", "3K", 3000.0f},
        {"frequency", "440 Hz", 440.0f},
        {"frequency", "440hz", 440.0f},
        {"frequency", "19591", 19591.0f},
        {"frequency", "0.02M", 20000.0f},
        {"frequency", "10.0 kHz", 10000.0f}, // what the knob shows reads back
        {"frequency", "no number", nothing},
        {"frequency", "3 kV", nothing}, // another unit
        {"frequency", "3 kk", nothing},
        {"frequency", "3x", nothing},
        {"frequency", "0x10", nothing},
        {"resistance", "2.2k", 2200.0f},
        {"resistance", "2.2 kOhm", 2200.0f},
        {"resistance", "2.2KOHM", 2200.0f},
        {"resistance", "6.2kohms", 6200.0f},
        {"resistance", "1k\xce\xa9", 1000.0f},
        {"resistance", "120 Ohm", 120.0f},
        {"resistance", "1.5 kOhm", 1500.0f},
        {"resistance", "120 Hz", nothing},
        {"inductance", "33", 33.0f}, // the knob's own unit, mH
        {"inductance", "33 mH", 33.0f},
        {"inductance", "0.4m", 0.4f},
        {"inductance", "400u", 0.4f},
        {"inductance", "400\xc2\xb5H", 0.4f},
        {"inductance", "1H", 1000.0f},
        {"inductance", "33k", 33.0e6f}, // kilohenry: the parameter clamps it
        {"inductance", "0.4 mH", 0.4f},
        {"frequency", "  +440", 440.0f},
        {"frequency", "1e-999 Hz", 0.0f}, // too small to tell from zero
        {"resistance", "1e9999999999999", nothing}, // no value: the knob keeps its own
        {"frequency", "nan", nothing},
        {"frequency", "-inf", nothing},
        {"inductance", "1e999", nothing},
        {"inductance", "Infinity mH", nothing},
        {"inductance", "1e40 H", nothing}, // beyond a float
    };

    for (const auto& c : cases)
    {
        // As a text box hands it over: Unicode, not bytes.
        const auto value = parserFor (c.kind) (juce::String::fromUTF8 (c.text));

        // NaN never compares equal, so a rejected text is checked with `isnan` rather than by
        // comparison.
        if (std::isnan (c.expected))
            EXPECT_TRUE (std::isnan (value)) << c.kind << " '" << c.text << "' gives " << value;
        else
            EXPECT_FLOAT_EQ (value, c.expected) << c.kind << " '" << c.text << "'";
    }
}

TEST (ParameterText, GainAndVolumeReadPrefixesAndTheirUnit)
{
    constexpr auto nothing = std::numeric_limits<float>::quiet_NaN();
    // The gain parser accepts "dB" in any case ("1.5db") but rejects "dBu". The volume parser
    // takes no unit yet still reads prefixes, so "250m" gives 0.25.
    const auto gain = buildStringToNumberFunction ({"dB"});
    const auto volume = buildStringToNumberFunction();

    // Pointers to the two parsers let one table hold cases for both.
    const std::tuple<const TextToValueFunction*, const char*, float> cases[] = {
        {&gain, "-6", -6.0f}, {&gain, "-6 dB", -6.0f}, {&gain, "1.5db", 1.5f}, {&gain, "3 dBu", nothing}, {&gain, "loud", nothing},
        {&volume, "0.5", 0.5f}, {&volume, "250m", 0.25f}, {&volume, "0.25 ", 0.25f}, {&volume, "0.5 V", nothing}, {&volume, "nan", nothing},
    };

    for (const auto& [parser, text, expected] : cases)
    {
        const auto value = (*parser) (text);

        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (value)) << "'" << text << "' gives " << value;
        else
            EXPECT_FLOAT_EQ (value, expected) << "'" << text << "'";
    }
}

TEST (LogarithmicRange, EndsAndMiddleMapExactly)
{
    const auto range = LogarithmicRange<float>::makeRange (40.0f, 20000.0f);

    EXPECT_EQ (range.convertTo0to1 (40.0f), 0.0f);
    EXPECT_EQ (range.convertTo0to1 (20000.0f), 1.0f);
    // Values outside 40..20000 clamp to 0 and 1 instead of extrapolating.
    EXPECT_EQ (range.convertTo0to1 (10.0f), 0.0f);
    EXPECT_EQ (range.convertTo0to1 (30000.0f), 1.0f);
    EXPECT_EQ (range.convertFrom0to1 (0.0f), 40.0f);
    EXPECT_EQ (range.convertFrom0to1 (1.0f), 20000.0f);

    // The geometric middle of the range sits at one half.
    const auto middle = std::sqrt (40.0f * 20000.0f);
    EXPECT_NEAR (range.convertTo0to1 (middle), 0.5f, 1.0e-6f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), middle, middle * 1.0e-6f);

    // Beyond the 0..1 range the mapping clamps to the ends.
    EXPECT_EQ (range.convertFrom0to1 (1.5f), 20000.0f);
    EXPECT_EQ (range.convertFrom0to1 (-0.5f), 40.0f);

    // Going to 0..1 and back must return each frequency to within 10 parts per million.
    for (float hz : {41.0f, 798.0f, 4000.0f, 19591.0f})
        EXPECT_NEAR (range.convertFrom0to1 (range.convertTo0to1 (hz)), hz, hz * 1.0e-5f);
}
