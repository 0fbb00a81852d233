#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace curvix
{

/**
    The contents of a small window that measures what the user connects for one of two set-ups
    (the Calibrate window's loopback or reference coil, the fixture's open or short): a heading,
    the two choices, what to connect for the one chosen, the buttons that start and cancel the
    measurement, and a line for its progress and result. The windows differ in their texts and
    in what a choice means; they say that through Texts and instructionFor().
*/
class MeasurePanel : public juce::Component
{
public:
    /** A window's own words. */
    struct Texts
    {
        juce::String heading;
        std::array<juce::String, 2> choices, choiceTooltips;
        juce::String measureTooltip, cancelWhileMeasuringTooltip;

        /** The first choice's width, and the second's (0: the rest of the row). */
        int firstChoiceWidth = 120, secondChoiceWidth = 0;
    };

    MeasurePanel (const Texts& texts, int width, int height);
    ~MeasurePanel() override;

    /** The instruction as shown for the present choice. */
    juce::String getInstruction() const { return instruction.getText(); }

    /** While a measurement runs, Measure and the choice are disabled; Cancel cancels it
        (otherwise Cancel closes the window). */
    void setMeasuring (bool measuring);
    bool isMeasuring() const noexcept { return measuring; }

    /** The progress or the result line. */
    void setResult (const juce::String& text);
    juce::String getResult() const { return result.getText(); }

    /** Called when Cancel is pressed. */
    std::function<void()> onCancel;

    //==============================================================================
    void resized() override;

protected:
    /** The choice made: 0 or 1; the first at first. */
    int getChoice() const noexcept { return choiceButtons[1].getToggleState() ? 1 : 0; }
    void setChoice (int choice);

    /** What to connect for a choice. */
    virtual juce::String instructionFor (int choice) const = 0;

    /** Measure was pressed, with this choice, while nothing was being measured. */
    virtual void measurePressed (int choice) = 0;

    /** Shows the instruction for the present choice; a derived panel calls it once constructed. */
    void showInstruction();

    juce::Label heading;

private:
    friend struct EditorProbe;

    const Texts texts;
    std::array<juce::ToggleButton, 2> choiceButtons;
    juce::Label instruction, result;
    juce::TextButton measureButton {"Measure"}, cancelButton {"Cancel"};
    bool measuring = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurePanel)
};

} // namespace curvix
