#pragma once

#include "analysis/CurveAnalysis.h"
#include "analysis/CurveVerdict.h"
#include "analysis/ImpedanceFit.h"
#include "plots/FrequencyScale.h"
#include "plots/LevelScale.h"
#include "plots/OhmScale.h"
#include "plots/PlotData.h"
#include "plots/ResonanceTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace curvix
{

//==============================================================================
/**
    The plot view: draws every registered curve as level in dB over a logarithmic frequency
    axis, with a frequency grid, a level grid, their labels and a marker on the point the
    processor is measuring now.

    Over the curves it marks each curve's resonance peak, shows a table of the resonances (peak,
    height, Q, bandwidth) in the top-right corner, and, while the mouse is over the plot area,
    a cursor with the level of every curve at its frequency. Each curve is analysed when it is
    registered or changes, never while painting.

    Both axis ranges follow the data on every repaint: the frequency axis spans what the
    curves measured and what they want to see (at most 20 Hz to 20 kHz, plus 3 % room on the
    right), the level axis spans every drawn level and at least -1.5 dB to 1.5 dB, plus 5 %
    room at each end.

    The live curve is registered under activePlotKey, which orders after every other key, so
    it is drawn last, on top of the slot curves, and its current point is the one marked.
    The view only borrows the series; their owners keep them alive while they are registered.
    Everything here runs on the message thread: the view never reads memory that the audio
    thread writes. Whoever owns the live curve's series refreshes it from onTimerTick.

    A level that is not a finite number (a zero measurement reads -inf dB) is treated as not
    measured, and a point without a positive finite frequency has no place on the axis: both
    split a curve like an unmeasured point does. No series makes painting loop or slow down.

    The view shows curves of one kind at a time (see setViewKind()): responses as above, or
    impedances, each drawn as its |Z| against a logarithmic axis in ohms (OhmScale), its phase
    always dashed against the degrees axis as View > Phase draws a response's, its row of the table holding the circuit fitted
    to it, and its cursor readout |Z|, the phase, R and L. Curves of the other kind stay
    registered but are not drawn; the table says how many there are.

    The axes are FrequencyScale and LevelScale, the table a ResonanceTable; the arithmetic that
    joins them to the curves (layout, ranges, the curves' stretches, the room for the table, the
    repaint rule) is available as static functions, so that it can be checked without a window.
*/
class Plotter : public juce::Component, public juce::Timer
{
public:
    //==============================================================================
    /** The key of the live curve; it orders after every other key. */
    static constexpr const char* activePlotKey = "active-plot";

    /** Orders the keys of the registered curves: activePlotKey after every other key, the
        others by ordinary case-sensitive comparison, so that the live curve is drawn last.
    */
    struct KeyOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const;
    };

    /** The registered curves in drawing order. */
    using PlotMap = std::map<juce::String, PlotEntry, KeyOrder>;

    //==============================================================================
    /** Creates an empty view and starts its repaint check, three times a second. */
    Plotter();

    /** Stops the repaint check; the registered series are not touched. */
    ~Plotter() override;

    //==============================================================================
    /** Registers a curve under the key (a slot's uuid, or activePlotKey for the live curve),
        or replaces every field of the one already registered under it. The view redraws at
        the next tick.
    */
    void setPlot (const juce::String& key, const PlotEntry& entry);

    /** Stops drawing the curve registered under the key; an unknown key changes nothing.
        The view redraws at the next tick, and both axis ranges may change.
    */
    void removePlot (const juce::String& key);

    /** The registered curves, in drawing order. */
    const PlotMap& getPlots() const noexcept { return plots; }

    /** Tells the view that the series registered under the key changed: it is analysed
        again, and the view redraws. */
    void curveChanged (const juce::String& key);

    /** The analysis of a registered curve as last made; null for an unknown key. For an
        impedance curve, the analysis of its |Z| in dB re 1 ohm (see drawnLevel()). */
    const analysis::CurveAnalysis* getAnalysis (const juce::String& key) const;

    /** The circuit fitted to a registered impedance curve as last analysed; null for a response
        or an unknown key. */
    const analysis::ImpedanceFit* getImpedanceFit (const juce::String& key) const;

    //==============================================================================
    /** Which kind of curve the view shows: the editor shows the kind the live curve measures.
        Curves of the other kind are left out of the axes, the drawing, the table (which counts
        them in a note) and the cursor readout. Responses at first. */
    void setViewKind (CurveKind kind);
    CurveKind getViewKind() const noexcept { return viewKind; }

    /** The registered curves of one kind, in drawing order. */
    static PlotMap plotsOfKind (const PlotMap& plots, CurveKind kind);

    /** How many registered curves with measured points are of the kind not shown. */
    int countCurvesNotShown() const;

    /** The level a point is drawn at: its dB for a response, 20 log10 |Z| (dB re 1 ohm) for an
        impedance, whose rms is |Z|; NaN where it has none. */
    static float drawnLevel (const PlotEntry& entry, const PlotPoint& point) noexcept;

    //==============================================================================
    /** Shows or hides the cursor readout (the line and the levels at the mouse). */
    void setShowCursorReadout (bool shouldShow);
    bool isShowingCursorReadout() const noexcept { return showCursorReadout; }

    /** Shows or hides the table of the resonances. */
    void setShowResonanceTable (bool shouldShow);
    bool isShowingResonanceTable() const noexcept { return showResonanceTable; }

    /** Shows or hides the phase of the responses that carry one: dashed, in the curves' colours,
        against an axis in degrees along the plot's right edge; the cursor readout adds it. An
        impedance's phase shows either way. */
    void setShowPhase (bool shouldShow);
    bool isShowingPhase() const noexcept { return showPhase; }

    /** The phase of a curve at a frequency, degrees: interpolated in log frequency between the
        two points around it that carry one. Nothing where it has none. */
    static std::optional<double> phaseAt (const PlotData& data, double hz);

    //==============================================================================
    /** Holds the live curve against a known good curve with a tolerance: the live curve's
        points that lie more than toleranceDb from the reference, both normalised at the live
        curve's first measured point and the reference interpolated in log frequency (as
        analysis::compareWithReference() does), are marked with red dots, a faint band in the
        given colour shows the reference ± the tolerance laid over the live curve where the two
        are compared, and the live curve's row in the table shows the verdict. The points are
        copied; the live curve is compared whenever it is analysed.
    */
    void setReferenceBand (std::vector<analysis::CurvePoint> reference, double toleranceDb, juce::Colour colour);

    /** No reference band: the live curve is drawn and its row made as without one. */
    void clearReferenceBand();

    bool hasReferenceBand() const noexcept { return band.has_value(); }

    /** The live curve's verdict against the reference band as last analysed; null without a
        band. A verdict with a problem (no live point yet, no frequency in common) marks nothing. */
    const analysis::CurveVerdict* getReferenceVerdict() const noexcept { return band ? &band->verdict : nullptr; }

    /** Which of the live curve's points (by index into its series) lie outside the band, as
        last analysed; empty without a band. */
    std::vector<bool> getPointsOutsideBand() const;

    /** The colour of the dots on the live curve's points outside the band. */
    static constexpr juce::uint32 outsideBandColour = 0xffff0000;

    /** How far the live curve's sweep has come, for its row of the table while it runs. */
    using SweepProgress = ResonanceTable::SweepProgress;

    void setSweepProgress (const SweepProgress& progress);

    /** The rows of the resonance table, the live curve first, then the others in drawing order. */
    std::vector<ResonanceTable::Row> getResonanceRows() const;

    /** One line of the cursor readout: a curve's name and its level, in its colour. */
    struct ReadoutLine
    {
        juce::String text;
        juce::Colour colour;
    };

    /** The cursor readout at a frequency: the frequency, then every curve's level there
        (interpolated in log frequency; a dash where it has no data); for impedance curves
        impedanceReadout() of |Z| and the phase there. */
    std::vector<ReadoutLine> getCursorReadout (double hz) const;

    /** An impedance at a frequency as the cursor readout writes it: |Z|, and with a phase the
        phase, R = Re Z and L = Im Z / (2 pi f) ("152.3 kΩ, 45.2°, R 107.4 kΩ, L 2.564 H"), the
        values with an SI multiplier and four significant digits. */
    static juce::String impedanceReadout (double hz, double ohms, std::optional<double> degrees);

    /** Where the mouse points in the plot area, in Hz; nothing while it is elsewhere. */
    std::optional<double> getCursorFrequency() const noexcept { return cursorFrequency; }

    /** Places the cursor at a frequency (as the mouse does), or removes it. */
    void setCursorFrequency (std::optional<double> hz);

    /** Paints the view as it stands, without the cursor readout: for a picture to share. */
    void paintWithoutCursor (juce::Graphics& g);

    /** The view as it stands, without the cursor readout, at the given multiple of its size on
        the screen, on its own background. */
    juce::Image createImage (float scale = 2.0f);

    /** Called on every tick of the repaint check before anything else. The editor uses it to
        copy the processor's live curve into the series registered under activePlotKey, so
        that this view reads only message-thread memory.
    */
    std::function<void()> onTimerTick;

    //==============================================================================
    /** The rectangle the curves are drawn in; the editor aligns the meters and the control
        rows with its left and right edges.
    */
    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }

    /** The strip under the plot area that holds the frequency labels. */
    juce::Rectangle<int> getBottomArea() const noexcept { return bottomArea; }

    /** The strip left of the plot area that holds the level labels and the axis title. */
    juce::Rectangle<int> getLeftArea() const noexcept { return leftArea; }

    /** The frequency axis of the last paint, in Hz; meaningful only when hasFrequencyRange(). */
    float getMinFrequency() const noexcept { return frequencies.minFrequency; }
    float getMaxFrequency() const noexcept { return frequencies.maxFrequency; }

    /** log10 (maximum / minimum frequency) of the last paint: the decades the axis spans. */
    float getDecadeSpan() const noexcept { return frequencies.decadeSpan; }

    /** True when the last paint had a frequency axis, i.e. some curve had a measured point. */
    bool hasFrequencyRange() const noexcept { return frequencies.valid; }

    /** Both axes of the last paint. */
    const FrequencyScale& getFrequencyScale() const noexcept { return frequencies; }
    const LevelScale& getLevelScale() const noexcept { return levels; }

    /** The level axis of the last paint, in dB (for impedances in dB re 1 ohm). */
    float getMinDb() const noexcept { return levels.minDb; }
    float getMaxDb() const noexcept { return levels.maxDb; }

    /** The ohms axis of the last paint of impedance curves. */
    const OhmScale& getOhmScale() const noexcept { return ohms; }

    /** The live curve's current point as it was when the view last decided to redraw for it. */
    float getLastFrequency() const noexcept { return lastFrequency; }
    float getLastRms() const noexcept { return lastRms; }
    float getLastDb() const noexcept { return lastDb; }

    //==============================================================================
    /** Fills the background and draws frame, grids, labels, title, curves and the marker. */
    void paint (juce::Graphics& g) override;

    /** Divides the view into the plot area, the label strip under it and the one left of it. */
    void resized() override;

    /** @internal */
    void mouseMove (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent& event) override;

    /** The repaint check: calls onTimerTick, then repaints when checkForChanges() says so. */
    void timerCallback() override;

    /** Decides whether the view must be redrawn, and takes note of what it redraws for.

        True once after a curve was registered or removed; otherwise true when the live
        curve's current point moved to another frequency, appeared or disappeared, or its level
        changed by more than 0.001 dB. In that case the point is remembered as the last one.
    */
    bool checkForChanges();

    //==============================================================================
    /** The three rectangles of the view. */
    struct Layout
    {
        juce::Rectangle<int> plotArea, bottomArea, leftArea;
    };

    /** Divides a view of the given size: a bottom strip for the frequency labels, a left strip
        for the level labels and the title, and the plot area in the rest, less a gap at the
        top and on the right. The margins are truncated to whole pixels, and each shrinks to
        what is left on a small view.
    */
    static Layout computeLayout (int width, int height,
                                 float bottomMargin = 30.0f, float leftMargin = 60.0f, float edgeMargin = 10.0f);

    /** The frequency axis that shows every curve with measured points: from the lowest of the
        curves' wanted lower ends and first measured frequencies, but not below 20 Hz, to the
        highest of their wanted upper ends and last measured frequencies, but not above 20 kHz,
        plus 3 %. Curves without a measured point do not count.
    */
    static FrequencyScale computeFrequencyRange (const PlotMap& plots);

    /** One unbroken stretch of a curve: x is the position on the frequency axis, 0 at the
        minimum and 1 at the maximum frequency; y is the level in dB.
    */
    struct CurveRun
    {
        juce::Colour colour;
        std::vector<juce::Point<float>> points;
        bool dashed = false;
    };

    /** Splits every curve, in drawing order, into its unbroken stretches of at least two
        drawable points, at their drawn levels (see drawnLevel()). An unmeasured point, a level that is not finite and a frequency that is
        not positive and finite end a stretch; a single point between two such gaps is dropped.

        With a number of pixel columns (the plot area's width in device pixels), a stretch keeps
        no more than it can show: where more than two of its points fall into one column, only
        the lowest and the highest are kept, in their order along the curve. The drawn curve,
        the level axis and the room made for the table stay the same, and a curve of a million
        points paints as fast as one of a few thousand. Without columns (0) every point is kept.
    */
    static std::vector<CurveRun> buildCurveRuns (const PlotMap& plots, const FrequencyScale& range, int columns = 0);

    /** The level axis that shows every stretch: at least -1.5 dB to 1.5 dB, widened by 5 % of
        the span at the bottom and then 5 % of the widened span at the top.
    */
    static LevelScale computeLevelRange (const std::vector<CurveRun>& runs);

    /** The ohms axis that shows every stretch of impedance curves (their y in dB re 1 ohm, see
        drawnLevel()): OhmScale::spanning() of the lowest and highest |Z|, 1 kohm to 100 kohm
        without a stretch. */
    static OhmScale computeOhmRange (const std::vector<CurveRun>& runs);

    /** The top of the level axis that keeps the curves under a box in the top-right corner of
        the plot area: the highest level drawn right of the box's left edge comes to lie just
        under it (with room for its peak marker). The axis keeps its top when that is high enough already, and when making room
        would take more than half of the plot's height.
    */
    static float raiseTopForTable (const std::vector<CurveRun>& runs, LevelScale levels,
                                   juce::Rectangle<float> box, juce::Rectangle<int> plotArea);

    /** The name a curve is shown under: "live" for the live curve, "<NONAME>" for an unnamed one, as its slot shows it. */
    static juce::String displayName (const juce::String& key, const PlotEntry& entry);

    /** The repaint rule for the live curve's current point: it moved when its frequency
        appeared, disappeared or changed, or, at the same frequency, when its level changed by
        more than 0.001 dB. A NaN level never counts as a change by itself.
    */
    static bool currentPointMoved (float frequency, float db, float previousFrequency, float previousDb);

    /** True for a level that can be drawn: finite and within levelLimit dB. */
    static bool isDrawableLevel (float db) noexcept;

    /** True for a frequency that has a place on the logarithmic axis: positive and finite. */
    static bool isDrawableFrequency (float frequency) noexcept;

    /** The largest level magnitude drawn, in dB. A level relative to a reference that two
        32-bit floats can express stays within about 1700 dB; anything beyond cannot come from
        a measurement and is treated as not measured, so that it cannot overflow the axis.
    */
    static constexpr float levelLimit = 10000.0f;

    //==============================================================================
    /** Colours of the frame, the grid lines and the labels. */
    static constexpr juce::uint32 frameColour = 0xff808080;
    static constexpr juce::uint32 gridColour = 0xff555555;
    static constexpr juce::uint32 labelColour = 0xffd3d3d3;

    /** The text height of every label and of the title. */
    static constexpr float fontHeight = 14.0f;

    /** The text height of the resonance table and the cursor readout. */
    static constexpr float tableFontHeight = ResonanceTable::fontHeight;

    /** The level axis title, and the ohms axis' title. */
    static constexpr const char* levelAxisTitle = "amplitude, db";
    static constexpr const char* impedanceAxisTitle = "impedance |Z|, ohm";

