// pickup_sim_probe: a small JACK client for the tests. It wires itself in a loop through a
// running pickup-sim (probe:out -> sim:in, sim:out -> probe:in), plays an impulse and then a
// 0.25 full-scale sine at 40 Hz, 1 kHz, the resonance and 10 kHz, records what comes back and
// compares it with the pickup model built from the same options the simulator was given.
//
// With --impedance among the options it records the simulator's second output too
// (sim:out2 -> probe:in2) and compares both channels with the impedance divider's responses, at
// the pickup's resonance of L and C instead of the response's peak.
//
// Usage: pickup_sim_probe [pickup-sim options]. Exit status 0 if every level lies within
// 0.05 dB of the model and the impulse arrives after the model's latency plus whole JACK periods.

#include "SimulatorOptions.h"
#include "support/DbError.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace curvix::sim;

constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double drive = 0.25;
constexpr double impulseHeight = 0.5;
constexpr double toleranceDb = 0.05;

/** The recording: segment 0 holds the impulse, segment k > 0 the tone at frequencies[k - 1]. */
struct Probe
{
    jack_port_t* output = nullptr;
    jack_port_t* input = nullptr;

    /** The second input, for an impedance measurement's V2; null otherwise. */
    jack_port_t* input2 = nullptr;

    double sampleRate = 48000.0;
    std::vector<double> frequencies;
    size_t segmentLength = 0;
    std::vector<float> recording, recording2;
    std::atomic<bool> playing {false};
    std::atomic<size_t> position {0};
    std::atomic<unsigned> cycles {0};
};

int processProbe (jack_nframes_t numFrames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (probe.output, numFrames));
    const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.input, numFrames));
    const auto* in2 = probe.input2 != nullptr ? static_cast<const float*> (jack_port_get_buffer (probe.input2, numFrames)) : nullptr;
    auto n = probe.position.load (std::memory_order_relaxed);
    const auto playing = probe.playing.load (std::memory_order_acquire);

    for (jack_nframes_t i = 0; i < numFrames; ++i)
    {
        float sample = 0.0f;

        if (playing && n < probe.recording.size())
        {
            const auto segment = n / probe.segmentLength;
            const auto t = n % probe.segmentLength;

            if (segment == 0)
                sample = t == 0 ? (float) impulseHeight : 0.0f;
            else
                sample = (float) (drive * std::sin (2.0 * pi * probe.frequencies[segment - 1] * (double) t / probe.sampleRate));

            if (in2 != nullptr)
                probe.recording2[n] = in2[i];

            probe.recording[n++] = in[i];
        }

        out[i] = sample;
    }

    probe.position.store (n, std::memory_order_release);
    probe.cycles.fetch_add (1, std::memory_order_release);
    return 0;
}

/** RMS of the recording from `start` over `count` samples. */
double rmsOf (const std::vector<float>& x, size_t start, size_t count)
{
    double sum = 0.0;

    for (size_t i = start; i < start + count; ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) count);
}

/** RMS of a steady tone in the second half of a segment: the median over four windows of
    whole periods, so that one late cycle of the dummy device cannot spoil the result. */
double toneRms (const std::vector<float>& x, size_t segmentStart, size_t segmentLength, double hz, double rate)
{
    const auto windowLength = (double) segmentLength / 8.0;
    const auto periods = std::floor (windowLength * hz / rate);
    const auto count = (size_t) std::llround (periods * rate / hz);

    std::vector<double> levels;

    for (int w = 0; w < 4; ++w)
        levels.push_back (rmsOf (x, segmentStart + segmentLength / 2 + (size_t) (w * windowLength), count));

    std::sort (levels.begin(), levels.end());
    return 0.5 * (levels[1] + levels[2]);
}

