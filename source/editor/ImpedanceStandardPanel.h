#pragma once

#include "editor/ImpedanceStandard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
class ImpedanceStandardPanel : public juce::Component
{
public:
    ImpedanceStandardPanel();
    ~ImpedanceStandardPanel() override;

    //==============================================================================
    /** The standard chosen; the open at first. */
    ImpedanceStandard::Kind getKind() const noexcept;
    void setKind (ImpedanceStandard::Kind kind);

    /** What the panel asks the user to connect for a standard. */
    static juce::String instructionText (ImpedanceStandard::Kind kind);

    /** The instruction as shown for the present choice. */
    juce::String getInstruction() const { return instruction.getText(); }

    /** While a measurement runs, Measure and the choice are disabled; Cancel cancels it
        (otherwise Cancel closes the window). */
    void setMeasuring (bool measuring);
    bool isMeasuring() const noexcept { return measuring; }

    /** The progress or the result line. */
    void setResult (const juce::String& text);
    juce::String getResult() const { return result.getText(); }

    /** Called with the chosen standard when Measure is pressed. */
    std::function<void (ImpedanceStandard::Kind)> onMeasure;

    /** Called when Cancel is pressed. */
    std::function<void()> onCancel;

    //==============================================================================
    void resized() override;

    static constexpr int preferredWidth = 460;
    static constexpr int preferredHeight = 240;

private:
    friend struct EditorProbe;

    void showInstruction();

    juce::Label heading;
    juce::ToggleButton openChoice {"Open"}, shortChoice {"Short"};
    juce::Label instruction, result;
    juce::TextButton measureButton {"Measure"}, cancelButton {"Cancel"};
    bool measuring = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpedanceStandardPanel)
};

} // namespace curvix
