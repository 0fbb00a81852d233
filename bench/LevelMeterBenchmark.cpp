// The cost of painting one level meter at the editor's size (10 by 216 pixels) into a software
// image, as a ratio to filling the same image with a solid colour in the same run, so that the
// figure says how heavy a meter repaint is whatever the machine.

#include <benchmark/benchmark.h>

#include "meters/LevelMeter.h"
#include "meters/LevelMeterLookAndFeel.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
/** CPU time of the calling thread in nanoseconds: on a machine shared with other work this
    is steadier than the wall clock, and both sides of the ratio are taken the same way.
*/
double threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}

/** A clock that stands still, so the meter's paint never lets the levels decay. */
juce::int64 frozenClock()
{
    return 0;
}

/** The editor's input meter showing a -12 dB RMS level with a -3 dB peak, painted by a look
    and feel set up as the editor sets it.
*/
struct EditorMeter
{
    EditorMeter()
        : image (juce::Image::ARGB, 10, 216, true, juce::SoftwareImageType())
        , meter (0xa0)
    {
        source.setClock (&frozenClock);
        source.prepare (1, 0);
        measureConstant (juce::Decibels::decibelsToGain (-3.0f));
        measureConstant (juce::Decibels::decibelsToGain (-12.0f));

        lookAndFeel.setColour (LevelMeter::cellOutlineColourId, juce::Colours::transparentWhite);
        lookAndFeel.setColour (LevelMeter::meterBackgroundColourId, juce::Colours::transparentWhite);
        meter.setLookAndFeel (&lookAndFeel);
        meter.setSource (&source);
        meter.setSize (image.getWidth(), image.getHeight());
    }

    ~EditorMeter()
    {
        meter.setLookAndFeel (nullptr);
    }

    void measureConstant (float level)
    {
        juce::AudioBuffer<float> block (1, 256);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), level, block.getNumSamples());
        source.measure (block);
    }

    void paintMeter()
    {
        juce::Graphics g (image);
        meter.paint (g);
    }

    void fillSolid()
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::darkslategrey);
    }

    juce::Image image;
    LevelMeterSource source;
    LevelMeterLookAndFeel lookAndFeel;
    LevelMeter meter;
};

/** The median CPU time of one solid fill, in nanoseconds, over several batches. */
double solidFillNanoseconds (EditorMeter& fixture)
{
    constexpr int batches = 9, fillsPerBatch = 2000;
    std::vector<double> perFill;

    for (int batch = 0; batch < batches; ++batch)
    {
        const auto start = threadCpuNanoseconds();

        for (int i = 0; i < fillsPerBatch; ++i)
        {
            fixture.fillSolid();
            benchmark::ClobberMemory();
        }

        perFill.push_back ((threadCpuNanoseconds() - start) / fillsPerBatch);
    }

    std::nth_element (perFill.begin(), perFill.begin() + batches / 2, perFill.end());
    return perFill[batches / 2];
}
} // namespace

/** One meter paint; counters give the solid fill's time and the paint's cost relative to it. */
static void BM_LevelMeterPaint (benchmark::State& state)
{
    EditorMeter fixture;
    fixture.paintMeter(); // builds the cached gradient, as the first paint after a resize does

    const auto fillNs = solidFillNanoseconds (fixture);
    const auto start = threadCpuNanoseconds();

    for (auto _ : state)
    {
        fixture.paintMeter();
        benchmark::ClobberMemory();
    }

    const auto paintNs = (threadCpuNanoseconds() - start) / (double) state.iterations();

    state.counters["fill_ns"] = fillNs;
    state.counters["paint_ns"] = paintNs;
    state.counters["ratio_to_fill"] = paintNs / fillNs;
}
BENCHMARK (BM_LevelMeterPaint);

/** The reference: one solid fill of the same image. */
static void BM_SolidFillOfMeterImage (benchmark::State& state)
{
    EditorMeter fixture;

    for (auto _ : state)
    {
        fixture.fillSolid();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_SolidFillOfMeterImage);
