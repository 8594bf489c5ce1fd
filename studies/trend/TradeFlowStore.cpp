/*
 * Files trades by minute and empties or counts them, with each method taking the lock itself.
 */
#include "studies/trend/TradeFlowStore.h"

#include <mutex>

bool TradeFlowStore::Record(std::int32_t time, const TradeFlowTick& tick)
{
    // Tested before the division, which rounds toward zero: -30 / 60 would give minute 0.
    if (time < 0)
        return false;
    const int minute = time / 60;
    const std::lock_guard<lockorder::OrderedLock> guard(m_lock);
    m_currentMinute = minute;
    // After a trade at 125 s, one at 119 s has minute 1 < 2 and opens no record.
    if (m_minutes.empty() || m_minutes.back().minute < minute)
        m_minutes.push_back({minute, {}});
    m_minutes.back().ticks.push_back(tick);
    return true;
}

void TradeFlowStore::Clear()
{
    const std::lock_guard<lockorder::OrderedLock> guard(m_lock);
    m_minutes.clear();
    m_currentMinute = -1;
    ++m_generation;
}

size_t TradeFlowStore::GetTradeCount() const
{
    const std::lock_guard<lockorder::OrderedLock> guard(m_lock);
    size_t count = 0;
    for (const TradeFlowMinute& minute : m_minutes)
        count += minute.ticks.size();
    return count;
}
