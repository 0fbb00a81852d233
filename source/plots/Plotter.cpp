/*
 * Draws stored and live measurement curves on a logarithmic frequency axis, either as level
 * responses in dB or as impedance magnitudes on an ohm axis. Phase, a reference band, peak
 * markers, a resonance table and a cursor readout can be drawn over them. Curves enter through
 * setPlot and leave through removePlot, and each is analysed once into the analysed map. The live
 * curve, which the key order puts last, is analysed again only when the timer sees its current
 * point move. Each paint recomputes the frequency range, the thinned runs and the level range from
 * the curves of the shown kind, and the drawing, cursor and table steps read the frequencies,
 * levels and ohms members that paintView leaves behind.
 */
#include "plots/Plotter.h"

#include "analysis/PickupValueText.h"
#include "plots/ImpedanceFile.h"
#include "plots/PlotSlot.h"

#include <algorithm>
#include <cmath>

namespace curvix
{

namespace
{
    // The largest finite float. Starting a minimum at it and a maximum at its negative lets any
    // real value replace them, and leaves low above high when nothing was seen.
    constexpr float largestFloat = 3.40282347e38f;

    /** The lowest and highest level of the curves' points (low above high without any). */
    template <typename Runs>
    std::pair<float, float> extentOf (const Runs& runs)
    {
        auto low = largestFloat;
        auto high = -largestFloat;

        for (const auto& run : runs)
        {
            // Runs hold the axis proportion in x and the level in y, so only y is measured. Runs
            // built by buildCurveRuns carry only drawable levels.
            for (const auto& point : run.points)
            {
                low = juce::jmin (low, point.y);
                high = juce::jmax (high, point.y);
            }
        }

        return {low, high};
    }
    // At the same frequency, a level change no larger than a thousandth of a dB does not count as
    // a moved point, so jitter in the last digits brings no repaint.
    constexpr float changeThresholdDb = 0.001f;
    // The timer period, giving about three change checks per second and at most one timer-driven
    // repaint per tick.
    constexpr int repaintCheckMs = 333;

    // A NaN candidate leaves current as it is, so a NaN limit or point frequency adds nothing to
    // the range.
    float minIgnoringNaN (float current, float candidate) noexcept
    {
        return std::isnan (candidate) ? current : juce::jmin (current, candidate);
    }

    float maxIgnoringNaN (float current, float candidate) noexcept
    {
        return std::isnan (candidate) ? current : juce::jmax (current, candidate);
    }

    /** The frequency of a measured point as far as the axis is concerned: NaN when the point
        has no place on it, so that the range step ignores it.
    */
    float axisFrequency (const PlotData& data, int index) noexcept
    {
        // An index outside the points also gives NaN, so a curve whose first or last valid index
        // does not point into it adds no frequency.
        if (! juce::isPositiveAndBelow (index, data.points.size()))
            return std::numeric_limits<float>::quiet_NaN();

        const auto frequency = data.points.getReference (index).frequency;
        return Plotter::isDrawableFrequency (frequency) ? frequency : std::numeric_limits<float>::quiet_NaN();
    }

    /** Adds a stretch's points to it as they come, keeping of those that fall into one pixel
        column only the lowest and the highest, in their order: a column shows a vertical line
        from one to the other whatever lies between. Without columns every point is kept.

        A point's place on the axis is a logarithm, the slowest part of drawing a long curve; a
        point well inside the column of the one before it needs none until it is kept. */
    class ColumnThinning
    {
    public:
        // Holds references to the output vector and to the axis, so both must outlive the object.
        // numColumns is the number of device pixel columns across the axis.
        ColumnThinning (std::vector<juce::Point<float>>& pointsToFill, const FrequencyScale& axis, int numColumns)
            : points (pointsToFill)
            , range (axis)
            , columns (numColumns)
        {
        }

        void add (float frequency, float db)
        {
            // With no columns to thin into, each point is converted and kept at once.
            if (columns <= 0)
            {
                points.push_back ({range.proportionOf (frequency), db});
                return;
            }

            // The logarithm is needed only for the first point of a column or for a point outside
            // the current column's cached band.
            if (count == 0 || ! (frequency >= insideFromHz && frequency <= insideToHz))
            {
                // Points far off the axis (a curve from 0.01 Hz on an axis from 20 Hz) still fall
                // into columns of their own; the bound only keeps the index an int.
                const auto x = range.proportionOf (frequency);
                const auto index = (int) std::floor (juce::jlimit (-1.0e6f, 1.0e6f, x * (float) columns));

                // A point just outside the band's margin can still fall into the same column. The
                // column then goes on, and its band is not recomputed.
                if (count > 0 && index != column)
                    flush();

                if (count == 0)
                    startColumn (index);
            }

            // The comparisons are strict, so the earliest of equal levels is kept. In a flat
            // column, lowest and highest stay on the same point, and flush emits it once.
            if (count == 0 || db < lowest.db)
                lowest = {frequency, db, count};

            if (count == 0 || db > highest.db)
                highest = {frequency, db, count};

            // The order numbers restart at 0 in each column, because flush resets count.
            ++count;
        }

        /** Adds what the current column kept; call it before the stretch is used. */
        void flush()
        {
            if (count == 0)
                return;

            // Emitting in arrival order keeps the line's direction. Example: -3, -9 and -5 dB in
            // one column keep highest -3 (order 0) and lowest -9 (order 1), and these are emitted
            // as -3 then -9.
            const auto& first = lowest.order <= highest.order ? lowest : highest;
            const auto& second = lowest.order <= highest.order ? highest : lowest;
            points.push_back ({range.proportionOf (first.frequency), first.db});

            // A single point, or a flat column, is both lowest and highest and is emitted only
            // once.
            if (lowest.order != highest.order)
                points.push_back ({range.proportionOf (second.frequency), second.db});

            // With count at zero, the next add starts a new column and computes its index.
            count = 0;
        }

    private:
        // A candidate point for output, with its place in the column's arrival order.
        struct Kept
        {
            float frequency = 0.0f, db = 0.0f;
            int order = 0;
        };

        // Column edge e lies at minFrequency·10^(decadeSpan·e/columns). Example: with 20 Hz, 3
        // decades and 300 columns, column 0 runs from 20 to about 20.466 Hz. The margin narrows
        // that to about 20.002 to 20.464 Hz.
        void startColumn (int index)
        {
            // The frequencies that surely lie in this column, whatever the rounding of the
            // logarithm: a margin of 0.01 %, far more than a float's error, far less than a column.
            constexpr double margin = 1.0e-4;
            const auto hzAt = [this] (int edge)
            { return (double) range.minFrequency * std::pow (10.0, (double) range.decadeSpan * edge / columns); };

            column = index;
            insideFromHz = (float) (hzAt (index) * (1.0 + margin));
            insideToHz = (float) (hzAt (index + 1) * (1.0 - margin));
        }

