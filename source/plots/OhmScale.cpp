/*
 * A logarithmic ohm axis that shares its geometry with LevelScale. A level is 20 log10 of the
 * ohms, so levels() and fromLevels() convert the bounds either way, and one plot area can be
 * labelled in dB or in ohms. spanning() widens narrow ranges around their log midpoint and adds
 * headroom. gridLines() walks whole decades from below minOhm to above maxOhm. In each decade it
 * places the multiple 1 alone, 1, 2 and 5, or 1 to 9, according to how many pixels a decade gets.
 */
#include "plots/OhmScale.h"

#include "analysis/SiValue.h"

#include <cmath>

namespace curvix
{

namespace
{
    /** The decades a grid line may lie in: far beyond any impedance a file may hold (1 Tohm). */
    constexpr int lowestDecade = -6;
    // Clamping the decades keeps pow() and the loop bounded for extreme bounds.
    constexpr int highestDecade = 13;
} // namespace

OhmScale OhmScale::spanning (double lowOhm, double highOhm)
{
    auto low = std::log10 (lowOhm);
    auto high = std::log10 (highOhm);

    if (high - low < minimumDecades)
    {
        const auto middle = 0.5 * (low + high);
        low = middle - 0.5 * minimumDecades;
        high = middle + 0.5 * minimumDecades;
    }

    low -= headroom * (high - low);
    // The top headroom is taken from the span already widened at the bottom.
    high += headroom * (high - low);
    return {std::pow (10.0, low), std::pow (10.0, high)};
}

OhmScale OhmScale::fromLevels (const LevelScale& levels)
{
    return {std::pow (10.0, (double) levels.minDb / 20.0), std::pow (10.0, (double) levels.maxDb / 20.0)};
}

LevelScale OhmScale::levels() const
{
    return {levelOf (minOhm), levelOf (maxOhm)};
}

float OhmScale::levelOf (double ohms) noexcept
{
    return (float) (20.0 * std::log10 (ohms));
}

double OhmScale::decadeSpan() const noexcept
{
    return std::log10 (maxOhm / minOhm);
}

float OhmScale::yOf (double ohms, juce::Rectangle<int> area) const noexcept
{
    // The distance grows downward from 0 at the top. With 1 to 100 ohms on a 200-pixel area, 10
    // ohms lands 100 pixels below the top.
    return (float) ((double) area.getY() + (double) area.getHeight() * std::log10 (maxOhm / ohms) / decadeSpan());
}

std::vector<int> OhmScale::multiples (double pixelsPerDecade)
{
    if (pixelsPerDecade >= 400.0)
        return {1, 2, 3, 4, 5, 6, 7, 8, 9};

    if (pixelsPerDecade >= 80.0)
        return {1, 2, 5};

    return {1};
}

std::vector<OhmScale::GridLine> OhmScale::gridLines (juce::Rectangle<int> area) const
{
    std::vector<GridLine> lines;
    const auto span = decadeSpan();

    if (! (minOhm > 0.0) || ! (span > 0.0) || ! std::isfinite (span))
        return lines;

    const auto first = juce::jlimit (lowestDecade, highestDecade, (int) std::floor (std::log10 (minOhm)));
    const auto last = juce::jlimit (lowestDecade, highestDecade, (int) std::ceil (std::log10 (maxOhm)));

    const auto lineMultiples = multiples ((double) area.getHeight() / span);

    for (int decade = first; decade <= last; ++decade)
    {
        for (const auto multiple : lineMultiples)
        {
            const auto ohms = (double) multiple * std::pow (10.0, decade);

            // maxOhm itself gets no line, like LevelScale's excluded top.
            if (ohms >= minOhm && ohms < maxOhm)
                lines.push_back ({ohms, yOf (ohms, area), labelText (multiple, decade)});
        }
    }

    return lines;
}

juce::String OhmScale::labelText (int multiple, int decade)
{
    const auto ohms = (double) multiple * std::pow (10.0, decade);

    // Below 1 ohm the label shows -decade decimals: 2 at decade -1 gives "0.2", and 5 at decade -3
    // gives "0.005".
    if (decade < 0)
        return juce::String (ohms, -decade);

    return juce::String (analysis::formatSiValue (ohms, {}, 3));
}

} // namespace curvix
