// After a reopen, Curvix's JACK ports get back the connections they had, and the ones the
// device made by itself go; an input never gets a source of the past besides a new one.

#include "app/RoutingPlan.h"

#include <gtest/gtest.h>

#include <set>

using namespace curvix;
using namespace curvix::Routing;

namespace
{
// Each connection pairs one of Curvix's own ports with a port of another client.
const Connection fromSimulator {"in_1", "pickup-sim:out"}, toSimulator {"out_1", "pickup-sim:in"};
const Connection fromSystem {"in_1", "system:capture_1"}, toSystem {"out_1", "system:playback_1"};
const Connection fromRecorder {"in_1", "recorder:out"};

// Answers whether a port exists by looking it up in the given set.
PortExists portsAre (std::set<juce::String> names)
{
    return [names = std::move (names)] (const juce::String& port) { return names.count (port) > 0; };
}
} // namespace

TEST (RoutingPlan, TheDevicesOwnConnectionsGiveWayToTheRememberedOnes)
{
    struct Case
    {
        const char* what;
        Connections remembered, now;
        std::set<juce::String> ports;
        Connections disconnect, connect, pending;
    };

    // In each case, connections made now that are not remembered are to be dropped. Remembered
    // ones whose far port exists are to be made, and the rest wait as pending. When now equals
    // remembered, nothing changes.
    const Case cases[] = {
        {"the simulator back at once", {fromSimulator, toSimulator}, {fromSystem, toSystem}, {"pickup-sim:out", "pickup-sim:in", "system:capture_1", "system:playback_1"},
         {fromSystem, toSystem}, {fromSimulator, toSimulator}, {}},
        {"the simulator not back yet", {fromSimulator, toSimulator}, {fromSystem, toSystem}, {"system:capture_1", "system:playback_1"},
         {fromSystem, toSystem}, {}, {fromSimulator, toSimulator}},
        {"wired to nothing before", {}, {fromSystem, toSystem}, {"system:capture_1", "system:playback_1"}, {fromSystem, toSystem}, {}, {}},
        {"the system's ports were the user's too", {fromSystem, toSystem}, {fromSystem, toSystem}, {"system:capture_1", "system:playback_1"}, {}, {}, {}},
        {"two sources the user summed", {fromSimulator, fromRecorder}, {fromSystem}, {"pickup-sim:out", "recorder:out"},
         {fromSystem}, {fromSimulator, fromRecorder}, {}},
    };

    for (const auto& c : cases)
    {
        const auto plan = planRestore (c.remembered, c.now, portsAre (c.ports));
        EXPECT_EQ (plan.disconnect, normalised (c.disconnect)) << c.what;
        EXPECT_EQ (plan.connect, normalised (c.connect)) << c.what;
        EXPECT_EQ (plan.pending, normalised (c.pending)) << c.what;
    }
}

TEST (RoutingPlan, APendingSourceNeverJoinsOneTheUserConnectedMeanwhile)
{
    const Connections pending {fromSimulator, toSimulator}, remembered {fromSimulator, toSimulator};
    const auto all = portsAre ({"pickup-sim:out", "pickup-sim:in", "recorder:out"});

    EXPECT_EQ (makeableNow (pending, remembered, {}, portsAre ({})), Connections {}) << "not there yet";
    EXPECT_EQ (makeableNow (pending, remembered, {}, all), normalised ({fromSimulator, toSimulator})) << "back";
    // in_1 now has a source the user gave it, so the remembered simulator source is held back
    // while the output is still restored; a source that is already there is not made twice.
    EXPECT_EQ (makeableNow (pending, remembered, {fromRecorder}, all), Connections {toSimulator})
        << "the input has a new source: only the output is restored";
    EXPECT_EQ (makeableNow (pending, remembered, {fromSimulator}, all), Connections {toSimulator}) << "already made";
}

TEST (RoutingPlan, TheLogNamesEachConnectionFromCurvixsSide)
{
    // Inputs are written with an arrow pointing in and outputs with one pointing out, each with
    // the client name before Curvix's port. in_1 comes first though it was passed second, and an
    // empty list is written as none.
    EXPECT_EQ (describe ({toSimulator, fromSimulator}, "Curvix"), "Curvix:in_1 <- pickup-sim:out, Curvix:out_1 -> pickup-sim:in");
    EXPECT_EQ (describe ({}, "Curvix"), "none");
}