        std::vector<juce::Point<float>>& points;
        const FrequencyScale& range;
        int columns;
        // column is the index being collected, and count is how many points it has taken since the
        // last flush. A count of 0 means no column is open.
        int column = 0, count = 0;
        float insideFromHz = 0.0f, insideToHz = 0.0f;
        Kept lowest, highest;
    };
} // namespace

//==============================================================================
bool Plotter::KeyOrder::operator() (const juce::String& a, const juce::String& b) const
{
    // Keys are ordered by string comparison, except that the active plot key sorts after every
    // other key. The live curve is therefore the map's last entry and is drawn over the others.
    // Two live keys compare equal.
    const auto aIsLive = a == activePlotKey;
    const auto bIsLive = b == activePlotKey;

    if (aIsLive || bIsLive)
        return ! aIsLive && bIsLive;

    return a.compare (b) < 0;
}

//==============================================================================
Plotter::Plotter()
{
    // The timer turns the dirty flag and movement of the live point into repaints, so it runs for
    // the whole life of the view.
    startTimer (repaintCheckMs);
}

Plotter::~Plotter()
{
    // Stopped first, so that no callback reaches members while they are being destroyed.
    stopTimer();
}

void Plotter::setPlot (const juce::String& key, const PlotEntry& entry)
{
    // Replaces any entry under the same key, then analyses it again. Instead of repainting here,
    // the dirty flag makes the next timer tick repaint once.
    plots[key] = entry;
    analyse (key);
    dirty = true;
}

void Plotter::removePlot (const juce::String& key)
{
    // The cached analysis is dropped even when no plot is stored under key. dirty is set only when
    // a plot was actually erased.
    analysed.erase (key);

    if (plots.erase (key) > 0)
        dirty = true;
}

void Plotter::curveChanged (const juce::String& key)
{
    // Unlike setPlot, this repaints at once. It suits a curve whose points changed in place under
    // the same key.
    analyse (key);
    repaint();
}

// Rebuilds the cached analysis for key from its stored data. Impedance curves become frequency and
// level points through drawnLevel, plus a circuit fit. Other curves go through curvePoints, and a
// key with no plot loses its cache. Null data yields empty points. For the live key, the reference
// comparison is redone, since it depends on these points.
void Plotter::analyse (const juce::String& key)
{
    const auto entry = plots.find (key);

    if (entry == plots.end())
    {
        analysed.erase (key);
        return;
    }

    // operator[] creates the entry on the first analysis. The fit is reset, so a key stored again
    // as a response keeps no earlier fit.
    auto& result = analysed[key];
    const auto* data = entry->second.data;
    result.fit.reset();

    if (entry->second.kind == CurveKind::impedance)
    {
        // An impedance is analysed as |Z| in dB re 1 ohm, as it is drawn, and fitted as a circuit.
        result.points.clear();

        if (data != nullptr)
        {
            result.points.reserve ((size_t) data->points.size());

            for (const auto& point : data->points)
                result.points.push_back ({(double) point.frequency, (double) drawnLevel (entry->second, point)});

            result.fit = analysis::fitPickupImpedance (ImpedanceFile::pointsOf (*data));
        }
    }
    else
    {
        result.points = data != nullptr ? curvePoints (*data) : std::vector<analysis::CurvePoint>();
    }

    // Runs for both kinds; for an impedance, the analysis works on the |Z| level.
    result.analysis = analysis::analyseCurve (result.points);

    if (key == activePlotKey)
        compareLiveWithBand();
}

//==============================================================================
void Plotter::setReferenceBand (std::vector<analysis::CurvePoint> reference, double toleranceDb, juce::Colour colour)
{
    // Replaces any band and leaves its comparison and verdict empty. compareLiveWithBand then
    // fills them at once from the live curve's current analysis.
    band = Band {std::move (reference), toleranceDb, colour, {}, {}};
    compareLiveWithBand();
    dirty = true;
    repaint();
}

void Plotter::clearReferenceBand()
{
    // With no band there is nothing to clear, so no repaint either.
    if (! band.has_value())
        return;

    band.reset();
    dirty = true;
    repaint();
}

void Plotter::compareLiveWithBand()
{
    if (! band.has_value())
        return;

    // An impedance is no response to hold against a reference: nothing is compared.
    const auto live = analysed.find (activePlotKey);
    const auto liveEntry = plots.find (activePlotKey);
    const bool response = liveEntry == plots.end() || liveEntry->second.kind == CurveKind::response;
    // A static empty vector lets points be a reference in both branches without copying the live
    // points.
    static const std::vector<analysis::CurvePoint> none;
    const auto& points = live != analysed.end() && response ? live->second.points : none;
    band->comparison = analysis::compareReferencePoints (points, band->reference);
    // The verdict reads the live points as well as the deviations, and uses the band's tolerance.
    band->verdict = analysis::judgeComparison (band->comparison, points, band->toleranceDb);
}

// The band is shown only in the response view. It also needs the live curve, when one is stored,
// to be a response.
bool Plotter::bandApplies() const
{
    if (! band.has_value() || viewKind != CurveKind::response)
        return false;

    const auto live = plots.find (activePlotKey);
    return live == plots.end() || live->second.kind == CurveKind::response;
}

std::vector<bool> Plotter::getPointsOutsideBand() const
{
    if (! bandApplies())
        return {};

    // One flag per entry of deviationDb, which drawPointsOutsideBand reads by the live curve's
    // point index. A point without a deviation is not outside. With a 1.5 dB tolerance, -2.0 dB is
    // outside and +1.5 dB is not, since the test is strict.
    std::vector<bool> outside (band->comparison.deviationDb.size(), false);

    for (size_t i = 0; i < outside.size(); ++i)
        outside[i] = band->comparison.deviationDb[i].has_value() && std::abs (*band->comparison.deviationDb[i]) > band->toleranceDb;

    return outside;
}

// The pointer leads into the analysed map and is valid until the key is removed. A later analyse
// of the same key changes what it points at.
const analysis::CurveAnalysis* Plotter::getAnalysis (const juce::String& key) const
{
    const auto found = analysed.find (key);
    return found != analysed.end() ? &found->second.analysis : nullptr;
}

const analysis::ImpedanceFit* Plotter::getImpedanceFit (const juce::String& key) const
{
    const auto found = analysed.find (key);
    return found != analysed.end() && found->second.fit.has_value() ? &*found->second.fit : nullptr;
}

//==============================================================================
void Plotter::setViewKind (CurveKind kind)
{
    // For the same kind there is nothing to recompute or repaint.
    if (kind == viewKind)
        return;

    viewKind = kind;
    dirty = true;
    repaint();
}

// Copies the entries of one kind into a new map with the same ordering, so the live curve stays
// last.
Plotter::PlotMap Plotter::plotsOfKind (const PlotMap& plots, CurveKind kind)
{
    PlotMap shown;

    for (const auto& [key, entry] : plots)
        if (entry.kind == kind)
            shown.emplace (key, entry);

    return shown;
}

// Counts the curves that shows() rejects and that have data, for the table's note. Null and empty
// curves do not count.
int Plotter::countCurvesNotShown() const
{
    int count = 0;

    for (const auto& [key, entry] : plots)
        if (! shows (entry) && entry.data != nullptr && entry.data->hasData())
            ++count;

    return count;
}

// A response's stored dB level is drawn as it is. For an impedance, the level comes from the
// point's rms value taken as |Z| in ohms, and the point's db only decides whether it is usable.
float Plotter::drawnLevel (const PlotEntry& entry, const PlotPoint& point) noexcept
{
    if (entry.kind != CurveKind::impedance)
        return point.db;

    // A measured |Z| of 0 (a perfect short) has no place on a logarithmic axis.
    return std::isfinite (point.db) && point.rms > 0.0f ? OhmScale::levelOf ((double) point.rms) : std::numeric_limits<float>::quiet_NaN();
}

//==============================================================================
void Plotter::setShowCursorReadout (bool shouldShow)
{
    showCursorReadout = shouldShow;
    repaint();
}

void Plotter::setShowResonanceTable (bool shouldShow)
{
    showResonanceTable = shouldShow;
    repaint();
}

void Plotter::setShowPhase (bool shouldShow)
{
    // In the impedance view, phase is drawn whatever this flag says (see paintView and
    // getCursorReadout).
    showPhase = shouldShow;
    repaint();
}

// Walks the usable points (finite phase, drawable level and frequency) in stored order, so it
// relies on rising frequencies. An exact match is returned as it is. Otherwise the phase is
// interpolated linearly in log frequency between the last point below hz and the first above it.
// Example: -10° at 100 Hz and -50° at 1 kHz give t = 0.5 at 316.2 Hz, so -30°.
std::optional<double> Plotter::phaseAt (const PlotData& data, double hz)
{
    const PlotPoint* below = nullptr;

    for (const auto& point : data.points)
    {
        if (! std::isfinite (point.phase) || ! isDrawableLevel (point.db) || ! isDrawableFrequency (point.frequency))
            continue;

        if ((double) point.frequency == hz)
            return (double) point.phase;

        if ((double) point.frequency < hz)
        {
            below = &point;
            continue;
        }

        // The first usable point already lies above hz, so hz is below the curve. The same holds
        // above the last point, where the loop ends without a result.
        if (below == nullptr)
            return std::nullopt;

        const auto t = std::log (hz / (double) below->frequency) / std::log ((double) point.frequency / (double) below->frequency);
        return (double) below->phase + t * (double) (point.phase - below->phase);
    }

    return std::nullopt;
}

void Plotter::setSweepProgress (const SweepProgress& progress)
{
    // Repaints only for a change the table can show: the running state, the point counts, or the
    // time left moving by a whole second or more. Smaller countdown changes are stored and wait
    // for another repaint.
    const auto changed = progress.running != sweepProgress.running || progress.pointsMeasured != sweepProgress.pointsMeasured
                         || progress.pointsInRange != sweepProgress.pointsInRange
                         || std::abs (progress.secondsLeft - sweepProgress.secondsLeft) >= 1.0;
    sweepProgress = progress;

    // Without the table, nothing on screen shows the progress.
    if (changed && showResonanceTable)
        repaint();
}

void Plotter::setCursorFrequency (std::optional<double> hz)
{
    // Two empty optionals, or two equal frequencies, compare equal, so a still mouse causes no
    // repaint.
    if (hz != cursorFrequency)
    {
        cursorFrequency = hz;
        repaint();
    }
}

void Plotter::updateCursor (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    // The cursor is cleared outside the plot area, before a paint has set a valid axis, and in a
    // plot of zero width.
    if (! frequencies.valid || ! plotArea.contains (position) || plotArea.getWidth() <= 0)
    {
        setCursorFrequency ({});
        return;
    }

    setCursorFrequency (frequencies.frequencyAt (position.x, plotArea));
}

void Plotter::mouseMove (const juce::MouseEvent& event) { updateCursor (event); }
void Plotter::mouseDrag (const juce::MouseEvent& event) { updateCursor (event); }
// Leaving the view hides the cursor line and the readout.
void Plotter::mouseExit (const juce::MouseEvent&) { setCursorFrequency ({}); }

//==============================================================================
juce::String Plotter::displayName (const juce::String& key, const PlotEntry& entry)
{
    // The live curve is labelled by its role rather than its name. A stored curve without a name
    // shows the slot's no-name text.
    if (key == activePlotKey)
        return "live";

    return entry.name.isNotEmpty() ? entry.name : juce::String (PlotSlot::noNameText);
}

// One table curve per shown plot, in key order with live last. The analysis pointer is null for a
// key not yet analysed. The verdict goes only to the live curve while the band applies, and the
// fit only to impedance curves.
std::vector<ResonanceTable::Row> Plotter::getResonanceRows() const
{
    std::vector<ResonanceTable::Curve> curves;

    for (const auto& [key, entry] : plots)
    {
        if (! shows (entry))
            continue;

        const auto found = analysed.find (key);
        const auto* fit = found != analysed.end() && found->second.fit.has_value() ? &*found->second.fit : nullptr;
        curves.push_back ({displayName (key, entry), entry.colour, found != analysed.end() ? &found->second.analysis : nullptr,
                           key == activePlotKey, entry.tableOrder, key == activePlotKey && bandApplies() ? getReferenceVerdict() : nullptr,
                           entry.kind == CurveKind::impedance ? fit : nullptr});
    }

    return ResonanceTable::makeRows (curves, sweepProgress);
}

// The first line gives the frequency. Then come the live curve and the stored curves in key order,
// skipping those that shows() rejects. Levels come from the analysed points, so an impedance's
// level is turned back into ohms by 10^(level/20): 80 gives 10 kΩ.
std::vector<Plotter::ReadoutLine> Plotter::getCursorReadout (double hz) const
{
    std::vector<ReadoutLine> lines;
    lines.push_back ({FrequencyScale::formatFrequency (hz), juce::Colour (labelColour)});

    const auto lineFor = [&] (const juce::String& key, const PlotEntry& entry)
    {
        if (! shows (entry))
            return;

        const auto found = analysed.find (key);
        const auto level = found != analysed.end() ? analysis::levelAt (found->second.points, hz) : std::nullopt;

        if (entry.kind == CurveKind::impedance)
        {
            // An impedance line shows its phase whenever phaseAt finds one, whatever showPhase
            // says.
            const auto phase = entry.data != nullptr ? phaseAt (*entry.data, hz) : std::nullopt;
            lines.push_back ({displayName (key, entry) + ": "
                                  + (level.has_value() ? impedanceReadout (hz, std::pow (10.0, *level / 20.0), phase) : juce::String::fromUTF8 ("\xe2\x80\x94")),
                              entry.colour});
            return;
        }

        auto text = level.has_value() ? juce::String (*level, 2) + " dB" : juce::String::fromUTF8 ("\xe2\x80\x94");

        // A response line adds its phase only while showPhase is on and phaseAt finds one.
        if (showPhase && entry.data != nullptr)
            if (const auto phase = phaseAt (*entry.data, hz))
                text << ", " << juce::String (*phase, 1) << juce::String::fromUTF8 ("\xc2\xb0");

        lines.push_back ({displayName (key, entry) + ": " + text, entry.colour});
    };

    // The live curve is looked up first so that it heads the list, although the map holds it last.
    if (const auto live = plots.find (activePlotKey); live != plots.end())
        lineFor (live->first, live->second);

    for (const auto& [key, entry] : plots)
        if (key != activePlotKey)
            lineFor (key, entry);

    return lines;
}

// Formats |Z| with the resistance text. Given a phase, it splits Z = |Z|∠phase into a series R
// (the real part) and L = X / (2πf). Example: 10 kΩ at 60° and 1 kHz gives R = 5 kΩ, X ≈ 8.66 kΩ
// and L ≈ 1.38 H.
juce::String Plotter::impedanceReadout (double hz, double ohms, std::optional<double> degrees)
{
    // Built on the first call and shared by every later one.
    static const analysis::PickupValueText valueText (analysis::PickupValueText::Reader::window);
    const auto text = [] (const std::string& utf8) { return juce::String::fromUTF8 (utf8.c_str()); };
    auto line = text (valueText.resistance (ohms));

    if (! degrees.has_value())
        return line;

    // A part far below the magnitude's precision is none: a pure reactance has no resistance.
    auto z = std::polar (ohms, juce::degreesToRadians (*degrees));
    // Parts below a millionth of |Z| become zero. Example: 10 kΩ at exactly 90° would otherwise
    // report about 6e-13 Ω of resistance from the rounding of cos 90°.
    z = {std::abs (z.real()) < 1.0e-6 * ohms ? 0.0 : z.real(), std::abs (z.imag()) < 1.0e-6 * ohms ? 0.0 : z.imag()};
    line << ", " << juce::String (*degrees, 1) << juce::String::fromUTF8 ("\xc2\xb0") << ", R " << text (valueText.resistance (z.real()))
         << ", L " << text (valueText.inductance (z.imag() / (juce::MathConstants<double>::twoPi * hz)));
    return line;
}

//==============================================================================
Plotter::Layout Plotter::computeLayout (int width, int height, float bottomMargin, float leftMargin, float edgeMargin)
{
    width = juce::jmax (0, width);
    height = juce::jmax (0, height);

    const auto bottom = juce::jmin (height, (int) bottomMargin);
    const auto left = juce::jmin (width, (int) leftMargin);
    const auto top = juce::jmin (height - bottom, (int) edgeMargin);
    const auto right = juce::jmin (width - left, (int) edgeMargin);

    Layout layout;
    // The bottom strip spans the full width, and the left strip stops above it.
    layout.bottomArea = {0, height - bottom, width, bottom};
    layout.leftArea = {0, 0, left, height - bottom};
    layout.plotArea = {left, top, width - left - right, height - bottom - top};
    return layout;
}

void Plotter::resized()
{
    // Only resized sets the three areas, which every drawing and cursor step reads.
    const auto layout = computeLayout (getWidth(), getHeight(), bottomMargin, leftMargin, edgeMargin);
    plotArea = layout.plotArea;
    bottomArea = layout.bottomArea;
    leftArea = layout.leftArea;
}

//==============================================================================
bool Plotter::isDrawableLevel (float db) noexcept
{
    // Excludes NaN, infinities and any level beyond levelLimit in magnitude.
    return std::isfinite (db) && std::abs (db) <= levelLimit;
}

bool Plotter::isDrawableFrequency (float frequency) noexcept
{
    // Zero, negative and non-finite frequencies have no place on a logarithmic axis.
    return std::isfinite (frequency) && frequency > 0.0f;
}

// Spans from the lowest to the highest of each entry's frequency limits and its first and last
// valid points, ignoring NaN. Entries without data are skipped. Without any data the scale is
// marked invalid, whatever spanning returns, which stops buildCurveRuns and most of paintView.
FrequencyScale Plotter::computeFrequencyRange (const PlotMap& plots)
{
    auto low = largestFloat;
    auto high = -largestFloat;
    auto anyData = false;

    for (const auto& [key, entry] : plots)
    {
        const auto* data = entry.data;

        if (data == nullptr || data->points.isEmpty() || ! data->hasData())
            continue;

        anyData = true;
        low = minIgnoringNaN (minIgnoringNaN (low, entry.lowFrequency), axisFrequency (*data, data->firstValid));
        high = maxIgnoringNaN (maxIgnoringNaN (high, entry.highFrequency), axisFrequency (*data, data->lastValid));
    }

    auto scale = FrequencyScale::spanning (low, high);
    scale.valid = scale.valid && anyData;
    return scale;
}

// Splits each curve into runs of consecutive drawable points, thinned per pixel column. An
// undrawable point ends the run, so no line bridges a gap. Runs of fewer than two points draw
// nothing and are dropped. Points are stored as axis proportion and level, which drawCurves maps
// to pixels.
std::vector<Plotter::CurveRun> Plotter::buildCurveRuns (const PlotMap& plots, const FrequencyScale& range, int columns)
{
    std::vector<CurveRun> runs;

    if (! range.valid)
        return runs;

    for (const auto& [key, entry] : plots)
    {
        if (entry.data == nullptr)
            continue;

        // Each run starts with the curve's colour and dash style, and run is reset to this after
        // every finished run.
        const CurveRun empty {entry.colour, {}, entry.dashed};
        auto run = empty;
        // The thinning writes into run.points by reference. Since run is assigned to rather than
        // replaced, the reference stays valid across runs.
        ColumnThinning column (run.points, range, columns);

        const auto finishRun = [&runs, &run, &empty, &column]
        {
            // Emits the last open column first, or its points would be lost. It also closes that
            // column, so the next run opens its own.
            column.flush();

            if (run.points.size() >= 2)
                runs.push_back (std::move (run));

            run = empty;
        };

        for (const auto& point : entry.data->points)
        {
            const auto level = drawnLevel (entry, point);

            if (! isDrawableLevel (level) || ! isDrawableFrequency (point.frequency))
            {
                finishRun();
                continue;
            }

            column.add (point.frequency, level);
        }

        finishRun();
    }

    return runs;
}

// With no runs, extentOf gives low above high, and LevelScale::spanning handles that case.
LevelScale Plotter::computeLevelRange (const std::vector<CurveRun>& runs)
{
    const auto [low, high] = extentOf (runs);
    return LevelScale::spanning (low, high);
}

OhmScale Plotter::computeOhmRange (const std::vector<CurveRun>& runs)
{
    const auto [low, high] = extentOf (runs);

    // Without a stretch to show, the decades around a pickup's resistance.
    if (low > high)
        return OhmScale::spanning (1.0e3, 1.0e5);

    // Levels are turned back into ohms: runs from 60 to 100 span 1 kΩ to 100 kΩ.
    return OhmScale::spanning (std::pow (10.0, (double) low / 20.0), std::pow (10.0, (double) high / 20.0));
}

// A NaN frequency means there is no current point, which counts as a change only when there was
// one before. A different frequency always counts. At the same frequency, the level must move by
// more than 0.001 dB. Example: at 1000 Hz, -6.0000 then -6.0004 dB is no change, but -6.002 dB is.
bool Plotter::currentPointMoved (float frequency, float db, float previousFrequency, float previousDb)
{
    if (std::isnan (frequency))
        return ! std::isnan (previousFrequency);

    if (std::isnan (previousFrequency) || frequency != previousFrequency)
        return true;

    return std::abs (db - previousDb) > changeThresholdDb;
}

//==============================================================================
void Plotter::paint (juce::Graphics& g)
{
    paintView (g, true);
}

void Plotter::paintWithoutCursor (juce::Graphics& g)
{
    // The same drawing without the cursor line and readout, as used for images.
    paintView (g, false);
}

// Renders at scale times the view's size into an opaque RGB image: scale 2 turns a 400×300 view
// into 800×600. The transform lets every drawing step keep component coordinates. A view with no
// area gives a null image.
juce::Image Plotter::createImage (float scale)
{
    const auto width = juce::roundToInt ((float) getWidth() * scale);
    const auto height = juce::roundToInt ((float) getHeight() * scale);

    if (width <= 0 || height <= 0)
        return {};

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintWithoutCursor (g);
    return image;
}

// Recomputes the axes from the curves of the shown kind, then draws back to front. The order is
// grid, band, curves, hollow points, outside-band dots, phase and the current-point marker, then
// the peak markers, table and cursor readout on top. The frequencies and levels set here stay in
// use by the cursor between paints.
void Plotter::paintView (juce::Graphics& g, bool withCursor)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

