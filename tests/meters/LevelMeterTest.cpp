/*
 * Tests the level meter and its look and feel: the compact layout's areas against rectangles
 * worked out by hand, the dB scale, the level fill and peak line, the peak number text, painted
 * pictures compared with golden images, clicks on the clip light and number box, how a meter finds
 * its look and feel, the shared gradient cache, and the timer and idle decay. Every source runs on
 * a clock the tests set by hand, so hold and decay timing is exact. Meters are painted into
 * software images by render, then checked pixel by pixel or against a stored picture. A meter
 * given a look and feel has it unset again before that look and feel goes out of scope.
 */
#include <gtest/gtest.h>

#include "meters/LevelMeter.h"
#include "meters/LevelMeterLookAndFeel.h"
#include "support/GoldenImage.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Area = juce::Rectangle<float>;
using LnF = LevelMeterLookAndFeel;

//==============================================================================
/** A clock the tests move by hand, so peak hold and idle decay need no real waiting. */
std::atomic<juce::int64> meterClockMs {0};

// Handed to LevelMeterSource::setClock by TestSource, so every time a source reads comes from
// meterClockMs and a test moves it by assigning a number of milliseconds.
juce::int64 meterClock()
{
    return meterClockMs.load();
}

/** A block in which every channel holds one constant value: magnitude and RMS both equal it. */
juce::AudioBuffer<float> constantBlock (float value, int numChannels)
{
    // Each of the 64 samples on each channel is the same, so one call sets both the block's
    // magnitude and its RMS.
    juce::AudioBuffer<float> block (numChannels, 64);

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (block.getWritePointer (channel), value, block.getNumSamples());

    return block;
}

/** A source on the test clock whose RMS is that of the latest block alone. */
struct TestSource
{
    // The clock is set back to 0 first, so hold and idle timing starts from the same origin in
    // every test, whatever an earlier test left. A window of 0 blocks makes the RMS that of the
    // latest block alone.
    explicit TestSource (int channelsToUse = 1)
        : numChannels (channelsToUse)
    {
        meterClockMs = 0;
        source.setClock (&meterClock);
        source.prepare (numChannels, 0);
    }

    /** Leaves the source showing a held peak (one block at that level) above an RMS level
        (the latest block), both linear; rms must not be above peak.
    */
    void show (float peak, float rms)
    {
        // Order matters: the louder block goes first and starts the peak hold; the second block
        // arrives at the same clock time, inside the hold, so the peak stays while the one-block
        // RMS window shows only the second block. For example show (0.5, 0.25) reads peak 0.5 and
        // RMS 0.25; swapping the calls would make the louder block a new peak.
        source.measure (constantBlock (peak, numChannels));
        source.measure (constantBlock (rms, numChannels));
    }

    // Declared before source, so the constructor's initialiser sets it before the body calls
    // prepare with it.
    const int numChannels;
    LevelMeterSource source;
};

/** A meter drawn by a look and feel of its own, as the editor sets one on its meters. */
struct MeterWithLookAndFeel
{
    // The defaults, compact at 10 by 216, are the size of the editor's meter, which most tests
    // here check.
    explicit MeterWithLookAndFeel (int flags = LevelMeter::compact, int width = 10, int height = 216)
        : meter (flags)
    {
        meter.setLookAndFeel (&lookAndFeel);
        meter.setSize (width, height);
    }

    ~MeterWithLookAndFeel()
    {
        // Unsets the look and feel so the meter keeps no reference to the member look and feel
        // when the members are destroyed.
        meter.setLookAndFeel (nullptr);
    }

    // Declared before meter, so it exists when the constructor sets it on the meter and is
    // destroyed after it.
    LevelMeterLookAndFeel lookAndFeel;
    LevelMeter meter;
};

/** Paints a component into a software image of its size. */
juce::Image render (juce::Component& component)
{
    // The image is cleared to transparent, so pixels the meter does not paint keep alpha 0; the
    // transparent-background check relies on this.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Paints the component and any children, such as MeterStrip's labels, into the image.
    component.paintEntireComponent (g, false);
    return image;
}

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 0)
{
    // Compares each 8-bit channel by absolute difference; with tolerance 3, a red of 0x80 passes
    // against 0x83 and fails against 0x84.
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b)
    { return std::abs ((int) a - (int) b) <= tolerance; };

    // Alpha counts as well, so a half-transparent pixel fails against an opaque colour of the same
    // hue.
    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not within "
                                         << tolerance << " of " << expected.toDisplayString (true);
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 0)
{
    auto result = colourNear (image.getPixelAt (x, y), expected, tolerance);

    // Coordinates are appended only on failure, so the message says where the colour went wrong.
    if (! result)
        result << " at (" << x << ", " << y << ")";

    return result;
}

/** Every pixel of a one-pixel row of the given area has the given colour. */
::testing::AssertionResult rowIs (const juce::Image& image, Area pixels, int y, juce::Colour expected)
{
    // Walks whole pixel columns from the truncated left edge up to, not including, the truncated
    // right edge; for the editor bar (2, 7, 6, 207) that is x 2 to 7. Stops at the first
    // mismatching pixel.
    for (auto x = (int) pixels.getX(); x < (int) pixels.getRight(); ++x)
        if (auto result = pixelIs (image, x, y, expected); ! result)
            return result;

    return ::testing::AssertionSuccess();
}

