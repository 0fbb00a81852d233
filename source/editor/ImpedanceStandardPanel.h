#pragma once

#include "editor/ImpedanceStandard.h"
#include "editor/MeasurePanel.h"

namespace curvix
{

/**
    The contents of the "Open and Short" window: which of the impedance fixture's standards to
    measure, what to connect for it (the leads apart for the open, joined by a wire for the
    short), the buttons that start and cancel the measurement, and a line for its progress and
    result.

    What Measure and Cancel do is the owner's business (onMeasure, onCancel); the owner tells
    the panel whether a measurement runs and what to say.
*/
class ImpedanceStandardPanel : public MeasurePanel
{
public:
    ImpedanceStandardPanel();

    //==============================================================================
    /** The standard chosen; the open at first. */
    ImpedanceStandard::Kind getKind() const noexcept;
    void setKind (ImpedanceStandard::Kind kind);

    /** What the panel asks the user to connect for a standard. */
    static juce::String instructionText (ImpedanceStandard::Kind kind);

    /** Called with the chosen standard when Measure is pressed. */
    std::function<void (ImpedanceStandard::Kind)> onMeasure;

    static constexpr int preferredWidth = 460;
    static constexpr int preferredHeight = 240;

private:
    static ImpedanceStandard::Kind kindOf (int choice) noexcept;
    juce::String instructionFor (int choice) const override { return instructionText (kindOf (choice)); }
    void measurePressed (int choice) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpedanceStandardPanel)
};

} // namespace curvix
