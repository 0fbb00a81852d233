#include "plots/Plotter.h"

#include <cmath>

namespace curvix
{

namespace
{
    constexpr float largestFloat = 3.40282347e38f;
    constexpr float lowestFrequency = 20.0f;
    constexpr float highestFrequency = 20000.0f;
    constexpr float frequencyHeadroom = 1.03f;
    constexpr float minimumLevelSpan = 1.5f;
    constexpr float levelHeadroom = 0.05f;
    constexpr float changeThresholdDb = 0.001f;
    constexpr int repaintCheckMs = 333;

    constexpr float levelSteps[] = {0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f};
    constexpr float coarsestLevelStep = 50.0f;
    constexpr int minLevelSteps = 4;
    constexpr int maxLevelSteps = 10;

    constexpr int labelledFrequencies[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 12000, 15000, 20000};

    float minIgnoringNaN (float current, float candidate) noexcept
    {
        return std::isnan (candidate) ? current : juce::jmin (current, candidate);
    }

    float maxIgnoringNaN (float current, float candidate) noexcept
    {
        return std::isnan (candidate) ? current : juce::jmax (current, candidate);
    }

    /** The frequency of a measured point as far as the axis is concerned: NaN when the point
        has no place on it, so that the range step ignores it.
    */
    float axisFrequency (const PlotData& data, int index) noexcept
    {
        if (! juce::isPositiveAndBelow (index, data.points.size()))
            return std::numeric_limits<float>::quiet_NaN();

        const auto frequency = data.points.getReference (index).frequency;
        return Plotter::isDrawableFrequency (frequency) ? frequency : std::numeric_limits<float>::quiet_NaN();
    }

    float normalisedFrequency (float frequency, const Plotter::FrequencyRange& range) noexcept
    {
        return std::log10 (frequency / range.minFrequency) / range.decadeSpan;
    }

    float levelToY (float db, float minDb, float maxDb, juce::Rectangle<int> area) noexcept
    {
        return (float) area.getY() + (float) area.getHeight() * (maxDb - db) / (maxDb - minDb);
    }

    float positionToX (float normalisedX, juce::Rectangle<int> area) noexcept
    {
        return (float) area.getX() + (float) area.getWidth() * normalisedX;
    }
} // namespace

//==============================================================================
bool Plotter::KeyOrder::operator() (const juce::String& a, const juce::String& b) const
{
    const auto aIsLive = a == activePlotKey;
    const auto bIsLive = b == activePlotKey;

    if (aIsLive || bIsLive)
        return ! aIsLive && bIsLive;

    return a.compare (b) < 0;
}

//==============================================================================
Plotter::Plotter()
{
    startTimer (repaintCheckMs);
}

Plotter::~Plotter()
{
    stopTimer();
}

void Plotter::setPlot (const juce::String& key, const PlotEntry& entry)
{
    plots[key] = entry;
    dirty = true;
}

void Plotter::removePlot (const juce::String& key)
{
    if (plots.erase (key) > 0)
        dirty = true;
}

//==============================================================================
Plotter::Layout Plotter::computeLayout (int width, int height, float bottomMargin, float leftMargin, float edgeMargin)
{
    width = juce::jmax (0, width);
    height = juce::jmax (0, height);

    const auto bottom = juce::jmin (height, (int) bottomMargin);
    const auto left = juce::jmin (width, (int) leftMargin);
    const auto top = juce::jmin (height - bottom, (int) edgeMargin);
    const auto right = juce::jmin (width - left, (int) edgeMargin);

    Layout layout;
    layout.bottomArea = {0, height - bottom, width, bottom};
    layout.leftArea = {0, 0, left, height - bottom};
    layout.plotArea = {left, top, width - left - right, height - bottom - top};
    return layout;
}

void Plotter::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight(), bottomMargin, leftMargin, edgeMargin);
    plotArea = layout.plotArea;
    bottomArea = layout.bottomArea;
    leftArea = layout.leftArea;
}

//==============================================================================
bool Plotter::isDrawableLevel (float db) noexcept
{
    return std::isfinite (db) && std::abs (db) <= levelLimit;
}

