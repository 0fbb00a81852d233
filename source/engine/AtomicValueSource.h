#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace curvix
{

/**
    A juce::Value source holding a bool that the audio thread may read without a lock.

    The editor's toggles refer to a Value made from this source, so the user's switch and the
    processor's state are one object; the audio thread reads the flag once per block through
    get(), while listeners on the message thread are told of changes as usual.
*/
class AtomicBoolValueSource final : public juce::Value::ValueSource
{
public:
    AtomicBoolValueSource() = default;

    juce::var getValue() const override { return flag.load (std::memory_order_acquire); }

    void setValue (const juce::var& newValue) override
    {
        const bool state = (bool) newValue;

        if (flag.exchange (state, std::memory_order_acq_rel) != state)
            sendChangeMessage (false);
    }

    /** The current state; safe on any thread. */
    bool get() const noexcept { return flag.load (std::memory_order_acquire); }

private:
    std::atomic<bool> flag {false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AtomicBoolValueSource)
};

} // namespace curvix
