/*
 * Lays out and paints level meters: static helpers turn a meter's area, channel count and style
 * flags into rectangles for each channel's bar, scale, clip light and number box, and turn linear
 * levels into dB and filled pixel spans. paintFrames draws the empty cells and scales, and
 * paintLevels draws levels, peak lines, reductions, clip lights and numbers over them; both ask
 * the same area methods, so both passes land on the same pixels. The default and compact styles
 * differ only in those area helpers. The only shared state is the pair of cached bar gradients:
 * paintBar builds one when it has fewer than two colours, and forgetGradients clears them so the
 * next bar builds a gradient for its new size.
 */
#include "meters/LevelMeterLookAndFeel.h"

#include <cmath>

namespace
{
using Area = juce::Rectangle<float>;

// Tests one bit of the style flags by casting both to int; a flag made of several bits counts as
// set when any one of its bits is set.
bool hasFlag (LevelMeter::MeterFlags flags, LevelMeter::MeterFlags flag) noexcept
{
    return (static_cast<int> (flags) & static_cast<int> (flag)) != 0;
}

// Horizontal bars run left to right with the loud end at the right; without this flag bars run
// bottom to top with the loud end at the top.
bool isHorizontal (LevelMeter::MeterFlags flags) noexcept
{
    return hasFlag (flags, LevelMeter::horizontalLayout);
}

//==============================================================================
// The default (not compact) layout: in each channel's stripe a clip light at the loud end,
// the bar with its scale beside it, and the number box, if any, next to the clip light.
constexpr float defaultMargin = 2.0f;
// Sizes in pixels of the default layout; the clip light and number box sizes are upper limits, as
// layOutDefault also caps them by a fraction of the column.
constexpr float defaultGap = 4.0f;
constexpr float defaultClipLightSize = 12.0f;
constexpr float defaultNumberHeight = 20.0f;
constexpr float defaultNumberWidth = 48.0f;

// The four rectangles of one channel in the default layout; the number box stays
// default-constructed, and so empty, when the meter shows no number.
struct DefaultLayout
{
    Area clipLight, bar, scale, numberBox;
};

// Cuts a channel's column, after a 2 pixel margin, from the loud end inward: clip light, gap,
// optional number box and gap, then splits the rest across into bar and scale. Example: a vertical
// 40 by 200 column leaves 36 by 196; the light is min(12, 11.76) = 11.76 high, the number box
// min(20, 18.02) = 18.02, and the remaining 158.2 pixels hold an 18 wide bar and a 16 wide scale.
DefaultLayout layOutDefault (Area column, bool horizontal, bool withPeakNumber) noexcept
{
    DefaultLayout layout;
    auto inner = column.reduced (defaultMargin);

    if (horizontal)
    {
        // A short meter shrinks the light to 6 percent of the length: at 150 pixels it is 9 wide
        // rather than 12.
        const auto lightWidth = juce::jmin (defaultClipLightSize, inner.getWidth() * 0.06f);
        layout.clipLight = inner.removeFromRight (lightWidth);
        inner.removeFromRight (defaultGap);

        if (withPeakNumber)
        {
            // The number box takes at most a fifth of what is left after the light and its gap.
            layout.numberBox = inner.removeFromRight (juce::jmin (defaultNumberWidth, inner.getWidth() * 0.2f));
            inner.removeFromRight (defaultGap);
        }

        // The bar takes the top half of the stripe and the scale the lower half, 2 pixels below
        // the bar.
        layout.bar = inner.removeFromTop (inner.getHeight() * 0.5f);
        layout.scale = inner.withTrimmedTop (2.0f);
    }
    else
    {
        const auto lightHeight = juce::jmin (defaultClipLightSize, inner.getHeight() * 0.06f);
        layout.clipLight = inner.removeFromTop (lightHeight);
        inner.removeFromTop (defaultGap);

        if (withPeakNumber)
        {
            // Here the number box goes to the quiet end, the bottom, and takes at most a tenth of
            // the remaining height.
            layout.numberBox = inner.removeFromBottom (juce::jmin (defaultNumberHeight, inner.getHeight() * 0.1f));
            inner.removeFromBottom (defaultGap);
        }

        // The left half is the bar; the right half, 2 pixels in, is the scale.
        layout.bar = inner.removeFromLeft (inner.getWidth() * 0.5f);
        layout.scale = inner.withTrimmedLeft (2.0f);
    }

    return layout;
}
} // namespace

//==============================================================================
LevelMeterLookAndFeel::LevelMeterLookAndFeel()
{
    // Fills the colour table before any meter paints with this object.
    applyDefaultColours();
}

LevelMeterLookAndFeel::~LevelMeterLookAndFeel() = default;

