#pragma once
// What the risk graph's feed callbacks share with its UI thread: the pending
// word, the legs' quote handles with those updated since the last timer tick,
// the current option list with the copy and index of its chain, and the one
// recompute timer. Feed threads only record here under the lock and start the
// timer; the UI thread takes what they recorded on the timer tick.
//
// Lock order: a quote's or an option list's own lock, then this state's lock;
// no subscription set's lock is taken while this one is held.

#include "core/data/FeedCallback.h"
#include "core/data/LockOrder.h"
#include "core/data/OptionList.h"
#include "core/data/OptionTable.h"
#include "core/data/SnapshotCache.h"
#include "options/lists/OptionListIndexed.h"
#include "platform/system/CriticalSection.h"
#include "views/riskgraph/SpreadSignals.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace riskgraph_pending
{
constexpr std::int32_t kChartLastBar = 0x1;    // the chart's last bar changed
constexpr std::int32_t kChartNewBar = 0x2;     // a bar was appended to the chart's data set
constexpr std::int32_t kChartTitle = 0x4;      // the data set's properties (its title) changed
constexpr std::int32_t kChartReplaced = 0x8;   // the chart's data set ended loading without data
constexpr std::int32_t kChartLoaded = 0x10;    // the chart's data set loaded
constexpr std::int32_t kSpreadOrPrice = 0x20;  // the underlying price or the spread changed
constexpr std::int32_t kChainIndexed = 0x40;   // the chain was copied and indexed
constexpr std::int32_t kChainFailed = 0x80;    // the option list failed
constexpr std::int32_t kLegQuote = 0x200;      // a leg quote changed
constexpr std::int32_t kValuations = 0x400;    // valuations of leg options arrived
constexpr std::int32_t kCurvesSampled = 0x800; // a curve sampler queued new points
constexpr std::int32_t kFirstQuote = 0x100;    // the underlying's first quote after a symbol change
constexpr std::int32_t kDailyLoaded = 0x1000;
constexpr std::int32_t kDailyLastBar = 0x2000;
constexpr std::int32_t kDailyNewBar = 0x4000;
constexpr std::int32_t kDailyReplaced = 0x8000;
constexpr std::int32_t kDailyAny = kDailyLoaded | kDailyLastBar | kDailyNewBar | kDailyReplaced;
constexpr std::int32_t kFirstLegQuote = 0x10000;
} // namespace riskgraph_pending

class RiskGraphFeedState
{
public:
    using LegQuoteMap = std::map<SpreadSignals::SpreadSnapshotCriteria, CSnapshot*,
                                 SpreadSignals::SpreadSnapshotCriteriaLess>;
    // Starts the view's timer 1 with the period in milliseconds; callable from any thread.
    using TimerStarter = std::function<void(unsigned periodMs)>;

    static constexpr unsigned kFirstUpdateMs = 250;

    explicit RiskGraphFeedState(TimerStarter startTimer);

    // Feed threads.
    void OnLegQuote(int code, CSnapshot* handle);
    void OnOptionList(int code, COptionList* list);
    // A valuation of an option arrived: the first leg quote showing that option
    // is marked and bit 0x400 set (timer started) when it was not marked yet.
    void OnValuation(const std::string& optionSymbol);
    // Sets pending bits and starts the timer when a bit was set.
    void SetPending(std::int32_t bits);
    // Runs `record` under the lock; the bits it answers are set and, when there
    // are any, the timer is started after the lock is released.
    void Record(const std::function<std::int32_t()>& record);
    // Starts the recompute timer unless it runs: 250 ms until every leg has an
    // implied volatility, then the update delay.
    void StartUpdateTimer();

    // UI thread.
    // A new symbol: its option list (null for none), and the loading state again.
    void ResetForSymbol(COptionList* list);
    void SetLegQuotes(LegQuoteMap quotes);
    LegQuoteMap TakeLegQuotes();
    LegQuoteMap CopyLegQuotes() const;
    // Runs `read` under the lock (what the view shares with feed threads besides this state).
    void Read(const std::function<void()>& read) const;
    std::set<CSnapshot*> TakeUpdatedLegQuotes();
    std::set<CSnapshot*> TakeUpdatedValuations();
    std::int32_t TakePending();
    // Clears bits without taking the others.
    void ClearPending(std::int32_t bits);
    // The timer tick stopped the timer.
    void TimerStopped() { m_timerId.store(0); }
    void SetUseUpdateDelay(bool on) { m_useUpdateDelay.store(on); }
    bool GetUseUpdateDelay() const { return m_useUpdateDelay.load(); }
    void SetUpdateDelay(std::int32_t seconds) { m_updateDelay.store(seconds); }

    // Reading the chain copy; the index stays valid while held.
    std::shared_ptr<const COptionTable> GetChainCopy() const;
    OptionListIndexedPtr GetOptionIndex() const;
    std::string GetChainName() const;
    bool IsOptionListPending() const;
    COptionList* GetOptionList() const;
    bool TimerRunning() const { return m_timerId.load() != 0; }

private:
    TimerStarter m_startTimer;
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, 0, "the risk graph's feed state"};
    std::int32_t m_pending = 0;
    LegQuoteMap m_legQuotes;
    std::set<CSnapshot*> m_updatedLegQuotes;
    std::set<CSnapshot*> m_updatedValuations;
    COptionList* m_optionList = nullptr;
    bool m_optionListPending = false;
    std::string m_chainName;
    std::shared_ptr<const COptionTable> m_chainCopy;
    OptionListIndexedPtr m_optionIndex;
    std::atomic<int> m_timerId{0};
    std::atomic<bool> m_useUpdateDelay{false};
    std::atomic<std::int32_t> m_updateDelay{2};
};
