#pragma once

// Curves and pictures for the tests of the plot view.

#include "plots/PlotData.h"
#include "plots/Plotter.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace curvix::testing
{

inline const juce::Colour liveColour {0xffff0000};
inline const juce::Colour slotColours[] = {juce::Colour (0xff00ffff), juce::Colour (0xff90ee90),
                                           juce::Colour (0xffffffff), juce::Colour (0xffffff00)};

/** Frequency of the sweep table's point i: 40 Hz upwards, 100 points per decade. */
inline float tableFrequency (int index)
{
    return 40.0f * std::pow (10.0f, (float) index / 100.0f);
}

/** A series with the given frequencies and levels in dB (NaN = not measured); the measured
    range spans the first to the last point whose level is not NaN, as the engine keeps it.
*/
inline PlotData makeSeries (const std::vector<std::pair<float, float>>& points, int currentIndex = -1)
{
    PlotData data;

    for (const auto& [frequency, db] : points)
    {
        const auto index = data.points.size();
        data.points.add ({frequency, std::isnan (db) ? std::numeric_limits<float>::quiet_NaN() : std::pow (10.0f, db / 20.0f), db});

        if (! std::isnan (db))
        {
            data.firstValid = juce::jmin (data.firstValid, index);
            data.lastValid = juce::jmax (data.lastValid, index);
        }
    }

    data.currentIndex = currentIndex;
    return data;
}

/** The sweep table from tableFrequency (first) to tableFrequency (last), measured where
    levelAt gives a number.
*/
template <typename LevelFunction>
PlotData makeSweep (int first, int last, LevelFunction levelAt, int currentIndex = -1)
{
    std::vector<std::pair<float, float>> points;

    for (int i = first; i <= last; ++i)
        points.push_back ({tableFrequency (i), levelAt (tableFrequency (i))});

    return makeSeries (points, currentIndex);
}

/** Level in dB of a pickup modelled as a resonant low-pass, relative to 40 Hz. */
inline float pickupLevel (float frequency, float resonance, float q)
{
    const auto magnitude = [resonance, q] (float f)
    {
        const auto ratio = f / resonance;
        const auto real = 1.0f - ratio * ratio;
        const auto imaginary = ratio / q;
        return 1.0f / std::sqrt (real * real + imaginary * imaginary);
    };

    return 20.0f * std::log10 (magnitude (frequency) / magnitude (40.0f));
}

inline PlotEntry makeEntry (PlotData& data, juce::Colour colour, float low = 20.0f, float high = 20000.0f)
{
    PlotEntry entry;
    entry.name = "curve";
    entry.colour = colour;
    entry.lowFrequency = low;
    entry.highFrequency = high;
    entry.data = &data;
    return entry;
}

inline juce::Image render (Plotter& plotter)
{
    juce::Image image (juce::Image::ARGB, plotter.getWidth(), plotter.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    plotter.paint (g);
    return image;
}

} // namespace curvix::testing
