#pragma once
// The way back from a worker's completion to the object that asked: a
// wrapped callback runs only while the gate that wrapped it is open. Closing
// waits for a call in progress, so once Close returns no wrapped callback
// runs any more, even if its request ends later. Open again for the next
// request. Close and Wrap on the owner's thread; the calls on any thread.

#include "core/data/LockOrder.h"

#include <memory>
#include <mutex>
#include <utility>

class ReplyGate
{
public:
    ReplyGate() = default;
    ~ReplyGate() { Close(); }
    ReplyGate(const ReplyGate&) = delete;
    ReplyGate& operator=(const ReplyGate&) = delete;

    template <class Callback> auto Wrap(Callback callback)
    {
        if (!m_state)
            m_state = std::make_shared<State>();
        std::weak_ptr<State> weak = m_state;
        return [weak, callback = std::move(callback)](auto&&... args)
        {
            const std::shared_ptr<State> state = weak.lock();
            if (!state)
                return;
            std::lock_guard<lockorder::OrderedLock> guard(state->lock);
            if (state->open)
                callback(std::forward<decltype(args)>(args)...);
        };
    }

    void Close()
    {
        const std::shared_ptr<State> state = std::move(m_state);
        if (!state)
            return;
        std::lock_guard<lockorder::OrderedLock> guard(state->lock);
        state->open = false;
    }

private:
    struct State
    {
        // Held while a wrapped callback runs: it comes before the owner's own lock, which the
        // callback takes.
        lockorder::OrderedLock lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 2,
                                    "a study's reply gate"};
        bool open = true;
    };
    std::shared_ptr<State> m_state;
};