//==============================================================================
float LevelMeterLookAndFeel::levelToDb (float level, float floorDb) noexcept
{
    // In single precision, as the levels are kept: a level made from exactly -5 dB reads
    // back as -5 dB and so draws the line in the colour of -5 dB.
    return juce::Decibels::gainToDecibels (level, floorDb);
}

juce::Rectangle<float> LevelMeterLookAndFeel::insetForBorder (juce::Rectangle<float> area) noexcept
{
    // The inset grows with the smaller side: a 100 by 300 area is reduced by 100 × 0.01 + 3 = 4
    // pixels on each side, to 92 by 292, which clears the 2 pixel border line paintBackground
    // centres 3 pixels in.
    return area.reduced (juce::jmin (area.getWidth(), area.getHeight()) * 0.01f + 3.0f);
}

juce::Rectangle<float> LevelMeterLookAndFeel::stripe (juce::Rectangle<float> area, int numChannels, int channel, bool horizontal) noexcept
{
    // No channels gives an empty rectangle at the area's position, so per-channel loops and hit
    // tests find nothing there.
    if (numChannels <= 0)
        return area.withSize (0.0f, 0.0f);

    if (horizontal)
    {
        // Example: 3 channels in a 90 pixel wide area give stripes 30 wide, and channel 2 starts
        // at x + 60.
        const auto height = juce::jmax (0.0f, area.getHeight() / (float) numChannels);
        return {area.getX(), area.getY() + (float) channel * height, area.getWidth(), height};
    }

    const auto width = juce::jmax (0.0f, area.getWidth() / (float) numChannels);
    return {area.getX() + (float) channel * width, area.getY(), width, area.getHeight()};
}

juce::Rectangle<float> LevelMeterLookAndFeel::compactColumn (juce::Rectangle<float> content, int numChannels, int index, bool horizontal) noexcept
{
    // Channels and the gaps between them share the length equally. Example: 2 channels make 3
    // columns; in a 90 wide content each is 30 wide, channel 1 (index 2) starts at x + 60 and the
    // gap (index 1) at x + 30.
    const auto numColumns = 2 * numChannels - 1;

    if (horizontal)
    {
        // With no channels numColumns is −1, the division comes out negative and jmax turns it
        // into a zero size; the != 0 test guards only the division itself.
        const auto height = numColumns != 0 ? juce::jmax (0.0f, content.getHeight() / (float) numColumns) : 0.0f;
        return {content.getX(), content.getY() + (float) index * height, content.getWidth(), height};
    }

    const auto width = numColumns != 0 ? juce::jmax (0.0f, content.getWidth() / (float) numColumns) : 0.0f;
    return {content.getX() + (float) index * width, content.getY(), width, content.getHeight()};
}

juce::Rectangle<float> LevelMeterLookAndFeel::compactClipLight (juce::Rectangle<float> column, bool horizontal) noexcept
{
    const auto x = column.getX(), y = column.getY(), w = column.getWidth(), h = column.getHeight();

    // A horizontal light is a square 0.9 × the row height, ending 0.05 × height before the right
    // end.
    if (horizontal)
        return {x + w - 0.95f * h, y + 0.05f * h, 0.9f * h, 0.9f * h};

    // A vertical light is 90 percent of the column wide and half that high, 5 percent in from the
    // top and left: a 20 wide column gets an 18 by 9 light at (x + 1, y + 1).
    return {x + 0.05f * w, y + 0.05f * w, 0.9f * w, 0.45f * w};
}

juce::Rectangle<float> LevelMeterLookAndFeel::compactBar (juce::Rectangle<float> column, bool horizontal, bool withPeakNumber) noexcept
{
    const auto x = column.getX(), y = column.getY(), w = column.getWidth(), h = column.getHeight();

    if (horizontal)
    {
        // The number box sits at the left end, before the bar.
        const auto start = withPeakNumber ? 1.05f * h : 0.05f * h;
        // Both cases end the bar at x + w − 1.1h, leaving 0.15h before the clip light, and the
        // numbered variant starts just after the box of compactPeakNumberBox. Example: h = 20, w =
        // 300 gives a bar from x + 1 to x + 278, or from x + 21 with a number box.
        const auto length = w - (withPeakNumber ? 2.15f : 1.15f) * h;
        return {x + start, y + 0.05f * h, juce::jmax (0.0f, length), 0.9f * h};
    }

    // The bar starts 0.6w down, below the light that ends at 0.5w, and ends at y + h − 0.05w, or
    // at y + h − 1.05w to leave room for the number box. Example: w = 20, h = 200 gives a bar from
    // y + 12 of length 187, or 167 with a number box.
    const auto length = h - (withPeakNumber ? 1.65f : 0.65f) * w;
    return {x + 0.05f * w, y + 0.6f * w, 0.9f * w, juce::jmax (0.0f, length)};
}

