#include "plots/PlotData.h"

#include <algorithm>
#include <new>

namespace
{
constexpr float notMeasured = std::numeric_limits<float>::quiet_NaN();

bool isPositiveFinite (float value) noexcept
{
    return std::isfinite (value) && value > 0.0f;
}

/** The level of rms relative to the reference level, in dB. Both levels are positive and
    finite; when their ratio leaves the float range the difference of the logarithms is
    taken instead, which stays finite.
*/
float levelRelativeTo (float rms, float referenceRms) noexcept
{
    const auto ratio = rms / referenceRms;

    if (isPositiveFinite (ratio))
        return 20.0f * std::log10 (ratio);

    return static_cast<float> (20.0 * (std::log10 (static_cast<double> (rms)) - std::log10 (static_cast<double> (referenceRms))));
}
} // namespace

//==============================================================================
PlotData::PlotData (const PlotData& other)
    : firstValid (other.firstValid)
    , lastValid (other.lastValid)
{
    reserve (other.points.size());
    points.addArray (other.points);
}

PlotData& PlotData::operator= (const PlotData& other)
{
    if (this == &other)
        return *this;

    points.clear();
    currentIndex = noCurrentIndex;
    firstValid = noFirstValid;
    lastValid = noLastValid;
    reserve (other.points.size());
    points.addArray (other.points);
    firstValid = other.firstValid;
    lastValid = other.lastValid;
    return *this;
}

PlotData::PlotData (PlotData&& other) noexcept
    : points (std::move (other.points))
    , firstValid (other.firstValid)
    , lastValid (other.lastValid)
{
    other.points.clear();
    other.currentIndex = noCurrentIndex;
    other.firstValid = noFirstValid;
    other.lastValid = noLastValid;
}

PlotData& PlotData::operator= (PlotData&& other) noexcept
{
    if (this != &other)
    {
        points.swapWith (other.points);
        other.points.clear();
        currentIndex = noCurrentIndex;
        firstValid = other.firstValid;
        lastValid = other.lastValid;
        other.currentIndex = noCurrentIndex;
        other.firstValid = noFirstValid;
        other.lastValid = noLastValid;
    }

    return *this;
}

void PlotData::reserve (int numPoints)
{
    points.ensureStorageAllocated (numPoints);

    // The framework's array does not throw when memory runs out: it goes on with no storage.
    if (numPoints > 0 && points.data() == nullptr)
    {
        points.clear();
        throw std::bad_alloc();
    }
}

//==============================================================================
void PlotData::addPoint (float frequency, float rms)
{
    if (std::isnan (frequency))
        return;

    if (! isPositiveFinite (rms))
    {
        insertInFrequencyOrder ({frequency, notMeasured, notMeasured});
        return;
    }

    // A measured range that no longer fits the points (they were edited from outside)
    // cannot serve as a reference any more: start again from this point.
    if (hasData() && ! (firstValid >= 0 && lastValid < points.size()))
    {
        firstValid = noFirstValid;
        lastValid = noLastValid;
        currentIndex = noCurrentIndex;
    }

    if (! hasData())
    {
        currentIndex = firstValid = lastValid = insertInFrequencyOrder ({frequency, rms, 0.0f});
        return;
    }

    const auto reference = points.getReference (firstValid);

    if (frequency < reference.frequency)
    {
        // The older levels are relative to a reference that is no longer the lowest
        // measured point: drop them, and start the curve again from the new point.
        invalidate();
        currentIndex = firstValid = lastValid = insertInFrequencyOrder ({frequency, rms, 0.0f});
        return;
    }

    const auto index = insertInFrequencyOrder ({frequency, rms, levelRelativeTo (rms, reference.rms)});
    currentIndex = index;
    lastValid = juce::jmax (lastValid, index);
}

void PlotData::invalidate()
{
    if (hasData())
    {
        const auto first = juce::jmax (0, firstValid);
        const auto last = juce::jmin (lastValid, points.size() - 1);

        for (int i = first; i <= last; ++i)
        {
            auto& point = points.getReference (i);
            point.rms = notMeasured;
            point.db = notMeasured;
        }
    }

    firstValid = noFirstValid;
    lastValid = noLastValid;
    currentIndex = noCurrentIndex;
}

void PlotData::resetToUnmeasured (const std::vector<float>& frequencies)
{
    points.clearQuick();
    currentIndex = noCurrentIndex;
    firstValid = noFirstValid;
    lastValid = noLastValid;

    for (auto frequency : frequencies)
        addPoint (frequency, notMeasured);
}

//==============================================================================
int PlotData::insertInFrequencyOrder (const PlotPoint& point)
{
    // After every point of equal frequency: an upper bound on the frequency alone.
    // (juce::Array::addSorted stops after the first equal point it meets, which is not
    // necessarily the last one when a frequency repeats more than once.)
    auto* begin = points.begin();
    auto* position = std::upper_bound (begin, points.end(), point,
                                       [] (const PlotPoint& a, const PlotPoint& b)
                                       {
                                           return a.frequency < b.frequency;
                                       });
    const auto index = static_cast<int> (position - begin);
    points.insert (index, point);

    // Points that moved up by one keep being designated by the indices: the current, the
    // lowest and the highest measured points stay the same points.
    if (currentIndex >= index)
        ++currentIndex;

    if (hasData())
    {
        if (firstValid >= index)
            ++firstValid;

        if (lastValid >= index)
            ++lastValid;
    }

    return index;
}

std::vector<curvix::analysis::CurvePoint> curvePoints (const PlotData& data)
{
    std::vector<curvix::analysis::CurvePoint> result;
    result.reserve ((size_t) data.points.size());

    for (const auto& point : data.points)
        result.push_back ({(double) point.frequency, (double) point.db});

    return result;
}

PlotData curveFromLevels (const std::vector<curvix::analysis::CurvePoint>& points)
{
    PlotData data;
    data.reserve ((int) points.size());

    // A level in dB relative to the first point is a level relative to full scale for a first
    // point at full scale; the series then derives the same dB values from it.
    for (const auto& point : points)
        data.addPoint ((float) point.hz, std::isfinite (point.db) ? (float) std::pow (10.0, point.db / 20.0)
                                                                   : std::numeric_limits<float>::quiet_NaN());

    // The phases, where the file carries any (a text file whose third column is 0 throughout
    // was written without them). The readers give the points in ascending order, as they are
    // stored.
    const bool phases = std::any_of (points.begin(), points.end(), [] (const curvix::analysis::CurvePoint& p)
                                     { return std::isfinite (p.phase) && p.phase != 0.0; });

    if (phases && (size_t) data.points.size() == points.size())
        for (size_t i = 0; i < points.size(); ++i)
            if (data.points.getReference ((int) i).frequency == (float) points[i].hz && std::isfinite (data.points.getReference ((int) i).db))
                data.points.getReference ((int) i).phase = (float) points[i].phase;

    return data;
}
