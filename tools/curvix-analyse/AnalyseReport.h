#pragma once

#include "analysis/CurveAnalysis.h"
#include "analysis/ImpedanceFit.h"
#include "analysis/PickupCircuit.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace curvix::analyse
{

/** One analysed curve: where it came from and what was found. */
struct CurveRow
{
    /** The file, as given on the command line. */
    std::string file;

    /** The curve's name in the file (may be empty). */
    std::string curve;

    /** The analysis. */
    analysis::CurveAnalysis analysis;
};

/** The rows as an aligned table with a header line: file, curve, points, peak Hz, peak dB,
    plateau dB (marked ~ when estimated from the lowest point), peak height dB, -3 dB edges,
    bandwidth, f0, Q, slope k and the fit's residual; a dash where nothing was found. */
std::string formatCurveTable (const std::vector<CurveRow>& rows);

/** The rows as one JSON array with an object per row holding exactly the keys file, curve,
    points, peakHz, peakDb, plateauDb, peakHeightDb, lowEdgeHz, highEdgeHz, bandwidthHz, f0Hz,
    q, slope, fitResidualDb, in this order; null where nothing was found. */
std::string formatCurveJson (const std::vector<CurveRow>& rows);

/** One row as the JSON object formatCurveJson() writes for it, followed by further keys with
    their values (JSON text each), in their order. */
std::string formatCurveJsonObject (const CurveRow& row, const std::vector<std::pair<std::string, std::string>>& more = {});

/** A JSON string literal of the text: quotes, backslashes and control characters escaped,
    invalid UTF-8 replaced by U+FFFD. */
std::string jsonString (std::string_view text);

/** A JSON number, or null when there is none or it is not finite. */
std::string jsonNumber (std::optional<double> value);

/** What the pickup mode found. */
struct PickupReport
{
    /** The files and the names of the curves used from them. */
    std::string pickupFile, pickupCurve, capacitorFile, capacitorCurve;

    /** The added capacitor, in farads. */
    double addedCapacitanceF = 0.0;

    /** The derived values. */
    analysis::PickupCircuit circuit;

    /** The load predicted and the response under it. */
    analysis::PickupLoad load;
    analysis::LoadedResponse loaded;
};

/** The pickup's values and the loaded resonance, as lines of text. */
std::string formatPickupText (const PickupReport& report);

/** The same as one JSON object with the keys pickupFile, pickupCurve, capacitorFile,
    capacitorCurve, addedCapacitanceF, naturalHz, withCapacitorHz, inductanceH,
    capacitanceF, dcResistanceOhm, resistanceAssumedZero, loadResistanceOhm,
    loadCapacitanceF, measuredQ, lossFreeQ, lossResistanceOhm (null when none),
    predictCableCapacitanceF, predictLoadResistanceOhm, loadedPeakHz, loadedPeakHeightDb and
    loadedQ (null where the loaded curve shows none). */
std::string formatPickupJson (const PickupReport& report);

/** The circuit fitted to one impedance file. */
struct ImpedanceRow
{
    /** The file, as given on the command line. */
    std::string file;

    /** The fit. */
    analysis::ImpedanceFit fit;
};

/** The rows as an aligned table with a header line: file, points, R ohm, L H, C pF, loss
    (the model's text), Rp kohm, alpha, resonance Hz, peak kohm and the residual in %; a dash
    where nothing was found. */
std::string formatImpedanceTable (const std::vector<ImpedanceRow>& rows);

/** The rows as one JSON array with an object per row holding exactly the keys file,
    dcResistanceOhm, inductanceH, capacitanceF, lossModel (the model's text), lossResistanceOhm,
    resonanceHz, peakOhm, fitResidualPercent, in this order; null where nothing was found. */
std::string formatImpedanceJson (const std::vector<ImpedanceRow>& rows);

/** One row as the JSON object formatImpedanceJson() writes for it, followed by further keys with
    their values (JSON text each), in their order. */
std::string formatImpedanceJsonObject (const ImpedanceRow& row, const std::vector<std::pair<std::string, std::string>>& more = {});

} // namespace curvix::analyse