// Builds a mouse event by hand so mouseDown can be called directly with no window or real mouse.
// Position is in the meter's own coordinates, the meter is both event and originating component,
// the mouse-down position equals the position, and the click count is 1.
juce::MouseEvent clickAt (LevelMeter& meter, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            modifiers,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &meter,
            &meter,
            now,
            position,
            now,
            1,
            false};
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

// Default colours, as applyDefaultColours sets them.
const juce::Colour background (0xff050a29);
// The pixel checks below compare against these, so they have to match the default colours exactly.
const juce::Colour cellFill (0xff555555);
const juce::Colour cellOutline (0xffd3d3d3);
const juce::Colour clipLit (0xffff0000);
const juce::Colour gradientLow (0xff008000);
const juce::Colour peakLineNormal (0xffd3d3d3);
const juce::Colour peakLineWarn (0xffffa500);
const juce::Colour peakLineOver (0xff8b0000);
const juce::Colour scaleColour (0xffffa500);

/** Where the editor's 10 by 216 meter draws its level: the whole pixels inside its bar. */
Area editorMeterLevelPixels()
{
    // Evaluates to (2, 7, 6, 207), as the geometry test confirms; the fill, peak-line and
    // empty-bar tests measure from it.
    return LnF::pixelAlignedBar (LnF::compactBar ({0.0f, 0.0f, 10.0f, 216.0f}, false, false));
}

/** A pixel well inside the clip light of a compact vertical column, clear of its outline. */
juce::Point<int> clipLightCentre (Area column)
{
    // Callers pass a meter's full local bounds, so the point lies inside the clip light drawn
    // above the bar.
    return LnF::compactClipLight (column, false).getCentre().toInt();
}
} // namespace

//==============================================================================
// Geometry of the compact style, checked against numbers worked out by hand.

struct RectCase
{
    // Printed through SCOPED_TRACE so a failing rectangle names its case.
    const char* what;
    Area actual;
    Area expected;
};

TEST (LevelMeterGeometry, CompactLayoutAreas)
{
    const Area editorMeter (0.0f, 0.0f, 10.0f, 216.0f);
    const Area threeChannels (0.0f, 0.0f, 50.0f, 100.0f);
    const Area horizontalMeter (0.0f, 0.0f, 200.0f, 10.0f);

    // compactColumn counts channels and the gaps between them in one index: three channels in 50
    // pixels give five slots of 10, so index 1 is the gap at x 10 and index 4 is channel 2 at x
    // 40; horizontal meters stack the same slots in y. The vertical bar starts at y 6, below the
    // clip light's 4.5 pixels from y 0.5, and runs to 0.5 above the bottom, so its height is 216 −
    // 6 − 0.5 = 209.5; a number box shortens it by 10.
    const std::vector<RectCase> cases {
        {"one channel: the column is the content", LnF::compactColumn (editorMeter, 1, 0, false), editorMeter},
        {"three channels: channel 0", LnF::compactColumn (threeChannels, 3, 0, false), {0.0f, 0.0f, 10.0f, 100.0f}},
        {"three channels: gap after channel 0", LnF::compactColumn (threeChannels, 3, 1, false), {10.0f, 0.0f, 10.0f, 100.0f}},
        {"three channels: channel 2", LnF::compactColumn (threeChannels, 3, 4, false), {40.0f, 0.0f, 10.0f, 100.0f}},
        {"horizontal: channels stacked in y", LnF::compactColumn ({0.0f, 0.0f, 200.0f, 50.0f}, 3, 2, true), {0.0f, 20.0f, 200.0f, 10.0f}},
        {"no channel: no width", LnF::compactColumn (threeChannels, 0, 0, false).withX (0.0f), {0.0f, 0.0f, 0.0f, 100.0f}},
        {"clip light above the bar", LnF::compactClipLight (editorMeter, false), {0.5f, 0.5f, 9.0f, 4.5f}},
        {"bar", LnF::compactBar (editorMeter, false, false), {0.5f, 6.0f, 9.0f, 209.5f}},
        {"bar shortened for a number box", LnF::compactBar (editorMeter, false, true), {0.5f, 6.0f, 9.0f, 199.5f}},
        {"bar of a column too short for it", LnF::compactBar ({0.0f, 0.0f, 10.0f, 5.0f}, false, false), {0.5f, 6.0f, 9.0f, 0.0f}},
        {"scale in a gap column", LnF::compactScale ({10.0f, 0.0f, 10.0f, 100.0f}, false, false), {12.5f, 6.0f, 5.0f, 93.5f}},
        {"horizontal clip light at the right end", LnF::compactClipLight (horizontalMeter, true), {190.5f, 0.5f, 9.0f, 9.0f}},
        {"horizontal bar", LnF::compactBar (horizontalMeter, true, false), {0.5f, 0.5f, 188.5f, 9.0f}},
        {"horizontal scale", LnF::compactScale (horizontalMeter, true, false), {0.5f, 2.5f, 188.5f, 5.0f}},
        {"number box below a vertical bar", LnF::compactPeakNumberBox ({0.0f, 0.0f, 40.0f, 216.0f}, false), {2.0f, 178.0f, 36.0f, 36.0f}},
        {"border inset", LnF::insetForBorder (editorMeter), {3.1f, 3.1f, 3.8f, 209.8f}},
        {"channel stripe", LnF::stripe ({0.0f, 0.0f, 30.0f, 90.0f}, 3, 1, false), {10.0f, 0.0f, 10.0f, 90.0f}},
        {"horizontal channel stripe", LnF::stripe ({0.0f, 0.0f, 30.0f, 90.0f}, 3, 1, true), {0.0f, 30.0f, 30.0f, 30.0f}},
        {"pixel-aligned bar of the editor's meter", editorMeterLevelPixels(), {2.0f, 7.0f, 6.0f, 207.0f}},
        {"pixel-aligned bar at the editor's position",
         LnF::pixelAlignedBar (LnF::compactBar ({17.0f, 405.0f, 10.0f, 216.0f}, false, false)),
         {19.0f, 412.0f, 6.0f, 207.0f}},
    };

    // Each coordinate is compared within 1e-4 rather than exactly, since insets such as 3.1 are
    // not exact in float.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (c.actual.getX(), c.expected.getX(), 1.0e-4f);
        EXPECT_NEAR (c.actual.getY(), c.expected.getY(), 1.0e-4f);
        EXPECT_NEAR (c.actual.getWidth(), c.expected.getWidth(), 1.0e-4f);
        EXPECT_NEAR (c.actual.getHeight(), c.expected.getHeight(), 1.0e-4f);
    }
}

