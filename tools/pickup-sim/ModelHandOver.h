#pragma once

#include "pickup-model/PickupModel.h"

#include <atomic>
#include <memory>

namespace curvix::sim
{

/** Lets the main thread replace the model (a PickupModel or an ImpedanceDivider) that JACK's
    real-time thread runs, for example after the server's sample rate changed, without a lock
    and without either side ever waiting for the other.

    The main thread prepares a new model (which allocates) and offers it; at the start of its
    next block the real-time thread takes it and puts the one it replaced into a return slot;
    the main thread then collects and deletes that one. The real-time thread takes a new model
    only while the return slot is empty, so no model is ever lost or deleted while in use.
*/
template <typename Model>
class ModelHandOverOf
{
public:
    /** Starts with a prepared model that the real-time thread runs from its first block. */
    explicit ModelHandOverOf (std::unique_ptr<Model> first)
        : current (first.release())
    {
    }

    /** Deletes every model; only once the real-time thread has stopped calling modelForBlock(). */
    ~ModelHandOverOf()
    {
        delete current;
        delete offered.exchange (nullptr);
        delete retired.exchange (nullptr);
    }

    ModelHandOverOf (const ModelHandOverOf&) = delete;
    ModelHandOverOf& operator= (const ModelHandOverOf&) = delete;

    /** Real-time thread, once per block: the model to run, switching to an offered one if the
        last replaced model has been collected. No allocation, no lock, no system call. */
    Model& modelForBlock() noexcept
    {
        if (retired.load (std::memory_order_acquire) == nullptr)
        {
            if (auto* next = offered.exchange (nullptr, std::memory_order_acq_rel))
            {
                retired.store (current, std::memory_order_release);
                current = next;
            }
        }

        return *current;
    }

    /** Main thread: offers a prepared model. One offered earlier and not yet taken is deleted. */
    void offer (std::unique_ptr<Model> next)
    {
        delete offered.exchange (next.release(), std::memory_order_acq_rel);
    }

    /** Main thread: deletes the model the real-time thread stopped using, if there is one.
        Returns true if one was deleted. */
    bool collectRetired()
    {
        auto* old = retired.exchange (nullptr, std::memory_order_acq_rel);
        delete old;
        return old != nullptr;
    }

    /** Main thread: true while an offered model waits to be taken or a replaced one to be
        collected, so the caller knows to come back soon. */
    bool isHandOverOutstanding() const noexcept
    {
        return offered.load (std::memory_order_acquire) != nullptr || retired.load (std::memory_order_acquire) != nullptr;
    }

private:
    Model* current;
    std::atomic<Model*> offered {nullptr};
    std::atomic<Model*> retired {nullptr};

    static_assert (std::atomic<Model*>::is_always_lock_free, "the hand-over must be lock-free");
};

/** The hand-over of the exciter and pickup's model. */
using ModelHandOver = ModelHandOverOf<PickupModel>;

} // namespace curvix::sim
