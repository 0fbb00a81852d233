/*
 * Turns a tone frequency into integration windows in whole periods, widens the short synchronous
 * window beside the mains lines, and splits settling into whole blocks plus leftover samples.
 */
#include "measurement/SweepTiming.h"

#include <algorithm>
#include <cmath>

namespace curvix::SweepTiming
{

double integrationSeconds (double hz, bool fast) noexcept
{
    // The 1e-9 stops an exact product from rounding up: 1 kHz needs 20 periods, not 21. At 100 Hz
    // the ten-period minimum gives 0.1 s.
    if (fast)
    {
        // At least ten periods and at least 20 ms, in whole periods.
        const auto periods = std::max ((double) fastPeriodsPerMeasurement, std::ceil (fastMeasurementSeconds * hz - 1.0e-9));
        return periods / hz;
    }

    const int periodsFactor = hz <= 800.0 ? 1 : (hz <= 2000.0 ? 2 : 4);
    return (double) periodsPerMeasurement * periodsFactor / hz;
}

double shortIntegrationSeconds (double hz) noexcept
{
    const auto periods = std::max ((double) shortPeriodsPerMeasurement, std::ceil (shortMeasurementSeconds * hz - 1.0e-9));
    return periods / hz;
}

double shortIntegrationSeconds (double hz, HumSurvey::LineSet lines, double mainsScale) noexcept
{
    auto seconds = shortIntegrationSeconds (hz);
    const auto scale = mainsScale > 0.0 && std::isfinite (mainsScale) ? mainsScale : 1.0;

    // Each line present and more than 0.2 % away asks for 0.15 / distance seconds: a tone 3 Hz
    // from a line needs 50 ms.
    for (size_t k = 0; k < HumSurvey::lineHz.size(); ++k)
    {
        const auto lineHz = HumSurvey::lineHz[k] * scale;
        const auto distance = std::abs (hz - lineHz);

        if ((lines & (HumSurvey::LineSet (1) << k)) != 0 && distance >= 0.002 * lineHz)
            seconds = std::max (seconds, lineSeparationBins / distance);
    }

    // At 1 kHz that 50 ms is capped by the 20 ms fast window and stays 20 whole periods.
    const auto periods = std::ceil (std::min (seconds, integrationSeconds (hz, true)) * hz - 1.0e-9);
    return periods / hz;
}

std::uint64_t requiredSamples (double hz, bool fast, double sampleRate) noexcept
{
    return samplesFor (integrationSeconds (hz, fast), sampleRate);
}

std::uint64_t samplesFor (double seconds, double sampleRate) noexcept
{
    const auto samples = std::round (seconds * sampleRate);
    return std::isfinite (samples) && samples > 0.0 ? (std::uint64_t) samples : 0;
}

double deviceSettleSeconds (double hz, bool fast) noexcept
{
    if (! fast)
        return preciseDeviceSettleSeconds;

    // At 100 Hz one period (10 ms) outweighs the 5 ms; a frequency of 0 or below gets 5 ms only.
    return hz > 0.0 ? std::max (fastDeviceSettleSeconds, 1.0 / hz) : fastDeviceSettleSeconds;
}

FastSettling fastSettling (double roundTripSamples, double sampleRate, int blockSize) noexcept
{
    return settling (roundTripSamples, sampleRate, blockSize, fastDeviceSettleSeconds);
}

FastSettling settling (double roundTripSamples, double sampleRate, int blockSize, double deviceSeconds) noexcept
{
    // The round trip measured to the sample arrives a little late (the tone has to exceed its
    // RMS first), which only errs on the safe side.
    if (! (blockSize > 0 && roundTripSamples >= (double) blockSize))
        return {};

    const auto settle = (long long) std::ceil (roundTripSamples + deviceSeconds * sampleRate);
    FastSettling settling;
    // Floor division leaves a skip under one block: a 1000-sample round trip plus 5 ms at 48 kHz
    // is 1240 samples, which makes 2 blocks of 512 and a skip of 216.
    settling.blocks = (int) std::max (1LL, settle / blockSize);
    settling.skip = (int) std::max (0LL, settle - (long long) settling.blocks * blockSize);
    return settling;
}

} // namespace curvix::SweepTiming
