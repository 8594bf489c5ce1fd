#pragma once
// The trades the trade flow study recorded from its symbol's quote stream,
// grouped by the minute of the latest trade. The feed's thread appends while
// the UI thread reads; both hold the store's lock (GetLock) for it. Nothing
// here is saved: the trades live as long as the study and its symbol.

#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"

#include <cstdint>
#include <vector>

struct TradeFlowTick
{
    double last = 0;
    double bid = 0;
    double ask = 0;
    double size = 0;
};

// The trades recorded while `minute` (local seconds / 60) was the latest one.
struct TradeFlowMinute
{
    int minute = 0;
    std::vector<TradeFlowTick> ticks;
};

class TradeFlowStore
{
public:
    TradeFlowStore() = default;
    TradeFlowStore(const TradeFlowStore&) = delete;
    TradeFlowStore& operator=(const TradeFlowStore&) = delete;

    lockorder::OrderedLock& GetLock() const { return m_lock; }

    // Takes the lock. A trade of a new minute opens a record; one stamped
    // earlier than the last record (a late print) joins that last record,
    // so records stay in ascending minute order. False, and nothing kept,
    // for a negative time: such a trade belongs to no minute.
    bool Record(std::int32_t time, const TradeFlowTick& tick);
    // Takes the lock; every record goes and the generation moves on.
    void Clear();

    // Read under the lock.
    const std::vector<TradeFlowMinute>& GetMinutes() const { return m_minutes; }
    // The minute of the latest trade; -1 while the store is empty.
    int GetCurrentMinute() const { return m_minutes.empty() ? -1 : m_currentMinute; }
    // Changes with every Clear, so a reader can tell a refilled store from one that grew.
    std::uint64_t GetGeneration() const { return m_generation; }
    size_t GetTradeCount() const;

private:
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                          "a trade flow's store"};
    std::vector<TradeFlowMinute> m_minutes;
    int m_currentMinute = -1;
    std::uint64_t m_generation = 0;
};
