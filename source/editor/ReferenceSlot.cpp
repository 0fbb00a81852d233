/*
 * Converts a reference tolerance between typed text, a stored number and settings text, and
 * rebuilds a ReferenceSlot from the two settings values. parseTolerance and fromSettings both end
 * in usableTolerance, so every accepted tolerance is rounded to 0.01 dB and lies above 0 and at
 * most largestToleranceDb. toleranceText writes it in a form parseTolerance reads back.
 */
#include "editor/ReferenceSlot.h"

#include "analysis/NumberText.h"

#include <cmath>

namespace curvix
{

std::optional<double> ReferenceSlot::parseTolerance (const juce::String& text)
{
    // A decimal comma as many keyboards type it; one separator at most.
    auto typed = text.trim();

    // A comma becomes the decimal point only when no point is present, so "0,5" reads as 0.5.
    if (typed.containsChar (',') && ! typed.containsChar ('.'))
        typed = typed.replaceCharacter (',', '.');

    const auto utf8 = typed.toStdString();
    const auto number = analysis::readLeadingNumber (utf8);

    if (! number.found)
        return std::nullopt;

    const auto unit = juce::String (utf8.substr (number.length)).trim();

    if (unit.isNotEmpty() && ! unit.equalsIgnoreCase ("dB"))
        return std::nullopt;

    return usableTolerance (number.value);
}

std::optional<double> ReferenceSlot::usableTolerance (double toleranceDb)
{
    if (! std::isfinite (toleranceDb))
        return std::nullopt;

    // For example, 0.004 rounds to 0 and is refused, while 0.005 rounds to 0.01.
    const auto rounded = std::round (toleranceDb * 100.0) / 100.0;

    if (! (rounded > 0.0) || rounded > largestToleranceDb)
        return std::nullopt;

    return rounded;
}

juce::String ReferenceSlot::toleranceText (double toleranceDb)
{
    auto text = juce::String (toleranceDb, 2);

    // "1.00" becomes "1.0" and "0.50" becomes "0.5". At least one digit always stays after the
    // point.
    while (text.endsWithChar ('0') && text.fromLastOccurrenceOf (".", false, false).length() > 1)
        text = text.dropLastCharacters (1);

    return text;
}

std::optional<ReferenceSlot> ReferenceSlot::fromSettings (const juce::String& slotText, const juce::String& toleranceText, int numSlots)
{
    const auto number = slotText.trim();

    // Only a single digit is accepted. "0" gives slot -1, which the range check refuses.
    if (number.length() != 1 || ! number.containsOnly ("0123456789"))
        return std::nullopt;

    const auto slot = number.getIntValue() - 1;
    const auto tolerance = parseTolerance (toleranceText);

    if (! juce::isPositiveAndBelow (slot, numSlots) || ! tolerance)
        return std::nullopt;

    return ReferenceSlot {slot, *tolerance};
}

juce::String ReferenceSlot::describe() const
{
    return "Slot " + slotText() + juce::String::fromUTF8 (", \xc2\xb1") + toleranceText (toleranceDb) + " dB";
}

} // namespace curvix