bool Plotter::isDrawableFrequency (float frequency) noexcept
{
    return std::isfinite (frequency) && frequency > 0.0f;
}

Plotter::FrequencyRange Plotter::computeFrequencyRange (const PlotMap& plots)
{
    auto low = largestFloat;
    auto high = -largestFloat;
    auto anyData = false;

    for (const auto& [key, entry] : plots)
    {
        const auto* data = entry.data;

        if (data == nullptr || data->points.isEmpty() || ! data->hasData())
            continue;

        anyData = true;
        low = minIgnoringNaN (minIgnoringNaN (low, entry.lowFrequency), axisFrequency (*data, data->firstValid));
        high = maxIgnoringNaN (maxIgnoringNaN (high, entry.highFrequency), axisFrequency (*data, data->lastValid));
    }

    FrequencyRange range;
    range.minFrequency = juce::jmax (low, lowestFrequency);
    range.maxFrequency = juce::jmin (high, highestFrequency) * frequencyHeadroom;
    range.decadeSpan = std::log10 (range.maxFrequency / range.minFrequency);

    // A curve measured only above the axis' upper end would leave no span, and a
    // division by it would put the curves at infinity.
    range.valid = anyData && std::isfinite (range.decadeSpan) && range.decadeSpan > 0.0f;
    return range;
}

std::vector<Plotter::CurveRun> Plotter::buildCurveRuns (const PlotMap& plots, const FrequencyRange& range)
{
    std::vector<CurveRun> runs;

    if (! range.valid)
        return runs;

    for (const auto& [key, entry] : plots)
    {
        if (entry.data == nullptr)
            continue;

        CurveRun run {entry.colour, {}};

        const auto colour = entry.colour;
        const auto finishRun = [&runs, &run, colour]
        {
            if (run.points.size() >= 2)
                runs.push_back (std::move (run));

            run = CurveRun {colour, {}};
        };

        for (const auto& point : entry.data->points)
        {
            if (! isDrawableLevel (point.db) || ! isDrawableFrequency (point.frequency))
            {
                finishRun();
                continue;
            }

            run.points.push_back ({normalisedFrequency (point.frequency, range), point.db});
        }

        finishRun();
    }

    return runs;
}

Plotter::LevelRange Plotter::computeLevelRange (const std::vector<CurveRun>& runs)
{
    auto low = largestFloat;
    auto high = -largestFloat;

    for (const auto& run : runs)
    {
        for (const auto& point : run.points)
        {
            low = juce::jmin (low, point.y);
            high = juce::jmax (high, point.y);
        }
    }

    LevelRange range;
    range.minDb = juce::jmin (low, -minimumLevelSpan);
    range.maxDb = juce::jmax (high, minimumLevelSpan);
    range.minDb -= levelHeadroom * (range.maxDb - range.minDb);
    range.maxDb += levelHeadroom * (range.maxDb - range.minDb);
    return range;
}

float Plotter::chooseLevelStep (float levelSpan)
{
    for (const auto step : levelSteps)
    {
        const auto count = std::floor (levelSpan / step);

        if (count >= (float) minLevelSteps && count <= (float) maxLevelSteps)
            return step;
    }

    // Only spans no measurement can produce get here with more lines than fit: coarsen the
    // step so that the grid stays readable and painting stays quick.
    auto step = coarsestLevelStep;

    while (std::isfinite (levelSpan) && levelSpan / step > (float) maxLevelGridLines)
        step *= 10.0f;

    return step;
}

juce::String Plotter::levelLabelText (int index, float level, float step)
{
    if (index == 0)
        return "0";

    return juce::String ((double) level, step < 0.99f ? 2 : 0);
}

