// Feeds arbitrary bytes to the curve-text readers: two-column text as other tools export it,
// Curvix's CSV export and impedance text. Whatever the bytes, the readers must neither crash nor
// hang nor build more than their bounds; what they read must be what they promise (frequencies
// ascending, above 0 Hz and up to 1 MHz, levels within +-1000 dB or gaps in a table, magnitudes
// and phases within theirs, no more points than the bound); a two-column curve written out again
// with decimal points must read back the same; and the circuit fitted to an impedance curve
// read must come back with positive, finite values or none.

#include "analysis/CurveText.h"
#include "analysis/ImpedanceFit.h"
#include "analysis/ImpedanceText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
using namespace curvix::analysis;

void fail (const char* what)
{
    std::fprintf (stderr, "curve text fuzzer: %s\n", what);
    std::abort();
}

void checkResult (const CurveReadResult& result, bool gapsAllowed)
{
    if (result.error.empty() == result.curves.empty())
        fail ("neither curves nor a reason, or both");

    if (result.curves.size() > maxCurveFileColumns)
        fail ("more curves than columns allowed");

    size_t total = 0;

    for (const auto& curve : result.curves)
    {
        total += curve.points.size();
        double previousHz = 0.0;

        for (const auto& p : curve.points)
        {
            if (! (p.hz > previousHz) || p.hz > maxCurveFileHz)
                fail ("a frequency not ascending, not above 0 Hz or above the limit");

            if (std::isnan (p.db) ? ! gapsAllowed : ! isUsableLevel (p.db))
                fail ("a level out of bounds, or a gap where there can be none");

            previousHz = p.hz;
        }
    }

    if (total > maxCurveFilePoints)
        fail ("more points than the bound");
}

/** The curve as plain two-column text, every number to the last digit with a decimal point. */
std::string writtenAgain (const NamedCurve& curve)
{
    std::string text;

    for (const auto& p : curve.points)
    {
        char line[64];
        std::snprintf (line, sizeof (line), "%.17g\t%.17g\n", p.hz, p.db);
        text += line;
    }

    return text;
}
/** The impedance reader's promises, and the fit's on what it read. */
void checkImpedance (std::string_view text)
{
    const auto read = readImpedanceText (text, "fuzz");

    if (read.error.empty() == read.curve.points.empty())
        fail ("neither an impedance curve nor a reason, or both");

    if (read.curve.points.size() > maxCurveFilePoints)
        fail ("more impedance points than the bound");

    double previousHz = 0.0;

    for (const auto& p : read.curve.points)
    {
        if (! (p.hz > previousHz) || p.hz > maxCurveFileHz)
            fail ("an impedance frequency not ascending, not above 0 Hz or above the limit");

        if (! (p.ohms >= 0.0 && p.ohms <= maxImpedanceFileOhm) || (! std::isnan (p.degrees) && ! (std::abs (p.degrees) <= maxImpedanceFileDegrees)))
            fail ("a magnitude or a phase out of bounds");

        previousHz = p.hz;
    }

    const auto fit = fitPickupImpedance (read.curve.points);

    for (const auto& value : {fit.dcResistanceOhm, fit.inductanceH, fit.capacitanceF, fit.lossResistanceOhm, fit.resonanceHz, fit.peakOhm})
        if (value && ! (std::isfinite (*value) && *value > 0.0))
            fail ("a fitted value that is not positive and finite");

    if (fit.hasCircuit() != fit.fitResidualPercent.has_value() || (fit.capacitanceF.has_value() != fit.resonanceHz.has_value()))
        fail ("a fit that reports some of its values without the others");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t numBytes)
{
    const std::string_view text (reinterpret_cast<const char*> (bytes), numBytes);

    checkResult (readCurvixCsv (text), true);
    checkResult (readCurveText (text, "fuzz"), detectCurveFileKind (text) != CurveFileKind::twoColumnText);

    const auto columns = readTwoColumnText (text, "fuzz");
    checkResult (columns, false);

    if (columns.error.empty())
    {
        const auto again = readTwoColumnText (writtenAgain (columns.curves.front()), "fuzz");

        if (! again.error.empty() || again.curves.front().points.size() != columns.curves.front().points.size())
            fail ("a curve read from text does not read back the same");

        for (size_t i = 0; i < again.curves.front().points.size(); ++i)
        {
            const auto& a = columns.curves.front().points[i];
            const auto& b = again.curves.front().points[i];

            if (a.hz != b.hz || a.db != b.db)
                fail ("a point changed when written out and read again");
        }
    }

    checkImpedance (text);
    return 0;
}