TEST (LevelMeterGeometry, LookAndFeelAreasFollowTheStyleFlags)
{
    LevelMeterLookAndFeel lookAndFeel;
    const Area column (0.0f, 0.0f, 10.0f, 216.0f);
    const auto compact = LevelMeter::MeterFlags (LevelMeter::compact);
    const auto hidden = LevelMeter::MeterFlags (LevelMeter::compact | LevelMeter::levelsHidden);
    const auto bordered = LevelMeter::MeterFlags (LevelMeter::compact | LevelMeter::withBorder);
    const auto selected = LevelMeter::MeterFlags (LevelMeter::selectedChannelOnly);

    EXPECT_EQ (lookAndFeel.barArea (compact, column), LnF::compactBar (column, false, false));
    EXPECT_EQ (lookAndFeel.clipLightArea (compact, column), LnF::compactClipLight (column, false));
    EXPECT_TRUE (lookAndFeel.peakNumberArea (compact, column).isEmpty()) << "no number box without peakNumber";
    // A compact meter without a border uses the whole column; with one, everything moves in by
    // insetForBorder, 3.1 on each side, leaving a width of 3.8 from 10.
    EXPECT_EQ (lookAndFeel.innerArea (compact, column), column);
    EXPECT_EQ (lookAndFeel.innerArea (bordered, column), LnF::insetForBorder (column));

    // With the levels hidden every area is the whole channel area.
    EXPECT_EQ (lookAndFeel.barArea (hidden, column), column);
    EXPECT_EQ (lookAndFeel.clipLightArea (hidden, column), column);
    EXPECT_EQ (lookAndFeel.scaleArea (hidden, column), column);

    // With selectedChannelOnly the channel area is the whole column whatever channel is asked for.
    EXPECT_EQ (lookAndFeel.channelArea (selected, column, 4, 3), column);
    // Without it, the result is the last 10-pixel quarter of the 40-pixel area.
    EXPECT_EQ (lookAndFeel.channelArea (compact, {0.0f, 0.0f, 40.0f, 100.0f}, 4, 3), Area (30.0f, 0.0f, 10.0f, 100.0f));

    // The default style keeps its clip light, bar, scale and number box apart, inside the column.
    const Area wide (0.0f, 0.0f, 60.0f, 200.0f);
    const auto plain = LevelMeter::MeterFlags (LevelMeter::peakNumber);
    const Area parts[] = {lookAndFeel.clipLightArea (plain, wide), lookAndFeel.barArea (plain, wide),
                          lookAndFeel.scaleArea (plain, wide), lookAndFeel.peakNumberArea (plain, wide)};

    // Each of the four parts must be non-empty and inside the column, and every pair is checked
    // once for overlap.
    for (size_t i = 0; i < std::size (parts); ++i)
    {
        EXPECT_FALSE (parts[i].isEmpty()) << "part " << i;
        EXPECT_TRUE (wide.contains (parts[i])) << "part " << i;

        for (size_t j = i + 1; j < std::size (parts); ++j)
            EXPECT_FALSE (parts[i].intersects (parts[j])) << "parts " << i << " and " << j;
    }
}

//==============================================================================
// The level scale and the peak line.

