/*
 * Tests ModelHandOver, which lets one thread offer prepared PickupModels while another asks for
 * the model to use in each block. An offered model is taken at the next modelForBlock call. The
 * model it replaces stays with the hand-over, and the hand-over stays outstanding, until
 * collectRetired reports and clears it. Until then a newer offer waits, and an offer not yet taken
 * is replaced by a later one. The last test calls modelForBlock on its own thread against 300
 * offers and checks that the final offer is the one left running.
 */
#include "ModelHandOver.h"
#include "SimulatorOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace curvix::sim
{
namespace
{
    // Builds the default simulator pickup prepared at the given rate. The rate is the only thing
    // each test reads back, through getSampleRate, to tell one model from another.
    std::unique_ptr<PickupModel> modelAt (double sampleRate)
    {
        auto model = std::make_unique<PickupModel> (defaultSimulatorPickup());
        model->prepare (sampleRate);
        return model;
    }

    TEST (ModelHandOver, TheFirstModelRunsUntilAnotherIsOffered)
    {
        ModelHandOver handOver (modelAt (48000.0));
        EXPECT_FALSE (handOver.isHandOverOutstanding());
        EXPECT_EQ (handOver.modelForBlock().getSampleRate(), 48000.0);
        EXPECT_EQ (handOver.modelForBlock().getSampleRate(), 48000.0);
        EXPECT_FALSE (handOver.collectRetired());
    }

    TEST (ModelHandOver, AnOfferedModelIsTakenAtTheNextBlockAndTheOldOneCollected)
    {
        ModelHandOver handOver (modelAt (48000.0));
        handOver.offer (modelAt (44100.0));
        EXPECT_TRUE (handOver.isHandOverOutstanding());

        EXPECT_EQ (handOver.modelForBlock().getSampleRate(), 44100.0);
        // The swap alone does not end the hand-over: the retired 48 kHz model is still held until
        // it is collected, and a second collect then finds nothing.
        EXPECT_TRUE (handOver.isHandOverOutstanding());
        EXPECT_TRUE (handOver.collectRetired());
        EXPECT_FALSE (handOver.isHandOverOutstanding());
        EXPECT_FALSE (handOver.collectRetired());
    }

    TEST (ModelHandOver, ALaterOfferReplacesOneNotYetTaken)
    {
        ModelHandOver handOver (modelAt (48000.0));
        handOver.offer (modelAt (44100.0));
        handOver.offer (modelAt (96000.0));

        EXPECT_EQ (handOver.modelForBlock().getSampleRate(), 96000.0);
    }

    TEST (ModelHandOver, NoNewModelIsTakenUntilTheReplacedOneIsCollected)
    {
        ModelHandOver handOver (modelAt (48000.0));
        handOver.offer (modelAt (44100.0));
        EXPECT_EQ (handOver.modelForBlock().getSampleRate(), 44100.0);

        // The 96 kHz offer has to wait, so the 44.1 kHz model keeps running while the 48 kHz model
        // it replaced is still uncollected.
        handOver.offer (modelAt (96000.0));
        EXPECT_EQ (handOver.modelForBlock().getSampleRate(), 44100.0);

        EXPECT_TRUE (handOver.collectRetired());
        EXPECT_EQ (handOver.modelForBlock().getSampleRate(), 96000.0);
        EXPECT_TRUE (handOver.collectRetired());
        EXPECT_FALSE (handOver.isHandOverOutstanding());
    }

    TEST (ModelHandOver, ManyChangesWhileAnotherThreadProcessesEndOnTheLastModel)
    {
        ModelHandOver handOver (modelAt (48000.0));
        std::atomic<bool> stop {false};
        std::atomic<long> blocks {0};
        std::atomic<double> lastRate {0.0};

        // Stands in for the audio thread: it asks for a model each block, processes 64 samples and
        // records that model's rate until told to stop.
        std::thread audio ([&]
                           {
            std::vector<float> buffer (64, 0.25f);

            while (! stop.load())
            {
                auto& model = handOver.modelForBlock();
                model.process (buffer.data(), buffer.data(), (int) buffer.size());
                lastRate.store (model.getSampleRate());
                ++blocks;
            } });

        // Offers models at 40000 to 40299 Hz, collecting after two of every three and yielding now
        // and then. This lets offers meet the audio thread both before and after it has taken a
        // model.
        for (int i = 0; i < 300; ++i)
        {
            handOver.offer (modelAt (40000.0 + i));

            if (i % 3 != 0)
                handOver.collectRetired();

            if (i % 7 == 0)
                std::this_thread::yield();
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        // Collecting is what frees a waiting offer to be taken, so this keeps collecting until
        // nothing is outstanding or the shared 20 s deadline passes.
        while (handOver.isHandOverOutstanding() && std::chrono::steady_clock::now() < deadline)
        {
            handOver.collectRetired();
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }

        // Waits for two more blocks so that lastRate comes from a block run after the last
        // hand-over.
        const auto blocksAfterHandOver = blocks.load();

        while (blocks.load() < blocksAfterHandOver + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        stop = true;
        audio.join();

        EXPECT_FALSE (handOver.isHandOverOutstanding());
        // The last offer was 40000 + 299.
        EXPECT_EQ (lastRate.load(), 40299.0);
        EXPECT_GT (blocks.load(), 0);
    }
} // namespace
} // namespace curvix::sim