juce::Rectangle<float> LevelMeterLookAndFeel::compactScale (juce::Rectangle<float> column, bool horizontal, bool withPeakNumber) noexcept
{
    // A gap column has no bar; its scale takes the place a bar would take there, so its marks span
    // the same length as the neighbouring bars.
    const auto bar = compactBar (column, horizontal, withPeakNumber);

    if (horizontal)
        return {bar.getX(), bar.getY() + 2.0f, bar.getWidth(), juce::jmax (0.0f, bar.getHeight() - 4.0f)};

    return {bar.getX() + 2.0f, bar.getY(), juce::jmax (0.0f, bar.getWidth() - 4.0f), bar.getHeight()};
}

juce::Rectangle<float> LevelMeterLookAndFeel::compactPeakNumberBox (juce::Rectangle<float> share, bool horizontal) noexcept
{
    const auto x = share.getX(), y = share.getY(), w = share.getWidth(), h = share.getHeight();

    if (horizontal)
        return {x + 0.05f * h, y + 0.05f * h, 0.9f * h, 0.9f * h};

    // The vertical box is a 0.9w square ending 0.05w above the bottom, inside the room compactBar
    // leaves below a numbered bar.
    return {x + 0.05f * w, y + h - 0.95f * w, 0.9f * w, 0.9f * w};
}

juce::Rectangle<float> LevelMeterLookAndFeel::pixelAlignedBar (juce::Rectangle<float> bar) noexcept
{
    const auto x = bar.getX(), y = bar.getY();

    // Rounds the left and top edges up and the right and bottom edges down to whole pixels, then
    // moves one pixel in from each. Example: (10.5, 20.2, 30, 100) gives x = 12, y = 22, width 40
    // − 13 = 27 and height 120 − 21 − 2 = 97, so the level spans columns 12 to 38 and rows 22 to
    // 118.
    return {std::ceil (x) + 1.0f,
            std::ceil (y) + 1.0f,
            std::floor (x + bar.getWidth()) - std::ceil (x + 2.0f),
            std::floor (y + bar.getHeight()) - std::ceil (y) - 2.0f};
}

// Turns the level into the fraction left empty and cuts the rest from the quiet end. Example: −15
// dB on a 60 dB scale leaves 0.25 empty, so a vertical bar 100 high at top 10 is filled from y =
// 35 for 75 pixels; a level above 0 dB clamps to a full bar, one below −60 dB to an empty one.
juce::Rectangle<float> LevelMeterLookAndFeel::levelFill (juce::Rectangle<float> alignedBar, float levelDb, float scaleDb, bool horizontal) noexcept
{
    // The fraction of the bar that stays empty: none at 0 dB, all of it at the scale's bottom.
    const auto emptyPart = juce::jlimit (0.0f, 1.0f, levelDb / -scaleDb);
    const auto left = alignedBar.getX(), top = alignedBar.getY();
    const auto width = alignedBar.getWidth(), height = alignedBar.getHeight();

    // The aligned bar of a tiny area can have a negative size; such a bar gets no fill.
    if (width <= 0.0f || height <= 0.0f)
        return {};

    if (horizontal)
    {
        // The horizontal fill keeps the left end and loses the right part.
        const auto length = width - width * emptyPart;
        return length > 0.0f ? Area (left, top, length, height) : Area();
    }

    const auto fillTop = top + height * emptyPart;
    const auto length = height - height * emptyPart;
    return length > 0.0f ? Area (left, fillTop, width, length) : Area();
}

juce::Rectangle<float> LevelMeterLookAndFeel::peakLine (juce::Rectangle<float> alignedBar, float peakDb, float scaleDb, bool horizontal) noexcept
{
    // The floor is the higher of peakLineFloorDb and the scale's bottom: −49 dB on the level
    // scale, −30 dB on the reduction scale. Written as a negated comparison, so a NaN peak also
    // draws no line.
    if (! (peakDb > juce::jmax (peakLineFloorDb, -scaleDb)))
        return {};

    // No upper clamp is needed, since the test above keeps peakDb above −scaleDb and so the
    // fraction below 1; a peak above 0 dB clamps to 0, the loud end.
    const auto emptyPart = juce::jmax (0.0f, peakDb / -scaleDb);
    const auto left = alignedBar.getX(), top = alignedBar.getY();
    const auto width = alignedBar.getWidth(), height = alignedBar.getHeight();

    // Example: left 10, width 200, a peak of −6 dB on 60 gives round(210 − 20) − 1 = 189; jmax
    // keeps the line from leaving the bar at its left edge.
    if (horizontal)
    {
        if (height <= 0.0f)
            return {};

        // The last pixel column of the part the peak would fill, as a vertical bar's line
        // is the first pixel row of it.
        const auto x = juce::jmax (left, std::round (left + width - width * emptyPart) - 1.0f);
        return {x, top, 1.0f, height};
    }

    if (width <= 0.0f)
        return {};

    // Example: top 10, height 100, a peak of −6 dB on 60 gives a fraction of 0.1 and the line at
    // row round(20) = 20, the first row that level would fill.
    return {left, std::round (top + height * emptyPart), width, 1.0f};
}

