#pragma once
// The one order in which the program's locks are taken. A thread that holds a lock may take
// only locks further down this list; two threads that follow it never wait on each other in a
// circle. Where two locks of one rank are held together, the rank says how they are ordered.
//
//  1. The feed's registry lock (IDataFeed): data sets, option lists, quote records and time
//     and sales are found, made, subscribed and released under it.
//  2. The quote-cache map's lock (QuoteCacheMap).
//  3. An entry's own lock: a data set (CDataSet) or an option list (COptionList). Data sets
//     held together (comparison studies, the compound combine, spread values, option-volume
//     splits) are taken in ascending CDataSet::GetLockOrder() through DataSetLocks, by every
//     thread. An option list comes before them: the feed tells its subscribers with the list
//     locked, and a study takes its chart's set then. Two lists are never held together.
//  4. A quote record's lock (CSnapshotCache), after the data set it belongs to. Records held
//     together (the compound quote and its members) are taken in ascending
//     CSnapshotCache::GetLockOrder() through QuoteRecordLocks, by every thread.
//  5. A time and sales entry (CTimeSales): its prints are recorded from its quote record's
//     callback, with the record's lock held. After it (order 1), the locks held while a
//     completion or a result is delivered, so that a caller once disarmed or removed is never
//     called: the IV tracker's table, a volatility loader's and a leg history's completion
//     locks. The completions take views' locks; no feed entry is taken under them.
//  6. The locks of views, charts and studies. The feed calls subscribers with the entry's or
//     the record's lock held, and they take these; so a view never calls into the feed, nor
//     takes a set's, a list's or a record's lock, while holding its own. By order:
//     - a view's own locks (below ORDER_STUDIES): the option chain's controller, the risk
//       graph's feed state, the strategy builder's results, the option skew's view lock (its
//       skew index's under it), the quote sheet's rows (0) and then a request's callback
//       lock (1), a trade seeker scan's callback lock (0) before the seeker's pending (1) and
//       rows (2) locks, a QSL profile cell's; the trading windows at 60-64
//       (trading/TradingLockOrder.h): the account view's pending bits, the ticket's
//       controller, its quote line, the spread panel, then its leg rows;
//     - a study's (from ORDER_STUDIES): its reply paths first (+1 the options-volume map's
//       replies, +2 a study's reply gate, the options replays' list routes and reply links),
//       then its own state (+10);
//     - a chart's lock (CChartInfo, ORDER_CHARTS): its pending work, which a study queues a
//       refresh to while holding its own lock;
//     - the broker's own locks last (from 2^40, broker/BrokerLockOrder.h): a window may read
//       the accounts under its own lock. The streaming lock, then the connection's; the
//       account lock, then an account's net-position, position and order caches; the
//       price-segment set; the sign-in's link to its wait dialog.
//  7. Leaf locks, under which nothing else is taken (order 0; two are never held together):
//     the broker's token, instruments, balances, stream handlers, stream and quote queues,
//     threads, price segments and bar streams; the data-service client's locks; the views'
//     pending, reply and inbox locks; the look-back manager's; the implied-volatility cache
//     and the IV tracker's quote lock (also as the option value queue's callbacks take it)
//     and finished list; the application's status text; the core's symbol-header cache and
//     a symbol header's entry, the feed's status, the compound work queue and the links.
//     After them, by order:
//     - subscription sets (from ORDER_SUBSCRIPTION_SETS, one order each): a swap holds two,
//       taken in ascending order;
//     - locks that the holder of any other lock may take (from ORDER_ANY_HOLDER): the user
//       folder, the symbol history and the display formats' lookups; then the installed
//       quote map, whose decimals lookup runs under the display formats' lock; then the
//       quote map's index, read under it and changed under the quote map's lock; the
//       debugger-output sink last: a leaf's holder may write.
//
// Never held across a network call or a wait on another thread's work: a thread that must
// wait (an exchange, a join, a queued combine) first lets go of every lock above. Where a
// callback would have to climb back up the list (a member set's event that needs the
// compound's lock, a set that shrank and must reset studies that give back subscriptions),
// the work is queued or deferred until the locks are released.

