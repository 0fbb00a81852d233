#include "editor/SweepClock.h"

#include <algorithm>
#include <cmath>

namespace curvix
{

SweepClock::SweepClock (IntegrationTime integrationTimeToUse)
    : integrationTime (std::move (integrationTimeToUse))
{
}

void SweepClock::reset()
{
    lastIndex = -1;
    haveStart = false;
    overheadSum = 0.0;
    overheadPoints = 0;
}

double SweepClock::getOverheadSeconds() const noexcept
{
    return overheadPoints > 0 ? std::max (0.0, overheadSum / overheadPoints) : -1.0;
}

Plotter::SweepProgress SweepClock::update (bool running, const std::vector<float>& table, float low, float high,
                                           int currentIndex, double nowSeconds)
{
    Plotter::SweepProgress progress;

    if (! running || table.empty() || ! (low <= high))
    {
        // Stopping loses the moment the current point began; what a point costs stays learnt.
        lastIndex = -1;
        haveStart = false;
        return progress;
    }

    // The table points of a pass; a little tolerance for ranges stored as rounded floats.
    const auto first = (int) (std::lower_bound (table.begin(), table.end(), low * (1.0f - 1.0e-5f)) - table.begin());
    const auto end = (int) (std::upper_bound (table.begin(), table.end(), high * (1.0f + 1.0e-5f)) - table.begin());

    if (end <= first)
        return progress;

    const auto index = std::clamp (currentIndex, first, end - 1);

    if (index != lastIndex)
    {
        // A step forward over points whose whole measurement was watched teaches the overhead;
        // the first step after starting and a new pass (a step back) only set the clock.
        if (haveStart && index > lastIndex)
        {
            double integration = 0.0;

            for (int i = lastIndex; i < index; ++i)
                integration += integrationTime (table[(size_t) i]);

            overheadSum += (nowSeconds - lastChange) - integration;
            overheadPoints += index - lastIndex;
        }

        haveStart = lastIndex >= 0;
        lastIndex = index;
        lastChange = nowSeconds;
    }

    progress.running = true;
    progress.pointsInRange = end - first;
    progress.pointsMeasured = index - first;

    if (const auto overhead = getOverheadSeconds(); overhead >= 0.0)
    {
        double left = 0.0;

        for (int i = index; i < end; ++i)
            left += overhead + integrationTime (table[(size_t) i]);

        progress.secondsLeft = std::max (0.0, left - (nowSeconds - lastChange));
    }

    return progress;
}

} // namespace curvix
