/*
 * Keeps a meter bound to a drawing interface, which lookAndFeelChanged picks at construction and
 * on every hierarchy change, then repaints from a timer and sends left clicks on clip lights and
 * number boxes to handlers that by default reset the source. Every painting and hit test goes
 * through that interface.
 */
#include "meters/LevelMeter.h"

#include "meters/LevelMeterLookAndFeel.h"

//==============================================================================
LevelMeter::LevelMeter (int flagsToUse)
    : meterFlags (static_cast<MeterFlags> (flagsToUse))
{
    // Runs before the timer starts, so methods is set before any paint or tick uses it.
    lookAndFeelChanged();

    whenClipLightClicked = resetSource;
    whenPeakNumberClicked = resetSource;

    // Integer milliseconds: 30 per second gives a 33 ms period.
    startTimer (1000 / refreshRate);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

//==============================================================================
void LevelMeter::setSource (LevelMeterSource* newSource)
{
    source = newSource;
    repaint();
}

LevelMeterSource* LevelMeter::getSource() const noexcept
{
    return source.get();
}

void LevelMeter::setRefreshRate (int refreshRateHz)
{
    // Clamped to at least 1, so the division below cannot be by zero; 60 gives 16 ms.
    refreshRate = juce::jmax (1, refreshRateHz);
    startTimer (1000 / refreshRate);
}

void LevelMeter::resetSource (LevelMeter& meter, int, juce::ModifierKeys)
{
    // Acknowledging a clip: the light goes dark and the largest level starts again.
    if (auto* levels = meter.getSource())
    {
        levels->resetPeakMaxima();
        levels->resetClipFlags();
    }
}

//==============================================================================
void LevelMeter::mouseDown (const juce::MouseEvent& event)
{
    auto* levels = source.get();

    if (levels == nullptr || ! event.mods.isLeftButtonDown())
        return;

    // Clicks are located in the same content area the interface paints into.
    const auto content = methods->innerArea (meterFlags, getLocalBounds().toFloat());
    const auto position = event.getPosition();
    const auto modifiers = event.mods;
    // Lets the check after the first handler see whether that handler deleted this meter.
    const juce::Component::SafePointer<LevelMeter> safeThis (this);

    const auto clipLight = methods->clipLightAt (meterFlags, position, content, levels);

    if (clipLight >= 0 && whenClipLightClicked)
        whenClipLightClicked (*this, clipLight, modifiers);

    // The handler may have removed the meter or its source.
    if (safeThis == nullptr || (levels = source.get()) == nullptr)
        return;

    // Both handlers run for one click when the two areas hold the same point.
    const auto numberBox = methods->peakNumberAt (meterFlags, position, content, levels);

    if (numberBox >= 0 && whenPeakNumberClicked)
        whenPeakNumberClicked (*this, numberBox, modifiers);
}

void LevelMeter::parentHierarchyChanged()
{
    lookAndFeelChanged();
}

void LevelMeter::lookAndFeelChanged()
{
    // A look and feel that implements the interface takes over and the meter's own fallback is
    // freed; otherwise one fallback is made once and reused.
    if (auto* fromLookAndFeel = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        methods = fromLookAndFeel;
        fallbackLookAndFeel.reset();
        return;
    }

    if (fallbackLookAndFeel == nullptr)
        fallbackLookAndFeel = std::make_unique<LevelMeterLookAndFeel>();

    methods = fallbackLookAndFeel.get();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    auto* levels = source.get();
    const auto numChannels = levels != nullptr ? levels->getNumChannels() : 1;

    methods->paintBackground (g, meterFlags, area);
    // With none, the source's channel count is used, or 1 without a source.
    methods->paintFrames (g, meterFlags, area, numChannels, none);
    methods->paintLevels (g, meterFlags, area, levels, none, none);

    // When the audio stops, the painting lets the levels fall back to silence.
    if (levels != nullptr)
        levels->decayIfIdle();
}

void LevelMeter::resized()
{
    // The cached gradients fit the old size.
    methods->forgetGradients();
}

void LevelMeter::timerCallback()
{
    // Every tick repaints, fresh data or not: the painting is what lets the levels of a source
    // whose audio has stopped fall back to silence.
    if (auto* levels = source.get())
        levels->clearFreshData();

    repaint();
}
