/*
 * Tests three editor widgets through their public behaviour: DynamicButton's toggle reporting and
 * state-dependent text, RotarySliderSlot's caption-over-knob layout and children, and the look and
 * feel's slider value box. ReportingButton sets up a button as an owner would, setting both texts,
 * calling updateText and recording each onToggle report. The button tests can then read a list of
 * booleans and the visible text after each action. The look-and-feel tests compare against
 * juce::LookAndFeel_V4, both on the colours of the created text box and on the pixels of a painted
 * slider.
 */
#include "editor/DynamicButton.h"
#include "editor/LookAndFeel.h"
#include "editor/RotarySliderSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
/** A DynamicButton with texts set as an owner would, recording what onToggle reports. */
struct ReportingButton
{
    ReportingButton()
    {
        button.offText = "start";
        button.onText = "stop";
        // Texts assigned directly are not shown until updateText runs, as the UpdateText test
        // below checks, so the button starts out showing "start".
        button.updateText();
        // Each report is appended, so a test sees both how many reports came and in which order.
        button.onToggle = [this] (bool state)
        { reports.push_back (state); };
    }

    DynamicButton button;
    std::vector<bool> reports;
};

//==============================================================================
TEST (DynamicButton, StartsToggleableAndOffWithEmptyTexts)
{
    DynamicButton button;

    EXPECT_TRUE (button.isToggleable());
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (button.offText.isEmpty());
    EXPECT_TRUE (button.onText.isEmpty());
    EXPECT_EQ (button.onToggle, nullptr);
}

TEST (DynamicButton, ReportsEveryChangeOfTheToggleStateOnceHoweverItWasMade)
{
    struct Step
    {
        bool state;
        juce::NotificationType notification;
        // The whole list expected after the step, not just the newest report, so a repeat that
        // wrongly adds a report shows up as a mismatch.
        std::vector<bool> reportsAfter;
        const char* text;
    };

    // Changes made by the program, with and without notification, and repeats that change nothing.
    const std::vector<Step> steps {
        {true, juce::dontSendNotification, {true}, "stop"},
        {true, juce::dontSendNotification, {true}, "stop"},
        {false, juce::sendNotificationSync, {true, false}, "start"},
        {false, juce::sendNotificationSync, {true, false}, "start"},
        {true, juce::sendNotification, {true, false, true}, "stop"},
        {false, juce::dontSendNotification, {true, false, true, false}, "start"},
    };

    ReportingButton r;

    // Tracing the table: the first step reports true although sent with dontSendNotification, so
    // reports follow the toggle state itself; the repeat leaves {true}; turning off gives {true,
    // false}; the last step adds false, again without notification.
    for (const auto& step : steps)
    {
        r.button.setToggleState (step.state, step.notification);
        EXPECT_EQ (r.reports, step.reportsAfter);
        EXPECT_EQ (r.button.getButtonText(), step.text);
    }
}

TEST (DynamicButton, HoverAndPressWithoutAToggleChangeCallNothing)
{
    ReportingButton r;

    // setState changes only the hover and press state, so neither the report list nor the text may
    // change.
    for (const auto state : {juce::Button::buttonOver, juce::Button::buttonDown, juce::Button::buttonOver, juce::Button::buttonNormal})
        r.button.setState (state);

    EXPECT_TRUE (r.reports.empty());
    EXPECT_EQ (r.button.getButtonText(), "start");

    // The same while on.
    r.button.setToggleState (true, juce::dontSendNotification);
    // Cleared so the check below sees only what the hover and press steps report, not the report
    // from turning on.
    r.reports.clear();

    for (const auto state : {juce::Button::buttonOver, juce::Button::buttonDown, juce::Button::buttonNormal})
        r.button.setState (state);

    EXPECT_TRUE (r.reports.empty());
    EXPECT_EQ (r.button.getButtonText(), "stop");
}

TEST (DynamicButton, AClickTogglesAndReportsOnce)
{
    ReportingButton r;
    int clicks = 0;
    r.button.onClick = [&]
    { ++clicks; };

    r.button.triggerClick();
    // triggerClick delivers the click through the message loop, so the loop runs for 20 ms before
    // the results are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (r.reports, std::vector<bool> {true});
    EXPECT_EQ (r.button.getButtonText(), "stop");
    // onClick still runs alongside onToggle, once for the one click.
    EXPECT_EQ (clicks, 1);
}

