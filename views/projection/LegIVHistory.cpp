/*
 * Holds at most one reply of leg volatility history and decides which replies may be stored.
 * Request records the current request and starts it; OnHistory stores a reply only if its request
 * equals that one, then asks for a recalculation; DropForNewSpread clears both. The lock guards
 * the current request and the reply, which the worker and the UI thread share; the two flags and
 * the handle lie outside it.
 */
#include "views/projection/LegIVHistory.h"

#include "core/util/DateTime.h"
#include "dataservice/DataServiceClient.h"

#include <mutex>
#include <tuple>

bool LegIVRequestLess(const HistoricalLegIVRequest& a, const HistoricalLegIVRequest& b)
{
    if (a.optionSymbols.size() != b.optionSymbols.size())
        return a.optionSymbols.size() < b.optionSymbols.size();
    return std::tie(a.optionSymbols, a.asOfDate, a.sessionToken) <
           std::tie(b.optionSymbols, b.asOfDate, b.sessionToken);
}

bool LegIVRequestEqual(const HistoricalLegIVRequest& a, const HistoricalLegIVRequest& b)
{
    // Equality is derived from the order, so the two cannot disagree about which fields count.
    return !LegIVRequestLess(a, b) && !LegIVRequestLess(b, a);
}

std::int32_t LegIVAsOfDate(int historyBars, std::int32_t todayMidnight)
{
    // Five bars count as seven calendar days: 100 bars reach back 140 days. Integer division drops
    // the fraction, so 3 bars give 4 days.
    const int days = historyBars * 7 / 5;
    return todayMidnight - days * 86400;
}

namespace
{
std::function<LegIVHistory::Services()>& ServicesSource()
{
    static std::function<LegIVHistory::Services()> source;
    return source;
}

std::shared_ptr<void> StartOnDataService(const HistoricalLegIVRequest& request,
                                         HistoricalLegIVContext::Completion completion)
{
    auto context = std::make_shared<HistoricalLegIVContext>(request, std::move(completion));
    std::shared_ptr<void> handle = HistoricalLegIVContext::MakeDisarmHandle(context);
    if (!HistoricalLegIVContext::Start(context))
        return nullptr;
    return handle;
}

LegIVHistory::Services DefaultServices()
{
    // Asked at each construction, so a newly set source affects only histories created afterwards.
    if (ServicesSource())
        return ServicesSource()();
    return {&StartOnDataService, [] { return DataServiceClient::GetInstance().GetUserName(); }};
}
} // namespace

void LegIVHistory::SetServicesSource(std::function<Services()> source)
{
    ServicesSource() = std::move(source);
}

LegIVHistory::LegIVHistory(Recalc recalc, bool compareWithHeld)
    : services(DefaultServices()), m_recalc(std::move(recalc)), m_compareWithHeld(compareWithHeld)
{
}

LegIVHistory::~LegIVHistory()
{
    m_handle.reset();
}

std::shared_ptr<void> LegIVHistory::Start(const HistoricalLegIVRequest& request)
{
    // The completion holds a bare this, so the returned handle must be kept and then released
    // before this object goes.
    Completion completion = [this](const HistoricalLegIVRequest& asked, const HistoricalLegIVResponse& reply)
    { OnHistory(asked, reply); };
    if (!services.starter)
        return nullptr;
    return services.starter(request, std::move(completion));
}

bool LegIVHistory::Request(const OptionSpread& spread, int historyBars)
{
    HistoricalLegIVRequest request;
    for (const OptionSpread::Leg& leg : spread.legs)
        if (!leg.isStock)
            request.optionSymbols.push_back(leg.key);
    if (request.optionSymbols.empty())
        return false;
    request.asOfDate = LegIVAsOfDate(historyBars, TodayLocal());
    // The user of the login: a reply made for another login is not taken.
    request.sessionToken = services.userName ? services.userName() : std::string();
    {
        // The request becomes current before it starts, because its reply may arrive on the worker
        // before Start returns and would otherwise be refused.
        std::lock_guard guard(m_lock);
        m_current = request;
    }
    requestPending = true;
    m_handle = Start(request); // the handle it replaces detaches its request
    return true;
}

void LegIVHistory::OnHistory(const HistoricalLegIVRequest& request, const HistoricalLegIVResponse& response)
{
    {
        std::lock_guard guard(m_lock);
        if (!LegIVRequestEqual(request, m_current))
            return;
        // The maps are compared as shared pointers: only a reply with the very same map object
        // counts as held, not one with equal contents.
        if (m_compareWithHeld && m_hasReply && m_reply.fifthText == response.fifthText &&
            m_reply.values == response.values)
            return;
        m_reply = response;
        m_hasReply = true;
    }
    // Called after the lock is released, so the recalculation can itself call GetMap.
    if (m_recalc)
        m_recalc();
}

void LegIVHistory::DropForNewSpread()
{
    {
        std::lock_guard guard(m_lock);
        m_reply = HistoricalLegIVResponse{};
        m_hasReply = false;
        m_current = HistoricalLegIVRequest{};
        m_current.asOfDate = -2; // equal to no request that is ever made
    }
    requestPending = false;
    historyFilled = false;
}

std::shared_ptr<const HistoricalLegIVResponse::SymbolMap> LegIVHistory::GetMap() const
{
    std::lock_guard guard(m_lock);
    // The caller shares ownership, so its map outlives a later reply or a drop.
    return m_hasReply ? m_reply.values : nullptr;
}

HistoricalLegIVRequest LegIVHistory::GetCurrentRequest() const
{
    std::lock_guard guard(m_lock);
    return m_current;
}
