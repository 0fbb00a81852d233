#pragma once

#include "meters/LevelMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Draws level meters: the colour table, the areas of every style and every painted element
    of LevelMeter::LookAndFeelMethods.

    One object may draw several meters (the editor shares one between its input and output
    meters). Its colours are ordinary look-and-feel colours (LevelMeter::ColourIds), so the
    owner can change them with setColour; a colour that is not set reads as opaque black.

    The bar gradient is cached: the first bar painted after construction or after a meter was
    resized builds it for its own size, and every later bar of any meter this object draws
    reuses it unchanged. Painting therefore allocates nothing until the next resize.

    The static functions hold the arithmetic of the layout, the level scale and the peak line,
    so that it can be checked without painting.
*/
class LevelMeterLookAndFeel : public juce::LookAndFeel_V3,
                              public LevelMeter::LookAndFeelMethods
{
public:
    using MeterFlags = LevelMeter::MeterFlags;

    /** The lowest level a level bar shows, in dB: the bottom of the 60 dB scale. */
    static constexpr float levelScaleDb = 60.0f;

    /** The lowest reduction a reduction bar shows, in dB: the bottom of the 30 dB scale. */
    static constexpr float reductionScaleDb = 30.0f;

    /** A peak at or below this level draws no peak line, in dB. */
    static constexpr float peakLineFloorDb = -49.0f;

    /** A peak above this level draws the peak line in the warning colour, in dB. */
    static constexpr float peakLineWarnDb = -5.0f;

    /** A peak above this level draws the peak line in the over colour, in dB: the signal is
        about to clip.
    */
    static constexpr float peakLineOverDb = -0.3f;

    /** The lowest level the number box shows, in dB. */
    static constexpr float peakNumberFloorDb = -100.0f;

    //==============================================================================
    /** Creates a look and feel with the default meter colours and no cached gradient. */
    LevelMeterLookAndFeel();

    /** Destroys the look and feel; meters using it must have been given another one first. */
    ~LevelMeterLookAndFeel() override;

    //==============================================================================
    /** The cached gradient of vertical bars: no colours until the first vertical bar is painted. */
    const juce::ColourGradient& getVerticalGradient() const noexcept { return verticalGradient; }

    //==============================================================================
    /** A linear level in dB on a scale that ends at floorDb: floorDb for a level of 0 or less
        and for anything quieter than floorDb.
    */
    static float levelToDb (float level, float floorDb) noexcept;

    /** The content inside the rounded frame of a withBorder meter: the area inset by
        min(width, height) × 0.01 + 3 on every side.
    */
    static juce::Rectangle<float> insetForBorder (juce::Rectangle<float> area) noexcept;

    /** The channel-th of numChannels equal stripes of the area: side by side for vertical
        bars, one below the other for horizontal ones. Never of negative size.
    */
    static juce::Rectangle<float> stripe (juce::Rectangle<float> area, int numChannels, int channel, bool horizontal) noexcept;

    /** A column of the compact layout. The content is cut into 2 × numChannels − 1 equal
        columns (rows for horizontal bars): channel k uses column 2k, the gap between
        channels k and k + 1 is column 2k + 1. With one channel the column is the whole content.
    */
    static juce::Rectangle<float> compactColumn (juce::Rectangle<float> content, int numChannels, int index, bool horizontal) noexcept;

    /** The clip light in a compact column: a small light above a vertical bar, a square at
        the right end of a horizontal one.
    */
    static juce::Rectangle<float> compactClipLight (juce::Rectangle<float> column, bool horizontal) noexcept;

    /** The level bar in a compact column; shorter when the meter shows a number box. */
    static juce::Rectangle<float> compactBar (juce::Rectangle<float> column, bool horizontal, bool withPeakNumber) noexcept;

    /** The scale area in a compact gap column: its bar area moved 2 pixels across and made
        4 pixels thinner (never of negative size).
    */
    static juce::Rectangle<float> compactScale (juce::Rectangle<float> column, bool horizontal, bool withPeakNumber) noexcept;

    /** The number box of a compact meter in a channel's share of the content: below a
        vertical bar, at the left end of a horizontal one.
    */
    static juce::Rectangle<float> compactPeakNumberBox (juce::Rectangle<float> share, bool horizontal) noexcept;

    /** The whole pixels inside a bar's frame, where the level is drawn: one pixel in from
        the frame on every side. The size may come out negative for a tiny bar.
    */
    static juce::Rectangle<float> pixelAlignedBar (juce::Rectangle<float> bar) noexcept;

    /** The part of a pixel-aligned bar filled for a level of levelDb on a scale of scaleDb:
        all of it at 0 dB, nothing at -scaleDb or below; measured from the bottom of a
        vertical bar, from the left end of a horizontal one. Empty when nothing is filled.
    */
    static juce::Rectangle<float> levelFill (juce::Rectangle<float> alignedBar, float levelDb, float scaleDb, bool horizontal) noexcept;

    /** The one-pixel peak line of a pixel-aligned bar for a peak of peakDb on a scale of
        scaleDb, at the end of the part that level would fill; empty when no line is drawn
        (a peak at or below peakLineFloorDb, or a bar without inner width).
    */
    static juce::Rectangle<float> peakLine (juce::Rectangle<float> alignedBar, float peakDb, float scaleDb, bool horizontal) noexcept;

    /** The colour id of the peak line for a peak of peakDb: LevelMeter::peakLineColourId
        at or below -5 dB, LevelMeter::peakLineWarnColourId up to -0.3 dB,
        LevelMeter::peakLineOverColourId above, where the signal is about to clip.
    */
    static int peakLineColourIdFor (float peakDb) noexcept;

    /** The text of the number box for a largest level (linear): the level in dB with one
        decimal place and " dB", at least peakNumberFloorDb.
    */
    static juce::String peakNumberText (float level);

    /** The bar gradient over a pixel-aligned bar: low colour from the quiet end to half way,
        mid colour at three quarters, top colour at full scale.
    */
    static juce::ColourGradient makeBarGradient (juce::Rectangle<float> alignedBar, bool horizontal,
                                                 juce::Colour low, juce::Colour mid, juce::Colour top);

    //==============================================================================
    void applyDefaultColours() override;
    void forgetGradients() override;

    juce::Rectangle<float> innerArea (MeterFlags flags, juce::Rectangle<float> area) override;
    juce::Rectangle<float> channelArea (MeterFlags flags, juce::Rectangle<float> area, int numChannels, int channel) override;
    juce::Rectangle<float> barArea (MeterFlags flags, juce::Rectangle<float> column) override;
    juce::Rectangle<float> scaleArea (MeterFlags flags, juce::Rectangle<float> column) override;
    juce::Rectangle<float> clipLightArea (MeterFlags flags, juce::Rectangle<float> column) override;

    void paintBackground (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area) override;
    void paintLevels (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                      LevelMeterSource* source, int fixedNumChannels, int selectedChannel) override;
    void paintFrames (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                      int numChannels, int fixedNumChannels) override;
    void paintChannelLevels (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                             LevelMeterSource& source, int channel) override;
    void paintChannelFrames (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area) override;
    void paintBar (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> bar, float rmsLevel, float peakLevel) override;
    void paintReduction (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area, float reduction) override;
    void paintBarFrame (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> bar) override;
    void paintScale (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> scale) override;
    void paintClipLight (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area, bool clipped) override;
    void paintClipLightFrame (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area) override;

    juce::Rectangle<float> peakNumberArea (MeterFlags flags, juce::Rectangle<float> column) override;
    void paintPeakNumber (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area, float level) override;
    void paintPeakNumberFrame (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area) override;

    int clipLightAt (MeterFlags flags, juce::Point<int> position, juce::Rectangle<float> area,
                     const LevelMeterSource* source) override;
    int peakNumberAt (MeterFlags flags, juce::Point<int> position, juce::Rectangle<float> area,
                      const LevelMeterSource* source) override;

private:
    //==============================================================================
    /** The column channel k is painted in, for any style. */
    juce::Rectangle<float> channelColumn (MeterFlags flags, juce::Rectangle<float> content, int numChannels, int channel);

    /** Fills an area and draws its one-pixel outline: the look of every empty cell. */
    void paintCell (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill);

    juce::ColourGradient horizontalGradient, verticalGradient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterLookAndFeel)
};
