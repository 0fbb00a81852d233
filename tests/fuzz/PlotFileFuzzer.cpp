// Feeds arbitrary bytes to the plot-file reader. Whatever the bytes, the reader must neither
// crash nor hang; when it loads a plot, the series must be in order with a consistent measured
// range, and saving and loading the plot again must give the same plot.

#include "plots/PlotFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// Aborts with the reason on stderr, so the fuzzer records the input as a failure.
void fail (const char* what)
{
    std::fprintf (stderr, "plot file fuzzer: %s\n", what);
    std::abort();
}

// A NaN level stands for a gap. NaN never equals itself, so two gaps count as the same level here,
// and a gap never matches a number.
bool sameLevel (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

// Walks every point once, checking frequency order and rms/dB pairing. It then checks that the
// measured range lies within the points, starts at a 0 dB reference and ends on a measured point.
void checkSeries (const PlotData& data)
{
    if (data.currentIndex != PlotData::noCurrentIndex)
        fail ("a loaded series has a current point");

    const auto numPoints = data.points.size();

    for (int i = 0; i < numPoints; ++i)
    {
        const auto& point = data.points.getReference (i);

        if (std::isnan (point.frequency))
            fail ("a point without a frequency was loaded");

        // Equal neighbouring frequencies pass; only a drop in frequency fails.
        if (i > 0 && data.points.getReference (i - 1).frequency > point.frequency)
            fail ("points out of frequency order");

        if (std::isnan (point.rms) != std::isnan (point.db))
            fail ("a level in rms without one in dB, or the other way round");

        if (! std::isnan (point.rms))
        {
            // A point with an rms level may only appear when hasData() holds, and only between
            // firstValid and lastValid inclusive.
            if (! data.hasData() || i < data.firstValid || i > data.lastValid)
                fail ("a measured point outside the measured range");

            if (! std::isfinite (point.db))
                fail ("a measured point with an infinite level in dB");
        }
    }

    if (data.hasData())
    {
        if (data.firstValid < 0 || data.lastValid >= numPoints)
            fail ("measured range outside the points");

        // Runs only after the range bounds were checked, so both getReference calls stay inside
        // the points.
        if (data.points.getReference (data.firstValid).db != 0.0f || std::isnan (data.points.getReference (data.lastValid).rms))
            fail ("measured range does not start at the reference or end on a measured point");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t numBytes)
{
    const auto loaded = curvix::readPlotFileData (bytes, numBytes);

    if (! loaded.has_value())
        return 0;

    checkSeries (loaded->data);

    // The id string is fixed, so the round trip compares only name and series.
    const auto text = curvix::createPlotFileText (loaded->name, "00000000-0000-4000-8000-000000000000", loaded->data);
    const auto again = curvix::readPlotFileText (text);

    if (! again.has_value())
        fail ("a saved plot cannot be loaded again");

    if (again->name != loaded->name)
        fail ("the name changed on saving and loading");

    const auto& a = loaded->data;
    const auto& b = again->data;

    if (a.points.size() != b.points.size() || a.firstValid != b.firstValid || a.lastValid != b.lastValid)
        fail ("the series changed on saving and loading");

    // Frequencies are compared exactly, as a loaded point never has a NaN frequency; levels go
    // through sameLevel so that gaps compare equal.
    for (int i = 0; i < a.points.size(); ++i)
    {
        const auto& p = a.points.getReference (i);
        const auto& q = b.points.getReference (i);

        if (p.frequency != q.frequency || ! sameLevel (p.rms, q.rms) || ! sameLevel (p.db, q.db))
            fail ("a point changed on saving and loading");
    }

    return 0;
}