std::vector<Plotter::LevelGridLine> Plotter::levelGrid (float minDb, float maxDb, juce::Rectangle<int> area)
{
    std::vector<LevelGridLine> lines;

    if (! (maxDb > minDb) || ! std::isfinite (maxDb - minDb))
        return lines;

    const auto step = chooseLevelStep (maxDb - minDb);
    const auto firstIndex = std::ceil ((double) minDb / (double) step);

    // Levels this far out are not drawn (see levelLimit); the index must stay an int.
    if (std::abs (firstIndex) > 1.0e9)
        return lines;

    const auto first = (int) firstIndex;

    // The step keeps the count within maxLevelGridLines; the bound on the loop is a second guard.
    for (int index = first; index <= first + maxLevelGridLines; ++index)
    {
        const auto level = (float) ((double) index * (double) step);

        if (! (level < maxDb))
            break;

        lines.push_back ({index, level, levelToY (level, minDb, maxDb, area), levelLabelText (index, level, step)});
    }

    return lines;
}

std::vector<Plotter::FrequencyGridLine> Plotter::frequencyGrid (const FrequencyRange& range, juce::Rectangle<int> area)
{
    std::vector<FrequencyGridLine> lines;

    if (! range.valid)
        return lines;

    const auto addIfWithin = [&] (int frequency)
    {
        const auto f = (float) frequency;

        if (range.minFrequency <= f && f <= range.maxFrequency)
            lines.push_back ({frequency, (int) positionToX (normalisedFrequency (f, range), area)});
    };

    for (int frequency = 10; frequency < 100; frequency += 10)
        addIfWithin (frequency);

    for (int frequency = 100; frequency < 1000; frequency += 100)
        addIfWithin (frequency);

    for (int frequency = 1000; frequency <= 20000; frequency += 1000)
        addIfWithin (frequency);

    return lines;
}

juce::String Plotter::frequencyLabelText (int frequency)
{
    if (frequency > 999)
        return juce::String (frequency / 1000) + "kHz";

    return juce::String (frequency) + "Hz";
}

std::vector<Plotter::FrequencyLabel> Plotter::frequencyLabels (const FrequencyRange& range, juce::Rectangle<int> area,
                                                               int top, float width, float height)
{
    std::vector<FrequencyLabel> labels;

    if (! range.valid)
        return labels;

    const auto areaLeft = (float) area.getX();
    const auto areaRight = (float) area.getRight();
    auto lastRight = -largestFloat;

    for (const auto frequency : labelledFrequencies)
    {
        const auto f = (float) frequency;

        if (f <= range.minFrequency)
            continue;

        if (f > range.maxFrequency)
            break;

        const auto x = positionToX (normalisedFrequency (f, range), area);
        const juce::Rectangle<float> box (x - width / 2.0f, (float) top, width, height);

        if (box.getX() >= areaLeft && box.getRight() <= areaRight && box.getX() > lastRight)
        {
            labels.push_back ({frequency, box, frequencyLabelText (frequency)});
            lastRight = box.getRight();
        }
    }

    return labels;
}

bool Plotter::currentPointMoved (float frequency, float db, float previousFrequency, float previousDb)
{
    if (std::isnan (frequency))
        return ! std::isnan (previousFrequency);

    if (std::isnan (previousFrequency) || frequency != previousFrequency)
        return true;

    return std::abs (db - previousDb) > changeThresholdDb;
}

