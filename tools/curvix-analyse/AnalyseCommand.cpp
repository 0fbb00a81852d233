#include "AnalyseCommand.h"

#include "AnalyseOptions.h"
#include "AnalyseReport.h"
#include "analysis/ImpedanceText.h"
#include "plots/CurveFileImport.h"

#include <new>
#include <optional>

namespace curvix::analyse
{

namespace
{
    constexpr const char* programName = "curvix-analyse";

    void reportUnreadable (std::ostream& err, const std::string& file, const std::string& reason)
    {
        err << programName << ": " << file << ": " << reason << "\n";
    }

    constexpr const char* notEnoughMemory = "not enough memory";

    /** A file's curves, read as the application's slots read them (a text file's curve named
        after the file), or why it cannot be used. */
    analysis::CurveReadResult readFile (const std::string& file)
    {
        auto imported = CurveFileImport::read (file, CurveFileImport::TextCurveName::fileName);
        analysis::CurveReadResult result;

        switch (imported.refusal)
        {
            case CurveFileImport::Refusal::none:
                result.curves = std::move (imported.curves);
                break;
            case CurveFileImport::Refusal::notAPlotFile:
                result.error = "not a plot file that can be loaded (damaged or not plain XML, no data, more than "
                               + std::to_string (maxPlotPoints) + " points or larger than "
                               + std::to_string (maxPlotFileBytes / (1024 * 1024)) + " MiB)";
                break;
            case CurveFileImport::Refusal::notEnoughMemory:
                result.error = notEnoughMemory;
                break;
            case CurveFileImport::Refusal::unreadableFile:
            case CurveFileImport::Refusal::unreadableText:
                result.error = std::move (imported.reason);
                break;
        }

        return result;
    }

    int analyseFiles (const AnalyseOptions& options, std::ostream& out, std::ostream& err)
    {
        std::vector<CurveRow> rows;
        int status = exitSuccess;

        for (const auto& file : options.files)
        {
            const auto read = readFile (file);

            if (! read.error.empty())
            {
                reportUnreadable (err, file, read.error);
                status = exitSomeFailed;
                continue;
            }

            for (const auto& curve : read.curves)
            {
                // A curve without a level has nothing to analyse: refused like an unreadable file.
                if (const auto missing = analysis::missingLevelsError (curve); ! missing.empty())
                {
                    reportUnreadable (err, file, missing);
                    status = exitSomeFailed;
                    continue;
                }

                rows.push_back ({file, curve.name, analysis::analyseCurve (curve.points)});
            }
        }

        out << (options.json ? formatCurveJson (rows) : formatCurveTable (rows));
        return status;
    }

    /** Fits the circuit to every impedance file: a file that cannot be read is named on the
        error output and left out; one that nothing can be fitted to keeps its row (of dashes
        or nulls) and is named with the reason, as is one that gives only some of the values. */
    int fitImpedanceFiles (const AnalyseOptions& options, std::ostream& out, std::ostream& err)
    {
        std::vector<ImpedanceRow> rows;
        int status = exitSuccess;

        for (const auto& file : options.files)
        {
            const auto read = analysis::readImpedanceFile (file);

            if (! read.error.empty())
            {
                reportUnreadable (err, file, read.error);
                status = exitSomeFailed;
                continue;
            }

            auto fit = analysis::fitPickupImpedance (read.curve.points);

            if (! fit.hasCircuit())
            {
                reportUnreadable (err, file, "nothing could be fitted: " + fit.note);
                status = exitSomeFailed;
            }
            else if (! fit.note.empty())
            {
                err << programName << ": note: " << file << ": " << fit.note << "\n";
            }

            rows.push_back ({file, std::move (fit)});
        }

        out << (options.json ? formatImpedanceJson (rows) : formatImpedanceTable (rows));
        return status;
    }

    /** The first curve of a file, with a note when the file holds more than one. */
    std::optional<analysis::NamedCurve> firstCurve (const std::string& file, std::ostream& err)
    {
        auto read = readFile (file);

        if (read.error.empty() && read.curves.empty())
            read.error = "holds no curve";

        if (read.error.empty())
            read.error = analysis::missingLevelsError (read.curves.front());

        if (! read.error.empty())
        {
            reportUnreadable (err, file, read.error);
            return std::nullopt;
        }

        if (read.curves.size() > 1)
            err << programName << ": note: " << file << " holds " << read.curves.size()
                << " curves; using the first, " << jsonString (read.curves.front().name) << "\n";

        return std::move (read.curves.front());
    }

    int derivePickup (const AnalyseOptions& options, std::ostream& out, std::ostream& err)
    {
        const auto& pickup = options.pickup;
        const auto plain = firstCurve (pickup.pickupFile, err);
        const auto loaded = firstCurve (pickup.capacitorFile, err);

        if (! plain || ! loaded)
            return exitSomeFailed;

        analysis::PickupMeasurement measurement;
        measurement.unloaded = analysis::analyseCurve (plain->points).fit;
        measurement.withCapacitor = analysis::analyseCurve (loaded->points).fit;
        measurement.addedCapacitanceF = pickup.addedCapacitanceF;
        measurement.dcResistanceOhm = pickup.dcResistanceOhm;
        measurement.loadResistanceOhm = pickup.loadResistanceOhm;
        measurement.loadCapacitanceF = pickup.loadCapacitanceF;

        const auto derived = analysis::derivePickupCircuit (measurement);

        if (! derived.circuit)
        {
            err << programName << ": the pickup's values cannot be derived: " << derived.error << "\n";
            return exitSomeFailed;
        }

        PickupReport report;
        report.pickupFile = pickup.pickupFile;
        report.pickupCurve = plain->name;
        report.capacitorFile = pickup.capacitorFile;
        report.capacitorCurve = loaded->name;
        report.addedCapacitanceF = pickup.addedCapacitanceF;
        report.circuit = *derived.circuit;
        report.load = pickup.predictLoad;
        report.loaded = analysis::predictLoadedResponse (report.circuit, report.load);

        out << (options.json ? formatPickupJson (report) : formatPickupText (report));
        return exitSuccess;
    }
} // namespace

int runAnalyse (const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    const auto parsed = parseAnalyseOptions (arguments);

    if (! parsed.error.empty())
    {
        err << programName << ": " << parsed.error << "\n"
            << analyseUsageLine() << "\n";
        return exitUsage;
    }

    // A file that is too much for the memory is refused where it is read, and the others are
    // still analysed; what the analysis itself cannot get ends the run with the same status.
    try
    {
        switch (parsed.options.action)
        {
            case AnalyseAction::showHelp:
                out << analyseHelpText();
                return exitSuccess;
            case AnalyseAction::pickupValues:
                return derivePickup (parsed.options, out, err);
            case AnalyseAction::impedanceValues:
                return fitImpedanceFiles (parsed.options, out, err);
            case AnalyseAction::analyseCurves:
                break;
        }

        return analyseFiles (parsed.options, out, err);
    }
    catch (const std::bad_alloc&)
    {
        err << programName << ": " << notEnoughMemory << "\n";
        return exitSomeFailed;
    }
}

} // namespace curvix::analyse
