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
//     callback, with the record's lock held.
//  6. The locks of views, charts and studies (a view's controller lock such as the option
//     chain's, the risk graph's feed state, the strategy builder's results, the trade seeker's
//     pending lock and then its rows lock; a chart's pending work; a study's own state). The
//     feed calls subscribers with the entry's or the record's lock held, and they take these;
//     so a view never calls into the feed, nor takes a set's, a list's or a record's lock,
//     while holding its own. Within the rank a view's locks come first (orders below
//     ORDER_CHARTS), then a chart's (below ORDER_STUDIES), then a study's.
//  7. Leaf locks, under which nothing else is taken: the broker's token lock, status and
//     settings locks, the data-service client's session and running-call locks.
//
// Never held across a network call or a wait on another thread's work: a thread that must
// wait (an exchange, a join, a queued combine) first lets go of every lock above. Where a
// callback would have to climb back up the list (a member set's event that needs the
// compound's lock, a set that shrank and must reset studies that give back subscriptions),
// the work is queued or deferred until the locks are released.

#include "platform/system/CriticalSection.h"

#include <cstdint>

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

// Where charts' and studies' locks start among the locks of rank 6.
inline constexpr std::uint64_t ORDER_CHARTS = 100;
inline constexpr std::uint64_t ORDER_STUDIES = 200;

// Checked builds (debug builds, and any build compiled with KV_LOCK_ORDER_CHECKS defined)
// check the order as these locks are taken: the feed's registry, the quote-cache map, data
// sets, option lists, quote records, time and sales entries, and of rank 6 the option chain's
// controller lock, the risk graph's feed state, the strategy builder's lock and the trade
// seeker's pending and rows locks. Taking a lock of a lower rank than one this thread holds,
// of the same rank and a lower order, or a second lock of order 0 in one rank ends the process
// with where both were taken. A lock the thread holds already is taken again freely (the locks
// are recursive). The other locks of rank 6 and the leaf locks are not checked yet. Other
// builds check nothing.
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

// A recursive lock that knows its place in the order and is checked as it is taken.
class OrderedLock
{
public:
    OrderedLock(Rank rank, std::uint64_t order, const char* name) : m_rank(rank), m_order(order), m_name(name)
    {
    }
    OrderedLock(const OrderedLock&) = delete;
    OrderedLock& operator=(const OrderedLock&) = delete;

    void Lock()
    {
        if constexpr (CHECKED)
            Acquiring(this, m_rank, m_order, m_name);
        m_lock.Lock();
    }
    void Unlock()
    {
        m_lock.Unlock();
        if constexpr (CHECKED)
            Released(this);
    }
    // Satisfies the standard Lockable requirements, so std::lock_guard works with it.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

    std::uint64_t GetOrder() const { return m_order; }

private:
    CCriticalSection m_lock;
    Rank m_rank;
    std::uint64_t m_order;
    const char* m_name;
};
} // namespace lockorder