//==============================================================================
void Plotter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

    g.setColour (juce::Colour (frameColour));
    g.drawRect (plotArea.toFloat(), 1.0f);

    const auto range = computeFrequencyRange (plots);
    minFrequency = range.minFrequency;
    maxFrequency = range.maxFrequency;
    decadeSpan = range.decadeSpan;
    frequencyRangeValid = range.valid;

    const auto runs = buildCurveRuns (plots, range);
    const auto levels = computeLevelRange (runs);
    minDb = levels.minDb;
    maxDb = levels.maxDb;

    g.setColour (juce::Colour (gridColour));

    if (plotArea.getHeight() > 0)
        for (const auto& line : frequencyGrid (range, plotArea))
            g.fillRect (line.x, plotArea.getY(), 1, plotArea.getHeight());

    const auto labelHeight = bottomMargin * 0.66f;
    const auto labelFont = g.getCurrentFont().withHeight (fontHeight);

    for (const auto& line : levelGrid (minDb, maxDb, plotArea))
    {
        if (plotArea.getWidth() > 0)
        {
            g.setColour (juce::Colour (gridColour));
            g.fillRect (plotArea.getX(), (int) line.y, plotArea.getWidth(), 1);
        }

        g.setColour (juce::Colour (labelColour));
        g.setFont (labelFont);
        g.drawText (line.text,
                    juce::Rectangle<float> ((float) leftArea.getX(), line.y - labelHeight / 2.0f,
                                            (float) leftArea.getWidth() - 3.0f, labelHeight),
                    juce::Justification::centredRight, true);
    }

    drawLevelAxisTitle (g);

    g.setColour (juce::Colour (labelColour));
    g.setFont (labelFont);

    for (const auto& label : frequencyLabels (range, plotArea, bottomArea.getY() + 3, labelWidth, labelHeight))
        g.drawText (label.text, label.box, juce::Justification::centredTop, true);

    if (! range.valid)
        return;

    if (! g.isClipEmpty())
    {
        const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

        for (const auto& run : runs)
        {
            juce::Path path;
            path.preallocateSpace ((int) run.points.size() * 3);

            for (size_t i = 0; i < run.points.size(); ++i)
            {
                const juce::Point<float> p (positionToX (run.points[i].x, plotArea),
                                            levelToY (run.points[i].y, minDb, maxDb, plotArea));

                if (i == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }

            g.setColour (run.colour);
            g.strokePath (path, stroke);
        }
    }

    // The marker takes the colour set last: the live curve's, drawn last, when it has a stroke.
    if (plots.empty())
        return;

    const auto* live = std::prev (plots.end())->second.data;

    if (live == nullptr || ! juce::isPositiveAndBelow (live->currentIndex, live->points.size()))
        return;

    const auto& current = live->points.getReference (live->currentIndex);

    if (! isDrawableFrequency (current.frequency) || ! isDrawableLevel (current.db))
        return;

    const auto px = positionToX (normalisedFrequency (current.frequency, range), plotArea);
    const auto py = levelToY (current.db, minDb, maxDb, plotArea);
    g.drawEllipse (px - 2.0f, py - 2.0f, 4.0f, 4.0f, 3.0f);
}

void Plotter::drawLevelAxisTitle (juce::Graphics& g) const
{
    const juce::Graphics::ScopedSaveState savedState (g);

    g.setColour (juce::Colour (labelColour));

    const auto titleArea = leftArea.withTrimmedTop (juce::jmin (leftArea.getHeight(), (int) edgeMargin));
    const auto cx = leftArea.getX() + leftArea.getWidth() / 2 + 5;
    const auto cy = titleArea.getY() + titleArea.getHeight() / 2;

    // A quarter turn anticlockwise: the title reads from bottom to top along the strip.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, (float) cx, (float) cy));
    g.setFont (g.getCurrentFont().withHeight (fontHeight));

    const auto box = juce::Rectangle<float> ((float) titleArea.getHeight(), (float) leftArea.getWidth())
                         .withCentre ({(float) cx, (float) cy});
    g.drawText (levelAxisTitle, box, juce::Justification::centredTop, true);
}

//==============================================================================
void Plotter::timerCallback()
{
    if (onTimerTick != nullptr)
        onTimerTick();

    if (checkForChanges())
        repaint();
}

bool Plotter::checkForChanges()
{
    if (dirty.exchange (false))
        return true;

    if (plots.empty())
        return false;

    auto frequency = std::numeric_limits<float>::quiet_NaN();
    auto rms = std::numeric_limits<float>::quiet_NaN();
    auto db = std::numeric_limits<float>::quiet_NaN();

    if (const auto* live = std::prev (plots.end())->second.data)
    {
        if (juce::isPositiveAndBelow (live->currentIndex, live->points.size()))
        {
            const auto& current = live->points.getReference (live->currentIndex);
            frequency = current.frequency;
            rms = current.rms;
            db = current.db;
        }
    }

    if (! currentPointMoved (frequency, db, lastFrequency, lastDb))
        return false;

    lastFrequency = frequency;
    lastRms = rms;
    lastDb = db;
    return true;
}

} // namespace curvix
