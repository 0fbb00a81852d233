/*
 * Maps frequencies to a logarithmic horizontal axis and back. spanning() fixes the bounds and the
 * decade span, and each mapping divides a log10 ratio by that span. On a 20 Hz to 20.6 kHz axis,
 * 632 Hz lands near proportion 0.5. gridLines() and labels() return empty lists for an invalid
 * axis.
 */
#include "plots/FrequencyScale.h"

#include <cmath>

namespace curvix
{

namespace
{
    // Kept ascending, because labels() stops at the first entry above maxFrequency.
    constexpr int labelledFrequencies[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 12000, 15000, 20000};
    // The largest finite float, so the first label that fits is never blocked by an earlier one.
    constexpr float largestFloat = 3.40282347e38f;
} // namespace

FrequencyScale FrequencyScale::spanning (float lowHz, float highHz)
{
    FrequencyScale scale;
    scale.minFrequency = juce::jmax (lowHz, lowestFrequency);
    // The headroom is applied after clamping, so highHz 20000 and 50000 both give 20600 Hz.
    scale.maxFrequency = juce::jmin (highHz, highestFrequency) * headroom;
    scale.decadeSpan = std::log10 (scale.maxFrequency / scale.minFrequency);

    // An axis above its own upper end would leave no span, and a division by it would put the
    // curves at infinity.
    scale.valid = std::isfinite (scale.decadeSpan) && scale.decadeSpan > 0.0f;
    return scale;
}

float FrequencyScale::proportionOf (float hz) const noexcept
{
    return std::log10 (hz / minFrequency) / decadeSpan;
}

float FrequencyScale::xOf (float hz, juce::Rectangle<int> area) const noexcept
{
    return xAtProportion (proportionOf (hz), area);
}

float FrequencyScale::xAtProportion (float proportion, juce::Rectangle<int> area) noexcept
{
    return (float) area.getX() + (float) area.getWidth() * proportion;
}

double FrequencyScale::frequencyAtProportion (double proportion) const noexcept
{
    return (double) minFrequency * std::pow (10.0, proportion * (double) decadeSpan);
}

double FrequencyScale::frequencyAt (int x, juce::Rectangle<int> area) const noexcept
{
    // Columns left of the area give negative proportions and so frequencies below minFrequency.
    return frequencyAtProportion ((double) (x - area.getX()) / (double) area.getWidth());
}

std::vector<FrequencyScale::GridLine> FrequencyScale::gridLines (juce::Rectangle<int> area) const
{
    std::vector<GridLine> lines;

    if (! valid)
        return lines;

    const auto addIfWithin = [&] (int frequency)
    {
        const auto f = (float) frequency;

        // Lines at the axis's ends are kept, unlike labels, which skip minFrequency itself.
        if (minFrequency <= f && f <= maxFrequency)
            lines.push_back ({frequency, (int) xOf (f, area)});
    };

    for (int frequency = 10; frequency < 100; frequency += 10)
        addIfWithin (frequency);

    for (int frequency = 100; frequency < 1000; frequency += 100)
        addIfWithin (frequency);

    for (int frequency = 1000; frequency <= 20000; frequency += 1000)
        addIfWithin (frequency);

    return lines;
}

std::vector<FrequencyScale::Label> FrequencyScale::labels (juce::Rectangle<int> area, int top, float width, float height) const
{
    std::vector<Label> result;

    if (! valid)
        return result;

    const auto areaLeft = (float) area.getX();
    const auto areaRight = (float) area.getRight();
    auto lastRight = -largestFloat;

    for (const auto frequency : labelledFrequencies)
    {
        const auto f = (float) frequency;

        if (f <= minFrequency)
            continue;

        if (f > maxFrequency)
            break;

        const auto x = xOf (f, area);
        const juce::Rectangle<float> box (x - width / 2.0f, (float) top, width, height);

        // A label that does not fit is dropped, not moved. Later labels are still tried against
        // the last kept one, so crowding can lose 12 kHz and keep 15 kHz.
        if (box.getX() >= areaLeft && box.getRight() <= areaRight && box.getX() > lastRight)
        {
            result.push_back ({frequency, box, labelText (frequency)});
            lastRight = box.getRight();
        }
    }

    return result;
}

juce::String FrequencyScale::labelText (int frequency)
{
    // Integer division, so 12000 gives "12kHz".
    if (frequency > 999)
        return juce::String (frequency / 1000) + "kHz";

    return juce::String (frequency) + "Hz";
}

juce::String FrequencyScale::formatFrequency (double hz)
{
    if (! std::isfinite (hz))
        return juce::String::fromUTF8 ("\xe2\x80\x94");

    // The test uses the unrounded value, so 999.6 Hz shows as "1000 Hz" rather than in kHz.
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    return juce::String (hz / 1000.0, hz < 10000.0 ? 2 : 1) + " kHz";
}

} // namespace curvix
