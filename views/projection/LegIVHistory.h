#pragma once
// The history request that each historical spread study owns: the data
// service's day-by-day implied volatility and greeks of the spread's option
// legs. The study builds and starts the request on the UI thread; the reply
// arrives on the request's worker thread and is kept only while it answers
// the current request, and the study is then asked to recalculate. A new
// request, a change of spread (which voids the current request) or the
// study's end detaches the running one, so a late reply reaches nothing.

#include "core/data/LockOrder.h"
#include "dataservice/lookback/HistoricalLegIV.h"
#include "options/spread/OptionSpread.h"
#include "platform/system/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Strict order of requests: fewer symbols first, then the first differing
// symbol, then the as-of date, then the user.
bool LegIVRequestLess(const HistoricalLegIVRequest& a, const HistoricalLegIVRequest& b);
bool LegIVRequestEqual(const HistoricalLegIVRequest& a, const HistoricalLegIVRequest& b);

// Today's midnight less (bars x 7 / 5) days, the history a chart of that many bars wants.
std::int32_t LegIVAsOfDate(int historyBars, std::int32_t todayMidnight);

class LegIVHistory
{
public:
    using Completion = HistoricalLegIVContext::Completion;
    // Starts a request and returns the handle whose release detaches it; a
    // null handle when it could not be started. Tests install their own.
    using Starter =
        std::function<std::shared_ptr<void>(const HistoricalLegIVRequest& request, Completion completion)>;
    // Asked (on the worker thread) once a reply was stored.
    using Recalc = std::function<void()>;
    // What the history asks of the data service.
    struct Services
    {
        Starter starter;                       // empty: no request is started
        std::function<std::string()> userName; // the logged-in user; empty: requests carry none
    };
    // What a new history gets: the process-wide data service, or what a test set here.
    static void SetServicesSource(std::function<Services()> source);

    LegIVHistory(Recalc recalc, bool compareWithHeld);
    ~LegIVHistory();
    LegIVHistory(const LegIVHistory&) = delete;
    LegIVHistory& operator=(const LegIVHistory&) = delete;

    // Builds the request of the spread's option legs (their option keys, in
    // leg order) and starts it; false, and nothing changed, for a spread
    // without option legs.
    bool Request(const OptionSpread& spread, int historyBars);
    // The worker thread's completion: kept only for the current request.
    void OnHistory(const HistoricalLegIVRequest& request, const HistoricalLegIVResponse& response);
    // A change of spread: the reply goes and the current request is voided,
    // so a reply of the old spread that is still on its way is refused.
    void DropForNewSpread();
    // The reply's map (null while none is held).
    std::shared_ptr<const HistoricalLegIVResponse::SymbolMap> GetMap() const;
    HistoricalLegIVRequest GetCurrentRequest() const;

    bool requestPending = false;
    bool historyFilled = false;
    Services services;

private:
    std::shared_ptr<void> Start(const HistoricalLegIVRequest& request);

    Recalc m_recalc;
    bool m_compareWithHeld;
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the leg IV history's lock"};
    HistoricalLegIVRequest m_current;
    HistoricalLegIVResponse m_reply;
    bool m_hasReply = false;
    // Dropped before the completion target goes, so no completion runs into a destroyed owner.
    std::shared_ptr<void> m_handle;
};
