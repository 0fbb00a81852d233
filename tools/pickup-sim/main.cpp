// pickup-sim: a JACK client that stands in for a magnetic pickup excited by a coil, so that the
// measurement can run in a loop without hardware. Its input is the exciter drive, its output what
// the pickup returns; see --help for the electrical values.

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
#include <vector>

namespace
{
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
/** What the real-time thread works with: the two ports and the model hand-over. */
struct AudioState
{
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    std::unique_ptr<curvix::sim::ModelHandOver> models;

    /** Samples arriving at the input that were not numbers (NaN or infinite): a drive that no
        interface should ever be sent. They reach the model as silence. */
    std::atomic<unsigned long> nonFiniteInputs {0};
    std::vector<float> cleanInput;
};

/** JACK's real-time callback: applies the model sample by sample. No allocation, no lock,
    no system call: the model's processing only runs its filters and noise generator. */
int processAudio (jack_nframes_t numFrames, void* arg)
{
    auto& state = *static_cast<AudioState*> (arg);
    auto& model = state.models->modelForBlock();
    const auto* in = static_cast<const float*> (jack_port_get_buffer (state.input, numFrames));
    auto* out = static_cast<float*> (jack_port_get_buffer (state.output, numFrames));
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

    model.process (in, out, (int) numFrames);
    return 0;
}

//==============================================================================
/** Prepares the model for printing at the options' sample rate; says why not on stderr. */
bool prepareOffline (PickupModel& model, const SimulatorOptions& options)
{
    try
    {
        model.prepare (options.sampleRate);
        return true;
    }
    catch (const std::invalid_argument& e)
    {
        std::fprintf (stderr, "pickup-sim: unusable pickup values: %s\n%s\n", e.what(),
                      curvix::sim::simulatorUsageLine().c_str());
        return false;
    }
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
        std::fprintf (stderr, "pickup-sim: cannot write the response to '%s': %s\n",
                      options.responseFile.c_str(), std::strerror (errno));
        return exitFailure;
    }

    return exitSuccess;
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

int runClient (const SimulatorOptions& options)
{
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
    auto model = std::make_unique<PickupModel> (options.pickup);

    try
    {
        model->prepare ((double) preparedRate);
    }
    catch (const std::invalid_argument& e)
    {
        std::fprintf (stderr, "pickup-sim: the pickup values do not suit the server's sample rate of %u Hz: %s\n",
                      (unsigned) preparedRate, e.what());
        jack_client_close (client);
        return exitFailure;
    }

    // The resonance as it returns, the interface's response included when it is on.
    const auto peakHz = model->findPeakFrequency (20.0, std::min (20000.0, 0.45 * preparedRate));
    const auto peakDb = model->responseDb (peakHz) - model->responseDb (40.0);

    AudioState state;
    state.models = std::make_unique<curvix::sim::ModelHandOver> (std::move (model));
    state.input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    state.output = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    if (state.input == nullptr || state.output == nullptr)
    {
        std::fprintf (stderr, "pickup-sim: cannot register the ports %s:in and %s:out\n", name.c_str(), name.c_str());
        jack_client_close (client);
        return exitFailure;
    }

    // Room for the longest period a JACK server runs with, so that cleaning never allocates.
    state.cleanInput.assign (16384, 0.0f);
    jack_set_process_callback (client, processAudio, &state);
    jack_on_info_shutdown (client, onServerShutdown, nullptr);

    // JACK may call this at once with the current rate; that is the rate prepared for.
    jack_set_sample_rate_callback (client, onSampleRate, nullptr);

    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "pickup-sim: cannot activate the JACK client %s\n", name.c_str());
        jack_client_close (client);
        return exitFailure;
    }

    const auto setUp = curvix::sim::describeInterfaceAndLoopback (options.pickup);

    if (options.pickup.loopback)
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
            auto next = std::make_unique<PickupModel> (options.pickup);

            try
            {
                next->prepare ((double) newRate);
            }
            catch (const std::invalid_argument& e)
            {
                std::fprintf (stderr, "pickup-sim: the server's sample rate changed to %u Hz, which the pickup values do not suit: %s; quitting\n",
                              (unsigned) newRate, e.what());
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

        case curvix::sim::SimulatorAction::run:
            break;
    }

    return runClient (parsed.options);
}
