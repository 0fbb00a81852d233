#include "app/JackRouting.h"

#include <jack/jack.h>

#include <dlfcn.h>
#include <unistd.h>

namespace curvix
{

/** The functions of the JACK library used here, looked up in the copy already loaded. */
struct JackRouting::Api
{
    template <typename Function>
    static Function find (void* library, const char* name)
    {
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    explicit Api (void* library)
        : clientOpen (find<decltype (clientOpen)> (library, "jack_client_open"))
        , clientClose (find<decltype (clientClose)> (library, "jack_client_close"))
        , onShutdown (find<decltype (onShutdown)> (library, "jack_on_shutdown"))
        , getPorts (find<decltype (getPorts)> (library, "jack_get_ports"))
        , portByName (find<decltype (portByName)> (library, "jack_port_by_name"))
        , allConnections (find<decltype (allConnections)> (library, "jack_port_get_all_connections"))
        , connectPorts (find<decltype (connectPorts)> (library, "jack_connect"))
        , disconnectPorts (find<decltype (disconnectPorts)> (library, "jack_disconnect"))
        , freeMemory (find<decltype (freeMemory)> (library, "jack_free"))
        , clientPid (find<decltype (clientPid)> (library, "jack_get_client_pid"))
    {
    }

    bool complete() const
    {
        return clientOpen != nullptr && clientClose != nullptr && onShutdown != nullptr && getPorts != nullptr && portByName != nullptr
               && allConnections != nullptr && connectPorts != nullptr && disconnectPorts != nullptr && freeMemory != nullptr;
    }

    /** A list the library made, as names, freed. */
    juce::StringArray take (const char** names) const
    {
        juce::StringArray result;

        if (names == nullptr)
            return result;

        for (auto** name = names; *name != nullptr; ++name)
            result.add (juce::String::fromUTF8 (*name));

        freeMemory (names);
        return result;
    }

    jack_client_t* (*clientOpen) (const char*, jack_options_t, jack_status_t*, ...);
    int (*clientClose) (jack_client_t*);
    void (*onShutdown) (jack_client_t*, JackShutdownCallback, void*);
    const char** (*getPorts) (jack_client_t*, const char*, const char*, unsigned long);
    jack_port_t* (*portByName) (jack_client_t*, const char*);
    const char** (*allConnections) (const jack_client_t*, const jack_port_t*);
    int (*connectPorts) (jack_client_t*, const char*, const char*);
    int (*disconnectPorts) (jack_client_t*, const char*, const char*);
    void (*freeMemory) (void*);
    int (*clientPid) (const char*);
};

JackRouting::JackRouting() = default;

JackRouting::~JackRouting()
{
    release();
}

void JackRouting::release()
{
    if (client != nullptr)
        api->clientClose (static_cast<jack_client_t*> (std::exchange (client, nullptr)));

    shutDown.store (false);
}

void JackRouting::serverGone (void* self)
{
    // On the library's thread: only a flag; the client is let go on the message thread.
    static_cast<JackRouting*> (self)->shutDown.store (true);
}

bool JackRouting::ready()
{
    if (api == nullptr)
    {
        // Only the copy the framework loaded when JACK was chosen, never one of our own; its
        // reference keeps the library loaded.
        auto* library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD);

        if (library == nullptr)
            return false;

        api = std::make_unique<Api> (library);
        dlclose (library);

        if (! api->complete())
        {
            api.reset();
            return false;
        }
    }

    // A client whose server went away is of no more use; the library frees it on close.
    if (shutDown.load())
        release();

    if (client == nullptr)
    {
        jack_status_t status {};
        // Named after the process: a JACK client's socket is named after the client alone, so
        // two Curvix processes on two servers must not share a name.
        const auto name = "curvix-routing-" + juce::String ((int) getpid());
        auto* opened = api->clientOpen (name.toRawUTF8(), JackNoStartServer, &status);

        if (opened == nullptr)
            return false;

        api->onShutdown (opened, &JackRouting::serverGone, this);
        client = opened;
    }

    return true;
}

juce::String JackRouting::findOwnClient()
{
    auto* c = static_cast<jack_client_t*> (client);
    juce::StringArray candidates;

    for (const auto& port : api->take (api->getPorts (c, "^Curvix[^:]*:(in|out)_[0-9]+$", nullptr, 0)))
        candidates.addIfNotAlreadyThere (port.upToFirstOccurrenceOf (":", false, false));

    // More than one Curvix on the server: ours is the one this process owns.
    if (candidates.size() > 1 && api->clientPid != nullptr)
        for (const auto& name : candidates)
            if (api->clientPid (name.toRawUTF8()) == (int) getpid())
                return name;

    return candidates.isEmpty() ? juce::String() : candidates[0];
}

std::optional<Routing::Connections> JackRouting::connections()
{
    if (! ready())
        return std::nullopt;

    const auto name = findOwnClient();

    if (name.isEmpty())
        return std::nullopt;

    ownClient = name;
    auto* c = static_cast<jack_client_t*> (client);
    Routing::Connections result;

    for (const auto& port : api->take (api->getPorts (c, (juce::String ("^") + name + ":").toRawUTF8(), nullptr, 0)))
        if (auto* p = api->portByName (c, port.toRawUTF8()))
            for (const auto& other : api->take (api->allConnections (c, p)))
                result.push_back ({port.fromFirstOccurrenceOf (":", false, false), other});

    return Routing::normalised (std::move (result));
}

bool JackRouting::portExists (const juce::String& fullName)
{
    return ready() && api->portByName (static_cast<jack_client_t*> (client), fullName.toRawUTF8()) != nullptr;
}

bool JackRouting::change (const Routing::Connection& connection, bool shouldConnect)
{
    if (! ready())
        return false;

    // JACK names a connection from its source to its destination.
    const auto own = ownClient + ":" + connection.ownPort;
    const auto& source = connection.isInput() ? connection.otherPort : own;
    const auto& destination = connection.isInput() ? own : connection.otherPort;
    auto* c = static_cast<jack_client_t*> (client);

    return (shouldConnect ? api->connectPorts (c, source.toRawUTF8(), destination.toRawUTF8())
                          : api->disconnectPorts (c, source.toRawUTF8(), destination.toRawUTF8()))
           == 0;
}

} // namespace curvix