    g.setColour (juce::Colour (frameColour));
    g.drawRect (plotArea.toFloat(), 1.0f);

    // Only the curves of the kind on show count for the axes.
    const auto mixed = std::any_of (plots.begin(), plots.end(), [this] (const auto& p) { return ! shows (p.second); });
    const auto shownPlots = mixed ? plotsOfKind (plots, viewKind) : PlotMap();
    const auto& drawn = mixed ? shownPlots : plots;
    frequencies = computeFrequencyRange (drawn);

    // Thinned to two points per device pixel column at most: what a column can show.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A 600-pixel plot on a 2× display gives 1200 columns, so each run keeps at most 2400 points.
    // There is always at least one column.
    const auto runs = buildCurveRuns (drawn, frequencies, juce::jmax (1, juce::roundToInt ((float) plotArea.getWidth() * scale)));
    const auto impedance = viewKind == CurveKind::impedance;
    // The ohm range is turned into levels, so both views share one LevelScale, and ohms is derived
    // from it afterwards.
    const auto fitted = impedance ? computeOhmRange (runs).levels() : computeLevelRange (runs);
    levels = fitted;

    // The resonance table sits in the top-right corner: the level axis makes room for it there,
    // so that it covers no curve, least of all the peaks that it describes. It says how many
    // curves of the other kind are not shown, also when none of this kind is there.
    ResonanceTable::Layout table;
    const auto note = ResonanceTable::notShownText (countCurvesNotShown(), impedance ? CurveKind::response : CurveKind::impedance);

