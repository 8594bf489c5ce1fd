#pragma once
// A liveness token for signal slots that worker threads call. The signal library tracks the
// token as a foreign weak pointer of the slot: before each call it locks the token and checks
// it for expiry, and it holds the strong pointer until the call returns. Cancelling the token
// (destroying its owner) makes every later delivery fail that check and then spins until
// every delivery that passed it has returned, so the owner may then free what the slot uses.
//
// Reconnecting a slot: build the slot, construct a new token from it, swap it with the member
// token, destroy the temporary (which cancels the previous token and waits), then connect the
// slot and store the connection in the member token.
//
// Cancel runs on the owner's thread; it must not run inside a call of a slot it tracks.

#include <boost/signals2/connection.hpp>
#include <boost/signals2/detail/foreign_ptr.hpp>

#include <atomic>
#include <cstdint>

// Shared by the owner, the slot's weak pointer and the strong pointers of running deliveries.
struct cancel_spinlock_state
{
    explicit cancel_spinlock_state(bool live) : alive(live) {}

    std::atomic<bool> alive;               // cleared once, by cancel
    std::atomic<std::int32_t> inFlight{0}; // live strong pointers
    std::atomic<std::int32_t> references{1};
};

// The state that strong pointers produced after cancellation point to; never freed before exit.
cancel_spinlock_state& cancel_spinlock_expired_state();

class cancel_spinlock_shared_ptr
{
public:
    // Takes over one reference and one in-flight unit already counted for it.
    explicit cancel_spinlock_shared_ptr(cancel_spinlock_state* adopted) : m_state(adopted) {}
    cancel_spinlock_shared_ptr(const cancel_spinlock_shared_ptr& other);
    cancel_spinlock_shared_ptr& operator=(const cancel_spinlock_shared_ptr&) = delete;
    virtual ~cancel_spinlock_shared_ptr();

    // The state while the token is live, else null.
    virtual cancel_spinlock_state* get() const;

private:
    cancel_spinlock_state* m_state;
};

class cancel_spinlock_weak_ptr
{
public:
    explicit cancel_spinlock_weak_ptr(cancel_spinlock_state* state);
    cancel_spinlock_weak_ptr(const cancel_spinlock_weak_ptr& other);
    cancel_spinlock_weak_ptr& operator=(const cancel_spinlock_weak_ptr&) = delete;
    virtual ~cancel_spinlock_weak_ptr();

    virtual bool expired() const;
    // A strong pointer to the live state, or to the expired state once cancelled.
    cancel_spinlock_shared_ptr lock() const;

private:
    cancel_spinlock_state* m_state;
};

namespace boost::signals2
{
template <> struct weak_ptr_traits<cancel_spinlock_weak_ptr>
{
    using shared_type = cancel_spinlock_shared_ptr;
};
template <> struct shared_ptr_traits<cancel_spinlock_shared_ptr>
{
    using weak_type = cancel_spinlock_weak_ptr;
};
} // namespace boost::signals2

class cancel_spinlock
{
public:
    // An owner that tracks nothing (destroying it only releases the connection).
    cancel_spinlock() = default;
    // A fresh live token that `slot` tracks; the caller connects the slot afterwards.
    template <typename Slot> explicit cancel_spinlock(Slot& slot) : m_state(new cancel_spinlock_state(true))
    {
        slot.track_foreign(cancel_spinlock_weak_ptr(m_state));
    }
    cancel_spinlock(const cancel_spinlock&) = delete;
    cancel_spinlock& operator=(const cancel_spinlock&) = delete;
    // Disconnects, cancels and waits until no tracked call runs; none can start afterwards.
    ~cancel_spinlock();

    void swap(cancel_spinlock& other) noexcept;
    void set_connection(const boost::signals2::connection& connection) { m_connection = connection; }
    const boost::signals2::connection& connection() const { return m_connection; }
    // A weak pointer to the state, for inspection; the owner must have one.
    cancel_spinlock_weak_ptr weak() const { return cancel_spinlock_weak_ptr(m_state); }

private:
    cancel_spinlock_state* m_state = nullptr;
    boost::signals2::connection m_connection;
};

// Puts a fresh live token in place of `token`, cancelling the previous one (which waits until
// no call through it runs, and drops its connection), and returns the weak side for the new
// slot to check before each call. The caller connects the slot and stores the connection.
cancel_spinlock_weak_ptr MakeTrackedCancelToken(cancel_spinlock& token);
