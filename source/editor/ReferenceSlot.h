#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace curvix
{

/**
    The slot whose curve the live curve is held against, and the tolerance around it: the
    reference band as the editor keeps it between runs. A pickup maker stores a known good
    pickup's curve in a slot and checks each pickup of a batch against it.

    Only the slot's number is kept, not its curve: the band follows whatever the slot holds,
    and a slot that is empty gives no band.
*/
struct ReferenceSlot
{
    /** The slot, from 0. */
    int slot = 0;

    /** How far, in dB, a point may lie from the reference and still pass. */
    double toleranceDb = defaultToleranceDb;

    /** The tolerance the dialog proposes. */
    static constexpr double defaultToleranceDb = 1.0;

    /** The widest tolerance taken, in dB: beyond it nothing a pickup does would fail. */
    static constexpr double largestToleranceDb = 60.0;

    /** A tolerance as the band keeps it: rounded to 0.01 dB, and only above 0 and at most
        largestToleranceDb; nothing otherwise. */
    static std::optional<double> usableTolerance (double toleranceDb);

    /** Reads a tolerance as typed: a number of dB ("1", "0.5", "0,5", "1.5 dB") that
        usableTolerance() takes. Nothing for anything else. */
    static std::optional<double> parseTolerance (const juce::String& text);

    /** A tolerance as the settings and the dialog write it: at least one decimal, at most two,
        without trailing zeros beyond the first ("1.0", "0.5", "0.25"). */
    static juce::String toleranceText (double toleranceDb);

    /** The band from the settings' two values: the slot's number as the user counts ("1" to
        numSlots) and the tolerance (see parseTolerance()). Nothing when either is missing or
        damaged, which a settings file from before the reference band is. */
    static std::optional<ReferenceSlot> fromSettings (const juce::String& slotText, const juce::String& toleranceText, int numSlots);

    /** The slot's number as the settings keep it ("2"). */
    juce::String slotText() const { return juce::String (slot + 1); }

    /** The band as the View menu names it: "Slot 2, ±1.0 dB". */
    juce::String describe() const;
};

} // namespace curvix
