/*
 * Works out, by set arithmetic on sorted connection lists, which connections to drop, make now or
 * hold pending after a device reopens, and later which pending ones can be made. Each function
 * normalises its inputs first, because the membership test relies on sorted lists.
 */
#include "app/RoutingPlan.h"

#include <algorithm>

namespace curvix::Routing
{

namespace
{
    bool contains (const Connections& set, const Connection& c)
    {
        return std::binary_search (set.begin(), set.end(), c);
    }
} // namespace

Connections normalised (Connections connections)
{
    std::sort (connections.begin(), connections.end());
    // std::unique drops only adjacent repeats, so the sort has to come first.
    connections.erase (std::unique (connections.begin(), connections.end()), connections.end());
    return connections;
}

Plan planRestore (const Connections& rememberedIn, const Connections& nowIn, const PortExists& exists)
{
    const auto remembered = normalised (rememberedIn);
    const auto now = normalised (nowIn);
    Plan plan;

    for (const auto& c : now)
        if (! contains (remembered, c))
            plan.disconnect.push_back (c);

    // Example: remembered {in_1 <- a:out}, now {in_1 <- system:capture_1}. The capture link goes
    // to disconnect, and in_1 <- a:out goes to connect when a:out exists, else to pending.
    for (const auto& c : remembered)
        if (! contains (now, c))
            (exists (c.otherPort) ? plan.connect : plan.pending).push_back (c);

    return plan;
}

Connections makeableNow (const Connections& pending, const Connections& rememberedIn, const Connections& nowIn, const PortExists& exists)
{
    const auto remembered = normalised (rememberedIn);
    const auto now = normalised (nowIn);
    Connections makeable;

    for (const auto& c : normalised (pending))
    {
        if (contains (now, c) || ! exists (c.otherPort))
            continue;

        // Only inputs are held back, by any current link the remembered set lacks; output links
        // are made regardless.
        const bool fedByOthers = c.isInput()
                                 && std::any_of (now.begin(), now.end(), [&] (const Connection& n)
                                                 { return n.ownPort == c.ownPort && ! contains (remembered, n); });

        if (! fedByOthers)
            makeable.push_back (c);
    }

    return makeable;
}

juce::String describe (const Connections& connections, const juce::String& ownClient)
{
    juce::StringArray parts;

    for (const auto& c : normalised (connections))
        parts.add (ownClient + ":" + c.ownPort + (c.isInput() ? " <- " : " -> ") + c.otherPort);

    return parts.isEmpty() ? juce::String ("none") : parts.joinIntoString (", ");
}

} // namespace curvix::Routing