    if (showResonanceTable && (frequencies.valid || note.isNotEmpty()))
    {
        table = ResonanceTable::layOut (frequencies.valid ? getResonanceRows() : std::vector<ResonanceTable::Row>(), plotArea,
                                        impedance ? ResonanceTable::impedanceHeadings() : ResonanceTable::headings(), note);

        // The top is raised only with a valid axis. Otherwise the table sits over an empty grid.
        if (frequencies.valid)
            levels.maxDb = raiseTopForTable (runs, fitted, table.box, plotArea);
    }

    // Derived after the table may have raised the top, so the ohm labels match where the curves
    // are drawn.
    ohms = OhmScale::fromLevels (levels);
    drawGrid (g);

    // Without a valid frequency axis, only the grid and the table with its note are drawn. The
    // overlay guard below is not yet in place.
    if (! frequencies.valid)
    {
        drawResonanceTable (g, table);
        return;
    }

    // The overlays go on top of everything else, whatever returns early below.
    struct Overlays
    {
        ~Overlays()
        {
            view.drawPeakMarkers (g);

            view.drawResonanceTable (g, table);

            if (withCursor && view.showCursorReadout)
                view.drawCursorReadout (g);
        }

        const Plotter& view;
        juce::Graphics& g;
        const ResonanceTable::Layout& table;
        bool withCursor;
    } overlays {*this, g, table, withCursor};