private:
    void drawLevelAxisTitle (juce::Graphics& g) const;
    void paintView (juce::Graphics& g, bool withCursor);
    void drawGrid (juce::Graphics& g) const;
    void drawCurves (juce::Graphics& g, const std::vector<CurveRun>& runs) const;
    void drawCurrentPointMarker (juce::Graphics& g) const;
    void drawPeakMarkers (juce::Graphics& g) const;
    void drawHollowPoints (juce::Graphics& g) const;
    static juce::Colour readableColour (juce::Colour curveColour);
    void drawResonanceTable (juce::Graphics& g, const ResonanceTable::Layout& table) const;
    void drawCursorReadout (juce::Graphics& g) const;
    void drawPhases (juce::Graphics& g) const;
    void drawReferenceBand (juce::Graphics& g) const;
    void drawPointsOutsideBand (juce::Graphics& g) const;
    void analyse (const juce::String& key);
    void compareLiveWithBand();
    void updateCursor (const juce::MouseEvent& event);

    PlotMap plots;

    /** Each registered curve's points as the analysis takes them, and what it found. */
    struct Analysed
    {
        std::vector<analysis::CurvePoint> points;
        analysis::CurveAnalysis analysis;
        std::optional<analysis::ImpedanceFit> fit;
    };

    std::map<juce::String, Analysed, KeyOrder> analysed;

    /** The reference band, and what the live curve's last comparison with it found. */
    struct Band
    {
        std::vector<analysis::CurvePoint> reference;
        double toleranceDb = 0.0;
        juce::Colour colour;
        analysis::ReferenceComparison comparison;
        analysis::CurveVerdict verdict;
    };

    std::optional<Band> band;
    bool showCursorReadout = true, showResonanceTable = true, showPhase = false;
    SweepProgress sweepProgress;
    std::optional<double> cursorFrequency;

    FrequencyScale frequencies;
    LevelScale levels;
    OhmScale ohms;
    CurveKind viewKind = CurveKind::response;
    bool shows (const PlotEntry& entry) const noexcept { return entry.kind == viewKind; }
    bool bandApplies() const;
    float bottomMargin = 30.0f;
    float labelWidth = 40.0f;
    float leftMargin = 60.0f;
    float edgeMargin = 10.0f;
    juce::Rectangle<int> plotArea, bottomArea, leftArea;
    std::atomic<bool> dirty {true};
    float lastFrequency = std::numeric_limits<float>::quiet_NaN();
    float lastRms = std::numeric_limits<float>::quiet_NaN();
    float lastDb = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plotter)
};

} // namespace curvix
