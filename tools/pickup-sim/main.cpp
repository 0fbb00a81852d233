// pickup-sim: a JACK client that stands in for a magnetic pickup excited by a coil, so that the
// measurement can run in a loop without hardware. Its input is the exciter drive, its output what
// the pickup returns; see --help for the electrical values. With --impedance it stands in for an
// impedance measurement instead: the drive through a reference resistor into the pickup, with
// the voltage across the pickup on its first output and the drive itself on its second.

#include "ModelHandOver.h"
#include "ResponseTable.h"
#include "SimulatorOptions.h"

#include <jack/jack.h>

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using curvix::sim::ImpedanceDivider;
using curvix::sim::PickupModel;
using curvix::sim::SimulatorOptions;

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

//==============================================================================
// Hand-over from signal handlers and JACK's notification callbacks to the main thread. These
// callers may only use async-signal-safe calls, so they store atomics and post a semaphore.

/** Wakes the main thread when something in the state below changed. */
sem_t wakeMain;

/** The signal that asked the simulator to stop (SIGINT or SIGTERM), or 0. */
std::atomic<int> stopSignal {0};

/** Set when the JACK server has shut down or dropped the client. */
std::atomic<bool> serverGone {false};

/** The server's latest sample rate as JACK reported it, or 0 before the first report. */
std::atomic<jack_nframes_t> reportedSampleRate {0};

/** The reason the server gave for shutting down; written once before serverGone is set. */
char shutdownReason[256] {};

void onStopSignal (int signalNumber)
{
    stopSignal.store (signalNumber);
    sem_post (&wakeMain);
}

void onServerShutdown (jack_status_t, const char* reason, void*)
{
    size_t i = 0;

    for (; reason != nullptr && reason[i] != '\0' && i + 1 < sizeof (shutdownReason); ++i)
        shutdownReason[i] = reason[i];

    shutdownReason[i] = '\0';
    serverGone.store (true);
    sem_post (&wakeMain);
}

int onSampleRate (jack_nframes_t sampleRate, void*)
{
    reportedSampleRate.store (sampleRate);
    sem_post (&wakeMain);
    return 0;
}

//==============================================================================
/** What the real-time thread works with: the ports and the model hand-over. */
template <typename Model>
struct AudioState
{
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;

    /** The drive V2 of an impedance measurement; unused for the pickup model. */
    jack_port_t* output2 = nullptr;

    std::unique_ptr<curvix::sim::ModelHandOverOf<Model>> models;

    /** Samples arriving at the input that were not numbers (NaN or infinite): a drive that no
        interface should ever be sent. They reach the model as silence. */
    std::atomic<unsigned long> nonFiniteInputs {0};
    std::vector<float> cleanInput;
};

/** The block's input with every sample that is not a number replaced by silence (in the
    state's own buffer), counted; the input itself when all are numbers. */
template <typename Model>
const float* finiteInput (AudioState<Model>& state, jack_nframes_t numFrames) noexcept
{
    const auto* in = static_cast<const float*> (jack_port_get_buffer (state.input, numFrames));
    unsigned long nonFinite = 0;

    for (jack_nframes_t i = 0; i < numFrames; ++i)
        nonFinite += std::isfinite (in[i]) ? 0 : 1;

    if (nonFinite > 0 && numFrames <= state.cleanInput.size())
    {
        state.nonFiniteInputs.fetch_add (nonFinite, std::memory_order_relaxed);

        for (jack_nframes_t i = 0; i < numFrames; ++i)
            state.cleanInput[i] = std::isfinite (in[i]) ? in[i] : 0.0f;

        in = state.cleanInput.data();
    }

    return in;
}

/** JACK's real-time callback: applies the model sample by sample. No allocation, no lock,
    no system call: the model's processing only runs its filters and noise generator. */
int processAudio (jack_nframes_t numFrames, void* arg)
{
    auto& state = *static_cast<AudioState<PickupModel>*> (arg);
    auto& model = state.models->modelForBlock();
    const auto* in = finiteInput (state, numFrames);
    auto* out = static_cast<float*> (jack_port_get_buffer (state.output, numFrames));
    model.process (in, out, (int) numFrames);
    return 0;
}

/** JACK's real-time callback in impedance mode: V1 to "out", V2 to "out2"; the same rules. */
int processImpedance (jack_nframes_t numFrames, void* arg)
{
    auto& state = *static_cast<AudioState<ImpedanceDivider>*> (arg);
    auto& model = state.models->modelForBlock();
    const auto* in = finiteInput (state, numFrames);
    auto* v1 = static_cast<float*> (jack_port_get_buffer (state.output, numFrames));
    auto* v2 = static_cast<float*> (jack_port_get_buffer (state.output2, numFrames));
    model.process (in, v1, v2, (int) numFrames);
    return 0;
}

