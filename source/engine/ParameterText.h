#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace curvix
{

/** Shows a value in the parameter's own units, as the knobs and the host display it. */
using ValueToTextFunction = std::function<juce::String (float value, int maximumStringLength)>;

/** Reads what a user typed into a knob's text box back into the parameter's units. */
using TextToValueFunction = std::function<float (const juce::String& text)>;

/** "40 Hz", "999 Hz", "1.0 kHz", "10.0 kHz". */
ValueToTextFunction buildFrequencyToStringFunction();

/** "120 Ohm", "1.5 kOhm". */
ValueToTextFunction buildResistanceToStringFunction();

/** "0.4 mH", "150 mH". */
ValueToTextFunction buildInductanceToStringFunction();

/** Number in Hz; a "kHz" suffix in any letter case multiplies by 1000. */
TextToValueFunction buildStringToFrequencyFunction();

/** Number in ohm; a "k" anywhere in the text multiplies by 1000. */
TextToValueFunction buildStringToResistanceFunction();

/** Number in mH; suffixes are ignored. */
TextToValueFunction buildStringToInductanceFunction();

} // namespace curvix
