/*
 * Derives a pickup's equivalent circuit from two second-order fits of its response, one unloaded
 * and one with a known capacitor added, and predicts the level that circuit gives into a load.
 * derivePickupCircuit checks the inputs and lets the two natural frequencies fix L / F and the
 * total capacitance through Resonances. It then compares the measured Q with the loss-free Q at
 * the load conductance; if the measured Q is lower, it bisects for a parallel loss. L is scaled
 * last by the divider factor that includes that loss.
 */
#include "analysis/PickupCircuit.h"

#include "analysis/SiValue.h"

#include <cmath>
#include <complex>

namespace curvix::analysis
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    /** The widest span of loss resistances searched, in ohms: a loss below 1 ohm or above
        1e15 ohms says more about the measurement than about the pickup. */
    constexpr double lowestLossOhm = 1.0;
    constexpr double highestLossOhm = 1.0e15;

    /** How far, as a fraction, the measured Q may lie below the loss-free one before it counts
        as a loss: about what a fit on a real measurement resolves. */
    constexpr double lossFreeQTolerance = 0.005;

    bool isPositiveFinite (double value) { return std::isfinite (value) && value > 0.0; }

    bool isNonNegativeFinite (double value) { return std::isfinite (value) && value >= 0.0; }

    std::string describe (const char* what, double value, const char* unit)
    {
        return std::string (what) + " (" + (std::isfinite (value) ? formatSiValue (value, unit) : std::string ("not a finite number")) + ")";
    }

    PickupCircuitResult refuse (std::string message)
    {
        PickupCircuitResult result;
        result.error = std::move (message);
        return result;
    }

    /** What the two natural frequencies fix regardless of the damping: with
        A = (1/w2^2 - 1/w1^2) / Cx, the inductance is F A and the total capacitance
        1 / (w1^2 A), for the divider factor F = 1 + R / R_par. */
    struct Resonances
    {
        // The transfer is 1 / (1 + (R + jwL)(g + jwC)), so w0^2 = F / (L C). Adding Cx lowers it
        // to F / (L (C + Cx)), and the difference of the inverse squares is L Cx / F. The
        // inductance is therefore known only up to F until g is known.
        double omega1, inductancePerFactor, totalCapacitance, resistance;

        /** The circuit's Q for a total parallel conductance g = 1 / R_par. */
        double q (double g) const noexcept
        {
            // From the same denominator, Q = w0 L C / (R C + L g). With L = F A and w1^2 A C = 1
            // this becomes the expression below; Q falls as g grows, which the bisection relies
            // on.
            const auto factor = 1.0 + resistance * g;
            return factor / (omega1 * (factor * inductancePerFactor * g + resistance * totalCapacitance));
        }
    };

    std::string checkInputs (const PickupMeasurement& m)
    {
        if (! m.unloaded)
            return "the curve without the capacitor has no second-order fit";

        if (! m.withCapacitor)
            return "the curve with the capacitor has no second-order fit";

        if (! isPositiveFinite (m.addedCapacitanceF))
            return describe ("the added capacitance must be positive", m.addedCapacitanceF, "F");

        if (m.dcResistanceOhm && ! isNonNegativeFinite (*m.dcResistanceOhm))
            return describe ("the DC resistance must be 0 or positive", *m.dcResistanceOhm, "ohm");

        if (! isPositiveFinite (m.loadResistanceOhm))
            return describe ("the load resistance must be positive", m.loadResistanceOhm, "ohm");

        if (! isNonNegativeFinite (m.loadCapacitanceF))
            return describe ("the load capacitance must be 0 or positive", m.loadCapacitanceF, "F");

        const auto f1 = m.unloaded->naturalHz;
        const auto f2 = m.withCapacitor->naturalHz;

        if (! isPositiveFinite (f1) || ! isPositiveFinite (f2) || ! isPositiveFinite (m.unloaded->q))
            return "a fit has no usable natural frequency or Q";

        // An added capacitance can only lower the natural frequency; with f2 at or above f1 the
        // inverse squares give an inductance of 0 or below.
        if (f2 >= f1)
            return "the natural frequency with the capacitor (" + formatSiValue (f2, "Hz") + ") must be below the one without it (" + formatSiValue (f1, "Hz") + ")";

        return {};
    }
} // namespace

double parallelResistance (std::initializer_list<double> ohms) noexcept
{
    double conductance = 0.0;

    for (auto r : ohms)
        conductance += 1.0 / r;

    return 1.0 / conductance;
}

