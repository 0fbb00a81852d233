#include "plots/LevelScale.h"

#include <cmath>

namespace curvix
{

namespace
{
    constexpr float steps[] = {0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f};
    constexpr float coarsestStep = 50.0f;
    constexpr int minSteps = 4;
    constexpr int maxSteps = 10;
} // namespace

LevelScale LevelScale::spanning (float lowDb, float highDb)
{
    LevelScale scale;
    scale.minDb = juce::jmin (lowDb, -minimumSpan);
    scale.maxDb = juce::jmax (highDb, minimumSpan);
    scale.minDb -= headroom * (scale.maxDb - scale.minDb);
    scale.maxDb += headroom * (scale.maxDb - scale.minDb);
    return scale;
}

float LevelScale::yOf (float db, juce::Rectangle<int> area) const noexcept
{
    return (float) area.getY() + (float) area.getHeight() * (maxDb - db) / (maxDb - minDb);
}

float LevelScale::chooseStep (float span)
{
    for (const auto step : steps)
    {
        const auto count = std::floor (span / step);

        if (count >= (float) minSteps && count <= (float) maxSteps)
            return step;
    }

    // Only spans no measurement can produce get here with more lines than fit: coarsen the
    // step so that the grid stays readable and painting stays quick.
    auto step = coarsestStep;

    while (std::isfinite (span) && span / step > (float) maxGridLines)
        step *= 10.0f;

    return step;
}

juce::String LevelScale::labelText (int index, float level, float step)
{
    if (index == 0)
        return "0";

    return juce::String ((double) level, step < 0.99f ? 2 : 0);
}

std::vector<LevelScale::GridLine> LevelScale::gridLines (juce::Rectangle<int> area) const
{
    std::vector<GridLine> lines;

    if (! (maxDb > minDb) || ! std::isfinite (maxDb - minDb))
        return lines;

    const auto step = chooseStep (maxDb - minDb);
    const auto firstIndex = std::ceil ((double) minDb / (double) step);

    // Levels this far out are not drawn (see Plotter::levelLimit); the index must stay an int.
    if (std::abs (firstIndex) > 1.0e9)
        return lines;

    const auto first = (int) firstIndex;

    // The step keeps the count within maxGridLines; the bound on the loop is a second guard.
    for (int index = first; index <= first + maxGridLines; ++index)
    {
        const auto level = (float) ((double) index * (double) step);

        if (! (level < maxDb))
            break;

        lines.push_back ({index, level, yOf (level, area), labelText (index, level, step)});
    }

    return lines;
}

} // namespace curvix