TEST (LevelMeterScale, LevelToDbStopsAtTheScaleBottom)
{
    struct Case
    {
        float level, floorDb, expectedDb;
    };

    // 0.5 gives 20 × log10 (0.5) = −6.0206 dB. 0.0001 is −80 dB and stops at the −60 dB floor, as
    // do zero, a negative level and NaN; there is no ceiling, so 2.0 reads +6.02 dB.
    const Case cases[] = {
        {1.0f, -60.0f, 0.0f},
        {0.5f, -60.0f, -6.0206f},
        {0.001f, -60.0f, -60.0f},
        {0.0001f, -60.0f, -60.0f},
        {0.0f, -60.0f, -60.0f},
        {-0.5f, -60.0f, -60.0f},
        {std::numeric_limits<float>::quiet_NaN(), -60.0f, -60.0f},
        {0.0f, -100.0f, -100.0f},
        {2.0f, -100.0f, 6.0206f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (LnF::levelToDb (c.level, c.floorDb), c.expectedDb, 1.0e-3f) << "level " << c.level;
}

TEST (LevelMeterScale, LevelFillCoversThePartBelowTheLevel)
{
    // The bar runs from y 7 to 214, 207 pixels tall.
    const auto bar = editorMeterLevelPixels(); // (2, 7, 6, 207)
    const Area horizontalBar (2.0f, 2.0f, 100.0f, 6.0f);

    // The fill is the fraction (span + dB) / span of the bar, measured from its bottom: −30 dB on
    // a 60 dB span fills 103.5 of 207 pixels, so its top is 214 − 103.5 = 110.5. −12 dB fills
    // 48/60 = 0.8, that is 165.6 pixels from y 48.4. −15 dB on a 30 dB span is the same half as
    // −30 on 60. Horizontal bars fill from the left: half of 100 is 50 from x 2.
    const std::vector<RectCase> cases {
        {"0 dB fills the whole bar", LnF::levelFill (bar, 0.0f, 60.0f, false), bar},
        {"-30 dB fills the lower half", LnF::levelFill (bar, -30.0f, 60.0f, false), {2.0f, 110.5f, 6.0f, 103.5f}},
        {"-12 dB", LnF::levelFill (bar, -12.0f, 60.0f, false), {2.0f, 48.4f, 6.0f, 165.6f}},
        {"-15 dB on the 30 dB scale", LnF::levelFill (bar, -15.0f, 30.0f, false), {2.0f, 110.5f, 6.0f, 103.5f}},
        {"horizontal -30 dB fills the left half", LnF::levelFill (horizontalBar, -30.0f, 60.0f, true), {2.0f, 2.0f, 50.0f, 6.0f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (c.actual.getX(), c.expected.getX(), 1.0e-3f);
        EXPECT_NEAR (c.actual.getY(), c.expected.getY(), 1.0e-3f);
        EXPECT_NEAR (c.actual.getWidth(), c.expected.getWidth(), 1.0e-3f);
        EXPECT_NEAR (c.actual.getHeight(), c.expected.getHeight(), 1.0e-3f);
    }

    // Levels at or below the scale bottom, and a bar of negative width, give an empty rectangle
    // rather than one with negative size.
    EXPECT_TRUE (LnF::levelFill (bar, -60.0f, 60.0f, false).isEmpty()) << "-60 dB fills nothing";
    EXPECT_TRUE (LnF::levelFill (bar, -80.0f, 60.0f, false).isEmpty()) << "below the scale fills nothing";
    EXPECT_TRUE (LnF::levelFill ({2.0f, 7.0f, -1.0f, 207.0f}, 0.0f, 60.0f, false).isEmpty()) << "a bar without width";
}

TEST (LevelMeterScale, PeakLinePositionAndColour)
{
    struct Case
    {
        float peakDb;
        bool drawn;
        float y; // top of the line in the editor meter's bar
        int colourId;
    };

    // Line at round(7 + 207 × peakDb / -60); colour by the thresholds -5 and -0.3 dB.
    const Case cases[] = {
        {0.0f, true, 7.0f, LevelMeter::peakLineOverColourId},
        {-0.2f, true, 8.0f, LevelMeter::peakLineOverColourId},
        {-0.3f, true, 8.0f, LevelMeter::peakLineWarnColourId},
        {-4.9f, true, 24.0f, LevelMeter::peakLineWarnColourId},
        {-5.0f, true, 24.0f, LevelMeter::peakLineColourId},
        {-12.0f, true, 48.0f, LevelMeter::peakLineColourId},
        {-48.9f, true, 176.0f, LevelMeter::peakLineColourId},
        {-49.0f, false, 0.0f, LevelMeter::peakLineColourId},
        {-60.0f, false, 0.0f, LevelMeter::peakLineColourId},
    };

    const auto bar = editorMeterLevelPixels();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peakDb);
        // The last argument picks the horizontal layout; 60 is the scale span in dB.
        const auto line = LnF::peakLine (bar, c.peakDb, 60.0f, false);
        EXPECT_EQ (! line.isEmpty(), c.drawn);
        EXPECT_EQ (LnF::peakLineColourIdFor (c.peakDb), c.colourId);

        if (c.drawn)
        {
            // A drawn line is one pixel high and as wide as the bar. For −12 dB, 7 + 207 × 12 / 60
            // = 48.4 rounds to 48; for −48.9 dB, 175.7 rounds to 176.
            EXPECT_EQ (line, Area (bar.getX(), c.y, bar.getWidth(), 1.0f));
        }
    }

    // Horizontal: the last pixel column of the part the peak would fill.
    EXPECT_EQ (LnF::peakLine ({2.0f, 2.0f, 100.0f, 6.0f}, -30.0f, 60.0f, true), Area (51.0f, 2.0f, 1.0f, 6.0f));
    // The −30 dB fill covers x 2 to 52, so the line sits on column 51; at 0 dB it is column 101,
    // the bar's last pixel column.
    EXPECT_EQ (LnF::peakLine ({2.0f, 2.0f, 100.0f, 6.0f}, 0.0f, 60.0f, true), Area (101.0f, 2.0f, 1.0f, 6.0f));
    EXPECT_TRUE (LnF::peakLine ({2.0f, 7.0f, 0.0f, 207.0f}, -1.0f, 60.0f, false).isEmpty()) << "a bar without width";

    // A level made from exactly -5 dB, as the source keeps it, reads back as -5 dB.
    const auto fiveDbDown = LnF::levelToDb (juce::Decibels::decibelsToGain (-5.0f), -60.0f);
    EXPECT_EQ (LnF::peakLineColourIdFor (fiveDbDown), LevelMeter::peakLineColourId);
}

TEST (LevelMeterScale, PeakNumberText)
{
    struct Case
    {
        float level;
        const char* text;
    };

    // Texts have one decimal and a " dB" suffix. Zero, the reset value and 1e-7 (−140 dB) all read
    // −100.0 dB, so the number box never shows a value below that.
    const Case cases[] = {
        {1.0f, "0.0 dB"},
        {0.5f, "-6.0 dB"},
        {2.0f, "6.0 dB"},
        {0.0f, "-100.0 dB"},
        {LevelMeterSource::resetPeakMaxValue, "-100.0 dB"},
        {1.0e-7f, "-100.0 dB"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (LnF::peakNumberText (c.level), juce::String (c.text)) << "level " << c.level;
}

//==============================================================================
// What the editor's meter (compact, 10 by 216) paints.

TEST (LevelMeterPaint, GoldenPicturesOfTheStyles)
{
    // The editor's meter from idle to clipping, a two-channel compact meter with its scale, and
    // the styles the editor does not show, all at full scale.
    struct Case
    {
        const char* name;
        int flags, width, height, channels;
        // A negative peak leaves the source with no block measured, so the picture shows an idle
        // meter.
        float peak, rms; // negative: no block measured yet
    };

    const Case cases[] = {
        {"meter-idle", 0xa0, 10, 216, 1, -1.0f, -1.0f},
        {"meter-minus-12-peak-minus-3", 0xa0, 10, 216, 1, juce::Decibels::decibelsToGain (-3.0f), juce::Decibels::decibelsToGain (-12.0f)},
        {"meter-clipping", 0x120, 10, 216, 1, 1.0f, 1.0f},
        {"meter-two-channels", LevelMeter::compact, 30, 216, 2, 1.0f, 0.25f},
        {"style-default-vertical", LevelMeter::defaultStyle, 60, 200, 1, 1.0f, 1.0f},
        {"style-default-horizontal", LevelMeter::horizontalLayout, 200, 40, 1, 1.0f, 1.0f},
        {"style-default-number-box", LevelMeter::peakNumber, 60, 200, 1, 1.0f, 1.0f},
        {"style-compact-horizontal", LevelMeter::compact | LevelMeter::horizontalLayout, 200, 12, 1, 1.0f, 1.0f},
        {"style-compact-border", LevelMeter::compact | LevelMeter::withBorder, 20, 216, 1, 1.0f, 1.0f},
        {"style-compact-reduction", LevelMeter::compact | LevelMeter::reductionDisplay, 10, 216, 1, 1.0f, 1.0f},
        {"style-compact-number-box", LevelMeter::compact | LevelMeter::peakNumber, 40, 216, 1, 1.0f, 1.0f},
        {"style-levels-hidden", LevelMeter::compact | LevelMeter::levelsHidden, 10, 216, 1, 1.0f, 1.0f},
        {"style-selected-channel-only", LevelMeter::compact | LevelMeter::selectedChannelOnly, 10, 216, 1, 1.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        TestSource levels (c.channels);

        // One-channel cases go through show, which holds the peak above the RMS.
        if (c.peak >= 0.0f && c.channels == 1)
            levels.show (c.peak, c.rms);

        // The two-channel case measures a single block, with the RMS value on channel 0 and the
        // peak value on channel 1, so each channel shows a constant level: 0.25 on the first, full
        // scale on the second.
        if (c.channels == 2)
        {
            juce::AudioBuffer<float> block (2, 64);
            juce::FloatVectorOperations::fill (block.getWritePointer (0), c.rms, 64);
            juce::FloatVectorOperations::fill (block.getWritePointer (1), c.peak, 64);
            levels.source.measure (block);
        }

        MeterWithLookAndFeel m (c.flags, c.width, c.height);
        m.meter.setSource (&levels.source);
        // Each case is compared with the stored picture of its name.
        EXPECT_TRUE (matchesGolden (render (m.meter), c.name));
    }
}

//==============================================================================
// Clicks.

TEST (LevelMeterClick, LeftClickOnTheClipLightResetsTheSource)
{
    struct Case
    {
        const char* what;
        juce::Point<float> position;
        juce::ModifierKeys modifiers;
        bool resets;
    };

    // The editor meter's clip light spans x 0.5 to 9.5 and y 0.5 to 5: left and top edges
    // inclusive, right and bottom exclusive.
    const Case cases[] = {
        {"left click in the middle", {5.0f, 2.0f}, leftButton, true},
        {"left click at the top left", {1.0f, 1.0f}, leftButton, true},
        {"left click at the right edge", {9.0f, 4.0f}, leftButton, true},
        {"left click with shift", {5.0f, 2.0f}, leftButton.withFlags (juce::ModifierKeys::shiftModifier), true},
        {"right click", {5.0f, 2.0f}, rightButton, false},
        {"left click above and left of it", {0.0f, 0.0f}, leftButton, false},
        {"left click just below it", {5.0f, 5.0f}, leftButton, false},
        {"left click on the bar", {5.0f, 100.0f}, leftButton, false},
    };

    // Each case starts from a fresh source showing full scale, so the clip flag is set and the
    // peak maximum is 1.0 before the click.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestSource levels;
        levels.show (1.0f, 1.0f);
        ASSERT_TRUE (levels.source.getClip (0));
        ASSERT_EQ (levels.source.getPeakMax (0), 1.0f);

        MeterWithLookAndFeel m;
        m.meter.setSource (&levels.source);
        m.meter.mouseDown (clickAt (m.meter, c.position, c.modifiers));

        // A reset both clears the clip flag and sets the peak maximum to resetPeakMaxValue; a
        // click that does not reset leaves both. Per the case table, (9, 4) is inside the light,
        // while (0, 0) and (5, 5) lie just outside it.
        EXPECT_EQ (levels.source.getClip (0), ! c.resets);
        EXPECT_EQ (levels.source.getPeakMax (0), c.resets ? LevelMeterSource::resetPeakMaxValue : 1.0f);
    }
}

TEST (LevelMeterClick, HandlerGetsTheMeterTheChannelAndTheModifiers)
{
    TestSource levels (2);
    levels.show (1.0f, 1.0f);
    MeterWithLookAndFeel m (LevelMeter::compact, 20, 216);
    m.meter.setSource (&levels.source);

    std::vector<int> channels;
    // Setting a handler replaces the default reset, so the clip flag stays set after both clicks.
    m.meter.whenClipLightClicked = [&] (LevelMeter& meter, int channel, juce::ModifierKeys modifiers)
    {
        EXPECT_EQ (&meter, &m.meter);
        EXPECT_TRUE (modifiers.isShiftDown());
        channels.push_back (channel);
    };

    // Clicks are located by the channel's share of the content (10 pixels each here).
    const auto shiftClick = leftButton.withFlags (juce::ModifierKeys::shiftModifier);
    // x 5 lies in channel 0's 10 pixels and x 15 in channel 1's.
    m.meter.mouseDown (clickAt (m.meter, {5.0f, 2.0f}, shiftClick));
    m.meter.mouseDown (clickAt (m.meter, {15.0f, 2.0f}, shiftClick));

    EXPECT_EQ (channels, (std::vector<int> {0, 1}));
    EXPECT_TRUE (levels.source.getClip (0)) << "a handler of its own replaces the reset";
}

TEST (LevelMeterClick, ClickOnTheNumberBoxResetsTheSource)
{
    TestSource levels;
    levels.show (1.0f, 1.0f);
    MeterWithLookAndFeel m (LevelMeter::compact | LevelMeter::peakNumber, 40, 216);
    m.meter.setSource (&levels.source);

    int clipLightClicks = 0;
    m.meter.whenClipLightClicked = [&] (LevelMeter&, int, juce::ModifierKeys)
    { ++clipLightClicks; };

    // The box for a 40 by 216 meter is (2, 178, 36, 36), so the click lands at (20, 196).
    const auto box = LnF::compactPeakNumberBox ({0.0f, 0.0f, 40.0f, 216.0f}, false);
    m.meter.mouseDown (clickAt (m.meter, box.getCentre(), leftButton));

    // A click on the number box resets the source directly and does not go through the clip-light
    // handler.
    EXPECT_EQ (clipLightClicks, 0);
    EXPECT_FALSE (levels.source.getClip (0));
    EXPECT_EQ (levels.source.getPeakMax (0), LevelMeterSource::resetPeakMaxValue);
}

TEST (LevelMeterClick, MeterWithoutSourceIgnoresClicksAndPaintsAnEmptyMeter)
{
    // Held by a pointer so the source can be destroyed partway through while the meter lives on.
    auto levels = std::make_unique<TestSource>();
    levels->show (1.0f, 1.0f);

    MeterWithLookAndFeel m;
    int clicks = 0;
    m.meter.whenClipLightClicked = [&] (LevelMeter&, int, juce::ModifierKeys)
    { ++clicks; };
    const auto centre = clipLightCentre (m.meter.getLocalBounds().toFloat());
    const auto bar = editorMeterLevelPixels();

    // Never given a source.
    m.meter.mouseDown (clickAt (m.meter, centre.toFloat(), leftButton));
    EXPECT_EQ (clicks, 0);

    // Given one that then goes away: the weak reference empties.
    m.meter.setSource (&levels->source);
    EXPECT_EQ (m.meter.getSource(), &levels->source);
    // show (1, 1) set the clip flag, so with the source attached the light is painted lit.
    EXPECT_TRUE (pixelIs (render (m.meter), centre.x, centre.y, clipLit));

    // Destroying the source empties the meter's weak reference, after which clicks do nothing and
    // the meter paints as if it never had a source.
    levels.reset();
    EXPECT_EQ (m.meter.getSource(), nullptr);
    m.meter.mouseDown (clickAt (m.meter, centre.toFloat(), leftButton));
    EXPECT_EQ (clicks, 0);

    const auto image = render (m.meter);
    EXPECT_TRUE (pixelIs (image, centre.x, centre.y, cellFill)) << "unlit clip light";

    // Every row of the bar must be the plain cell fill: no level, gradient or peak line.
    for (auto y = (int) bar.getY(); y < (int) bar.getBottom(); ++y)
        ASSERT_TRUE (rowIs (image, bar, y, cellFill)) << "empty bar";
}

//==============================================================================
// The look and feel: resolution, shared gradient cache, timer and idle decay.

TEST (LevelMeterLookAndFeelUse, MeterUsesItsLookAndFeelOrAFallback)
{
    LevelMeter meter (LevelMeter::compact);
    meter.setSize (10, 216);
    // With no look and feel set, getMeterMethods still returns a LevelMeterLookAndFeel, so
    // painting never lacks its methods.
    EXPECT_NE (dynamic_cast<LevelMeterLookAndFeel*> (&meter.getMeterMethods()), nullptr) << "a fallback before any is set";
    // Pixel (5, 5) falls between the clip light, which ends at y 5, and the bar, which starts at y
    // 6, so only the background shows there.
    EXPECT_TRUE (pixelIs (render (meter), 5, 5, background)) << "the fallback has the default colours";

    // As the editor sets it up: transparent background and outlines.
    LevelMeterLookAndFeel editorLookAndFeel;
    editorLookAndFeel.setColour (LevelMeter::cellOutlineColourId, juce::Colours::transparentWhite);
    editorLookAndFeel.setColour (LevelMeter::meterBackgroundColourId, juce::Colours::transparentWhite);

    meter.setLookAndFeel (&editorLookAndFeel);
    EXPECT_EQ (&meter.getMeterMethods(), static_cast<LevelMeter::LookAndFeelMethods*> (&editorLookAndFeel));
    const auto image = render (meter);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0) << "transparent background";
    // Row 1 is the clip light's top edge, where an outline would be drawn; with a transparent
    // outline the unlit fill shows.
    EXPECT_TRUE (pixelIs (image, 5, 1, cellFill)) << "no outline: the fill shows";

    meter.setLookAndFeel (nullptr);
    // Unsetting brings back the fallback rather than leaving the editor's look and feel in use.
    EXPECT_NE (&meter.getMeterMethods(), static_cast<LevelMeter::LookAndFeelMethods*> (&editorLookAndFeel));

    // A look and feel set on the parent reaches the meter when it is added.
    juce::Component parent;
    parent.setLookAndFeel (&editorLookAndFeel);
    parent.addAndMakeVisible (meter);
    EXPECT_EQ (&meter.getMeterMethods(), static_cast<LevelMeter::LookAndFeelMethods*> (&editorLookAndFeel));
    // Removing the meter and then unsetting the parent's look and feel leaves nothing referring to
    // editorLookAndFeel, which is destroyed before the meter at the end of the test.
    parent.removeChildComponent (&meter);
    parent.setLookAndFeel (nullptr);
}

TEST (LevelMeterLookAndFeelUse, MetersSharingALookAndFeelShareTheFirstBarsGradient)
{
    LevelMeterLookAndFeel lookAndFeel;
    TestSource levels;
    levels.show (1.0f, 1.0f);

    LevelMeter tall (LevelMeter::compact), shortOne (LevelMeter::compact);

    for (auto* meter : {&tall, &shortOne})
    {
        meter->setLookAndFeel (&lookAndFeel);
        meter->setSource (&levels.source);
    }

    tall.setSize (10, 216);
    shortOne.setSize (10, 100);
    // The gradient is built on the first bar painted, not when meters are sized.
    EXPECT_EQ (lookAndFeel.getVerticalGradient().getNumColours(), 0) << "nothing cached before the first bar";

    const auto tallBar = editorMeterLevelPixels();
    const auto shortBar = LnF::pixelAlignedBar (LnF::compactBar ({0.0f, 0.0f, 10.0f, 100.0f}, false, false));
    // The last whole pixel row of the short meter's bar.
    const auto shortBottomRow = (int) shortBar.getBottom() - 1;

    // The tall meter paints first: the short one reuses the tall bar's gradient, so its
    // bottom row is already on the way to the mid colour rather than green.
    render (tall);
    const auto tallGradient = lookAndFeel.getVerticalGradient();
    // The gradient starts at the bottom-left of the bar it was built for.
    EXPECT_EQ (tallGradient.point1, tallBar.getBottomLeft());

    auto image = render (shortOne);
    EXPECT_EQ (lookAndFeel.getVerticalGradient().point1, tallBar.getBottomLeft()) << "not rebuilt";
    // Where the short bar's bottom pixel centre lies along the tall bar's gradient, as a fraction
    // of the tall bar's height measured up from its bottom.
    const auto positionInTall = (tallBar.getBottom() - ((float) shortBottomRow + 0.5f)) / tallBar.getHeight();
    EXPECT_TRUE (pixelIs (image, 4, shortBottomRow, tallGradient.getColourAtPosition (positionInTall), 3));
    // Tolerances of 3 for the expected colour and 20 for green allow for antialiasing and gradient
    // rounding.
    EXPECT_FALSE (colourNear (image.getPixelAt (4, shortBottomRow), gradientLow, 20));

    // A resize forgets the cache; now the short meter paints first and builds it.
    shortOne.setSize (10, 101);
    EXPECT_EQ (lookAndFeel.getVerticalGradient().getNumColours(), 0);
    const auto newShortBar = LnF::pixelAlignedBar (LnF::compactBar ({0.0f, 0.0f, 10.0f, 101.0f}, false, false));
    image = render (shortOne);
    EXPECT_EQ (lookAndFeel.getVerticalGradient().point1, newShortBar.getBottomLeft());
    EXPECT_TRUE (pixelIs (image, 4, (int) newShortBar.getBottom() - 1, gradientLow, 2));

    // And the tall meter now shows the short bar's gradient: green wherever it lies below it.
    image = render (tall);
    // Ten rows below the short bar's bottom, the tall bar lies before the gradient's start point,
    // so it paints the gradient's low colour exactly.
    EXPECT_TRUE (pixelIs (image, 4, (int) newShortBar.getBottom() + 10, gradientLow));

    for (auto* meter : {&tall, &shortOne})
        meter->setLookAndFeel (nullptr);
}

TEST (LevelMeterLookAndFeelUse, TimerTickTakesTheFreshDataAndPaintDecaysAnIdleSource)
{
    TestSource levels;
    levels.show (0.5f, 0.25f);
    MeterWithLookAndFeel m;
    m.meter.setSource (&levels.source);
    // Starts at 30 and changes to whatever setRefreshRate sets.
    EXPECT_EQ (m.meter.getRefreshRate(), 30);
    m.meter.setRefreshRate (10);
    EXPECT_EQ (m.meter.getRefreshRate(), 10);

    ASSERT_TRUE (levels.source.hasFreshData());
    // The tick clears the fresh-data flag, taking the new levels for a repaint.
    m.meter.timerCallback();
    EXPECT_FALSE (levels.source.hasFreshData()) << "the tick took the new levels for a repaint";

    // No block for longer than the idle time and the peak hold: a paint lets the levels fall.
    meterClockMs = 50;
    render (m.meter);
    EXPECT_EQ (levels.source.getPeakLevel (0), 0.5f) << "still within the idle time";

    // At 1000 ms the 500 ms hold is over and idle decay has fed a silent block, so with a
    // one-block window both peak and RMS fall to 0; the decay marks fresh data again.
    meterClockMs = 1000;
    render (m.meter);
    EXPECT_EQ (levels.source.getPeakLevel (0), 0.0f);
    EXPECT_EQ (levels.source.getRmsLevel (0), 0.0f);
    EXPECT_TRUE (levels.source.hasFreshData());
}

//==============================================================================
// The two meters as the editor shows them; with CURVIX_METER_PNG set, also saved as a picture
// scaled up four times.

namespace
{
/** The editor's meter strip: background, input and output meter with their captions. */
struct MeterStrip : juce::Component
{
    MeterStrip()
    {
        // Transparent outlines and meter background let the strip's window colour show through
        // around and behind the bars.
        lookAndFeel.setColour (LevelMeter::cellOutlineColourId, juce::Colours::transparentWhite);
        lookAndFeel.setColour (LevelMeter::meterBackgroundColourId, juce::Colours::transparentWhite);

        for (auto* meter : {&inputMeter, &outputMeter})
        {
            meter->setLookAndFeel (&lookAndFeel);
            meter->setRefreshRate (10);
            addAndMakeVisible (meter);
        }

        // The input meter at x 17 is the position whose pixel-aligned bar the geometry test
        // checks, (19, 412, 6, 207) at y 405.
        inputMeter.setBounds (17, 0, 10, 216);
        outputMeter.setBounds (32, 0, 10, 216);

        for (auto* label : {&inputLabel, &outputLabel})
        {
            label->setFont (juce::Font ("Courier", juce::Font().getHeight(), juce::Font::plain));
            label->setJustificationType (juce::Justification::centred);
            addAndMakeVisible (label);
        }

        inputLabel.setText ("I", juce::dontSendNotification);
        outputLabel.setText ("O", juce::dontSendNotification);
        // Each 20-pixel label is centred under its meter: the input label spans x 12 to 32, centre
        // 22, as the meter spans 17 to 27; the output label spans 27 to 47, centre 37, as its
        // meter spans 32 to 42.
        inputLabel.setBounds (12, 216, 20, 14);
        outputLabel.setBounds (27, 216, 20, 14);
        // 230 high: the 216 meters plus the 14-pixel caption row beneath them.
        setSize (60, 230);
    }

    ~MeterStrip() override
    {
        inputMeter.setLookAndFeel (nullptr);
        outputMeter.setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (windowBackground);
    }

    // Read once, when the strip is built, from a fresh LookAndFeel_V4.
    const juce::Colour windowBackground = juce::LookAndFeel_V4().findColour (juce::ResizableWindow::backgroundColourId);
    LevelMeterLookAndFeel lookAndFeel;
    LevelMeter inputMeter {0xa0}, outputMeter {0x120};
    juce::Label inputLabel, outputLabel;
};
} // namespace

TEST (LevelMeterPaint, EditorMetersInputWithPeakAndOutputClipping)
{
    TestSource input, output;
    // Input holds a −3 dB peak above a −12 dB RMS; output shows full scale, which sets its clip
    // flag.
    input.show (juce::Decibels::decibelsToGain (-3.0f), juce::Decibels::decibelsToGain (-12.0f));
    output.show (1.0f, 1.0f);

    MeterStrip strip;
    strip.inputMeter.setSource (&input.source);
    strip.outputMeter.setSource (&output.source);

    // Input: the warning-coloured peak line at -3 dB, the bar filled from -12 dB down, the clip
    // light dark; output: clip light lit, bar full, the peak line at the top in the over colour.
    EXPECT_TRUE (matchesGolden (render (strip), "editor-meters"));
}
