#pragma once

#include "measurement/Phasor.h"
#include "measurement/SineFit.h"

#include <array>
#include <cstdint>

namespace curvix
{

/**
    A short look at the device under test before a sweep, to set the drive: how much comes back
    at its strongest, how much at the bottom of the range, and how loud the input is with the
    generator silent.

    It plays its own tone, block by block: first nothing (the noise floor), then a tone at a
    dozen frequencies spread evenly in log frequency over the range, then a golden-section search
    for the strongest return between the neighbours of the strongest of those (a pickup's
    resonance is narrow). At each it waits for the loop to settle and fits a sine at the tone's
    frequency to what came back; a return that reaches full scale is measured again 20 dB lower.
    The caller renders the tone: toneHz() at relative level toneLevel() times the drive the
    sweep would give that frequency. A probe of a range from 40 Hz takes about 2.5 s.

    Plain C++ for the audio thread: nothing allocates, nothing waits.
*/
class LevelProbe
{
public:
    /** What the probe found, at the drive the sweep would use (toneLevel() taken out). */
    struct Result
    {
        /** The largest return's amplitude (the fitted sine's peak), full scale 1, and where. */
        double strongest = 0.0, strongestHz = 0.0;

        /** The return's RMS at the bottom of the range. */
        double lowestRms = 0.0;

        /** The input's RMS with the generator silent: noise and hum. */
        double noiseRms = 0.0;

        /** Some return was measured; false when nothing came back above the noise anywhere. */
        bool valid = false;
    };

    /** Starts a probe of the range [lowHz, highHz] (whole blocks of blockSize samples). */
    void start (double sampleRate, int blockSize, double lowHz, double highHz) noexcept;

    /** Stops a probe; running() is then false and the result stays as it was. */
    void cancel() noexcept { stage = Stage::idle; }

    bool running() const noexcept { return stage != Stage::idle; }

    /** The tone to play in the next block; 0 for silence. */
    double toneHz() const noexcept { return stage == Stage::noise ? 0.0 : frequency; }

    /** The tone's level relative to the sweep's drive at toneHz(): 1, or 0.1 after a clip. */
    double toneLevel() const noexcept { return level; }

    /** Takes the block that came back while the tone of toneHz() and toneLevel() played (after
        the previous call), and moves on. */
    void addBlock (const float* samples, int numSamples) noexcept;

    /** The last probe's findings; valid once running() turned false after start(). */
    const Result& getResult() const noexcept { return result; }

    /** The frequencies spread over the range before the search. */
    static constexpr int coarseSteps = 12;

    /** Golden-section steps between the strongest coarse frequency's neighbours. */
    static constexpr int searchSteps = 7;

private:
    enum class Stage
    {
        idle,
        noise,
        coarse,
        search
    };

    void beginTone (double hz) noexcept;
    void finishTone (double amplitude) noexcept;
    double coarseHz (int k) const noexcept;

    Stage stage = Stage::idle;
    double rate = 48000.0, low = 40.0, high = 10000.0;
    int block = 512, settleBlocks = 0, measureBlocks = 0, blocksLeft = 0, toneClock = 0;
    double frequency = 0.0, level = 1.0;
    bool clipped = false, probingC = false;
    int retries = 0;

    // What came back: the input's squares (noise), and the sine fit at the tone.
    double squares = 0.0;
    std::uint64_t count = 0;
    SinePairSums sums;
    Phasor reference;

    // The coarse returns, and the search's bracket in log frequency.
    std::array<double, coarseSteps> coarse {};
    int step = 0;
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0, fc = 0.0, fd = 0.0;

    Result result;
};

} // namespace curvix
