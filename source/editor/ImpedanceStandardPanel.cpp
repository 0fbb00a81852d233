/*
 * Configures the shared measuring panel for the open and short standards and maps its two choices
 * to the standard kinds. Choice 0 is open and choice 1 is short; pressing Measure reports the
 * chosen kind through onMeasure.
 */
#include "editor/ImpedanceStandardPanel.h"

namespace curvix
{

ImpedanceStandardPanel::ImpedanceStandardPanel()
    : MeasurePanel ({"Measure the leads and the inputs without the pickup",
                     {"Open", "Short"},
                     {"The leads apart: the inputs' own impedance, in parallel with the pickup",
                      "The leads joined by a wire: their own resistance and inductance, in series with the pickup"},
                     "Run one impedance sweep over the range set, without the standards",
                     "Stop the measurement; the standards stay as they were",
                     100,
                     100},
                    preferredWidth,
                    preferredHeight)
{
    // A scale of 1.0 keeps the heading from being squeezed horizontally to fit.
    heading.setMinimumHorizontalScale (1.0f);
    showInstruction();
    setMeasuring (false);
}

ImpedanceStandard::Kind ImpedanceStandardPanel::kindOf (int choice) noexcept
{
    // Any choice other than 1, including an out-of-range one, maps to open.
    return choice == 1 ? ImpedanceStandard::Kind::shorted : ImpedanceStandard::Kind::open;
}

ImpedanceStandard::Kind ImpedanceStandardPanel::getKind() const noexcept
{
    return kindOf (getChoice());
}

void ImpedanceStandardPanel::setKind (ImpedanceStandard::Kind kind)
{
    setChoice (kind == ImpedanceStandard::Kind::shorted ? 1 : 0);
}

juce::String ImpedanceStandardPanel::instructionText (ImpedanceStandard::Kind kind)
{
    if (kind == ImpedanceStandard::Kind::shorted)
        return "Take the pickup out and join the ends of the leads with a short wire, where the pickup's leads go. "
               "Press Measure: one impedance sweep runs over the range set.";

    return "Take the pickup out and leave the ends of the leads apart, as they lie with the pickup connected. "
           "Press Measure: one impedance sweep runs over the range set.";
}

void ImpedanceStandardPanel::measurePressed (int choice)
{
    // With no callback set, pressing Measure does nothing.
    if (onMeasure != nullptr)
        onMeasure (kindOf (choice));
}

} // namespace curvix
