#pragma once

#include "app/RoutingPlan.h"

#include <atomic>
#include <optional>

namespace curvix
{

/**
    Reads and changes the connections of Curvix's own JACK ports, through the JACK library the
    framework has already loaded (nothing is loaded here: without JACK in use, this does
    nothing).

    The framework's JACK client is its own; this keeps a second client without ports, opened
    when first needed and dropped when the server goes away, to look at the graph and to
    connect and disconnect. Curvix's ports are found by its client's name, which JACK makes
    unique ("Curvix", "Curvix-01" for a second Curvix), told apart by the process that owns it.
    Message thread only.
*/
class JackRouting
{
public:
    JackRouting();
    ~JackRouting();

    /** The connections of Curvix's ports now; nothing when no server can be reached or Curvix
        has no ports on it. */
    std::optional<Routing::Connections> connections();

    /** Whether a port of that full name exists now. */
    bool portExists (const juce::String& fullName);

    /** Connects or disconnects one connection; true when done. */
    bool connect (const Routing::Connection& c) { return change (c, true); }
    bool disconnect (const Routing::Connection& c) { return change (c, false); }

    /** Closes the client, as soon as the server is gone: the library keeps what it shares with
        a server for as long as any client of the process is open, and a device opened on a
        server that came back would otherwise be attached to the old one's remains. */
    void release();

    /** The client name Curvix's ports have ("Curvix"), as last found. */
    const juce::String& ownClientName() const noexcept { return ownClient; }

private:
    struct Api;
    bool ready();
    bool change (const Routing::Connection& c, bool shouldConnect);
    juce::String findOwnClient();
    static void serverGone (void* self);

    std::unique_ptr<Api> api;
    void* client = nullptr;
    std::atomic<bool> shutDown {false};
    juce::String ownClient {"Curvix"};

    JUCE_DECLARE_NON_COPYABLE (JackRouting)
};

} // namespace curvix