int LevelMeterLookAndFeel::peakLineColourIdFor (float peakDb) noexcept
{
    // Both tests are strict: exactly −0.3 dB gives the warning colour and exactly −5 dB the plain
    // one.
    if (peakDb > peakLineOverDb)
        return LevelMeter::peakLineOverColourId;

    if (peakDb > peakLineWarnDb)
        return LevelMeter::peakLineWarnColourId;

    return LevelMeter::peakLineColourId;
}

juce::String LevelMeterLookAndFeel::peakNumberText (float level)
{
    // Example: a level of 0.5 is about −6.02 dB and reads "-6.0 dB"; a level of 0 reads "-100.0
    // dB".
    return juce::String (levelToDb (level, peakNumberFloorDb), 1) + " dB";
}

juce::ColourGradient LevelMeterLookAndFeel::makeBarGradient (juce::Rectangle<float> alignedBar, bool horizontal,
                                                             juce::Colour low, juce::Colour mid, juce::Colour top)
{
    // The quiet end is where levelFill starts: the left of a horizontal bar, the bottom of a
    // vertical one.
    const auto quietEnd = horizontal ? alignedBar.getTopLeft() : alignedBar.getBottomLeft();
    const auto loudEnd = horizontal ? alignedBar.getTopRight() : alignedBar.getTopLeft();

    // Stops at 0 (low), 0.5 (low), 0.75 (mid) and 1 (top), so the lower half is flat low colour.
    // The gradient holds absolute positions, so it fits only bars at this bar's place and size.
    juce::ColourGradient gradient (low, quietEnd, top, loudEnd, false);
    gradient.addColour (0.5, low);
    gradient.addColour (0.75, mid);
    return gradient;
}

//==============================================================================
void LevelMeterLookAndFeel::applyDefaultColours()
{
    setColour (LevelMeter::peakNumberTextColourId, juce::Colour (0xffd3d3d3));
    setColour (LevelMeter::peakNumberOverTextColourId, juce::Colour (0xffffffff));
    setColour (LevelMeter::scaleColourId, juce::Colour (0xffffa500));
    setColour (LevelMeter::borderColourId, juce::Colour (0xffffa500));
    setColour (LevelMeter::meterBackgroundColourId, juce::Colour (0xff050a29));
    setColour (LevelMeter::clipLitColourId, juce::Colour (0xffff0000));
    setColour (LevelMeter::cellOutlineColourId, juce::Colour (0xffd3d3d3));
    setColour (LevelMeter::cellFillColourId, juce::Colour (0xff555555));
    setColour (LevelMeter::peakLineColourId, juce::Colour (0xffd3d3d3));
    setColour (LevelMeter::peakLineWarnColourId, juce::Colour (0xffffa500));
    setColour (LevelMeter::peakLineOverColourId, juce::Colour (0xff8b0000));
    setColour (LevelMeter::gradientLowColourId, juce::Colour (0xff008000));
    setColour (LevelMeter::gradientMidColourId, juce::Colour (0xfffafad2));
    setColour (LevelMeter::gradientTopColourId, juce::Colour (0xffff0000));
    setColour (LevelMeter::reductionColourId, juce::Colour (0xffffa500));
}

void LevelMeterLookAndFeel::forgetGradients()
{
    // Clearing the colours, rather than replacing the gradients, is what paintBar checks: fewer
    // than two colours makes the next level bar build a new gradient for its own size.
    horizontalGradient.clearColours();
    verticalGradient.clearColours();
}

//==============================================================================
juce::Rectangle<float> LevelMeterLookAndFeel::innerArea (MeterFlags flags, juce::Rectangle<float> area)
{
    // Without a border the content is the whole area.
    return hasFlag (flags, LevelMeter::withBorder) ? insetForBorder (area) : area;
}

