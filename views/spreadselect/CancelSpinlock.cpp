#include "views/spreadselect/CancelSpinlock.h"

#include <utility>

namespace cancelspinlock_detail
{
void AddReference(cancel_spinlock_state* state)
{
    state->references.fetch_add(1);
}

// Whoever takes the count to 0 frees the state; the expired state keeps its own reference.
void Release(cancel_spinlock_state* state)
{
    if (state->references.fetch_sub(1) == 1)
        delete state;
}
} // namespace cancelspinlock_detail

using namespace cancelspinlock_detail;

cancel_spinlock_state& cancel_spinlock_expired_state()
{
    static cancel_spinlock_state expired(false);
    return expired;
}

cancel_spinlock_shared_ptr::cancel_spinlock_shared_ptr(const cancel_spinlock_shared_ptr& other)
    : m_state(other.m_state)
{
    AddReference(m_state);
    m_state->inFlight.fetch_add(1);
}

cancel_spinlock_shared_ptr::~cancel_spinlock_shared_ptr()
{
    m_state->inFlight.fetch_sub(1);
    Release(m_state);
}

cancel_spinlock_state* cancel_spinlock_shared_ptr::get() const
{
    return m_state->alive.load() ? m_state : nullptr;
}

cancel_spinlock_weak_ptr::cancel_spinlock_weak_ptr(cancel_spinlock_state* state) : m_state(state)
{
    AddReference(m_state);
}

cancel_spinlock_weak_ptr::cancel_spinlock_weak_ptr(const cancel_spinlock_weak_ptr& other)
    : m_state(other.m_state)
{
    AddReference(m_state);
}

cancel_spinlock_weak_ptr::~cancel_spinlock_weak_ptr()
{
    Release(m_state);
}

bool cancel_spinlock_weak_ptr::expired() const
{
    return !m_state->alive.load();
}

// One side of the handshake with cancel: the count goes up before alive is read again, and
// cancel clears alive before it reads the count (both sequentially consistent), so either
// cancel waits for this delivery or this delivery sees the cancel and backs out.
cancel_spinlock_shared_ptr cancel_spinlock_weak_ptr::lock() const
{
    if (m_state->alive.load())
    {
        m_state->inFlight.fetch_add(1);
        if (m_state->alive.load())
        {
            AddReference(m_state);
            return cancel_spinlock_shared_ptr(m_state);
        }
        m_state->inFlight.fetch_sub(1);
    }
    cancel_spinlock_state& expired = cancel_spinlock_expired_state();
    AddReference(&expired);
    expired.inFlight.fetch_add(1);
    return cancel_spinlock_shared_ptr(&expired);
}

cancel_spinlock::~cancel_spinlock()
{
    if (m_state)
    {
        m_connection.disconnect();
        m_state->alive.store(false);
        // The tracked slots are short (they copy a result and post), so spinning is cheaper than
        // putting a wait on every delivery.
        while (m_state->inFlight.load() != 0)
        {
        }
        Release(m_state);
    }
}

void cancel_spinlock::swap(cancel_spinlock& other) noexcept
{
    std::swap(m_state, other.m_state);
    m_connection.swap(other.m_connection);
}

namespace
{
// Receives the weak side from the token's constructor.
struct TrackedTokenSlot
{
    cancel_spinlock_state* state = nullptr;
    void track_foreign(const cancel_spinlock_weak_ptr&) {}
};
} // namespace

cancel_spinlock_weak_ptr MakeTrackedCancelToken(cancel_spinlock& token)
{
    TrackedTokenSlot slot;
    cancel_spinlock fresh(slot);
    token.swap(fresh);
    // `fresh` now holds the previous token: destroying it cancels and waits.
    return token.weak();
}
