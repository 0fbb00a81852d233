/*
 * Checks that DynamicButton's text follows its toggle state, between offText and onText, and that
 * onToggle reports each real change of that state once. ReportingButton sets both texts and
 * records each onToggle value in order, so every step compares the record so far with an expected
 * list. The cases cover changes made by the program with each notification type, repeats of the
 * current state, hover and press states, a real click, and text refreshes.
 */
#include "editor/DynamicButton.h"

#include <gtest/gtest.h>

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
        // The texts appear only after updateText, so it must follow setting them or the button
        // starts with no text.
        button.updateText();
        button.onToggle = [this] (bool state)
        { reports.push_back (state); };
    }

    DynamicButton button;
    std::vector<bool> reports;
};

//==============================================================================
TEST (DynamicButton, ReportsEveryChangeOfTheToggleStateOnceHoweverItWasMade)
{
    struct Step
    {
        bool state;
        juce::NotificationType notification;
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

    // Each change must be reported at once, even with dontSendNotification or the asynchronous
    // sendNotification and with no message loop run. Setting the state the button already has adds
    // no report.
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

    // Hover and press change only the button's visual state, not its toggle, so there is no report
    // and the text stays the same.
    for (const auto state : {juce::Button::buttonOver, juce::Button::buttonDown, juce::Button::buttonOver, juce::Button::buttonNormal})
        r.button.setState (state);

    EXPECT_TRUE (r.reports.empty());
    EXPECT_EQ (r.button.getButtonText(), "start");

    // The same while on.
    r.button.setToggleState (true, juce::dontSendNotification);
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

    // triggerClick posts the click asynchronously, so the dispatch loop runs for 20 ms before the
    // toggle, the report and onClick can be seen.
    r.button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (r.reports, std::vector<bool> {true});
    EXPECT_EQ (r.button.getButtonText(), "stop");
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

    button.offText = "capture";
    button.updateText();
    EXPECT_EQ (button.getButtonText(), "capture");

    // A toggle change refreshes the text by itself, with no updateText call.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.getButtonText(), "show");
}
} // namespace