juce::Rectangle<float> LevelMeterLookAndFeel::channelArea (MeterFlags flags, juce::Rectangle<float> area, int numChannels, int channel)
{
    // In this mode one channel fills the whole content, whatever channel is asked for.
    if (hasFlag (flags, LevelMeter::selectedChannelOnly))
        return area;

    return stripe (area, numChannels, channel, isHorizontal (flags));
}

juce::Rectangle<float> LevelMeterLookAndFeel::channelColumn (MeterFlags flags, juce::Rectangle<float> content, int numChannels, int channel)
{
    if (hasFlag (flags, LevelMeter::selectedChannelOnly))
        return content;

    // Compact channels take the even columns, 2 × channel; the odd columns between them hold the
    // shared scales.
    if (hasFlag (flags, LevelMeter::compact))
        return compactColumn (content, numChannels, 2 * channel, isHorizontal (flags));

    return stripe (content, numChannels, channel, isHorizontal (flags));
}

juce::Rectangle<float> LevelMeterLookAndFeel::barArea (MeterFlags flags, juce::Rectangle<float> column)
{
    // With levels hidden every element is the whole column: paintBar draws nothing, and the clip
    // light and, when shown, the number box each cover the column.
    if (hasFlag (flags, LevelMeter::levelsHidden))
        return column;

    if (hasFlag (flags, LevelMeter::compact))
        return compactBar (column, isHorizontal (flags), hasFlag (flags, LevelMeter::peakNumber));

    return layOutDefault (column, isHorizontal (flags), hasFlag (flags, LevelMeter::peakNumber)).bar;
}

juce::Rectangle<float> LevelMeterLookAndFeel::scaleArea (MeterFlags flags, juce::Rectangle<float> column)
{
    if (hasFlag (flags, LevelMeter::levelsHidden))
        return column;

    if (hasFlag (flags, LevelMeter::compact))
        return compactScale (column, isHorizontal (flags), hasFlag (flags, LevelMeter::peakNumber));

    return layOutDefault (column, isHorizontal (flags), hasFlag (flags, LevelMeter::peakNumber)).scale;
}

juce::Rectangle<float> LevelMeterLookAndFeel::clipLightArea (MeterFlags flags, juce::Rectangle<float> column)
{
    if (hasFlag (flags, LevelMeter::levelsHidden))
        return column;

    if (hasFlag (flags, LevelMeter::compact))
        return compactClipLight (column, isHorizontal (flags));

    return layOutDefault (column, isHorizontal (flags), hasFlag (flags, LevelMeter::peakNumber)).clipLight;
}

juce::Rectangle<float> LevelMeterLookAndFeel::peakNumberArea (MeterFlags flags, juce::Rectangle<float> column)
{
    // Checked before levelsHidden, so a meter without the number flag gets an empty box in every
    // style, which callers test with isEmpty.
    if (! hasFlag (flags, LevelMeter::peakNumber))
        return {};

    if (hasFlag (flags, LevelMeter::levelsHidden))
        return column;

    if (hasFlag (flags, LevelMeter::compact))
        return compactPeakNumberBox (column, isHorizontal (flags));

    return layOutDefault (column, isHorizontal (flags), true).numberBox;
}

//==============================================================================
void LevelMeterLookAndFeel::paintBackground (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area)
{
    g.setColour (findColour (LevelMeter::meterBackgroundColourId));

    if (! hasFlag (flags, LevelMeter::withBorder))
    {
        g.fillRect (area);
        return;
    }

    // The corner radius is the same 1 percent of the smaller side that insetForBorder adds to its
    // 3 pixel inset.
    const auto cornerSize = juce::jmin (area.getWidth(), area.getHeight()) * 0.01f;
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (findColour (LevelMeter::borderColourId));
    g.drawRoundedRectangle (area.reduced (3.0f), cornerSize, 2.0f);
}

void LevelMeterLookAndFeel::paintFrames (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                         int numChannels, int fixedNumChannels)
{
    const auto content = innerArea (flags, area);
    // A fixed channel count, when set, lays out that many channels whatever the source has, so the
    // frames do not move when the source changes.
    auto count = fixedNumChannels != LevelMeter::none ? fixedNumChannels : numChannels;

    // A selected-only meter shows one channel frame, or none when the count is 0.
    if (hasFlag (flags, LevelMeter::selectedChannelOnly))
        count = juce::jmin (count, 1);

    for (int channel = 0; channel < count; ++channel)
        paintChannelFrames (g, flags, channelColumn (flags, content, count, channel));

    // Compact scales sit in the gap columns, gap k being column 2k + 1; paintLevels repeats this
    // loop after painting the levels.
    if (hasFlag (flags, LevelMeter::compact) && ! hasFlag (flags, LevelMeter::levelsHidden))
    {
        for (int gap = 0; gap < count - 1; ++gap)
        {
            const auto scale = scaleArea (flags, compactColumn (content, count, 2 * gap + 1, isHorizontal (flags)));

            if (! scale.isEmpty())
                paintScale (g, flags, scale);
        }
    }
}

