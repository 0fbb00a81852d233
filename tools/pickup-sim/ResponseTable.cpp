/*
 * Turns a prepared PickupModel, or any impedance function, into the text the tool writes, all at
 * the frequencies sweepTableFrequencies() gives, which each formatter rebuilds on every call. Each
 * line is printed with snprintf into a small local buffer and appended, so the tables differ only
 * in their header, columns and precision.
 */
#include "ResponseTable.h"

#include <cmath>
#include <cstdio>

namespace curvix::sim
{

std::vector<double> sweepTableFrequencies()
{
    constexpr double firstHz = 40.0;
    constexpr double highestHz = 20000.0;
    constexpr int pointsPerDecade = 100;

    std::vector<double> frequencies;

    for (int i = 0;; ++i)
    {
        // The rounding comes before the bound test, so the loop stops at the first rounded value
        // above 20000. For example i = 1 gives 40 x 10^0.01 = 40.93, stored as 41, and i = 100
        // gives exactly 400.
        const auto hz = std::round (firstHz * std::pow (10.0, (double) i / (double) pointsPerDecade));

        if (hz > highestHz)
            break;

        frequencies.push_back (hz);
    }

    return frequencies;
}

std::string formatResponseTable (const PickupModel& model)
{
    const auto frequencies = sweepTableFrequencies();
    // Using the level at the first frequency as the reference makes the first line read 0.0000 and
    // every other line relative to it.
    const auto referenceDb = model.responseDb (frequencies.front());

    std::string text = "Frequency, (Hz)\tDUT\r\n";

    for (auto hz : frequencies)
    {
        char line[64];
        std::snprintf (line, sizeof (line), "%.2f\t%.4f\r\n", hz, model.responseDb (hz) - referenceDb);
        text += line;
    }

    return text;
}

std::string formatPhaseTable (const PickupModel& model)
{
    std::string text = "Frequency, (Hz)\tPhase (degrees)\r\n";
    double previous = 0.0;
    bool first = true;

    for (auto hz : sweepTableFrequencies())
    {
        auto phase = model.responsePhaseDegrees (hz);

        // Each phase is moved by whole turns to the one nearest the previous value. For example,
        // previous -170 and raw 175 give round(-345 / 360) = -1, so 175 becomes -185 and the curve
        // does not jump by 360.
        if (! first)
            phase += 360.0 * std::round ((previous - phase) / 360.0);

        previous = phase;
        first = false;

        char line[64];
        std::snprintf (line, sizeof (line), "%.2f\t%.3f\r\n", hz, phase);
        text += line;
    }

    return text;
}

std::string formatImpedanceTable (const std::function<std::complex<double> (double hz)>& impedance)
{
    std::string text = "* Frequency (Hz)\tImpedance (ohm)\tPhase (degrees)\r\n";

    for (auto hz : sweepTableFrequencies())
    {
        const auto z = impedance (hz);
        // std::arg returns radians in (-pi, pi], so the degrees stay within -180 to 180 and are
        // not unwrapped here.
        auto degrees = std::arg (z) * 180.0 / 3.141592653589793238462643383279502884;

        // A phase that rounds to zero is written without a sign.
        if (std::abs (degrees) < 0.00005)
            degrees = 0.0;

        char line[96];
        std::snprintf (line, sizeof (line), "%.2f\t%.4f\t%.4f\r\n", hz, std::abs (z), degrees);
        text += line;
    }

    return text;
}

std::string formatModelValues (const PickupModel& model)
{
    const auto& p = model.getParameters();
    const auto digital = model.digitalResonance();
    std::string text;

    // Unlike the tables, these lines end in LF alone, and %.9g keeps nine significant digits so
    // values as small as farads keep their precision.
    const auto add = [&text] (const char* name, double value)
    {
        char line[96];
        std::snprintf (line, sizeof (line), "%s\t%.9g\n", name, value);
        text += line;
    };

    add ("f0Hz", digital.naturalHz);
    add ("q", digital.q);
    add ("circuitF0Hz", p.naturalFrequency());
    add ("circuitQ", p.qualityFactor());
    add ("exciterCornerHz", p.exciterCornerFrequency());
    add ("sampleRateHz", model.getSampleRate());
    add ("pickupInductanceH", p.pickupInductance);
    add ("pickupResistanceOhm", p.pickupResistance);
    add ("pickupCapacitanceF", p.pickupCapacitance);
    add ("loadResistanceOhm", p.loadResistance);
    add ("exciterResistanceOhm", p.exciterResistance);
    add ("exciterInductanceH", p.exciterInductance);
    return text;
}

} // namespace curvix::sim