#include "platform/system/CriticalSection.h"

#include <cstdint>
#include <shared_mutex>

namespace lockorder
{
enum Rank : int
{
    RANK_REGISTRY = 1,
    RANK_QUOTE_MAP = 2,
    RANK_ENTRY = 3,
    RANK_QUOTE = 4,
    RANK_TIME_SALES = 5,
    RANK_VIEW = 6,
    RANK_LEAF = 7,
};

// Where studies' and charts' locks start among the locks of rank 6.
inline constexpr std::uint64_t ORDER_STUDIES = 100;
inline constexpr std::uint64_t ORDER_CHARTS = 200;

// Where the ordered leaves start among the locks of rank 7, after the plain ones (order 0).
inline constexpr std::uint64_t ORDER_SUBSCRIPTION_SETS = 1;
inline constexpr std::uint64_t ORDER_ANY_HOLDER = std::uint64_t{1} << 62;
inline constexpr std::uint64_t ORDER_INSTALLED_QUOTE_MAP = ORDER_ANY_HOLDER + 1;
inline constexpr std::uint64_t ORDER_QUOTE_INDEX = ORDER_ANY_HOLDER + 2;
inline constexpr std::uint64_t ORDER_DEBUG_SINK = ORDER_ANY_HOLDER + 3;

// Checked builds (debug builds, and any build compiled with KV_LOCK_ORDER_CHECKS defined)
// check the order as the locks above are taken. Taking a lock of a lower rank than one this
// thread holds, of the same rank and a lower order, or a second lock of order 0 in one rank
// ends the process with where both were taken. A lock the thread holds already is taken again
// freely (the recursive locks; a shared lock is not taken again). Other builds check nothing.
#if !defined(NDEBUG) || defined(KV_LOCK_ORDER_CHECKS)
inline constexpr bool CHECKED = true;
#else
inline constexpr bool CHECKED = false;
#endif

// Before taking `lock` (order: its place among locks of its rank; 0 for a lock that comes
// before the others of its rank and is never held with another lock of order 0 there).
void Acquiring(const void* lock, int rank, std::uint64_t order, const char* name);
// After letting go of `lock`, once for each Acquiring.
void Released(const void* lock);

// A lock's place in the order, told to the check as the lock is taken and let go of.
class LockPlace
{
public:
    constexpr LockPlace(Rank rank, std::uint64_t order, const char* name)
        : m_rank(rank), m_order(order), m_name(name)
    {
    }
    LockPlace(const LockPlace&) = delete;
    LockPlace& operator=(const LockPlace&) = delete;

    std::uint64_t GetOrder() const { return m_order; }

protected:
    void Entering() const
    {
        if constexpr (CHECKED)
            Acquiring(this, m_rank, m_order, m_name);
    }
    void Left() const
    {
        if constexpr (CHECKED)
            Released(this);
    }

private:
    Rank m_rank;
    std::uint64_t m_order;
    const char* m_name;
};

// A recursive lock that knows its place in the order and is checked as it is taken.
class OrderedLock : public LockPlace
{
public:
    using LockPlace::LockPlace;

    void Lock()
    {
        Entering();
        m_lock.Lock();
    }
    void Unlock()
    {
        m_lock.Unlock();
        Left();
    }
    // Satisfies the standard Lockable requirements, so std::lock_guard works with it.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    CCriticalSection m_lock;
};

// A reader-writer lock that knows its place in the order; a shared hold counts as holding it.
// Not recursive in either mode.
class OrderedSharedLock : public LockPlace
{
public:
    using LockPlace::LockPlace;

    // The standard SharedLockable requirements, for std::unique_lock and std::shared_lock.
    void lock()
    {
        Entering();
        m_lock.lock();
    }
    void unlock()
    {
        m_lock.unlock();
        Left();
    }
    void lock_shared()
    {
        Entering();
        m_lock.lock_shared();
    }
    void unlock_shared()
    {
        m_lock.unlock_shared();
        Left();
    }

private:
    std::shared_mutex m_lock;
};
} // namespace lockorder