void LevelMeterLookAndFeel::paintChannelFrames (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area)
{
    const auto levelsShown = ! hasFlag (flags, LevelMeter::levelsHidden);

    // Hidden levels leave out the bar frame and the scale.
    if (levelsShown)
        paintBarFrame (g, flags, barArea (flags, area));

    const auto clipLight = clipLightArea (flags, area);

    if (! clipLight.isEmpty())
        paintClipLightFrame (g, flags, clipLight);

    // A compact meter has its scales between the channels, not in them.
    if (hasFlag (flags, LevelMeter::compact))
        return;

    // The scale follows the clip light, so with levels hidden neither the bar frame nor the scale
    // is drawn.
    const auto scale = scaleArea (flags, area);

    if (levelsShown && ! scale.isEmpty())
        paintScale (g, flags, scale);

    // With levelsHidden this box is the whole column and is painted over the clip light frame.
    const auto numberBox = peakNumberArea (flags, area);

    if (! numberBox.isEmpty())
        paintPeakNumberFrame (g, flags, numberBox);
}

void LevelMeterLookAndFeel::paintLevels (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                         LevelMeterSource* source, int fixedNumChannels, int selectedChannel)
{
    // Without a source no levels are drawn and the frames from paintFrames stay as they are.
    if (source == nullptr)
        return;

    const auto content = innerArea (flags, area);
    const auto sourceChannels = source->getNumChannels();

    if (hasFlag (flags, LevelMeter::selectedChannelOnly))
    {
        // A selected channel outside the source's channels, a negative one included, draws
        // nothing.
        if (! juce::isPositiveAndBelow (selectedChannel, sourceChannels))
            return;

        paintChannelLevels (g, flags, content, *source, selectedChannel);

        const auto numberBox = peakNumberArea (flags, content);

        if (! numberBox.isEmpty())
            paintPeakNumber (g, flags, numberBox, source->getPeakMax (selectedChannel));

        return;
    }

    // Positions follow the fixed count, as in paintFrames, but only channels the source has are
    // painted; a source with fewer channels leaves the rest as empty frames.
    const auto count = fixedNumChannels != LevelMeter::none ? fixedNumChannels : sourceChannels;

    for (int channel = 0; channel < juce::jmin (count, sourceChannels); ++channel)
    {
        paintChannelLevels (g, flags, channelColumn (flags, content, count, channel), *source, channel);

        // The number box is found in the channel's stripe from channelArea, not in its compact
        // column, as compactPeakNumberBox expects a channel's share of the content.
        const auto numberBox = peakNumberArea (flags, channelArea (flags, content, count, channel));

        if (! numberBox.isEmpty())
            paintPeakNumber (g, flags, numberBox, source->getPeakMax (channel));
    }

    if (hasFlag (flags, LevelMeter::compact) && ! hasFlag (flags, LevelMeter::levelsHidden))
    {
        for (int gap = 0; gap < count - 1; ++gap)
        {
            const auto scale = scaleArea (flags, compactColumn (content, count, 2 * gap + 1, isHorizontal (flags)));

            if (! scale.isEmpty())
                paintScale (g, flags, scale);
        }
    }
}

void LevelMeterLookAndFeel::paintChannelLevels (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                                LevelMeterSource& source, int channel)
{
    // paintBar and paintReduction both get the bar's outer area and pixel-align it themselves.
    const auto bar = barArea (flags, area);
    paintBar (g, flags, bar, source.getRmsLevel (channel), source.getPeakLevel (channel));

    const auto reduction = source.getReduction (channel);

    // A reduction of 1 or more draws nothing; below 1 it covers one half of the bar, painted after
    // the level and over it.
    if (reduction < 1.0f)
    {
        // Horizontal bars keep the lower half, vertical bars the right half.
        const auto half = isHorizontal (flags) ? bar.withTrimmedTop (bar.getHeight() * 0.5f)
                                               : bar.withTrimmedLeft (bar.getWidth() * 0.5f);
        paintReduction (g, flags, half, reduction);
    }

    const auto clipLight = clipLightArea (flags, area);

    if (! clipLight.isEmpty())
        paintClipLight (g, flags, clipLight, source.getClip (channel));
}

