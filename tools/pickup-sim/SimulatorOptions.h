#pragma once

#include "pickup-model/ImpedanceDivider.h"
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

    /** Write an impedance at the sweep frequencies to a file and quit, without JACK (with
        --impedance only; which one, SimulatorOptions::impedanceTable says). */
    printImpedance,

    /** Print the option summary and quit. */
    showHelp
};

/** The impedance tables the simulator writes in impedance mode. */
enum class ImpedanceTable
{
    /** --print-impedance: the pickup's impedance as the running model realises it at the sample
        rate (ImpedanceDivider::realisedPickupImpedance()), what an open/short-corrected
        measurement through the simulator finds. */
    realisedPickup,

    /** --print-circuit-impedance: the pickup circuit's own impedance, without discretisation. */
    circuitPickup,

    /** --print-divider: what the divider shows for the chosen device without corrections,
        R_ref V1 / (V2 - V1) from the running model's responses (the input and leads included). */
    divider
};

/** Everything the command line sets: the pickup's electrical values and how to run. */
struct SimulatorOptions
{
    /** The electrical set-up to simulate (without --impedance). */
    PickupParameters pickup;

    /** --impedance: simulate an impedance measurement through a reference resistor instead of
        the exciter and pickup. Its client has a second output port "out2" (V2, the drive) beside
        "out" (V1, across the device). */
    bool impedanceMode = false;

    /** The impedance measurement's values, complete once the options are read in impedance
        mode: the pickup's values (from --pickup-l, --pickup-r, --pickup-c and --added-c, or the
        impedance defaults 4.4 H, 8.2 kohm, 650 pF), latency, hum, noise, prewarping and
        interface are copied into it from the shared options. */
    ImpedanceParameters impedance;

    /** Which impedance table SimulatorAction::printImpedance writes. */
    ImpedanceTable impedanceTable = ImpedanceTable::realisedPickup;

    /** What to do. */
    SimulatorAction action = SimulatorAction::run;

    /** The JACK client name; its ports are "<name>:in" and "<name>:out". */
    std::string clientName = "pickup-sim";

    /** The JACK server to join; empty for the one JACK_DEFAULT_SERVER or the default names. */
    std::string serverName;

    /** Where --print-response, --print-phase or an impedance table goes; "-" is the standard output. */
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

/** How the simulator describes an impedance set-up in its start-up line: the reference
    resistor, the device at the leads, the input, and the interface when it is on, as in
    "divider R_ref 10kohm into the pickup 4.4H, 8.2kohm, 650pF behind leads of 0.5ohm; input
    1Mohm || 100pF" (the leads' resistance in plain ohms). */
std::string describeImpedanceSetUp (const ImpedanceParameters& impedance);

/** The one-line synopsis shown after a usage error. */
std::string simulatorUsageLine();

/** Reads a number in the options' format: a finite decimal number with an optional SI
    multiplier suffix. Returns false if the text is not such a number. */
bool parseEngineeringNumber (const std::string& text, double& value);

} // namespace curvix::sim