    // With an empty clip nothing can show, so the curve steps are skipped.
    if (! g.isClipEmpty())
    {
        if (bandApplies())
            drawReferenceBand (g);

        drawCurves (g, runs);

        // The clip's state took the colour back with it.
        if (! runs.empty())
            g.setColour (runs.back().colour);

        drawHollowPoints (g);

        if (bandApplies())
            drawPointsOutsideBand (g);

        // An impedance is its magnitude and its phase: its phase shows whatever View > Phase says.
        if (showPhase || viewKind == CurveKind::impedance)
            drawPhases (g);
    }

    // Drawn in whatever colour is current when it is reached.
    drawCurrentPointMarker (g);
}

// Draws vertical lines on the frequency grid and horizontal lines for the view's level axis, in
// ohms or dB, with their labels right-aligned in the left strip. It then adds the rotated axis
// title and the frequency labels in the bottom strip.
void Plotter::drawGrid (juce::Graphics& g) const
{
    g.setColour (juce::Colour (gridColour));

    if (plotArea.getHeight() > 0)
        for (const auto& line : frequencies.gridLines (plotArea))
            g.fillRect (line.x, plotArea.getY(), 1, plotArea.getHeight());

    // Labels are two thirds of the bottom strip high, and each level label is centred on its line.
    const auto labelHeight = bottomMargin * 0.66f;
    const auto labelFont = g.getCurrentFont().withHeight (fontHeight);

    const auto drawLevelLine = [&] (float y, const juce::String& text)
    {
        if (plotArea.getWidth() > 0)
        {
            g.setColour (juce::Colour (gridColour));
            g.fillRect (plotArea.getX(), (int) y, plotArea.getWidth(), 1);
        }

        g.setColour (juce::Colour (labelColour));
        g.setFont (labelFont);
        g.drawText (text,
                    juce::Rectangle<float> ((float) leftArea.getX(), y - labelHeight / 2.0f,
                                            (float) leftArea.getWidth() - 3.0f, labelHeight),
                    juce::Justification::centredRight, true);
    };

    if (viewKind == CurveKind::impedance)
    {
        for (const auto& line : ohms.gridLines (plotArea))
            drawLevelLine (line.y, line.text);
    }
    else
    {
        for (const auto& line : levels.gridLines (plotArea))
            drawLevelLine (line.y, line.text);
    }

    drawLevelAxisTitle (g);

    g.setColour (juce::Colour (labelColour));
    g.setFont (labelFont);

    // The frequency labels start 3 px below the plot.
    for (const auto& label : frequencies.labels (plotArea, bottomArea.getY() + 3, labelWidth, labelHeight))
        g.drawText (label.text, label.box, juce::Justification::centredTop, true);
}

