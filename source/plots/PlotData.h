#pragma once

#include "analysis/Curve.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

//==============================================================================
/** One point of a frequency response: the level measured at one test frequency, and its phase
    where the detector measured one.

    The fields are 32-bit floats in this order; the plot file stores the first three in the
    same order (the phase lives in memory and in curve text files only). A NaN level means that
    nothing has been measured at this frequency yet.
*/
struct PlotPoint
{
    /** Frequency of the point, in Hz. */
    float frequency = 0.0f;

    /** RMS level measured at this frequency, linear with full scale 1.0; NaN when not measured. */
    float rms = std::numeric_limits<float>::quiet_NaN();

    /** Level relative to the curve's reference point, in dB; NaN when not measured. */
    float db = std::numeric_limits<float>::quiet_NaN();

    /** Phase of the response against the generator, degrees, unwrapped along the curve; NaN
        where none was measured. */
    float phase = std::numeric_limits<float>::quiet_NaN();
};

//==============================================================================
/** The point series of one frequency-response curve.

    The points are kept in ascending frequency. The lowest-frequency measured point is the
    curve's 0 dB reference: every other measured point carries its level in dB relative to
    it. The live curve that a sweep fills is one of these (its points are the sweep table,
    unmeasured at first); every filled plot slot owns another.

    The three indices tell readers where the measured part of the curve lies. Always test
    hasData() before using firstValid or lastValid as indices, and skip points whose db is
    NaN: gaps inside the measured range are unmeasured points too.

    Copying a series copies its points and its measured range but not its current point:
    a copy is a finished curve, not one that is still growing.

    addPoint(), invalidate() and resetToUnmeasured() allocate nothing as long as the point storage has room,
    so the audio thread can use them on a series whose storage was reserved in advance.
*/
class PlotData
{
public:
    /** The value of firstValid when no point has a measured level. */
    static constexpr int noFirstValid = std::numeric_limits<int>::max();

    /** The value of lastValid when no point has a measured level. */
    static constexpr int noLastValid = 0;

    /** The value of currentIndex when no point has been stored since the last reset. */
    static constexpr int noCurrentIndex = -1;

    /** Creates an empty series: no points, no current point, no measured range. */
    PlotData() = default;

    /** Copies the points and the measured range of another series; the copy has no current
        point. Throws std::bad_alloc when there is no memory for the points. */
    PlotData (const PlotData& other);

    /** Replaces this series by a copy of another one; the copy has no current point. Throws
        std::bad_alloc when there is no memory for the points, leaving this series empty. */
    PlotData& operator= (const PlotData& other);

    /** Takes over the points and the measured range of another series without copying them,
        and leaves that one empty; like a copy, the result has no current point. */
    PlotData (PlotData&& other) noexcept;

    /** Replaces this series by another one's points and measured range, without copying them;
        like a copy, the result has no current point. */
    PlotData& operator= (PlotData&& other) noexcept;

    /** Makes room for the given number of points, so that adding up to that many points
        never allocates (for example on the audio thread). Throws std::bad_alloc when there is
        no memory for them (the framework's array would otherwise go on without storage).
    */
    void reserve (int numPoints);

    /** Inserts one point in frequency order and derives its level in dB.

        The point goes after every existing point of equal frequency. A NaN level adds an
        unmeasured point and leaves the measured range as it is. The first measured point
        becomes the 0 dB reference; a measured point below the current reference replaces
        it, and the previously measured levels are dropped, since they were relative to the
        old reference. Any other measured point gets 20·log10 (rms / reference rms) and
        becomes the current point.

        A level that is not a positive finite number cannot be expressed in dB and is stored
        as not measured. Every frequency but NaN is kept, also zero, negative and infinite
        ones (a plot file may hold them, and a point without a frequency reads as 0 Hz); the
        plot view leaves out what it cannot place on its logarithmic axis. A NaN frequency
        has no place in the frequency order at all and is ignored; the plot-file reader
        refuses such files before they get here.
    */
    void addPoint (float frequency, float rms);

    /** Drops every measured level: the points keep their frequencies, their levels become
        NaN, and the series has no measured range and no current point any more.
    */
    void invalidate();

    /** Makes this the curve of a sweep that has measured nothing yet: one unmeasured point per
        frequency (in frequency order), no measured range and no current point.

        Allocates nothing when the point storage has room for all the frequencies, so the audio
        thread can start a sweep's curve afresh on a series reserved for its table.
    */
    void resetToUnmeasured (const std::vector<float>& frequencies);

    /** True when at least one point has a measured level, i.e. lastValid >= firstValid. */
    bool hasData() const noexcept { return lastValid >= firstValid; }

    /** The points, in ascending frequency. */
    juce::Array<PlotPoint> points;

    /** Index of the point stored most recently; noCurrentIndex (-1) when there is none. */
    int currentIndex = noCurrentIndex;

    /** Index of the lowest-frequency measured point, the 0 dB reference; noFirstValid when there is none. */
    int firstValid = noFirstValid;

    /** Index of the highest-frequency measured point; noLastValid (0) when there is none. */
    int lastValid = noLastValid;

private:
    int insertInFrequencyOrder (const PlotPoint& point);
};

//==============================================================================
/** What a curve holds: a frequency response (a level relative to its first point), or an
    impedance (PlotPoint::rms is |Z| in ohms, PlotPoint::db is 20 log10 of |Z| over the first
    point's |Z|, PlotPoint::phase is arg Z in degrees). */
enum class CurveKind
{
    response,
    impedance
};

//==============================================================================
/** What the plot view needs to draw one curve.

    The view keeps one entry per key: a stored curve under its uuid, the live curve under
    "active-plot". The entry only borrows the series; its owner keeps it alive for as long
    as the entry is registered.
*/
struct PlotEntry
{
    /** The curve's name, as the resonance table shows it. */
    juce::String name;

    /** The colour the curve is stroked with. */
    juce::Colour colour;

    /** Lower end of the frequency range the curve wants to be seen in, in Hz. */
    float lowFrequency = 20.0f;

    /** Upper end of the frequency range the curve wants to be seen in, in Hz. */
    float highFrequency = 20000.0f;

    /** The series to draw; not owned. */
    PlotData* data = nullptr;

    /** Drawn dashed: a curve that was computed, not measured. */
    bool dashed = false;

    /** Points (by index into the series) whose level is not to be trusted, such as one whose
        measurement clipped: drawn as hollow circles on the curve. */
    std::vector<bool> hollowPoints;

    /** Where the curve's row goes in the resonance table, after the live curve's: lower first
        (the slots use their position, so that the rows read as the slots do). */
    int tableOrder = 0;

    /** A response or an impedance: the view shows the curves of one kind at a time. */
    CurveKind kind = CurveKind::response;
};

//==============================================================================
/** The points of a series as the curve analysis takes them: frequency and level in dB, NaN
    where nothing was measured. */
std::vector<curvix::analysis::CurvePoint> curvePoints (const PlotData& data);

/** A series of computed levels (frequency and dB, NaN where there is none), for a curve that was
    not measured, such as a prediction. */
PlotData curveFromLevels (const std::vector<curvix::analysis::CurvePoint>& points);
