// Where a pass spends its time: one default pass (40 Hz to 9819 Hz, 240 points, 48 kHz, 512-sample
// blocks, one block of latency, hum 20 dB and noise 60 dB below the return at 40 Hz) in each
// combination of the measuring switches, with the audio time and the measurements each point
// took, against its integration window.
//
//   curvix_sweep_profile [SIXDB(0|1) [SYNC(0|1) FAST(0|1)]] [--points N] [--block N] [--latency N]
//                        [--waiting]
//       prints, for each combination, the pass's audio seconds and worst error, and the N points
//       (default 12) that took longest: their time, measurements and window; with blocks of N
//       samples (default 512) and N samples of latency besides (default 512); --waiting sends
//       each tone only once its point is stored.

#include "engine/PluginProcessor.h"
#include "SweepBench.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using curvix::bench::sampleRate;

struct PointTime
{
    int index = 0;
    double hz = 0.0;
    std::int64_t samples = 0;
    int measurements = 0, visits = 0;
};

void profile (bool sixDb, bool synchronous, bool fast, int shown, int blockSize, int latency, bool ahead)
{
    curvix::PluginProcessor processor;
    curvix::PluginProcessor::SweepRefinements refinements;
    refinements.toneAhead = ahead;
    processor.setSweepRefinements (refinements);
    curvix::sim::MeasurementRig rig (processor, {sampleRate, blockSize, 1, 1}, curvix::bench::hummingPickup (latency));
    rig.prepare();
    curvix::bench::startSweep (processor, sixDb, synchronous, fast);

    const auto& table = processor.getSweepTable();
    std::vector<PointTime> points (table.size());

    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {(int) i, (double) table[i], 0, 0, 0};

    int last = -1;
    auto measurements = processor.getMeasurementCount();
    std::int64_t beforeFirst = 0;

    while (processor.getPassesCompleted() == 0 && rig.secondsProcessed() < 1000.0)
    {
        const auto index = processor.currentPointIndex.load();
        rig.runBlocks (1);

        if (! juce::isPositiveAndBelow (index, (int) points.size()))
            continue;

        if (! processor.readActivePlot().hasData() && processor.getMeasurementCount() == measurements)
        {
            beforeFirst += blockSize;
            continue;
        }

        auto& point = points[(size_t) index];
        point.samples += blockSize;
        point.visits += index != last ? 1 : 0;
        point.measurements += (int) (processor.getMeasurementCount() - measurements);
        measurements = processor.getMeasurementCount();
        last = index;
    }

    const auto worst = curvix::sim::worstCurveError (rig.getModel(), processor.readActivePlot(), sixDb);
    const auto bound = curvix::bench::preciseIntegrationBound();

    std::printf ("6dB %d sync %d fast %d: %.2f s (%.3f x precise bound %.2f s), before the first point %.2f s, "
                 "worst %.4f dB at %.0f Hz, measured again %u, unsettled %u\n",
                 sixDb, synchronous, fast, rig.secondsProcessed(), rig.secondsProcessed() / bound, bound,
                 (double) beforeFirst / sampleRate, worst.db, worst.hz, processor.getPointsMeasuredAgain(),
                 processor.getLastPassOutcome().unsettledPoints);

    // Time by region, and the slowest points.
    std::vector<PointTime> sorted (points.begin(), points.begin() + 240);
    int totalMeasurements = 0;
    double windows = 0.0;

    for (const auto& p : sorted)
    {
        totalMeasurements += p.measurements;
        windows += processor.integrationSeconds (p.hz);
    }

    std::printf ("  measurements %d over 240 points; one window each would be %.2f s; clipped %u\n", totalMeasurements, windows,
                 processor.getLastPassOutcome().clippedPoints);
    std::printf ("  measured more than once:");

    for (const auto& p : sorted)
        if (p.measurements > 1 || p.visits > 1)
            std::printf (" %d:%d", p.index, p.measurements);

    std::printf ("\n");
    std::sort (sorted.begin(), sorted.end(), [] (const PointTime& a, const PointTime& b) { return a.samples > b.samples; });

    for (int k = 0; k < shown && k < (int) sorted.size(); ++k)
    {
        const auto& p = sorted[(size_t) k];
        const auto window = processor.integrationSeconds (p.hz);
        std::printf ("  %3d %7.0f Hz  %6.3f s  %d measurements  %d visits  window %.3f s\n", p.index, p.hz,
                     (double) p.samples / sampleRate, p.measurements, p.visits, window);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<int> numbers;
    int shown = 12, blockSize = 512, latency = 512;
    bool ahead = true;

    for (int i = 1; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--points" && i + 1 < argc)
            shown = std::atoi (argv[++i]);
        else if (std::string (argv[i]) == "--block" && i + 1 < argc)
            blockSize = std::atoi (argv[++i]);
        else if (std::string (argv[i]) == "--latency" && i + 1 < argc)
            latency = std::atoi (argv[++i]);
        else if (std::string (argv[i]) == "--waiting")
            ahead = false;
        else
            numbers.push_back (std::atoi (argv[i]));
    }

    for (int sixDb = 0; sixDb < 2; ++sixDb)
        for (int mode = 0; mode < 4; ++mode)
        {
            const bool synchronous = (mode & 1) != 0, fast = (mode & 2) != 0;

            if (! numbers.empty() && numbers[0] != sixDb)
                continue;

            if (numbers.size() >= 3 && (numbers[1] != (int) synchronous || numbers[2] != (int) fast))
                continue;

            profile (sixDb != 0, synchronous, fast, shown, blockSize, latency, ahead);
        }

    return 0;
}
