#include "measurement/MainsTracker.h"

#include <algorithm>
#include <cmath>

namespace curvix
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    /** How far the followed frequency may move from its nominal value: grids hold within a
        fraction of a percent. */
    constexpr double lowestScale = 0.99, highestScale = 1.01;
} // namespace

void MainsTracker::reset (double mainsScale, double sampleRate) noexcept
{
    scale = std::isfinite (mainsScale) && mainsScale > 0.0 ? std::clamp (mainsScale, lowestScale, highestScale) : 1.0;
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    seen = {};
}

void MainsTracker::update (const Observation* observations, int count) noexcept
{
    // The strongest line seen before says it most clearly.
    const Observation* strongest = nullptr;

    for (int k = 0; k < count; ++k)
    {
        const auto& o = observations[k];

        if (o.line >= seen.size() || ! std::isfinite (o.phase) || ! std::isfinite (o.centre) || ! (o.amplitude > 0.0))
            continue;

        const auto& before = seen[o.line];
        const auto gap = o.centre - before.centre;

        if (before.valid && gap > 0.0 && gap <= maxGapSeconds * rate && (strongest == nullptr || o.amplitude > strongest->amplitude))
            strongest = &o;
    }

    if (strongest != nullptr)
    {
        const auto& before = seen[strongest->line];
        const auto gap = strongest->centre - before.centre;
        const auto assumed = twoPi * HumSurvey::lineHz[strongest->line] * scale / rate;
        const auto error = std::remainder (strongest->phase - before.phase - std::fmod (assumed * gap, twoPi), twoPi) / gap;
        const auto followed = scale * (1.0 + error / assumed);

        // A short step says little (the phase's own noise over a short time); a second or more
        // says it fully.
        const auto weight = std::min (1.0, gap / (baselineSeconds * rate));

        const auto step = weight * (followed - scale);

        if (! (std::abs (step) <= maxStep))
            forgetPhases();
        else
            scale = std::clamp (scale + step, lowestScale, highestScale);
    }

    // Each line keeps the view it is measured against until a baseline's time has passed.
    for (int k = 0; k < count; ++k)
    {
        const auto& o = observations[k];

        if (o.line >= seen.size() || ! std::isfinite (o.phase) || ! std::isfinite (o.centre))
            continue;

        auto& anchor = seen[o.line];
        const auto gap = o.centre - anchor.centre;

        if (! anchor.valid || ! (gap > 0.0) || gap >= baselineSeconds * rate)
            anchor = {o.phase, o.centre, true};
    }
}

} // namespace curvix