PickupCircuitResult derivePickupCircuit (const PickupMeasurement& m)
{
    if (auto problem = checkInputs (m); ! problem.empty())
        return refuse (problem);

    const auto omega1 = twoPi * m.unloaded->naturalHz;
    const auto omega2 = twoPi * m.withCapacitor->naturalHz;
    // A missing DC resistance is taken as 0 and flagged in the result, which makes F exactly 1.
    const auto resistance = m.dcResistanceOhm.value_or (0.0);

    Resonances resonances;
    resonances.omega1 = omega1;
    resonances.inductancePerFactor = (1.0 / (omega2 * omega2) - 1.0 / (omega1 * omega1)) / m.addedCapacitanceF;
    resonances.totalCapacitance = 1.0 / (omega1 * omega1 * resonances.inductancePerFactor);
    resonances.resistance = resistance;

    // The curves show the pickup's capacitance together with the load's, so the load's is taken
    // off to leave the pickup's own.
    const auto capacitance = resonances.totalCapacitance - m.loadCapacitanceF;

    // With nearly equal frequencies the difference of inverse squares can round to 0, and the
    // total capacitance then becomes infinite.
    if (! isPositiveFinite (resonances.inductancePerFactor) || ! isPositiveFinite (resonances.totalCapacitance))
        return refuse ("the two natural frequencies give no usable inductance");

    if (! (capacitance > 0.0))
        return refuse (describe ("the load capacitance", m.loadCapacitanceF, "F") + " is at least the whole capacitance the curves show (" + formatSiValue (resonances.totalCapacitance, "F") + "), which leaves none for the pickup");

    PickupCircuit circuit;
    circuit.dcResistanceOhm = resistance;
    circuit.resistanceAssumedZero = ! m.dcResistanceOhm.has_value();
    circuit.loadResistanceOhm = m.loadResistanceOhm;
    circuit.loadCapacitanceF = m.loadCapacitanceF;
    circuit.naturalHz = m.unloaded->naturalHz;
    circuit.withCapacitorHz = m.withCapacitor->naturalHz;
    circuit.measuredQ = m.unloaded->q;

    const auto loadConductance = 1.0 / m.loadResistanceOhm;
    circuit.lossFreeQ = resonances.q (loadConductance);
    auto conductance = loadConductance;

    // A measured Q below the loss-free one is a parallel loss: the circuit's Q falls as its
    // parallel conductance grows, so the loss is found by bisection on a log scale. A Q within
    // the fit's own precision of the loss-free one shows no loss.
    if (circuit.measuredQ < circuit.lossFreeQ * (1.0 - lossFreeQTolerance))
    {
        // The search runs on ln g between 1e-15 S and 1 S, so each halving narrows the conductance
        // by the same ratio across all fifteen decades.
        auto low = std::log (1.0 / highestLossOhm);
        auto high = std::log (1.0 / lowestLossOhm);

        // The largest conductance gives the lowest reachable Q; if even that lies above the
        // measured Q, no loss in range explains it.
        if (resonances.q (loadConductance + std::exp (high)) > circuit.measuredQ)
            return refuse ("the measured Q (" + formatSiValue (circuit.measuredQ, {}) + ") is too low to come from a parallel loss of 1 ohm or more");

        // Q stays above the measured value at low and at or below it at high. The span of about
        // 34.5 in ln g falls under 1e-13 after 49 halvings, so the 200-step cap only bounds the
        // work.
        for (int i = 0; i < 200 && high - low > 1.0e-13; ++i)
        {
            const auto middle = 0.5 * (low + high);

            if (resonances.q (loadConductance + std::exp (middle)) > circuit.measuredQ)
                low = middle;
            else
                high = middle;
        }

        const auto lossConductance = std::exp (0.5 * (low + high));
        circuit.lossResistanceOhm = 1.0 / lossConductance;
        conductance = loadConductance + lossConductance;
    }

    // F uses the whole conductance, loss included: with R = 6 kohm and g = 1 uS, F = 1.006, so L
    // lies 0.6% above what the frequencies alone give.
    circuit.inductanceH = (1.0 + resistance * conductance) * resonances.inductancePerFactor;
    circuit.capacitanceF = capacitance;

    if (! isPositiveFinite (circuit.inductanceH) || ! isPositiveFinite (circuit.capacitanceF))
        return refuse ("the curves give no positive inductance and capacitance");

    PickupCircuitResult result;
    result.circuit = circuit;
    return result;
}

double loadedLevelDb (const PickupCircuit& circuit, const PickupLoad& load, double hz) noexcept
{
    const auto omega = twoPi * hz;
    // The loss conductance adds to the load's, and the load's cable capacitance is added to the
    // pickup's own.
    const auto conductance = 1.0 / load.loadResistanceOhm + (circuit.lossResistanceOhm ? 1.0 / *circuit.lossResistanceOhm : 0.0);
    const std::complex<double> series (circuit.dcResistanceOhm, omega * circuit.inductanceH);
    const std::complex<double> shunt (conductance, omega * (circuit.capacitanceF + load.cableCapacitanceF));
    // The level is the divider 1 / (1 + Z_series Y_shunt) in dB: at 0 Hz with R = 6 kohm and g = 1
    // uS it is -20 log10 (1.006), about -0.052 dB.
    return -20.0 * std::log10 (std::abs (1.0 + series * shunt));
}

LoadedResponse predictLoadedResponse (const PickupCircuit& circuit, const PickupLoad& load, const std::vector<double>& frequencies)
{
    LoadedResponse response;

    if (! isNonNegativeFinite (load.cableCapacitanceF))
    {
        response.error = describe ("the cable capacitance must be 0 or positive", load.cableCapacitanceF, "F");
        return response;
    }

    if (! isPositiveFinite (load.loadResistanceOhm))
    {
        response.error = describe ("the load resistance must be positive", load.loadResistanceOhm, "ohm");
        return response;
    }

    std::optional<double> reference;

    for (auto hz : frequencies)
    {
        if (! isUsableFrequency (hz))
            continue;

        const auto db = loadedLevelDb (circuit, load, hz);

        // The first usable frequency sets the reference, so the curve starts at 0 dB; skipped
        // frequencies never become the reference.
        if (! reference)
            reference = db;

        response.curve.push_back ({hz, db - *reference});
    }

    response.analysis = analyseCurve (response.curve);
    return response;
}

} // namespace curvix::analysis
