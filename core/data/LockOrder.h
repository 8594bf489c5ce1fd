#pragma once
// The one order in which the program's locks are taken. A thread that holds a lock may take
// only locks further down this list; two threads that follow it never wait on each other in a
// circle. Where two locks of one rank are held together, the rank says how they are ordered.
//
//  1. The feed's registry lock (IDataFeed): data sets, option lists, quote records and time
//     and sales are found, made, subscribed and released under it.
//  2. The quote-cache map's lock (QuoteCacheMap).
//  3. An entry's own lock: a data set (CDataSet), an option list (COptionList), a time and
//     sales entry (CTimeSales). Data sets held together (comparison studies, the compound
//     combine, spread values, option-volume splits) are taken in ascending
//     CDataSet::GetLockOrder() through DataSetLocks, by every thread; no other two entries are
//     held together.
//  4. A quote record's lock (CSnapshotCache), after the data set it belongs to. Only the
//     compound quote holds two: the compound's record, then its members' in map order.
//  5. The locks of charts, studies and views (a chart's pending work, a view's controller lock
//     such as the option chain's, the risk graph's feed state, the strategy builder's results,
//     the trade seeker's pending lock and then its rows lock). The feed calls subscribers with
//     the entry's or the record's lock held, and they take these; so a view never calls into
//     the feed, nor takes a set's or a record's lock, while holding its own.
//  6. Leaf locks, under which nothing else is taken: the broker's token lock, status and
//     settings locks, the data-service client's session and running-call locks.
//
// Never held across a network call or a wait on another thread's work: a thread that must
// wait (an exchange, a join, a queued combine) first lets go of every lock above. Where a
// callback would have to climb back up the list (a member set's event that needs the
// compound's lock, a set that shrank and must reset studies that give back subscriptions),
// the work is queued or deferred until the locks are released.

#include <cstdint>

namespace lockorder
{
enum Rank : int
{
    RANK_REGISTRY = 1,
    RANK_QUOTE_MAP = 2,
    RANK_ENTRY = 3,
    RANK_QUOTE = 4,
};

// Checked builds (debug builds, and any build compiled with KV_LOCK_ORDER_CHECKS defined)
// check the order as the feed's registry lock and the data sets' locks are taken: taking a
// lock of a lower rank than one this thread holds, or of the same rank and a lower order,
// ends the process with where both were taken. A lock the thread holds already is taken
// again freely (the locks are recursive). Other builds check nothing.
#if !defined(NDEBUG) || defined(KV_LOCK_ORDER_CHECKS)
inline constexpr bool CHECKED = true;
#else
inline constexpr bool CHECKED = false;
#endif

// Before taking `lock` (order: its place among locks of its rank; 0 when alone in it).
void Acquiring(const void* lock, int rank, std::uint64_t order, const char* name);
// After letting go of `lock`, once for each Acquiring.
void Released(const void* lock);
} // namespace lockorder