//==============================================================================
/** Prepares the model for printing at the options' sample rate; says why not on stderr. */
template <typename Model>
bool prepareOffline (Model& model, const SimulatorOptions& options)
{
    try
    {
        model.prepare (options.sampleRate);
        return true;
    }
    catch (const std::invalid_argument& e)
    {
        std::fprintf (stderr, "pickup-sim: unusable %s values: %s\n%s\n",
                      std::is_same_v<Model, ImpedanceDivider> ? "impedance" : "pickup", e.what(),
                      curvix::sim::simulatorUsageLine().c_str());
        return false;
    }
}

/** Writes a table to the options' file ("-": the standard output); says why not on stderr. */
int writeTable (const std::string& text, const SimulatorOptions& options, const char* what)
{
    const auto toStdout = options.responseFile == "-";
    auto* file = toStdout ? stdout : std::fopen (options.responseFile.c_str(), "wb");

    if (file == nullptr)
    {
        std::fprintf (stderr, "pickup-sim: cannot open '%s' for writing: %s\n",
                      options.responseFile.c_str(), std::strerror (errno));
        return exitFailure;
    }

    auto ok = std::fwrite (text.data(), 1, text.size(), file) == text.size();
    ok = (std::fflush (file) == 0) && ok;

    if (! toStdout)
        ok = (std::fclose (file) == 0) && ok;

    if (! ok)
    {
        std::fprintf (stderr, "pickup-sim: cannot write the %s to '%s': %s\n", what,
                      options.responseFile.c_str(), std::strerror (errno));
        return exitFailure;
    }

    return exitSuccess;
}

int printModel (const SimulatorOptions& options)
{
    PickupModel model (options.pickup);

    if (! prepareOffline (model, options))
        return exitUsage;

    std::fputs (curvix::sim::formatModelValues (model).c_str(), stdout);
    return std::fflush (stdout) == 0 ? exitSuccess : exitFailure;
}

int printResponse (const SimulatorOptions& options)
{
    PickupModel model (options.pickup);

    if (! prepareOffline (model, options))
        return exitUsage;

    const auto text = options.responsePhase ? curvix::sim::formatPhaseTable (model) : curvix::sim::formatResponseTable (model);
    return writeTable (text, options, "response");
}

int printImpedance (const SimulatorOptions& options)
{
    ImpedanceDivider model (options.impedance);

    if (! prepareOffline (model, options))
        return exitUsage;

    const auto text = curvix::sim::formatImpedanceTable ([&model, &options] (double hz)
    {
        switch (options.impedanceTable)
        {
            case curvix::sim::ImpedanceTable::circuitPickup:
                return model.getParameters().pickupImpedance (hz);

            case curvix::sim::ImpedanceTable::divider:
                return model.dividerImpedance (hz);

            case curvix::sim::ImpedanceTable::realisedPickup:
                break;
        }

        return model.realisedPickupImpedance (hz);
    });

    return writeTable (text, options, "impedance");
}

/** Opens a JACK client on the chosen server without ever starting a server. */
jack_client_t* openClient (const std::string& clientName, jack_options_t options, const std::string& serverName, jack_status_t& status)
{
    options = (jack_options_t) (options | JackNoStartServer);

    if (serverName.empty())
        return jack_client_open (clientName.c_str(), options, &status);

    return jack_client_open (clientName.c_str(), (jack_options_t) (options | JackServerName), &status, serverName.c_str());
}

/** Explains why the client could not be opened. JACK does not always report a name that is
    already in use as such, so a second, unnamed connection asks the server directly. */
std::string describeOpenFailure (jack_status_t status, const SimulatorOptions& options)
{
    const auto server = options.serverName.empty() ? std::string ("the JACK server") : "the JACK server '" + options.serverName + "'";
    char statusText[32];
    std::snprintf (statusText, sizeof (statusText), "JACK status 0x%x", (unsigned) status);

    jack_status_t checkStatus {};
    auto* check = openClient ("pickup-sim-check", JackNullOption, options.serverName, checkStatus);

    if (check == nullptr)
        return "cannot connect to " + server + " (is it running? pickup-sim never starts one; " + statusText + ")";

    auto* uuid = jack_get_uuid_for_client_name (check, options.clientName.c_str());
    const auto nameInUse = uuid != nullptr || (status & JackNameNotUnique) != 0;

    if (uuid != nullptr)
        jack_free (uuid);

    jack_client_close (check);

    if (nameInUse)
        return "the client name '" + options.clientName + "' is already in use on " + server + " (choose another with --name)";

    return server + " refused a client named '" + options.clientName + "' (" + statusText + ")";
}

