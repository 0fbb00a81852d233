/*
 * Checks that the enforcer, wrapped around a recording callback, passes one device callback on in
 * blocks no longer than the size it was prepared for. The channel pointers of each block must be
 * moved on by the samples that earlier blocks took. Each handed-on block is recorded with its
 * sample count, its channel counts and its first input and output pointers. The tests compare
 * these with the buffers they passed in.
 */
#include "app/PluginHolder.h"

#include <gtest/gtest.h>

#include <vector>

using Enforcer = curvix::PluginHolder::CallbackMaxSizeEnforcer;

namespace
{
/** Records every block the enforcer hands on. */
struct RecordingCallback : juce::AudioIODeviceCallback
{
    struct Call
    {
        int numSamples, numIns, numOuts;
        const float* in0;
        float* out0;
    };

    std::vector<Call> calls;

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        // Only the first channel pointer of each side is kept, and only when that side has
        // channels, so a side with zero channels never reads its array.
        calls.push_back ({numSamples, numIns, numOuts, numIns > 0 ? ins[0] : nullptr, numOuts > 0 ? outs[0] : nullptr});
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};
} // namespace

TEST (CallbackMaxSizeEnforcer, SplitsLongCallbacksIntoDeviceSizedBlocks)
{
    struct Case
    {
        int bufferSize, callbackSamples;
        std::vector<int> expectedBlocks;
    };

    // 1500 samples at 512 come as 512, 512 and 1500 - 1024 = 476, and zero samples make no call at
    // all.
    const Case cases[] = {
        {512, 1500, {512, 512, 476}},
        {512, 512, {512}},
        {512, 100, {100}},
        {512, 0, {}},
        {256, 1024, {256, 256, 256, 256}},
    };

    for (const auto& c : cases)
    {
        RecordingCallback inner;
        Enforcer enforcer (inner);
        enforcer.prepare (c.bufferSize, 1, 2);

        // 2048 samples per buffer covers the longest case, 1500.
        std::vector<float> in (2048), outLeft (2048), outRight (2048);
        const float* ins[] = {in.data()};
        float* outs[] = {outLeft.data(), outRight.data()};

        enforcer.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, c.callbackSamples, {});

        ASSERT_EQ (inner.calls.size(), c.expectedBlocks.size()) << c.callbackSamples;
        int position = 0;

        for (size_t k = 0; k < inner.calls.size(); ++k)
        {
            const auto& call = inner.calls[k];
            EXPECT_EQ (call.numSamples, c.expectedBlocks[k]);
            EXPECT_EQ (call.numIns, 1);
            EXPECT_EQ (call.numOuts, 2);
            EXPECT_EQ (call.in0, in.data() + position) << "input pointer advanced by what was handed over";
            EXPECT_EQ (call.out0, outLeft.data() + position);
            position += call.numSamples;
        }
    }
}

TEST (CallbackMaxSizeEnforcer, NeverIndexesBeyondTheChannelsHandedOver)
{
    RecordingCallback inner;
    Enforcer enforcer (inner);
    enforcer.prepare (512, 2, 2);

    std::vector<float> out (512);
    float* outs[] = {out.data()};
    // Prepared for two inputs and two outputs but called with none and one: the counts handed on
    // must be the ones given, not the prepared ones.
    enforcer.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 1, 512, {});

    ASSERT_EQ (inner.calls.size(), 1u);
    EXPECT_EQ (inner.calls[0].numIns, 0);
    EXPECT_EQ (inner.calls[0].numOuts, 1);
}