// Each run becomes one path through its points in pixels. Solid runs get a 3 px stroke; dashed
// runs get a 2 px stroke in 9 px dashes with 6 px gaps.
void Plotter::drawCurves (juce::Graphics& g, const std::vector<CurveRun>& runs) const
{
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    // A curve that reaches below the axis (a linear export from 1 Hz) stays inside the plot.
    const juce::Graphics::ScopedSaveState unclipped (g);
    g.reduceClipRegion (plotArea);

    for (const auto& run : runs)
    {
        juce::Path path;
        path.preallocateSpace ((int) run.points.size() * 3);

        for (size_t i = 0; i < run.points.size(); ++i)
        {
            // x is stored as an axis proportion, so no logarithm is taken again here.
            const juce::Point<float> p (FrequencyScale::xAtProportion (run.points[i].x, plotArea), levels.yOf (run.points[i].y, plotArea));

            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }

        g.setColour (run.colour);

        if (run.dashed)
        {
            // A curve that was computed rather than measured, such as a prediction.
            juce::Path dashes;
            const float pattern[] = {9.0f, 6.0f};
            juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
                .createDashedStroke (dashes, path, pattern, 2);
            g.fillPath (dashes);
        }
        else
        {
            g.strokePath (path, stroke);
        }
    }
}

void Plotter::drawCurrentPointMarker (juce::Graphics& g) const
{
    // The marker takes the colour set last: the live curve's, drawn last, when it has a stroke.
    if (plots.empty())
        return;

    // This is the live curve whenever it is stored, since the key order puts it last.
    const auto& liveEntry = std::prev (plots.end())->second;
    const auto* live = liveEntry.data;

    // A currentIndex outside the points means there is no current point yet.
    if (live == nullptr || ! shows (liveEntry) || ! juce::isPositiveAndBelow (live->currentIndex, live->points.size()))
        return;

    const auto& current = live->points.getReference (live->currentIndex);
    const auto level = drawnLevel (liveEntry, current);

    if (! isDrawableFrequency (current.frequency) || ! isDrawableLevel (level))
        return;

    const auto px = frequencies.xOf (current.frequency, plotArea);
    const auto py = levels.yOf (level, plotArea);
    // A 4 px circle drawn with a 3 px line, centred on the point.
    g.drawEllipse (px - 2.0f, py - 2.0f, 4.0f, 4.0f, 3.0f);
}

void Plotter::drawReferenceBand (juce::Graphics& g) const
{
    // The reference ± the tolerance, laid over the live curve: a faint strip along each stretch
    // of compared points, under the curves.
    const auto found = plots.find (activePlotKey);

    if (found == plots.end() || found->second.data == nullptr)
        return;

    const auto& points = found->second.data->points;
    const auto& deviations = band->comparison.deviationDb;
    const auto tolerance = (float) band->toleranceDb;
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (plotArea);
    g.setColour (band->colour.withAlpha (0.18f));

    std::vector<juce::Point<float>> centre;

    // Closes one strip, along the upper edge from left to right and back along the lower edge,
    // then empties the stretch. A stretch of one point draws nothing.
    const auto fillStretch = [&]
    {
        if (centre.size() >= 2)
        {
            juce::Path strip;

            for (size_t i = 0; i < centre.size(); ++i)
            {
                const juce::Point<float> p (frequencies.xOf (centre[i].x, plotArea), levels.yOf (centre[i].y + tolerance, plotArea));

                if (i == 0)
                    strip.startNewSubPath (p);
                else
                    strip.lineTo (p);
            }

            for (auto i = centre.size(); i-- > 0;)
                strip.lineTo (frequencies.xOf (centre[i].x, plotArea), levels.yOf (centre[i].y - tolerance, plotArea));

            strip.closeSubPath();
            g.fillPath (strip);
        }

        centre.clear();
    };

    // Only points that have a deviation entry are read. A missing deviation, or an undrawable
    // point, ends the stretch.
    for (int i = 0; i < points.size() && i < (int) deviations.size(); ++i)
    {
        const auto& point = points.getReference (i);
        const auto& deviation = deviations[(size_t) i];

        if (! deviation || ! isDrawableFrequency (point.frequency) || ! isDrawableLevel (point.db))
        {
            fillStretch();
            continue;
        }

        // The deviation is live minus reference, so subtracting it gives the reference level. A
        // live -3 dB with deviation +1 dB centres the strip at -4 dB; a 2 dB tolerance fills from
        // -2 to -6 dB.
        centre.push_back ({point.frequency, point.db - (float) *deviation});
    }

    fillStretch();
}

void Plotter::drawPointsOutsideBand (juce::Graphics& g) const
{
    // A red dot with a light rim over each live point outside the band: it shows on the red
    // live curve as on any other.
    const auto found = plots.find (activePlotKey);

    if (found == plots.end() || found->second.data == nullptr)
        return;

    const auto& points = found->second.data->points;
    // Recomputed on each paint from the stored comparison.
    const auto outside = getPointsOutsideBand();
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (plotArea);

    for (int i = 0; i < points.size() && i < (int) outside.size(); ++i)
    {
        const auto& point = points.getReference (i);

        if (! outside[(size_t) i] || ! isDrawableLevel (point.db) || ! isDrawableFrequency (point.frequency))
            continue;

        const auto x = frequencies.xOf (point.frequency, plotArea);
        const auto y = levels.yOf (point.db, plotArea);
        g.setColour (juce::Colours::white);
        // A white 7.5 px disc under a 5 px coloured one leaves a rim of 1.25 px.
        g.fillEllipse (x - 3.75f, y - 3.75f, 7.5f, 7.5f);
        g.setColour (juce::Colour (outsideBandColour));
        g.fillEllipse (x - 2.5f, y - 2.5f, 5.0f, 5.0f);
    }
}

void Plotter::drawHollowPoints (juce::Graphics& g) const
{
    // An open circle in the curve's colour over each point that is not to be trusted.
    for (const auto& [key, entry] : plots)
    {
        if (entry.data == nullptr || entry.hollowPoints.empty() || ! shows (entry))
            continue;

        // hollowPoints may be shorter or longer than the points, so only the common part is read.
        const auto count = juce::jmin ((int) entry.hollowPoints.size(), entry.data->points.size());

        for (int i = 0; i < count; ++i)
        {
            if (! entry.hollowPoints[(size_t) i])
                continue;

            const auto& point = entry.data->points.getReference (i);
            const auto level = drawnLevel (entry, point);

            // These rings are not clipped to the plot, so points off the frequency axis are
            // skipped.
            if (! isDrawableLevel (level) || ! isDrawableFrequency (point.frequency)
                || point.frequency < frequencies.minFrequency || point.frequency > frequencies.maxFrequency)
                continue;

            const auto x = frequencies.xOf (point.frequency, plotArea);
            const auto y = levels.yOf (level, plotArea);
            // Filled with the background first, so the curve line does not show through the ring.
            g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
            g.fillEllipse (x - 4.5f, y - 4.5f, 9.0f, 9.0f);
            g.setColour (entry.colour);
            g.drawEllipse (x - 4.5f, y - 4.5f, 9.0f, 9.0f, 1.5f);
        }
    }
}