TEST (DynamicButton, UpdateTextShowsTheTextForTheCurrentState)
{
    DynamicButton button;
    button.offText = "hide";
    button.onText = "show";
    EXPECT_TRUE (button.getButtonText().isEmpty()) << "the texts show only after updateText";

    button.updateText();
    EXPECT_EQ (button.getButtonText(), "hide");

    // Changing a text while off needs another updateText before it shows.
    button.offText = "capture";
    button.updateText();
    EXPECT_EQ (button.getButtonText(), "capture");

    // No updateText here: the toggle change alone must switch to the on text.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.getButtonText(), "show");
}

//==============================================================================
TEST (RotarySliderSlot, PlacesTheCaptionAboveTheKnobOverlappingByFourPixels)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> caption, slider;
    };

    const Case cases[] = {
        {75, 90, {0, 0, 75, 14}, {0, 10, 75, 80}}, // the editor's knobs
        {120, 40, {0, 0, 120, 14}, {0, 10, 120, 30}},
        {30, 10, {0, 0, 30, 14}, {0, 10, 30, 0}},
    };

    for (const auto& c : cases)
    {
        curvix::RotarySliderSlot slot ("gain");
        slot.setSize (c.width, c.height);

        // Worked from the first case: the caption takes the top 14 pixels, the knob starts at y
        // 10, four pixels above the caption's bottom, and keeps the rest, 90 - 10 = 80; a 10-pixel
        // slot leaves the knob 0 high.
        EXPECT_EQ (slot.label.getBounds(), c.caption) << c.width << " x " << c.height;
        EXPECT_EQ (slot.slider.getBounds(), c.slider) << c.width << " x " << c.height;
        // The static helpers must give the same rectangles as the laid-out children, so the layout
        // can be computed without a component.
        EXPECT_EQ (curvix::RotarySliderSlot::captionBounds (c.width, c.height), c.caption);
        EXPECT_EQ (curvix::RotarySliderSlot::sliderBounds (c.width, c.height), c.slider);
    }
}

TEST (RotarySliderSlot, ShowsItsCaptionCentredAboveAVisibleKnob)
{
    curvix::RotarySliderSlot slot ("min fq");

    EXPECT_EQ (slot.label.getText(), "min fq");
    EXPECT_EQ (slot.label.getJustificationType(), juce::Justification::centred);
    // Checked by index, so the caption must be the first child and the knob the second.
    ASSERT_EQ (slot.getNumChildComponents(), 2);
    EXPECT_EQ (slot.getChildComponent (0), &slot.label);
    EXPECT_EQ (slot.getChildComponent (1), &slot.slider);
    EXPECT_TRUE (slot.label.isVisible());
    EXPECT_TRUE (slot.slider.isVisible());
}

//==============================================================================
/** Counts the pixels of a slider's value box drawn in the given outline colour. */
int outlinePixels (juce::LookAndFeel& lookAndFeel, juce::Colour outline)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    slider.setColour (juce::Slider::textBoxOutlineColourId, outline);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, 200, 30);

    // The snapshot paints the slider through the given look and feel; only pixels exactly equal to
    // the outline colour are counted, so blended edge pixels are not.
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == outline)
                ++count;

    // Detached before the slider goes out of scope, so no component is left referring to the
    // caller's look and feel.
    slider.setLookAndFeel (nullptr);
    return count;
}

TEST (LookAndFeel, SliderValueBoxHasATransparentOutline)
{
    curvix::LookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::red);

    std::unique_ptr<juce::Label> box (lookAndFeel.createSliderTextBox (slider));
    ASSERT_NE (box, nullptr);
    // The outline colour has zero alpha, even though the slider sets a red outline.
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colour (0x00ffffff));

    // Everything else is the V4 value box.
    juce::LookAndFeel_V4 v4;
    std::unique_ptr<juce::Label> v4Box (v4.createSliderTextBox (slider));
    // The V4 box takes the slider's red outline, which shows that the override alone makes the
    // difference.
    EXPECT_EQ (v4Box->findColour (juce::Label::outlineColourId), juce::Colours::red);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), v4Box->findColour (juce::Label::textColourId));
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), v4Box->findColour (juce::Label::backgroundColourId));
    EXPECT_EQ (box->getJustificationType(), v4Box->getJustificationType());
}

TEST (LookAndFeel, PaintedSliderShowsNoValueBoxOutline)
{
    const juce::Colour outline (0xffff00ff);

    juce::LookAndFeel_V4 v4;
    curvix::LookAndFeel lookAndFeel;

    // More than 20 matching pixels only requires that V4 visibly draws the outline, which makes
    // the zero count below meaningful.
    EXPECT_GT (outlinePixels (v4, outline), 20) << "the V4 look draws the outline";
    EXPECT_EQ (outlinePixels (lookAndFeel, outline), 0);
}

} // namespace
