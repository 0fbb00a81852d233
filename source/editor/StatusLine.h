#pragma once

#include "engine/PluginProcessor.h"
#include "plots/Plotter.h"

#include <juce_core/juce_core.h>

namespace curvix
{

/**
    What the editor's status line says, as a function of what it knows: the processor's state,
    read once per tick, and the few things the editor keeps itself (a notice after a device
    restart, how recent the last dropout is, whether the resonance table shows the sweep's
    progress).

    A warning (no input, too low a level, no permission to record) comes first while the tone
    is on; below it one notice, most important first: a level that clips, points that ran out of
    time, hum the plain RMS takes in, dropouts, a device restart, and the sweep's progress while
    the table that shows it otherwise is hidden; last the rig calibration: its name while one is
    active (or why the stored one was dropped), and before the sweep's progress a warning when
    the device runs at another rate than the calibration was measured at. Nothing to say hides
    the line.

    In impedance mode the rig calibration plays no part (a ratio of two inputs divides the rig
    out by itself): its place is taken by what the impedance is measured with, the reference
    resistor and the fixture's open and short standards; and an input that an impedance sweep
    cannot measure with is a warning.
*/
class StatusLine
{
public:
    /** Everything the status line depends on. */
    struct Facts
    {
        //==============================================================================
        // From the processor.
        bool generatorRunning = false;
        bool sweeping = false; /**< the tone on and the frequency advancing */
        bool noInputChannel = false;
        bool signalTooLow = false;
        bool inputClipped = false;
        bool silentInput = false; /**< measured, and exactly nothing came in */
        bool synchronous = false;
        juce::uint32 unsettledPoints = 0;
        PluginProcessor::UnsettledCause unsettledCause = PluginProcessor::UnsettledCause::none;
        PluginProcessor::ExcessReading worstExcess;
        double deviceRate = 0.0; /**< the rate the processor was prepared at; 0 before that */

        //==============================================================================
        // From the editor and the application shell.
        bool inputPermissionMissing = false;  /**< a permission model says no (not on Linux) */
        juce::String unconnectedInputPort;     /**< an input port nothing feeds, when there is one */
        juce::uint32 pointsMeasuredAgain = 0;  /**< after dropouts, since the tone went on */
        bool dropoutIsRecent = false;          /**< the last of them a moment ago */
        juce::String restartNotice;            /**< what a device restart did, while it is said */
        bool tableShowsProgress = false;       /**< the resonance table is shown */
        Plotter::SweepProgress progress;
        juce::String calibrationName;          /**< the active rig calibration's; empty for none */
        double calibrationRate = 0.0;          /**< the rate it was measured at; 0 when not known */
        juce::String calibrationNotice;        /**< why no calibration is active after all, while said */
        juce::String levelsNotice;             /**< what the last level probe set, or that one runs */

        //==============================================================================
        // Impedance: the mode, what keeps its sweep from measuring, and what it is measured with.
        bool impedanceMode = false;
        PluginProcessor::ImpedanceInput impedanceInput = PluginProcessor::ImpedanceInput::fine;
        double referenceOhm = 0.0; /**< the reference resistor R_ref */

        /** One of the fixture's standards as the editor keeps it: none, one measured at a date
            ("2026-12-13 20:15:07"; empty when not known), or one the settings held damaged. */
        struct Standard
        {
            enum class State
            {
                missing,
                present,
                damaged
            };

            State state = State::missing;
            juce::String date;
        };

        Standard openStandard, shortStandard;
    };

    /** The facts the processor gives, read from it once; the editor's own stay empty. */
    static Facts read (const PluginProcessor& processor);

    /** What the line says for a set of facts. */
    struct Text
    {
        /** A warning is up: it goes before every notice, and keeps its first text while it lasts. */
        bool warning = false;

        /** The warning for the present conditions (also while none is up). */
        juce::String warningText;

        /** The most important notice; empty for none. */
        juce::String notice;

        /** What a freshly shown line reads; empty when the line is hidden. */
        juce::String shown() const { return warning ? warningText : notice; }
    };

    /** The line's text for the facts: a pure function of them. */
    static Text compose (const Facts& facts);

    /** The notice while audio dropouts make the measurement take points again. */
    static juce::String dropoutText (juce::uint32 pointsMeasuredAgain);

    /** The notice while measurements run out of time, for what made them (empty for none). */
    static juce::String unsettledText (PluginProcessor::UnsettledCause cause, bool synchronous);

    /** The notice while the plain RMS reads above the tone (empty for no excess). */
    static juce::String excessText (PluginProcessor::ExcessReading excess);

    /** What the line says of the rig calibration alone: the rate warning, else
        calibratedPrefix and its name, else the calibration notice; empty for nothing. */
    static juce::String calibrationText (const Facts& facts);

    /** What the line says of the impedance measurement while nothing more important is to be
        said: "impedance: R_ref 100 kΩ, open and short from 2026-12-13", or each standard on
        its own ("open from …", "no short", "the stored short was damaged and is not used"),
        "no open or short" without either. Dates to the day. */
    static juce::String impedanceText (const Facts& facts);

    /** The warnings for an input an impedance sweep cannot measure with. */
    static constexpr const char* impedanceSingleInputText = "Impedance needs two inputs: the second reads the drive at the resistor";
    static constexpr const char* impedanceSilentDriveText = "Nothing on input 2: wire it to the output side of the resistor";

    /** Said before an active calibration's name. */
    static constexpr const char* calibratedPrefix = "calibrated: ";

    /** The notices after a device restart: the sweep stopped, or it goes on after a re-wiring. */
    static constexpr const char* restartStoppedText = "Audio device restarted: sweep stopped";
    static constexpr const char* rewiredText = "Audio wiring changed: measuring again";

    /** The text of a label that has not yet said anything. */
    static constexpr const char* lowSignalText = "Signal level is too low, please adjust volume";

private:
    static juce::String rateWarning (const Facts& facts);
    static juce::String warningText (const Facts& facts);
    static juce::String noticeText (const Facts& facts);
};

} // namespace curvix
