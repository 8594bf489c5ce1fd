#pragma once

#include "core/data/FeedCallback.h"
#include "core/data/SnapshotCache.h"
#include "platform/system/CriticalSection.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

enum TimeSalesState
{
    TIMESALES_NEW = 0,
    TIMESALES_REQUESTED = 1,
    TIMESALES_LOADED = 2,
    TIMESALES_FAILED = 3,
};

// What an entry records: 0 trades and quotes, 1 trades only, 2 quotes only, else nothing.
enum TimeSalesRecordMode
{
    TIMESALES_RECORD_ALL = 0,
    TIMESALES_RECORD_TRADES = 1,
    TIMESALES_RECORD_QUOTES = 2,
};

enum TimeSalesPrintKind
{
    PRINT_TRADE = 0,
    PRINT_BID = 1,
    PRINT_ASK = 2,
};

struct TimeSalesPrint
{
    int kind = PRINT_TRADE;
    std::int32_t time = -1;
    double price = 0.0;
    unsigned int size = 0;
    int spare = 0;
};

// Identity of an entry: symbol, start time and record mode (the spare word takes no part).
struct TimeSalesKey
{
    std::string symbol;
    std::int32_t startTime = -1;
    std::uintptr_t spare = 0;
    int recordMode = TIMESALES_RECORD_ALL;

    bool SameEntry(const TimeSalesKey& other) const
    {
        return symbol == other.symbol && startTime == other.startTime && recordMode == other.recordMode;
    }
};

class CTimeSales;
using TimeSalesNotify = void (*)(CSN_type code, CTimeSales* entry, FeedUserWord user);

// A symbol's prints recorded from its quote since the entry was first subscribed. The feed
// creates, subscribes and deletes entries; readers lock only for the read itself.
class CTimeSales
{
public:
    struct Subscriber
    {
        unsigned char mode = 0;
        TimeSalesNotify callback = nullptr;
        FeedUserWord user = 0;
    };

    explicit CTimeSales(TimeSalesKey key);
    ~CTimeSales();
    CTimeSales(const CTimeSales&) = delete;
    CTimeSales& operator=(const CTimeSales&) = delete;

    void Lock() const { m_lock.Lock(); }
    void Unlock() const { m_lock.Unlock(); }

    const TimeSalesKey& GetKey() const { return m_key; }
    int GetId() const { return m_id; }
    int GetState() const;
    void SetState(int state);
    CSnapshot* GetQuote() const { return m_quote; }
    void SetQuote(CSnapshot* quote) { m_quote = quote; }

    // False when the (callback, user) pair was already there.
    bool AddSubscriber(unsigned char mode, TimeSalesNotify callback, FeedUserWord user);
    void RemoveSubscriber(TimeSalesNotify callback, FeedUserWord user);
    int GetSubscriberCount() const;
    void NotifyTo(CSN_type code, TimeSalesNotify callback, FeedUserWord user);
    // State 3 and code 2 to every subscriber.
    void Fail();

    // Recording and reading (lock held).
    void AddUpdate(int kind, std::int32_t time, double price, unsigned int size);
    void NotifyUpdated(bool selective);
    const std::list<TimeSalesPrint>& GetUpdates() const { return m_prints; }
    // The oldest and the newest print, each the list's end when there is none. Prints are
    // never removed while the entry lives, so a reader may walk between them unlocked.
    std::list<TimeSalesPrint>::const_iterator FirstEntry() const;
    std::list<TimeSalesPrint>::const_iterator LastEntry() const;
    // Appends the prints one quote update brings, by the record mode (lock held).
    void RecordQuote(const CSnapshot& quote);

private:
    void NotifyAll(CSN_type code, bool selective);

    std::vector<Subscriber> m_subscribers;
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_TIME_SALES, 0, "a time and sales entry"};
    int m_state = TIMESALES_NEW;
    std::list<TimeSalesPrint> m_prints;
    CSnapshot* m_quote = nullptr; // attached and released by the feed's registry
    TimeSalesKey m_key;
    int m_id;
};

// The quote callback that records prints; the feed subscribes it with the entry as user.
void TimeSalesCallback(CSN_type code, CSnapshot* quote, FeedUserWord entry);
