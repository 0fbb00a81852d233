#pragma once

#include <juce_core/juce_core.h>

#include <functional>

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

/** Number in Hz; a "kHz" suffix in any letter case multiplies by 1000. */
TextToValueFunction buildStringToFrequencyFunction();

/** Number in ohm; a "k" anywhere in the text multiplies by 1000. */
TextToValueFunction buildStringToResistanceFunction();

/** Number in mH; suffixes are ignored. */
TextToValueFunction buildStringToInductanceFunction();

/** A plain number; anything after it is ignored. */
TextToValueFunction buildStringToNumberFunction();

} // namespace curvix
