#pragma once
// A data set's history request and its bar stream: the history task pages the broker's bars
// into the set, then subscribes the set to the broker's bar stream, whose bars the stream
// merges into the set (last bar changed, bar appended, earlier bar rewritten).
//
// A stream finds its set through the set's history ticket, under the feed's registry lock,
// so a set that went away (or asked again) is never written by an old stream.

#include "broker/BrokerLockOrder.h"
#include "broker/InstrumentRecord.h"
#include "broker/StreamHandler.h"

#include "core/data/DataSetHeader.h"
#include "platform/system/CriticalSection.h"

#include <atomic>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CTavroFeed;

// How one interval is asked of the broker.
struct HistoryPlan
{
    int horizon = 0;  // bar length at the broker, minutes
    int argument = 0; // the interval code for daily, weekly and monthly sets, else the horizon
    int count = 0;    // bars of the horizon to ask for
};

// Interval code n (0 daily, -1 weekly, -2 monthly, n > 0 minutes) and the bars wanted: minute
// sets use the longest of 480, 360, 240, 120, 60, 30, 15, 10 and 5 minutes that divides n
// (else 1) and ask for n / horizon times as many bars.
HistoryPlan PlanHistory(int interval, int requestedBars);

// One bar as the broker gives it; DBL_MIN where a value is missing.
struct BrokerBar
{
    double open = DBL_MIN;
    double high = DBL_MIN;
    double low = DBL_MIN;
    double close = DBL_MIN;
    double volume = DBL_MIN;
};

// A minute set whose interval is not the broker's horizon (45 minutes from 15-minute bars)
// holds one bar for the several broker bars that fall into it.
bool MergesBrokerBars(int interval, int horizon);
// The bar of broker bars (by their times): the first open, the highest high, the lowest
// low, the last close and the volumes added; missing values are passed over.
BrokerBar MergeBrokerBars(const std::map<std::int32_t, BrokerBar>& parts);

struct BarStreamContext
{
    int sequence = 0;            // the bar subscription's reference id
    HistoryRequestTicket ticket; // the data set's request
    std::string symbol;
    int horizon = 0;
    int argument = 0;  // PlanHistory's argument: > 0 for minute sets
    int interval = 0;  // the data set's interval code
    int priceSide = 0; // 0 mid, 1 bid, 2 ask
    const InstrumentRecord* instrument = nullptr;
    std::int32_t created = 0;
};

class CTavroBarStream : public IStreamHandler
{
public:
    CTavroBarStream(CTavroFeed& feed, BarStreamContext context);

    int Handle(const Json::Value& message, int referenceId) override;

    const BarStreamContext& GetContext() const { return m_context; }
    // Taken while a bar is applied and while the stream is stopped.
    lockorder::OrderedLock& GetLock() const { return m_lock; }
    bool IsStopped() const { return m_stopped.load(); }
    // No bar is applied after it returns.
    void Stop();

    void MarkUpdated();
    void MarkNotStreaming() { m_lastUpdate.store(INT_MAX); }
    std::int32_t GetLastUpdate() const { return m_lastUpdate.load(); }

    // The supervisor's restarts: counts anew after a quiet period, as stale price segments do.
    int NoteRestart(std::int32_t now, int resetAfter);
    void ResetRestarts() { m_restarts = 0; }

    // For a set that merges broker bars: the broker bars of its last bar, so that a streamed
    // broker bar replaces its own earlier version in the sum. Guarded by the set's lock.
    std::map<std::int32_t, BrokerBar>& LastBarParts(std::int32_t barTime);

private:
    CTavroFeed& m_feed;
    const BarStreamContext m_context;
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "a bar stream"};
    std::atomic<bool> m_stopped{false};
    std::atomic<std::int32_t> m_lastUpdate{INT_MAX};
    int m_restarts = 0;
    std::int32_t m_lastRestart = INT_MAX;
    std::int32_t m_partsOf = -1;
    std::map<std::int32_t, BrokerBar> m_parts;
};

// Every bar stream of the feed's history requests, with its own lock.
class BarStreamRegistry
{
public:
    void Add(std::shared_ptr<CTavroBarStream> stream);
    void Remove(const CTavroBarStream* stream);
    // Takes out the first stream of the symbol's set with that request id.
    std::shared_ptr<CTavroBarStream> Take(const std::string& symbol, std::uint16_t requestId);
    std::vector<std::shared_ptr<CTavroBarStream>> GetStreams() const;

private:
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the bar streams"};
    std::vector<std::shared_ptr<CTavroBarStream>> m_streams;
};
