// How long one default pass takes on the simulated rig, for the end-to-end tests to hold a real
// sweep through JACK against: the same processor, the simulator's default pickup, the same rate,
// block size, loop latency and drive shaping, but no audio server (and so no dropouts).
//
//   curvix_rig_pass RATE BLOCK LATENCY SIXDB [SYNC FAST [HUM_DB]] [-- SIMULATOR OPTIONS]
//       prints the pass's audio seconds and its worst error against the pickup's exact
//       response, in dB; SYNC and FAST (0 or 1) switch synchronous detection and the fast sweep
//       on, HUM_DB adds the simulator's 50 Hz hum at that level relative to full scale; options
//       after -- set up the pickup as they do for pickup-sim (--hum-hz, --hum-wander, ...)

#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"
#include "SimulatorOptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    // What follows "--" sets up the pickup as the simulator's own options do.
    std::vector<std::string> simulatorArguments;

    for (int i = 1; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--")
        {
            simulatorArguments.assign (argv + i + 1, argv + argc);
            argc = i;
            break;
        }
    }

    const auto simulator = curvix::sim::parseSimulatorOptions (simulatorArguments);

    if ((argc != 5 && argc != 7 && argc != 8) || ! simulator.error.empty())
    {
        std::fprintf (stderr, "usage: curvix_rig_pass RATE BLOCK LATENCY SIXDB(0|1) [SYNC(0|1) FAST(0|1) [HUM_DB]] [-- SIMULATOR OPTIONS]\n%s\n",
                      simulator.error.c_str());
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto rate = std::atof (argv[1]);
    const auto block = std::atoi (argv[2]);
    auto pickup = simulator.options.pickup;
    pickup.latencySamples = std::atoi (argv[3]);
    const bool sixDb = std::atoi (argv[4]) != 0;
    const bool synchronous = argc > 5 && std::atoi (argv[5]) != 0;
    const bool fast = argc > 6 && std::atoi (argv[6]) != 0;

    if (argc > 7)
        pickup.humRms = std::pow (10.0, std::atof (argv[7]) / 20.0);

    curvix::PluginProcessor p;
    curvix::sim::MeasurementRig rig (p, {rate, block, 1, 1}, pickup);

    if (! rig.prepare())
        return 1;

    p.parameters.getParameter ("6dbOctave")->setValueNotifyingHost (sixDb ? 1.0f : 0.0f);
    p.parameters.getParameter ("syncDetection")->setValueNotifyingHost (synchronous ? 1.0f : 0.0f);
    p.parameters.getParameter ("fastSweep")->setValueNotifyingHost (fast ? 1.0f : 0.0f);
    p.generatorOn = true;
    p.swipingOn = true;

    if (! rig.runUntil ([&p] { return p.getPassesCompleted() > 0; }, 1000.0))
        return 1;

    const auto worst = curvix::sim::worstCurveError (rig.getModel(), p.readActivePlot(), sixDb).db;

    std::printf ("%.2f %.4f\n", rig.secondsProcessed(), worst);
    return 0;
}