void Plotter::drawPeakMarkers (juce::Graphics& g) const
{
    // A small triangle pointing down at each resonance peak, in the curve's colour.
    for (const auto& [key, entry] : plots)
    {
        const auto found = analysed.find (key);

        // Needs both a peak frequency and a peak level. Peaks off the axis are skipped, since the
        // markers are not clipped.
        if (! shows (entry) || found == analysed.end() || ! found->second.analysis.peakHz || ! found->second.analysis.peakDb)
            continue;

        const auto hz = (float) *found->second.analysis.peakHz;
        const auto db = (float) *found->second.analysis.peakDb;

        if (! isDrawableFrequency (hz) || ! isDrawableLevel (db) || hz < frequencies.minFrequency || hz > frequencies.maxFrequency)
            continue;

        const auto x = frequencies.xOf (hz, plotArea);
        // The tip sits 4 px above the peak, with a base 10 px wide and 8 px higher. The background
        // outline sets the triangle apart from the curve.
        const auto y = levels.yOf (db, plotArea) - 4.0f;
        juce::Path triangle;
        triangle.addTriangle (x - 5.0f, y - 8.0f, x + 5.0f, y - 8.0f, x, y);
        g.setColour (entry.colour);
        g.fillPath (triangle);
        g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
        g.strokePath (triangle, juce::PathStrokeType (1.0f));
    }
}

juce::Colour Plotter::readableColour (juce::Colour curveColour)
{
    // Small text in a dark curve colour (pure red) is hard to read on the dark background:
    // lighten it towards white, keeping its hue.
    return curveColour.getPerceivedBrightness() < 0.6f ? curveColour.interpolatedWith (juce::Colours::white, 0.3f)
                                                       : curveColour;
}

// Returns a top level high enough that the highest run point under the table's width falls below
// the table. It never returns less than the fitted top.
float Plotter::raiseTopForTable (const std::vector<CurveRun>& runs, LevelScale levels, juce::Rectangle<float> box,
                                 juce::Rectangle<int> area)
{
    if (box.isEmpty() || area.getHeight() <= 0 || area.getWidth() <= 0)
        return levels.maxDb;

    // The highest level drawn under the table's width, with a little margin on both sides.
    const auto left = (box.getX() - 6.0f - (float) area.getX()) / (float) area.getWidth();
    auto highest = -largestFloat;

    for (const auto& run : runs)
        for (const auto& point : run.points)
            if (point.x >= left)
                highest = juce::jmax (highest, point.y);

    // Room under the table, as a share of the plot's height; beyond half of it the curves
    // would be squashed, and the table may cover them instead.
    const auto share = (box.getBottom() + 10.0f - (float) area.getY()) / (float) area.getHeight();

    // If no point lies under the table, or the table covers half the plot or more, the top stays
    // as it is.
    if (highest == -largestFloat || share >= 0.5f)
        return levels.maxDb;

    // The top that puts the highest point just under the table: (top - highest) = share (top - bottom).
    const auto top = (highest - share * levels.minDb) / (1.0f - share);
    return juce::jmax (levels.maxDb, top);
}

