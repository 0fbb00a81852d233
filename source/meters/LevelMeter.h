#pragma once

#include "meters/LevelMeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class LevelMeterLookAndFeel;

//==============================================================================
/**
    A small component that shows the levels a LevelMeterSource holds: for each channel a bar
    filled with a colour gradient up to the RMS level, a one-pixel line at the held peak and a
    clip light above the bar.

    The meter repaints itself from a timer and leaves every area and every painted element to a
    LevelMeter::LookAndFeelMethods object: the look and feel set on it when that implements the
    interface (a LevelMeterLookAndFeel, typically shared by several meters), otherwise a
    LevelMeterLookAndFeel of its own.

    The meter reads its source through a weak reference, so a meter whose source has been
    destroyed behaves as one without a source: it paints empty frames and ignores clicks.
    Everything here runs on the message thread while the audio thread keeps measuring into
    the source; a frame may combine values of two consecutive blocks, which a display tolerates.
*/
class LevelMeter : public juce::Component,
                   private juce::Timer
{
public:
    //==============================================================================
    /** The style bits a meter is constructed with. Bits without a name here carry no meaning
        for the meter, so any int is a valid set of flags.
    */
    enum MeterFlags : int
    {
        defaultStyle = 0x00,        /**< Bars of equal width side by side, each with its scale. */
        horizontalLayout = 0x01,    /**< Bars run left to right instead of bottom to top. */
        levelsHidden = 0x02,        /**< Every area is the whole channel area; no level bar is painted. */
        selectedChannelOnly = 0x04, /**< Only a selected channel is shown, over the whole area. */
        withBorder = 0x08,          /**< A rounded frame is drawn and the content is inset. */
        reductionDisplay = 0x10,    /**< The bar shows gain reduction on a 30 dB scale. */
        compact = 0x20,             /**< Narrow bars with the clip light above, as the editor shows them. */
        peakNumber = 0x40           /**< A box shows the largest level in dB. */
    };

    /** The look-and-feel colours a meter is painted with. A LevelMeterLookAndFeel sets them
        all to defaults; an owner may change them with setColour on the look and feel.
    */
    enum ColourIds
    {
        peakNumberTextColourId = 0x2200001,     /**< Largest-level text at or below 0 dB. */
        peakNumberOverTextColourId = 0x2200003, /**< Largest-level text above 0 dB. */
        scaleColourId = 0x2200004,              /**< Scale marks. */
        borderColourId = 0x2200005,             /**< The rounded frame of withBorder. */
        meterBackgroundColourId = 0x2200006,    /**< The whole meter's background. */
        clipLitColourId = 0x2200007,            /**< The clip light while the channel clips. */
        cellOutlineColourId = 0x2200009,        /**< One-pixel outline of bar, clip light and number box. */
        cellFillColourId = 0x220000a,           /**< Bar background, unlit clip light, number box. */
        peakLineColourId = 0x220000b,           /**< Peak line at or below -5 dB. */
        peakLineWarnColourId = 0x220000c,       /**< Peak line above -5 dB up to -0.3 dB. */
        peakLineOverColourId = 0x220000d,       /**< Peak line above -0.3 dB: the signal is about to clip. */
        gradientLowColourId = 0x220000e,        /**< Bar gradient from the bottom to half way up. */
        gradientMidColourId = 0x220000f,        /**< Bar gradient at three quarters. */
        gradientTopColourId = 0x2200010,        /**< Bar gradient at the top (0 dB). */
        reductionColourId = 0x2200011           /**< Gain-reduction bar. */
    };

    /** Passed as a fixed channel count or a selected channel when there is none. */
    static constexpr int none = -1;

    //==============================================================================
    /**
        Everything a meter paints and every area it needs, so that a look and feel decides the
        appearance. Every operation receives the meter's flags. Areas are in the meter's own
        coordinates.
    */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** Sets every meter colour to its default. */
        virtual void applyDefaultColours() = 0;

        /** Forgets the cached bar gradients, so that the next bar painted builds them anew
            for its own size; a meter calls it when it is resized.
        */
        virtual void forgetGradients() = 0;

        /** The content area inside the meter's bounds (inside the frame with withBorder). */
        virtual juce::Rectangle<float> innerArea (MeterFlags flags, juce::Rectangle<float> area) = 0;

        /** The share of the content that belongs to one of numChannels channels; clicks are
            located by these shares.
        */
        virtual juce::Rectangle<float> channelArea (MeterFlags flags, juce::Rectangle<float> area, int numChannels, int channel) = 0;

        /** The level bar inside one channel's column. */
        virtual juce::Rectangle<float> barArea (MeterFlags flags, juce::Rectangle<float> column) = 0;

        /** Where the scale marks go in a column. */
        virtual juce::Rectangle<float> scaleArea (MeterFlags flags, juce::Rectangle<float> column) = 0;

        /** The clip light of one channel's column. */
        virtual juce::Rectangle<float> clipLightArea (MeterFlags flags, juce::Rectangle<float> column) = 0;

        /** Paints what lies behind everything else. */
        virtual void paintBackground (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area) = 0;

        /** Paints the levels of every channel of the source (nothing without one). The channel
            count is fixedNumChannels unless that is LevelMeter::none; selectedChannel matters
            only with selectedChannelOnly.
        */
        virtual void paintLevels (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                  LevelMeterSource* source, int fixedNumChannels, int selectedChannel) = 0;

        /** Paints the empty frames of numChannels channels (fixedNumChannels unless that is
            LevelMeter::none): what a meter shows before any level arrives.
        */
        virtual void paintFrames (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                  int numChannels, int fixedNumChannels) = 0;

        /** Paints one channel's levels into its column. */
        virtual void paintChannelLevels (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                         LevelMeterSource& source, int channel) = 0;

        /** Paints one channel's empty frames into its column. */
        virtual void paintChannelFrames (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area) = 0;

        /** Paints the level bar: filled up to the RMS level, with a line at the peak level
            (both linear, 1.0 being full scale).
        */
        virtual void paintBar (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> bar, float rmsLevel, float peakLevel) = 0;

        /** Paints a gain reduction (a factor below 1) over the area. */
        virtual void paintReduction (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area, float reduction) = 0;

        /** Paints an empty bar. */
        virtual void paintBarFrame (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> bar) = 0;

        /** Paints the scale marks. */
        virtual void paintScale (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> scale) = 0;

        /** Paints the clip light, lit while the channel clips. */
        virtual void paintClipLight (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area, bool clipped) = 0;

        /** Paints an unlit clip light. */
        virtual void paintClipLightFrame (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area) = 0;

        /** The box that shows the largest level in a column; empty when the style has none. */
        virtual juce::Rectangle<float> peakNumberArea (MeterFlags flags, juce::Rectangle<float> column) = 0;

        /** Paints the largest level (linear) in dB into its box. */
        virtual void paintPeakNumber (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area, float level) = 0;

        /** Paints an empty number box. */
        virtual void paintPeakNumberFrame (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area) = 0;

        /** The channel whose clip light contains the point, or -1. area is the content area. */
        virtual int clipLightAt (MeterFlags flags, juce::Point<int> position, juce::Rectangle<float> area,
                                 const LevelMeterSource* source) = 0;

        /** The channel whose number box contains the point, or -1. area is the content area. */
        virtual int peakNumberAt (MeterFlags flags, juce::Point<int> position, juce::Rectangle<float> area,
                                  const LevelMeterSource* source) = 0;
    };

    //==============================================================================
    /** What a click on a clip light or a number box does: gets the meter, the channel clicked
        and the click's modifier keys.
    */
    using ClickHandler = std::function<void (LevelMeter& meter, int channel, juce::ModifierKeys modifiers)>;

    /** Creates a meter of the given style (a combination of MeterFlags; other bits are
        ignored) with no source, refreshing 30 times a second.
    */
    explicit LevelMeter (int flags = defaultStyle);

    /** Destroys the meter; its source is not touched. */
    ~LevelMeter() override;

    //==============================================================================
    /** Shows the levels of the given source, or none with nullptr. The meter only keeps a
        weak reference: the source may be destroyed first.
    */
    void setSource (LevelMeterSource* newSource);

    /** The source shown, or nullptr when there is none or it has been destroyed. */
    LevelMeterSource* getSource() const noexcept;

    /** Sets how often per second the meter repaints with the latest levels. */
    void setRefreshRate (int refreshRateHz);

    /** How often per second the meter repaints. */
    int getRefreshRate() const noexcept { return refreshRate; }

    /** The style the meter was constructed with. */
    MeterFlags getFlags() const noexcept { return meterFlags; }

    /** The drawing interface in use: the meter's look and feel if it implements one,
        otherwise a LevelMeterLookAndFeel the meter owns.
    */
    LookAndFeelMethods& getMeterMethods() const noexcept { return *methods; }

    //==============================================================================
    /** Called when a clip light is clicked with the left button. By default it forgets the
        source's largest levels and clears its clip flags, so the user acknowledges a clip.
    */
    ClickHandler whenClipLightClicked;

    /** Called when a number box is clicked with the left button; by default the same reset
        as a click on a clip light.
    */
    ClickHandler whenPeakNumberClicked;

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;
    /** @internal */
    void parentHierarchyChanged() override;
    /** @internal */
    void lookAndFeelChanged() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** Repaints when the source has new levels; runs at the refresh rate. */
    void timerCallback() override;

private:
    static void resetSource (LevelMeter& meter, int channel, juce::ModifierKeys modifiers);

    const MeterFlags meterFlags;
    juce::WeakReference<LevelMeterSource, juce::ReferenceCountedObject> source;
    int refreshRate = 30;
    std::unique_ptr<LevelMeterLookAndFeel> fallbackLookAndFeel;
    LookAndFeelMethods* methods = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