bool waitUntil (const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto parsed = parseSimulatorOptions ({argv + 1, argv + argc});

    if (! parsed.error.empty())
    {
        std::fprintf (stderr, "probe: %s\n", parsed.error.c_str());
        return 2;
    }

    const auto& options = parsed.options;
    auto openOptions = (jack_options_t) (JackNoStartServer | (options.serverName.empty() ? 0 : JackServerName));
    jack_status_t status {};
    auto* client = jack_client_open ("pickup-sim-probe", openOptions, &status, options.serverName.c_str());

    if (client == nullptr)
    {
        std::fprintf (stderr, "probe: cannot open a JACK client (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    Probe probe;
    probe.sampleRate = jack_get_sample_rate (client);

    const auto impedance = options.impedanceMode;
    PickupModel model (options.pickup);
    ImpedanceDivider divider (options.impedance);

    if (impedance)
        divider.prepare (probe.sampleRate);
    else
        model.prepare (probe.sampleRate);

    const auto peakHz = impedance ? std::round (options.impedance.pickupResonance())
                                  : model.findPeakFrequency (1000.0, std::min (20000.0, 0.45 * probe.sampleRate));
    probe.frequencies = {40.0, 1000.0, peakHz, 10000.0};
    probe.segmentLength = (size_t) (probe.sampleRate / 2);
    probe.recording.assign (probe.segmentLength * (1 + probe.frequencies.size()), 0.0f);
    probe.recording2.assign (impedance ? probe.recording.size() : 0, 0.0f);

    probe.output = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    probe.input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    if (impedance)
        probe.input2 = jack_port_register (client, "in2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    jack_set_process_callback (client, processProbe, &probe);

    const auto simIn = options.clientName + ":in";
    const auto simOut = options.clientName + ":out";
    const auto simOut2 = options.clientName + ":out2";
    const auto probeOut = std::string (jack_get_client_name (client)) + ":out";
    const auto probeIn = std::string (jack_get_client_name (client)) + ":in";
    const auto probeIn2 = std::string (jack_get_client_name (client)) + ":in2";

    if (probe.output == nullptr || probe.input == nullptr || (impedance && probe.input2 == nullptr) || jack_activate (client) != 0
        || jack_connect (client, probeOut.c_str(), simIn.c_str()) != 0 || jack_connect (client, simOut.c_str(), probeIn.c_str()) != 0
        || (impedance && jack_connect (client, simOut2.c_str(), probeIn2.c_str()) != 0))
    {
        std::fprintf (stderr, "probe: cannot set up the loop %s -> %s, %s -> %s%s\n",
                      probeOut.c_str(), simIn.c_str(), simOut.c_str(), probeIn.c_str(),
                      impedance ? (", " + simOut2 + " -> " + probeIn2).c_str() : "");
        jack_client_close (client);
        return 1;
    }

    // Let a few cycles pass so that the new connections are part of the graph, then play.
    const auto cyclesAtStart = probe.cycles.load();
    const auto settled = waitUntil ([&]
                                    { return probe.cycles.load() >= cyclesAtStart + 4; },
                                    10.0);
    probe.playing.store (true, std::memory_order_release);
    const auto finished = settled && waitUntil ([&]
                                                { return probe.position.load (std::memory_order_acquire) >= probe.recording.size(); },
                                                60.0);
    const auto bufferSize = jack_get_buffer_size (client);

    jack_deactivate (client);
    jack_client_close (client);

    if (! finished)
    {
        std::fprintf (stderr, "probe: the JACK server did not run the probe (%u cycles)\n", probe.cycles.load());
        return 1;
    }

    auto ok = true;

    // The impulse: the model's own peak position (latency included) plus whole JACK periods.
    {
        PickupModel offline (options.pickup);
        ImpedanceDivider offlineDivider (options.impedance);
        if (impedance)
            offlineDivider.prepare (probe.sampleRate);
        else
            offline.prepare (probe.sampleRate);

        size_t expectedPeak = 0;
        double expectedLevel = 0.0;

        for (size_t i = 0; i < probe.segmentLength; ++i)
        {
            const auto x = i == 0 ? impulseHeight : 0.0;
            const auto y = std::abs (impedance ? offlineDivider.processSample (x).v1 : offline.processSample (x));

            if (y > expectedLevel)
            {
                expectedLevel = y;
                expectedPeak = i;
            }
        }

        const auto& r = probe.recording;
        const auto measuredPeak = (size_t) (std::max_element (r.begin(), r.begin() + (long) probe.segmentLength,
                                                              [] (float a, float b)
                                                              { return std::abs (a) < std::abs (b); }) -
                                            r.begin());
        const auto loopDelay = (long) measuredPeak - (long) expectedPeak;
        const auto wholePeriods = loopDelay >= 0 && loopDelay % (long) bufferSize == 0 && loopDelay <= 4 * (long) bufferSize;

        std::printf ("impulse peak at sample %zu, model %zu (latency %d): loop delay %ld samples, %s\n",
                     measuredPeak, expectedPeak, impedance ? options.impedance.latencySamples : options.pickup.latencySamples, loopDelay,
                     wholePeriods ? "whole JACK periods" : "NOT whole JACK periods");
        ok = ok && wholePeriods;
    }

    // Each channel recorded: the pickup's return, or V1 and then V2 of the impedance divider.
    for (const auto channel : {1, 2})
    {
        if (channel == 2 && ! impedance)
            break;

        const auto& recording = channel == 1 ? probe.recording : probe.recording2;

        for (size_t k = 0; k < probe.frequencies.size(); ++k)
        {
            const auto hz = probe.frequencies[k];
            const auto measured = toneRms (recording, (k + 1) * probe.segmentLength, probe.segmentLength, hz, probe.sampleRate);
            const auto response = ! impedance ? model.response (hz) : channel == 1 ? divider.responses (hz).v1 : divider.responses (hz).v2;
            const auto expected = drive / std::sqrt (2.0) * std::abs (response);
            const auto deviationDb = levelDifferenceDb (measured, expected);
            const auto good = dbError (measured, expected) <= toleranceDb;

            std::printf ("%stone %.1f Hz: rms %.6f (%.2f dBFS), model %.6f, deviation %+.4f dB %s\n", impedance ? (channel == 1 ? "V1 " : "V2 ") : "",
                         hz, measured, 20.0 * std::log10 (measured), expected, deviationDb, good ? "ok" : "FAIL");
            ok = ok && good;
        }
    }

    return ok ? 0 : 1;
}