//==============================================================================
void LevelMeterLookAndFeel::paintBar (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> bar, float rmsLevel, float peakLevel)
{
    if (hasFlag (flags, LevelMeter::levelsHidden))
        return;

    const auto horizontal = isHorizontal (flags);
    const auto showsReduction = hasFlag (flags, LevelMeter::reductionDisplay);
    // The reduction flag switches both the scale, 30 dB instead of 60 dB, and the fill, a plain
    // colour instead of the gradient.
    const auto scaleDb = showsReduction ? reductionScaleDb : levelScaleDb;
    const auto aligned = pixelAlignedBar (bar);

    // Built by the first bar painted after a resize and then shared by every bar this look
    // and feel paints, so that painting does not build gradients.
    auto& gradient = horizontal ? horizontalGradient : verticalGradient;

    // Reduction bars never build or use the gradient; one built here keeps this bar's positions
    // for every later bar until forgetGradients.
    if (! showsReduction && gradient.getNumColours() < 2)
        gradient = makeBarGradient (aligned, horizontal,
                                    findColour (LevelMeter::gradientLowColourId),
                                    findColour (LevelMeter::gradientMidColourId),
                                    findColour (LevelMeter::gradientTopColourId));

    // levelToDb is floored at the scale's bottom, so silence gives −scaleDb and an empty fill.
    const auto fill = levelFill (aligned, levelToDb (rmsLevel, -scaleDb), scaleDb, horizontal);

    if (! fill.isEmpty())
    {
        if (showsReduction)
            g.setColour (findColour (LevelMeter::reductionColourId));
        else
            g.setGradientFill (gradient);

        g.fillRect (fill);
    }

    const auto peakDb = levelToDb (peakLevel, -scaleDb);
    // The line is drawn after the fill so it shows over it, in a colour picked from the peak
    // itself rather than from the gradient.
    const auto line = peakLine (aligned, peakDb, scaleDb, horizontal);

    if (! line.isEmpty())
    {
        g.setColour (findColour (peakLineColourIdFor (peakDb)));
        g.fillRect (line);
    }
}

void LevelMeterLookAndFeel::paintReduction (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area, float reduction)
{
    const auto aligned = pixelAlignedBar (area);
    // Example: a reduction of 0.5 is about −6.02 dB, so 6.02 / 30 ≈ 0.2 of the bar; a reduction of
    // 0 reaches the −30 dB floor and covers the whole bar.
    const auto reducedPart = levelToDb (reduction, -reductionScaleDb) / -reductionScaleDb;

    // A reduction of 1 or more is 0 dB or above, a fraction of 0 or less, and draws nothing.
    if (aligned.getWidth() <= 0.0f || aligned.getHeight() <= 0.0f || reducedPart <= 0.0f)
        return;

    // The reduction hangs down from 0 dB: from the top of a vertical bar, from the right end
    // of a horizontal one.
    const auto part = isHorizontal (flags)
                          ? aligned.withTrimmedLeft (aligned.getWidth() * (1.0f - reducedPart))
                          : aligned.withHeight (aligned.getHeight() * reducedPart);

    g.setColour (findColour (LevelMeter::reductionColourId));
    g.fillRect (part);
}

void LevelMeterLookAndFeel::paintCell (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill)
{
    // Fill first, then the outline, so the 1 pixel outline lies over the fill's edge.
    g.setColour (fill);
    g.fillRect (area);
    g.setColour (findColour (LevelMeter::cellOutlineColourId));
    g.drawRect (area, 1.0f);
}

void LevelMeterLookAndFeel::paintBarFrame (juce::Graphics& g, MeterFlags, juce::Rectangle<float> bar)
{
    paintCell (g, bar, findColour (LevelMeter::cellFillColourId));
}

