// A device that restarts under a running sweep: re-wired, the sweep goes on; reopened or chosen
// anew, it stays stopped (and the editor says so). A device with nothing connected is idle, not
// lost, and is not reopened (which would wire it to the system's ports).

#include "app/FakeDeviceType.h"
#include "app/PluginHolder.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

using namespace curvix;
using curvix::test::FakeDeviceType;

namespace
{
struct DeviceRestartTest : ::testing::Test
{
    void SetUp() override
    {
        auto type = std::make_unique<FakeDeviceType>();
        fake = type.get();
        holder.deviceManager.addAudioDeviceType (std::move (type));
        holder.deviceManager.setCurrentAudioDeviceType ("Fake", true);
        ASSERT_NE (fake->current, nullptr);
        ASSERT_TRUE (fake->current->isPlaying());
    }

    PluginProcessor& processor() { return *dynamic_cast<PluginProcessor*> (holder.getProcessor()); }

    void run (bool generator, bool sweep)
    {
        processor().generatorOn = generator;
        processor().swipingOn = sweep;
    }

    bool generatorOn() { return (bool) processor().generatorOn.getValue(); }
    bool swipingOn() { return (bool) processor().swipingOn.getValue(); }

    PluginHolder holder {nullptr};
    FakeDeviceType* fake = nullptr;
};
} // namespace

TEST_F (DeviceRestartTest, ARewiredDeviceKeepsTheSweepAsItRan)
{
    const struct
    {
        bool generator, sweep;
    } cases[] = {{true, true}, {true, false}, {false, false}};

    for (const auto& c : cases)
    {
        run (c.generator, c.sweep);
        const auto preparations = processor().getPreparationCount();
        fake->current->rewire();
        EXPECT_EQ (processor().getPreparationCount(), preparations + 1) << "the processor was prepared anew";
        EXPECT_EQ (generatorOn(), c.generator);
        EXPECT_EQ (swipingOn(), c.sweep);
    }
}

TEST_F (DeviceRestartTest, AReopenedDeviceLeavesTheSweepStopped)
{
    run (true, true);
    fake->alive = false;
    holder.checkLostDevice();
    ASSERT_EQ (holder.deviceManager.getCurrentAudioDevice(), nullptr);

    fake->alive = true;
    holder.checkLostDevice();
    ASSERT_NE (holder.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (generatorOn()) << "a device opened anew may be another set-up: nothing plays by itself";
    EXPECT_FALSE (swipingOn());

    // Re-wired afterwards, with the sweep started again: it goes on.
    run (true, true);
    fake->current->rewire();
    EXPECT_TRUE (generatorOn());
}

TEST_F (DeviceRestartTest, ARestartWhileTheUserChoosesADeviceLeavesTheSweepStopped)
{
    run (true, true);
    holder.setUserChoosingDevice (true);
    fake->current->rewire();
    EXPECT_FALSE (generatorOn());
    holder.setUserChoosingDevice (false);
}

TEST_F (DeviceRestartTest, ADeviceWithNothingConnectedIsIdleNotLost)
{
    // JACK calls a device none of whose ports is connected no more: no callbacks arrive.
    fake->connected = false;
    auto* device = holder.deviceManager.getCurrentAudioDevice();

    for (int check = 0; check < 6; ++check)
        holder.checkLostDevice();

    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice(), device) << "not closed and reopened";
    EXPECT_TRUE (device->isOpen());

    // Connected but silent for as long: lost, and reopened.
    fake->connected = true;

    for (int check = 0; check < 6; ++check)
        holder.checkLostDevice();

    EXPECT_NE (holder.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_NE (fake->current, nullptr);
}