/** Waits until a signal handler or JACK callback posts, or until the short deadline when a
    model hand-over is still to be completed. */
void waitForWork (bool handOverOutstanding)
{
    if (! handOverOutstanding)
    {
        while (sem_wait (&wakeMain) != 0 && errno == EINTR)
        {
        }

        return;
    }

    timespec deadline {};
    clock_gettime (CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 50 * 1000 * 1000;

    if (deadline.tv_nsec >= 1000 * 1000 * 1000)
    {
        deadline.tv_nsec -= 1000 * 1000 * 1000;
        ++deadline.tv_sec;
    }

    while (sem_timedwait (&wakeMain, &deadline) != 0 && errno == EINTR)
    {
    }
}

/** Runs the client with the pickup model or, in impedance mode, the impedance divider, until a
    signal or the server's shutdown ends it. */
template <typename Model>
int runClient (const SimulatorOptions& options)
{
    constexpr bool impedance = std::is_same_v<Model, ImpedanceDivider>;
    const auto* values = impedance ? "impedance values" : "pickup values";

    const auto makeModel = [&options]
    {
        if constexpr (impedance)
            return std::make_unique<Model> (options.impedance);
        else
            return std::make_unique<Model> (options.pickup);
    };

    if (sem_init (&wakeMain, 0, 0) != 0)
    {
        std::fprintf (stderr, "pickup-sim: cannot create a semaphore: %s\n", std::strerror (errno));
        return exitFailure;
    }

    // Keep SIGINT and SIGTERM away from JACK's threads (which inherit this mask); the main
    // thread takes them once the client runs, and a signal sent earlier waits till then.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    // A closed pipe on the status output or a server that went away must not end the program
    // without its clean-up; the failed write reports the error instead.
    std::signal (SIGPIPE, SIG_IGN);

    jack_status_t status {};
    auto* client = openClient (options.clientName, JackUseExactName, options.serverName, status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "pickup-sim: %s\n", describeOpenFailure (status, options).c_str());
        return exitFailure;
    }

    const std::string name = jack_get_client_name (client);
    jack_nframes_t preparedRate = jack_get_sample_rate (client);
    auto model = makeModel();

    try
    {
        model->prepare ((double) preparedRate);
    }
    catch (const std::invalid_argument& e)
    {
        std::fprintf (stderr, "pickup-sim: the %s do not suit the server's sample rate of %u Hz: %s\n",
                      values, (unsigned) preparedRate, e.what());
        jack_client_close (client);
        return exitFailure;
    }

    // The resonance as it returns, the interface's response included when it is on.
    double peakHz = 0.0, peakDb = 0.0;

    if constexpr (! impedance)
    {
        peakHz = model->findPeakFrequency (20.0, std::min (20000.0, 0.45 * preparedRate));
        peakDb = model->responseDb (peakHz) - model->responseDb (40.0);
    }

    AudioState<Model> state;
    state.models = std::make_unique<curvix::sim::ModelHandOverOf<Model>> (std::move (model));
    state.input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    state.output = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    if (impedance)
        state.output2 = jack_port_register (client, "out2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    if (state.input == nullptr || state.output == nullptr)
    {
        std::fprintf (stderr, "pickup-sim: cannot register the ports %s:in and %s:out\n", name.c_str(), name.c_str());
        jack_client_close (client);
        return exitFailure;
    }

    if (impedance && state.output2 == nullptr)
    {
        std::fprintf (stderr, "pickup-sim: cannot register the port %s:out2\n", name.c_str());
        jack_client_close (client);
        return exitFailure;
    }

    // Room for the longest period a JACK server runs with, so that cleaning never allocates.
    state.cleanInput.assign (16384, 0.0f);
    jack_set_process_callback (client, impedance ? processImpedance : processAudio, &state);
    jack_on_info_shutdown (client, onServerShutdown, nullptr);

    // JACK may call this at once with the current rate; that is the rate prepared for.
    jack_set_sample_rate_callback (client, onSampleRate, nullptr);

    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "pickup-sim: cannot activate the JACK client %s\n", name.c_str());
        jack_client_close (client);
        return exitFailure;
    }

    const auto setUp = impedance ? curvix::sim::describeImpedanceSetUp (options.impedance)
                                 : curvix::sim::describeInterfaceAndLoopback (options.pickup);

    if (impedance)
    {
        const auto& z = options.impedance;
        char resonance[64] = "";

        if (z.device == curvix::sim::DeviceUnderTest::pickup)
            std::snprintf (resonance, sizeof (resonance), "; resonance of L and C %.0f Hz", z.pickupResonance());

        std::printf ("pickup-sim: running as %s:in -> %s:out (V1), %s:out2 (V2) at %u Hz; %s%s\n",
                     name.c_str(), name.c_str(), name.c_str(), (unsigned) preparedRate, setUp.c_str(), resonance);
    }
    else if (options.pickup.loopback)
        std::printf ("pickup-sim: running as %s:in -> %s:out at %u Hz; %s\n",
                     name.c_str(), name.c_str(), (unsigned) preparedRate, setUp.c_str());
    else
        std::printf ("pickup-sim: running as %s:in -> %s:out at %u Hz; gain %.4g at %g Hz; "
                     "resonance %.0f Hz, %+.2f dB relative to 40 Hz%s%s\n",
                     name.c_str(), name.c_str(), (unsigned) preparedRate, options.pickup.referenceGain,
                     options.pickup.referenceFrequency, peakHz, peakDb, setUp.empty() ? "" : "; ", setUp.c_str());
    std::fflush (stdout);

    pthread_sigmask (SIG_UNBLOCK, &stopSignals, nullptr);

    auto exitCode = exitSuccess;

    for (;;)
    {
        waitForWork (state.models->isHandOverOutstanding());
        state.models->collectRetired();

        if (const auto signalNumber = stopSignal.load(); signalNumber != 0)
        {
            std::printf ("pickup-sim: stopping on %s; %lu input samples were not numbers\n",
                         signalNumber == SIGINT ? "SIGINT" : "SIGTERM", state.nonFiniteInputs.load());
            break;
        }

        if (serverGone.load())
        {
            std::fprintf (stderr, "pickup-sim: the JACK server shut down (%s); quitting\n",
                          shutdownReason[0] != '\0' ? shutdownReason : "no reason given");
            exitCode = exitFailure;
            break;
        }

        const auto newRate = reportedSampleRate.load();

        if (newRate != 0 && newRate != preparedRate)
        {
            // Prepared here, outside the real-time thread; the process callback swaps it in.
            auto next = makeModel();

            try
            {
                next->prepare ((double) newRate);
            }
            catch (const std::invalid_argument& e)
            {
                std::fprintf (stderr, "pickup-sim: the server's sample rate changed to %u Hz, which the %s do not suit: %s; quitting\n",
                              (unsigned) newRate, values, e.what());
                exitCode = exitFailure;
                break;
            }

            state.models->offer (std::move (next));
            preparedRate = newRate;
            std::printf ("pickup-sim: the server's sample rate changed to %u Hz; the model is prepared for it\n",
                         (unsigned) newRate);
        }

        std::fflush (stdout);
    }

    std::fflush (stdout);

    if (! serverGone.load())
        jack_deactivate (client);

    jack_client_close (client);
    state.models.reset();
    sem_destroy (&wakeMain);
    return exitCode;
}
} // namespace

int main (int argc, char* argv[])
{
    const std::vector<std::string> arguments (argv + 1, argv + argc);
    const auto parsed = curvix::sim::parseSimulatorOptions (arguments);

    if (! parsed.error.empty())
    {
        std::fprintf (stderr, "pickup-sim: %s\n%s\n", parsed.error.c_str(), curvix::sim::simulatorUsageLine().c_str());
        return exitUsage;
    }

    switch (parsed.options.action)
    {
        case curvix::sim::SimulatorAction::showHelp:
            std::fputs (curvix::sim::simulatorHelpText().c_str(), stdout);
            return exitSuccess;

        case curvix::sim::SimulatorAction::printResponse:
            return printResponse (parsed.options);

        case curvix::sim::SimulatorAction::printModel:
            return printModel (parsed.options);

        case curvix::sim::SimulatorAction::printImpedance:
            return printImpedance (parsed.options);

        case curvix::sim::SimulatorAction::run:
            break;
    }

    return parsed.options.impedanceMode ? runClient<ImpedanceDivider> (parsed.options)
                                        : runClient<PickupModel> (parsed.options);
}