void LevelMeterLookAndFeel::paintScale (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> scale)
{
    if (scale.isEmpty())
        return;

    const auto horizontal = isHorizontal (flags);
    const auto showsReduction = hasFlag (flags, LevelMeter::reductionDisplay);
    const auto scaleDb = showsReduction ? reductionScaleDb : levelScaleDb;
    const auto stepDb = showsReduction ? 5.0f : 10.0f;
    // Both scales get six steps: 60 / 10 and 30 / 5.
    const auto numSteps = juce::roundToInt (scaleDb / stepDb);

    // Marks at the same pixels as the levels they stand for in a bar of the same extent.
    const auto aligned = pixelAlignedBar (scale);
    // Example: an aligned height of 97 gives marks every 16.17 pixels, enough for the 9 pixel
    // labels when the scale is at least 20 wide.
    const auto length = horizontal ? aligned.getWidth() : aligned.getHeight();
    const auto spacing = length / (float) numSteps;
    constexpr auto fontHeight = 9.0f;
    // Labels need at least 10 pixels per step and room across; otherwise each mark spans the whole
    // scale with no text.
    const auto labelled = spacing >= fontHeight + 1.0f && (horizontal ? scale.getHeight() >= 14.0f : scale.getWidth() >= 20.0f);

    g.setColour (findColour (LevelMeter::scaleColourId));
    g.setFont (juce::Font (fontHeight));

    for (int step = 0; step <= numSteps; ++step)
    {
        const auto db = -stepDb * (float) step;
        // Step 0 gives −0, which rounds to the label "0".
        const auto label = juce::String (juce::roundToInt (db));

        if (horizontal)
        {
            // The same rounding as peakLine's horizontal line, so a peak of exactly −20 dB falls
            // on the pixel of the −20 mark; the 24 pixel label box is centred on the mark.
            const auto x = juce::jmax (aligned.getX(), std::round (aligned.getRight() - spacing * (float) step) - 1.0f);
            g.fillRect (x, scale.getY(), 1.0f, labelled ? 4.0f : scale.getHeight());

            if (labelled)
                g.drawText (label, Area (x - 12.0f, scale.getY() + 4.0f, 24.0f, fontHeight + 1.0f), juce::Justification::centred, false);
        }
        else
        {
            // Step 0 is at the top, 0 dB, and the last step at the bottom, as in levelFill and
            // peakLine for vertical bars.
            const auto y = std::round (aligned.getY() + spacing * (float) step);
            g.fillRect (scale.getX(), y, labelled ? 4.0f : scale.getWidth(), 1.0f);

            if (labelled)
                g.drawText (label, Area (scale.getX() + 6.0f, y - fontHeight * 0.5f, scale.getWidth() - 6.0f, fontHeight + 1.0f),
                            juce::Justification::centredLeft, false);
        }
    }
}

void LevelMeterLookAndFeel::paintClipLight (juce::Graphics& g, MeterFlags, juce::Rectangle<float> area, bool clipped)
{
    // An unlit clip light looks like an empty cell.
    paintCell (g, area, findColour (clipped ? LevelMeter::clipLitColourId : LevelMeter::cellFillColourId));
}

void LevelMeterLookAndFeel::paintClipLightFrame (juce::Graphics& g, MeterFlags, juce::Rectangle<float> area)
{
    paintCell (g, area, findColour (LevelMeter::cellFillColourId));
}

void LevelMeterLookAndFeel::paintPeakNumber (juce::Graphics& g, MeterFlags, juce::Rectangle<float> area, float level)
{
    g.setColour (findColour (LevelMeter::cellFillColourId));
    g.fillRect (area);

    const auto db = levelToDb (level, peakNumberFloorDb);
    // The text switches colour once the largest level goes above 0 dB.
    g.setColour (findColour (db > 0.0f ? LevelMeter::peakNumberOverTextColourId : LevelMeter::peakNumberTextColourId));
    g.setFont (juce::Font (area.getHeight() * 0.5f));
    // The font is half the box height, and drawFittedText keeps the text to one line inside the
    // box less 2 pixels.
    g.drawFittedText (peakNumberText (level), area.reduced (2.0f).toNearestInt(), juce::Justification::centred, 1);

    g.setColour (findColour (LevelMeter::cellOutlineColourId));
    g.drawRect (area, 1.0f);
}

void LevelMeterLookAndFeel::paintPeakNumberFrame (juce::Graphics& g, MeterFlags, juce::Rectangle<float> area)
{
    // Only a fill here, with no outline, unlike paintPeakNumber and paintCell.
    g.setColour (findColour (LevelMeter::cellFillColourId));
    g.fillRect (area);
}

//==============================================================================
int LevelMeterLookAndFeel::clipLightAt (MeterFlags flags, juce::Point<int> position, juce::Rectangle<float> area,
                                        const LevelMeterSource* source)
{
    // Returns the channel whose clip light holds the point, or −1 for no source or no hit.
    if (source == nullptr)
        return -1;

    const auto numChannels = source->getNumChannels();

    // The stripes use the source's channel count and the area as given; the first matching channel
    // wins.
    for (int channel = 0; channel < numChannels; ++channel)
        if (clipLightArea (flags, channelArea (flags, area, numChannels, channel)).contains (position.toFloat()))
            return channel;

    return -1;
}

int LevelMeterLookAndFeel::peakNumberAt (MeterFlags flags, juce::Point<int> position, juce::Rectangle<float> area,
                                         const LevelMeterSource* source)
{
    if (source == nullptr)
        return -1;

    const auto numChannels = source->getNumChannels();

    // The same search over the number boxes; without the number flag every box is empty, so the
    // result is −1.
    for (int channel = 0; channel < numChannels; ++channel)
        if (peakNumberArea (flags, channelArea (flags, area, numChannels, channel)).contains (position.toFloat()))
            return channel;

    return -1;
}
