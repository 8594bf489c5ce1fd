/*
 * Turns changes of a symbol's quote into a growing list of trade, bid and ask prints and tells
 * subscribers about them. TimeSalesCallback gets the quote update with the entry as its user word
 * and, if the entry is loaded, lets RecordQuote append the prints. The entry's lock guards state,
 * subscribers and prints, and callbacks run while it is held. Locked methods call one another, so
 * the lock has to let its holder take it again.
 */
#include "core/data/TimeSales.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>

namespace timesalesdetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

std::atomic<int> nextId{0};

bool ReadPrice(const CSnapshot& quote, int priceId, int sizeId, std::int32_t& time, double& price,
               unsigned int& size)
{
    // DBL_MIN, the smallest positive normal double, marks a missing value here. On a false result
    // price may already be overwritten, while time and size are untouched.
    double sizeValue = DBL_MIN;
    int t = -1;
    if (!quote.GetValue(priceId, price) || !quote.GetValue(sizeId, sizeValue) || !quote.GetInt(SSX_TIME, t))
        return false;
    if (price == DBL_MIN || sizeValue == DBL_MIN || sizeValue < 0)
        return false;
    time = t;
    size = static_cast<unsigned int>(sizeValue);
    return true;
}

bool Changed(const CSnapshot& quote, int id)
{
    // A quote without an owning cache has no change bits and counts as unchanged.
    const CSnapshotCache* cache = quote.GetOwner();
    return cache && cache->changed.TestBit(id);
}
} // namespace timesalesdetail

CTimeSales::CTimeSales(TimeSalesKey key) : m_key(std::move(key)), m_id(timesalesdetail::nextId.fetch_add(1))
{
}

CTimeSales::~CTimeSales() = default;

int CTimeSales::GetState() const
{
    timesalesdetail::Guard guard(m_lock);
    return m_state;
}

void CTimeSales::SetState(int state)
{
    timesalesdetail::Guard guard(m_lock);
    m_state = state;
}

bool CTimeSales::AddSubscriber(unsigned char mode, TimeSalesNotify callback, FeedUserWord user)
{
    timesalesdetail::Guard guard(m_lock);
    // A pair already present keeps its old mode, even when this call brings another.
    for (const Subscriber& subscriber : m_subscribers)
        if (subscriber.callback == callback && subscriber.user == user)
            return false;
    m_subscribers.push_back({mode, callback, user});
    return true;
}

void CTimeSales::RemoveSubscriber(TimeSalesNotify callback, FeedUserWord user)
{
    timesalesdetail::Guard guard(m_lock);
    const auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                 [&](const Subscriber& subscriber)
                                 { return subscriber.callback == callback && subscriber.user == user; });
    if (it != m_subscribers.end())
        m_subscribers.erase(it);
}

int CTimeSales::GetSubscriberCount() const
{
    timesalesdetail::Guard guard(m_lock);
    return static_cast<int>(m_subscribers.size());
}

void CTimeSales::NotifyTo(CSN_type code, TimeSalesNotify callback, FeedUserWord user)
{
    timesalesdetail::Guard guard(m_lock);
    if (callback)
        callback(code, this, user);
}

void CTimeSales::Fail()
{
    timesalesdetail::Guard guard(m_lock);
    // Set before the callbacks run, so that they read the failed state; TimeSalesCallback records
    // only in the loaded state.
    m_state = TIMESALES_FAILED;
    NotifyAll(CSN_FAILED, false);
}

void CTimeSales::AddUpdate(int kind, std::int32_t time, double price, unsigned int size)
{
    timesalesdetail::Guard guard(m_lock);
    // Appending to a std::list leaves existing iterators valid, which readers walking the prints
    // unlocked depend on.
    m_prints.push_back({kind, time, price, size, 0});
}

std::list<TimeSalesPrint>::const_iterator CTimeSales::FirstEntry() const
{
    timesalesdetail::Guard guard(m_lock);
    return m_prints.cbegin();
}

std::list<TimeSalesPrint>::const_iterator CTimeSales::LastEntry() const
{
    timesalesdetail::Guard guard(m_lock);
    return m_prints.empty() ? m_prints.cend() : std::prev(m_prints.cend());
}

void CTimeSales::NotifyUpdated(bool selective)
{
    NotifyAll(CSN_UPDATED, selective);
}

void CTimeSales::NotifyAll(CSN_type code, bool selective)
{
    timesalesdetail::Guard guard(m_lock);
    for (std::size_t i = 0; i < m_subscribers.size(); ++i)
    {
        // Copied, and reached by index, because a callback may add a subscriber on this same
        // thread and so move the vector's storage.
        const Subscriber subscriber = m_subscribers[i];
        if (subscriber.callback && (!selective || subscriber.mode != 0))
            subscriber.callback(code, this, subscriber.user);
    }
}

// Runs on the quote writer's thread with the record locked. One update gives at most one
// code 3, after all of its prints are in.
void TimeSalesCallback(CSN_type code, CSnapshot* quote, FeedUserWord user)
{
    auto* entry = reinterpret_cast<CTimeSales*>(user);
    if (!entry || !quote || code == CSN_FAILED)
        return;
    // Held from the state check through the notification, so no other thread changes the state in
    // between.
    entry->Lock();
    if (entry->GetState() == TIMESALES_LOADED)
        entry->RecordQuote(*quote);
    entry->Unlock();
}

// Trades are detected by the SSX_TRADE bit, bids and asks by the bit of their price field. In mode
// 0 an update that changes only bid and ask appends PRINT_BID, then PRINT_ASK, and notifies once;
// in mode 1 it adds nothing.
void CTimeSales::RecordQuote(const CSnapshot& quote)
{
    const int mode = m_key.recordMode;
    bool added = false;
    std::int32_t time = -1;
    double price = 0.0;
    unsigned int size = 0;
    if ((mode == TIMESALES_RECORD_ALL || mode == TIMESALES_RECORD_TRADES) &&
        timesalesdetail::Changed(quote, SSX_TRADE) &&
        timesalesdetail::ReadPrice(quote, SSX_LAST, SSX_LAST_SIZE, time, price, size))
    {
        AddUpdate(PRINT_TRADE, time, price, size);
        added = true;
    }
    if (mode == TIMESALES_RECORD_ALL || mode == TIMESALES_RECORD_QUOTES)
    {
        if (timesalesdetail::Changed(quote, SSX_BID) &&
            timesalesdetail::ReadPrice(quote, SSX_BID, SSX_BID_SIZE, time, price, size))
        {
            AddUpdate(PRINT_BID, time, price, size);
            added = true;
        }
        if (timesalesdetail::Changed(quote, SSX_ASK) &&
            timesalesdetail::ReadPrice(quote, SSX_ASK, SSX_ASK_SIZE, time, price, size))
        {
            AddUpdate(PRINT_ASK, time, price, size);
            added = true;
        }
    }
    if (added)
        NotifyUpdated(false);
}
