#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string_view>
#include <vector>

namespace curvix
{

/** Shows a value in the parameter's own units, as the knobs and the host display it. */
using ValueToTextFunction = std::function<juce::String (float value, int maximumStringLength)>;

/** Reads what a user typed into a knob's text box back into the parameter's units. A text whose
    number is not finite ("nan", "inf", "1e999") gives NaN: such a text means nothing, and the
    parameter keeps the value it has. */
using TextToValueFunction = std::function<float (const juce::String& text)>;

/** The leading decimal number of a text, after white space: an optional sign, digits with an
    optional point, an optional exponent. 0 when the text starts with no number; NaN when the
    number is not finite or beyond the float range. Never reads an exponent into an overflow. */
float readLeadingNumber (const juce::String& text) noexcept;

/** "40 Hz", "999 Hz", "1.0 kHz", "10.0 kHz". */
ValueToTextFunction buildFrequencyToStringFunction();

/** "120 Ohm", "1.5 kOhm". */
ValueToTextFunction buildResistanceToStringFunction();

/** "0.4 mH", "150 mH". */
ValueToTextFunction buildInductanceToStringFunction();

/** A plain number with a fixed number of decimals, cut to the maximum length when one is given. */
ValueToTextFunction buildDecimalToStringFunction (int numDecimalPlaces);

// The text-to-value functions read what analysis::readTypedValue() reads: a number with an
// optional multiplier and unit ("3k", "3 kHz", "1.2KHZ", "2.2 kOhm", "400u"). A text that is no
// such value gives NaN, and the knob keeps its value.

/** Hz: "440", "3k", "3 kHz". */
TextToValueFunction buildStringToFrequencyFunction();

/** Ohm: "120", "2.2k", "2.2 kOhm", "6.2kohm". */
TextToValueFunction buildStringToResistanceFunction();

/** mH, as the knob shows it: "33" and "33 mH" are 33 mH, "400u" 0.4 mH, "1H" 1000 mH. */
TextToValueFunction buildStringToInductanceFunction();

/** A number with an optional multiplier ("250m") and, when given, one of these units ("-6 dB"). */
TextToValueFunction buildStringToNumberFunction (std::vector<std::string_view> units = {});

} // namespace curvix
