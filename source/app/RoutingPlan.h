#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace curvix
{

/**
    Curvix's JACK connections, and what to do with them when its device reopens.

    The framework's JACK device connects Curvix's ports to the system's capture and playback
    ports whenever it opens. After the device was lost (a server that stopped and came back),
    those are not what the user had wired: Curvix's input would then take the system capture
    besides whatever the user connects again, summed into one wrong curve. So the connections
    the ports had are remembered, and after a reopen the framework's ones give way to them.
*/
namespace Routing
{
    /** One connection of one of Curvix's ports: its own port's short name ("in_1", "out_1")
        and the full name of the other port ("pickup-sim:out"). */
    struct Connection
    {
        juce::String ownPort, otherPort;

        bool operator== (const Connection& other) const { return ownPort == other.ownPort && otherPort == other.otherPort; }
        bool operator< (const Connection& other) const
        {
            return ownPort != other.ownPort ? ownPort < other.ownPort : otherPort < other.otherPort;
        }

        bool isInput() const { return ownPort.startsWith ("in_"); }
    };

    /** A set of connections, sorted. */
    using Connections = std::vector<Connection>;

    /** Sorts and drops repeats. */
    Connections normalised (Connections connections);

    /** What to do after a reopen. */
    struct Plan
    {
        Connections disconnect, connect, pending;
    };

    /** Tells whether a port (full name) exists now. */
    using PortExists = std::function<bool (const juce::String&)>;

    /** After a reopen: every connection the device made that was not remembered goes; every
        remembered one comes back, now if its other port exists, else once it appears
        (pending). */
    Plan planRestore (const Connections& remembered, const Connections& now, const PortExists& exists);

    /** The pending connections that can be made now: their other port exists, and an input
        port gets one only while nothing but remembered connections feed it (what the user
        connected meanwhile is never summed with a source of the past). */
    Connections makeableNow (const Connections& pending, const Connections& remembered, const Connections& now, const PortExists& exists);

    /** The connections for the log: "Curvix:in_1 <- pickup-sim:out, Curvix:out_1 -> pickup-sim:in",
        or "none". */
    juce::String describe (const Connections& connections, const juce::String& ownClient);
} // namespace Routing

} // namespace curvix
