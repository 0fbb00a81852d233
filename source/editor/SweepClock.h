#pragma once

#include "plots/Plotter.h"

#include <functional>
#include <vector>

namespace curvix
{

/**
    Follows a running sweep from the outside and estimates the time its pass has left.

    Every point costs a fixed overhead (the settling through the device and the audio path,
    which depends on the device's block size and latency) plus its integration time (whole
    tone periods, long at low frequencies). The clock learns the overhead from the points it
    watched being measured and adds it to the integration time of every point still to come,
    so that the estimate holds from the slow low end of the sweep to the fast top.
*/
class SweepClock
{
public:
    /** The integration time of one point at a frequency, in seconds. */
    using IntegrationTime = std::function<double (float hz)>;

    explicit SweepClock (IntegrationTime integrationTimeToUse);

    /** Forgets everything learnt: the next sweep starts from scratch. */
    void reset();

    /** Takes note of the sweep's state at a moment and returns its progress.

        @param running       whether the frequency is advancing now
        @param table         the sweep table, ascending
        @param low, high     the sweep's range, Hz; table points within it belong to a pass
        @param currentIndex  the table index being measured now
        @param nowSeconds    a steady clock
    */
    Plotter::SweepProgress update (bool running, const std::vector<float>& table, float low, float high,
                                   int currentIndex, double nowSeconds);

    /** The overhead per point learnt so far, in seconds; negative before the first point. */
    double getOverheadSeconds() const noexcept;

private:
    IntegrationTime integrationTime;
    int lastIndex = -1;
    double lastChange = 0.0;
    bool haveStart = false;
    double overheadSum = 0.0;
    int overheadPoints = 0;
};

} // namespace curvix