// Draws the box, then the headings, one row per curve in a readable form of its colour, and the
// note. Everything is clipped to the box, so long text cannot spill out of it.
void Plotter::drawResonanceTable (juce::Graphics& g, const ResonanceTable::Layout& table) const
{
    if (table.box.isEmpty())
        return;

    const auto& widths = table.widths;
    const auto box = table.box;
    const auto rowHeight = ResonanceTable::rowHeight;
    const auto padding = ResonanceTable::padding;
    const auto gap = ResonanceTable::gap;

    g.setColour (findColour (juce::ResizableWindow::backgroundColourId).withAlpha (0.92f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (frameColour));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (box.toNearestInt());
    g.setFont (juce::Font (ResonanceTable::fontHeight));

    const auto drawRow = [&] (float y, const juce::String& name, const juce::StringArray& cells, juce::Colour colour)
    {
        auto x = box.getX() + padding;
        g.setColour (colour);
        g.drawText (name, juce::Rectangle<float> (x, y, widths[0], rowHeight), juce::Justification::centredLeft, true);
        x += widths[0] + gap;

        // A named row with a single cell is a message across the rest of the row, not a value in
        // the first column.
        if (cells.size() == 1 && name.isNotEmpty())
        {
            g.drawText (cells[0], juce::Rectangle<float> (x, y, box.getRight() - x - padding, rowHeight), juce::Justification::centredLeft, true);
            return;
        }

        // widths[0] is the name column, and cell c uses widths[c + 1]. Cells beyond the widths are
        // not drawn.
        for (int c = 0; c < cells.size() && c + 1 < (int) widths.size(); ++c)
        {
            g.drawText (cells[c], juce::Rectangle<float> (x, y, widths[(size_t) c + 1], rowHeight), juce::Justification::centredRight, true);
            x += widths[(size_t) c + 1] + gap;
        }
    };

    auto y = box.getY() + padding;

    if (! table.rows.empty())
    {
        // The headings row has no name, so its first heading lies over the first value column.
        drawRow (y, {}, table.headings, juce::Colour (labelColour).withAlpha (0.7f));

        for (const auto& row : table.rows)
        {
            y += rowHeight;
            drawRow (y, row.name, row.cells, readableColour (row.colour));
        }

        // The note goes on the row after the last curve, or at the top when there are no rows.
        y += rowHeight;
    }

    // Curves of the other kind, which the view does not show.
    if (table.note.isNotEmpty())
    {
        g.setColour (juce::Colour (labelColour).withAlpha (0.7f));
        g.drawText (table.note, juce::Rectangle<float> (box.getX() + padding, y, box.getWidth() - 2.0f * padding, rowHeight),
                    juce::Justification::centredLeft, true);
    }
}

// Draws a vertical line at the cursor and a box of readout lines beside it. Nothing is drawn while
// the cursor lies off the frequency axis.
void Plotter::drawCursorReadout (juce::Graphics& g) const
{
    if (! cursorFrequency.has_value() || *cursorFrequency < frequencies.minFrequency || *cursorFrequency > frequencies.maxFrequency)
        return;

    const auto x = frequencies.xOf ((float) *cursorFrequency, plotArea);
    g.setColour (juce::Colour (labelColour).withAlpha (0.6f));
    g.drawVerticalLine (juce::roundToInt (x), (float) plotArea.getY(), (float) plotArea.getBottom());

    const auto lines = getCursorReadout (*cursorFrequency);
    const juce::Font font (tableFontHeight);
    const auto lineHeight = tableFontHeight + 3.0f;
    float width = 0.0f;

    for (const auto& line : lines)
        width = juce::jmax (width, font.getStringWidthFloat (line.text));

    // 6 px of padding on each side. The height gives one line per entry plus 4 px above and below.
    width += 12.0f;
    const auto height = lineHeight * (float) lines.size() + 8.0f;

    // Beside the line, on the side with room, and always inside the plot area.
    auto left = x + 8.0f;

    // The box flips to the left of the line when it would cross the right edge, and is then
    // clamped. The inner jmax keeps the bounds in order when the box is wider than the plot, which
    // pins it to the left edge.
    if (left + width > (float) plotArea.getRight() - 2.0f)
        left = x - 8.0f - width;

    left = juce::jlimit ((float) plotArea.getX() + 2.0f, juce::jmax ((float) plotArea.getX() + 2.0f, (float) plotArea.getRight() - width - 2.0f), left);
    // The box normally sits 8 px above the plot's bottom. In a plot too short for that, it is
    // pinned 2 px below the top.
    const auto top = juce::jlimit ((float) plotArea.getY() + 2.0f, juce::jmax ((float) plotArea.getY() + 2.0f, (float) plotArea.getBottom() - height - 2.0f),
                                   (float) plotArea.getBottom() - height - 8.0f);
    const juce::Rectangle<float> box (left, top, width, height);

    g.setColour (findColour (juce::ResizableWindow::backgroundColourId).withAlpha (0.9f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colour (frameColour));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setFont (font);

    auto y = box.getY() + 4.0f;

    for (const auto& line : lines)
    {
        g.setColour (readableColour (line.colour));
        g.drawText (line.text, juce::Rectangle<float> (box.getX() + 6.0f, y, width - 12.0f, lineHeight), juce::Justification::centredLeft, true);
        y += lineHeight;
    }
}

void Plotter::drawPhases (juce::Graphics& g) const
{
    // The range of every phase on show, in whole eighths of a turn, half a turn at least.
    auto low = std::numeric_limits<double>::infinity(), high = -low;

    for (const auto& [key, entry] : plots)
        if (entry.data != nullptr && shows (entry))
            for (const auto& point : entry.data->points)
                if (std::isfinite (point.phase) && isDrawableLevel (point.db) && isDrawableFrequency (point.frequency)
                    && point.frequency >= frequencies.minFrequency && point.frequency <= frequencies.maxFrequency)
                {
                    low = std::min (low, (double) point.phase);
                    high = std::max (high, (double) point.phase);
                }

    // Nothing is drawn when no phase was found (low is still +infinity) or when the plot has no
    // height.
    if (! (low <= high) || plotArea.getHeight() <= 0)
        return;

    // Phases from -70° to -10° give low -90° and high 0°, which is widened to 90° so the span is
    // half a turn.
    low = 45.0 * std::floor (low / 45.0);
    high = std::max (45.0 * std::ceil (high / 45.0), low + 180.0);

    const auto top = (float) plotArea.getY(), height = (float) plotArea.getHeight();
    // Maps degrees linearly, with high at the plot's top and low at its bottom.
    const auto yOf = [&] (double degrees)
    { return top + height * (float) ((high - degrees) / (high - low)); };

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (plotArea);

    // The axis: labels inside the right edge, every eighth of a turn, fewer on a wide range.
    auto step = 45.0;

    // The label step doubles until the span holds at most 8 steps: a 720° span goes from 45° to
    // 90°.
    while ((high - low) / step > 8.0)
        step *= 2.0;

    g.setFont (g.getCurrentFont().withHeight (fontHeight * 0.85f));

    // A small tolerance keeps the top label despite rounding in the repeated additions.
    for (auto degrees = low; degrees <= high + 1.0e-9; degrees += step)
    {
        const auto y = yOf (degrees);
        g.setColour (juce::Colour (gridColour));
        g.fillRect ((float) plotArea.getRight() - 6.0f, y, 6.0f, 1.0f);
        g.setColour (juce::Colour (labelColour));
        // The labels at the ends stay inside the plot, beside their marks.
        const auto labelY = juce::jlimit (top, juce::jmax (top, top + height - 16.0f), y - 8.0f);
        g.drawText (juce::String (juce::roundToInt (degrees)) + juce::String::fromUTF8 ("\xc2\xb0"),
                    juce::Rectangle<float> ((float) plotArea.getRight() - 58.0f, labelY, 50.0f, 16.0f), juce::Justification::centredRight,
                    false);
    }

    // Each curve's phase, dashed, where it has one.
    const float pattern[] = {6.0f, 4.0f};

    for (const auto& [key, entry] : plots)
    {
        if (entry.data == nullptr || ! shows (entry))
            continue;

        juce::Path path;
        bool drawing = false;

        for (const auto& point : entry.data->points)
        {
            // Points without a usable phase, or off the axis, break the dashed line, so no dash
            // bridges a gap.
            if (! std::isfinite (point.phase) || ! isDrawableLevel (point.db) || ! isDrawableFrequency (point.frequency)
                || point.frequency < frequencies.minFrequency || point.frequency > frequencies.maxFrequency)
            {
                drawing = false;
                continue;
            }

            const juce::Point<float> p (frequencies.xOf (point.frequency, plotArea), yOf ((double) point.phase));

            if (drawing)
                path.lineTo (p);
            else
                path.startNewSubPath (p);

            drawing = true;
        }

        if (path.isEmpty())
            continue;

        juce::Path dashes;
        juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createDashedStroke (dashes, path, pattern, 2);
        g.setColour (entry.colour);
        g.fillPath (dashes);
    }
}

void Plotter::drawLevelAxisTitle (juce::Graphics& g) const
{
    const juce::Graphics::ScopedSaveState savedState (g);

    g.setColour (juce::Colour (labelColour));

    // The title is centred in the left strip below the top margin, 5 px right of the strip's
    // middle.
    const auto titleArea = leftArea.withTrimmedTop (juce::jmin (leftArea.getHeight(), (int) edgeMargin));
    const auto cx = leftArea.getX() + leftArea.getWidth() / 2 + 5;
    const auto cy = titleArea.getY() + titleArea.getHeight() / 2;

    // A quarter turn anticlockwise: the title reads from bottom to top along the strip.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, (float) cx, (float) cy));
    g.setFont (g.getCurrentFont().withHeight (fontHeight));

    // Sized as the strip's height by its width, because after the rotation the box's width runs
    // along the strip.
    const auto box = juce::Rectangle<float> ((float) titleArea.getHeight(), (float) leftArea.getWidth())
                         .withCentre ({(float) cx, (float) cy});
    g.drawText (viewKind == CurveKind::impedance ? impedanceAxisTitle : levelAxisTitle, box, juce::Justification::centredTop, true);
}

//==============================================================================
void Plotter::timerCallback()
{
    // Runs on every tick, before the change check.
    if (onTimerTick != nullptr)
        onTimerTick();

    if (checkForChanges())
    {
        // The live curve has a new point (or was emptied): analysed again once, not per paint.
        analyse (activePlotKey);
        repaint();
    }
}

bool Plotter::checkForChanges()
{
    // exchange reads and clears the flag in one step, so a flag set while this runs is not lost. A
    // set flag is reported at once.
    if (dirty.exchange (false))
        return true;

    if (plots.empty())
        return false;

    auto frequency = std::numeric_limits<float>::quiet_NaN();
    auto rms = std::numeric_limits<float>::quiet_NaN();
    auto db = std::numeric_limits<float>::quiet_NaN();

    // The last entry is the live curve when it is stored. Without data or a current point, the NaN
    // values stand for no point.
    if (const auto* live = std::prev (plots.end())->second.data)
    {
        if (juce::isPositiveAndBelow (live->currentIndex, live->points.size()))
        {
            const auto& current = live->points.getReference (live->currentIndex);
            frequency = current.frequency;
            rms = current.rms;
            db = current.db;
        }
    }

    if (! currentPointMoved (frequency, db, lastFrequency, lastDb))
        return false;

    lastFrequency = frequency;
    // rms is remembered too, but only the frequency and level decide a change.
    lastRms = rms;
    lastDb = db;
    return true;
}

} // namespace curvix
