#pragma once

#include "pickup-model/PickupModel.h"

#include <string>
#include <vector>

namespace curvix::sim
{

/** What the simulator was asked to do by its command line. */
enum class SimulatorAction
{
    /** Run as a JACK client that passes its input through the pickup model to its output. */
    run,

    /** Write the model's response at the sweep frequencies to a file and quit, without JACK. */
    printResponse,

    /** Print the model's resonance and electrical values and quit, without JACK. */
    printModel,

    /** Print the option summary and quit. */
    showHelp
};

/** Everything the command line sets: the pickup's electrical values and how to run. */
struct SimulatorOptions
{
    /** The electrical set-up to simulate. */
    PickupParameters pickup;

    /** What to do. */
    SimulatorAction action = SimulatorAction::run;

    /** The JACK client name; its ports are "<name>:in" and "<name>:out". */
    std::string clientName = "pickup-sim";

    /** The JACK server to join; empty for the one JACK_DEFAULT_SERVER or the default names. */
    std::string serverName;

    /** Where --print-response writes the table; "-" is the standard output. */
    std::string responseFile;

    /** --print-phase: the response table gives the phase instead of the level. */
    bool responsePhase = false;

    /** A capacitor added across the pickup's output (--added-c), in farads; already included
        in pickup.pickupCapacitance once the options are read. */
    double addedCapacitance = 0.0;

    /** The sample rate the model is prepared for when printing its response, in Hz. */
    double sampleRate = 48000.0;
};

/** The outcome of reading a command line: the options, or a message that says what was wrong. */
struct SimulatorOptionsResult
{
    /** The options read; meaningful only when `error` is empty. */
    SimulatorOptions options;

    /** Empty if the command line was usable, otherwise one line naming the offending option. */
    std::string error;
};

/** The electrical values the simulator uses when no option changes them: the model's typical
    single-coil pickup, with its level pinned at 40 Hz to a gain of 0.1 so that the lowest sweep
    frequency comes back well above the application's weak-signal limit (a 0.25 full-scale
    drive returns an RMS of about 0.0177, -35 dBFS, at 40 Hz). */
PickupParameters defaultSimulatorPickup();

/** Reads the simulator's command-line arguments (without the program name). Values take an
    optional SI multiplier suffix (p n u m k M G, as in 470p or 0.4m); unknown options, missing
    or malformed values and unusable pickup values give an error. */
SimulatorOptionsResult parseSimulatorOptions (const std::vector<std::string>& arguments);

/** The full option summary that --help prints, with every default. */
std::string simulatorHelpText();

/** How the simulator describes the interface and loopback settings in its start-up line:
    "loopback without the pickup" when the pickup is left out, then the interface's corners and
    gain when it is on ("interface 30-12000 Hz, gain -1.5 dB"), joined by "; ", or an empty
    string for the pickup behind an ideal interface. */
std::string describeInterfaceAndLoopback (const PickupParameters& pickup);

/** The one-line synopsis shown after a usage error. */
std::string simulatorUsageLine();

/** Reads a number in the options' format: a finite decimal number with an optional SI
    multiplier suffix. Returns false if the text is not such a number. */
bool parseEngineeringNumber (const std::string& text, double& value);

} // namespace curvix::sim
