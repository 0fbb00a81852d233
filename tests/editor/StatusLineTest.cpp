// What the status line says when a device restarts, when the input is not connected or silent,
// and of the sweep's progress while the resonance table is hidden.

#include "editor/EditorProbe.h"

using namespace curvix;

namespace
{
struct StatusLineTest : EditorProbeFixture
{
    void tick()
    {
        dispatch();
        editor->timerCallback();
    }

    void pressStart()
    {
        probe().startStop().setToggleState (true, juce::sendNotificationSync);
        input.runBlock();
    }
};
} // namespace

TEST_F (StatusLineTest, ADeviceRestartThatStopsTheSweepSaysSoAndStartReadsStart)
{
    input.runBlock();
    pressStart();
    tick();
    EXPECT_FALSE (probe().status().isVisible());

    // Another device, or one reopened: the preparation switches everything off.
    processor.prepareToPlay (44100.0, 256);
    tick();
    auto p = probe();
    EXPECT_EQ (p.startStop().getButtonText(), "start") << "the window shows that nothing runs";
    EXPECT_EQ (p.generator().getButtonText(), "start generator");
    EXPECT_TRUE (p.status().isVisible());
    EXPECT_EQ (p.status().getText(), "Audio device restarted: sweep stopped");

    // Said until the user starts again; start then starts.
    tick();
    EXPECT_EQ (p.status().getText(), "Audio device restarted: sweep stopped");
    p.startStop().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE ((bool) processor.generatorOn.getValue());
    EXPECT_TRUE ((bool) processor.swipingOn.getValue());
    tick();
    EXPECT_FALSE (p.status().isVisible());
}

TEST_F (StatusLineTest, ASweepThatGoesOnAfterARestartSaysSoBriefly)
{
    input.runBlock();
    pressStart();
    tick();

    // The shell switches the sweep on again after the preparation (a re-wiring).
    processor.prepareToPlay (48000.0, 512);
    processor.generatorOn = true;
    processor.swipingOn = true;
    tick();
    auto p = probe();
    EXPECT_EQ (p.startStop().getButtonText(), "stop");
    EXPECT_EQ (p.generator().getButtonText(), "stop generator");
    EXPECT_TRUE (p.status().isVisible());
    EXPECT_EQ (p.status().getText(), "Audio wiring changed: measuring again");

    // Started, and re-wired before the status looked (the wiring of a patchbay lands a moment
    // after the press): the sweep runs and start/stop says so; nothing was stopped.
    p.startStop().setToggleState (false, juce::sendNotificationSync);
    tick();
    p.startStop().setToggleState (true, juce::sendNotificationSync);
    processor.prepareToPlay (48000.0, 512);
    processor.generatorOn = true;
    processor.swipingOn = true;
    tick();
    EXPECT_EQ (p.startStop().getButtonText(), "stop");
    EXPECT_NE (p.status().getText(), "Audio device restarted: sweep stopped");

    // A restart with nothing running says nothing.
    p.startStop().setToggleState (false, juce::sendNotificationSync);
    processor.prepareToPlay (48000.0, 512);
    tick();
    EXPECT_FALSE (p.status().isVisible());
    EXPECT_EQ (p.startStop().getButtonText(), "start");
}

TEST_F (StatusLineTest, AnInputPortThatNothingFeedsIsNamed)
{
    struct Case
    {
        const char* unconnectedPort; // what the shell reports; empty: a channel that is missing
        bool noInput, tooLow;
        float measured;
        const char* expected;
    };

    const Case cases[] = {
        {"Curvix:in_1", true, false, 0.0f, "Nothing is connected to Curvix:in_1"},
        {"Curvix-01:in_1", true, true, 0.0f, "Nothing is connected to Curvix-01:in_1"},
        {"", true, false, 0.0f, "No input channel, please configure audio"},
        {"", false, true, 0.0f, "The input is silent, check the wiring"},
        {"", false, true, 0.002f, "Signal level is too low, please adjust volume"},
    };

    measureSomePoints(); // a measurement has been made

    for (const auto& c : cases)
    {
        const juce::String port (c.unconnectedPort);
        editor->unconnectedInput = [port] { return port; };
        processor.generatorOn = false;
        processor.noInputChannel = false;
        processor.signalTooLow = false;
        tick();
        ASSERT_FALSE (probe().status().isVisible()) << c.expected;

        processor.generatorOn = true;
        processor.noInputChannel = c.noInput;
        processor.signalTooLow = c.tooLow;
        processor.measuredRms = c.measured;
        tick();
        EXPECT_TRUE (probe().status().isVisible()) << c.expected;
        EXPECT_EQ (probe().status().getText(), c.expected);
    }
}

TEST_F (StatusLineTest, WithTheTableHiddenTheProgressShowsInTheStatusLine)
{
    auto p = probe();
    input.runBlock();
    pressStart();
    ASSERT_TRUE (input.runUntil ([this] { return processor.readActivePlot().lastValid >= 3; }, 20.0));

    // The table shows the progress: the status line stays free.
    p.plotter().onTimerTick();
    tick();
    EXPECT_FALSE (p.status().isVisible());

    // Hidden through the View menu: the status line takes the progress over.
    ASSERT_TRUE (p.commands().invokeDirectly (toggleResonanceTable, false));
    input.runBlocks (50);
    p.plotter().onTimerTick();
    tick();
    ASSERT_TRUE (p.status().isVisible());
    EXPECT_TRUE (p.status().getText().startsWith ("Sweep measuring ")) << p.status().getText();
    EXPECT_TRUE (p.status().getText().contains (" of ")) << p.status().getText();

    // With the table back: gone from the status line.
    p.commands().invokeDirectly (toggleResonanceTable, false);
    tick();
    EXPECT_FALSE (p.status().isVisible());
}
