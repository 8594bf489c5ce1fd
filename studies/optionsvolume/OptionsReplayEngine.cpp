/*
 * Turns a spread, a start date and a start price into one value per chart bar. Control runs in
 * steps: subscribing finds the chain, the index is copied from it, a spread is built from the
 * index, a request fetches the option histories, and the accepted reply is combined with the daily
 * set. Start time and price must be set before the steps that read them. Feed and request
 * callbacks arrive through two indirections, a route table keyed by number and a link held weakly,
 * so that the engine can cut either one while the other side still holds its end.
 */
#include "studies/optionsvolume/OptionsReplayEngine.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/LockOrder.h"
#include "core/util/DisplayFormat.h"
#include "dataservice/DataServiceClient.h"
#include "options/spread/StrategyCatalog.h"
#include "platform/system/Event.h"
#include "studies/optionsvolume/ReplayServices.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

struct OptionsReplayEngine::Link
{
    // Held while the reply's callback runs: it comes before the study's own lock.
    lockorder::OrderedLock lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 2,
                                "an options replay's reply link"};
    bool live = true;
    ReplyCallback callback;
    std::shared_ptr<CEvent> cancel = std::make_shared<CEvent>(false, true);
};

namespace replaydetail
{
constexpr int kCloseColumn = 3;

// DBL_MIN marks a missing value. It is a tiny positive number, so zero and negative values still
// count as present, while NaN and infinities do not.
bool Present(double value) { return value != DBL_MIN && std::isfinite(value); }

// The change against the start, in percent of the start's magnitude so that a
// credit spread's gain shows as a gain.
double PercentChange(double value, double base) { return (value - base) / std::fabs(base) * 100.0; }

// The owners' list callbacks by route key. The feed calls the trampoline
// with the key; a route removed (engine reset or destroyed) is no longer
// called, and removing one waits for a call in progress.
struct ListRoute
{
    OptionListCallback callback;
    FeedUserWord user;
};
// Held while a route's callback runs, which the feed calls with the list locked: after the
// list, before the study's own lock.
lockorder::OrderedLock& RouteLock()
{
    static lockorder::OrderedLock lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 2,
                                       "the options replays' list routes"};
    return lock;
}
std::unordered_map<FeedUserWord, ListRoute>& Routes()
{
    // Shared by the engines in the process, so it is touched only under RouteLock.
    static std::unordered_map<FeedUserWord, ListRoute> routes;
    return routes;
}
FeedUserWord NextRouteKey()
{
    // The first key handed out is 1, which leaves 0 free to mean "no route" in m_listRoute.
    static FeedUserWord next = 0;
    return ++next; // under RouteLock
}
void RouteListEvent(CON_type code, COptionList* list, FeedUserWord key)
{
    std::lock_guard<lockorder::OrderedLock> guard(RouteLock());
    const auto it = Routes().find(key);
    if (it != Routes().end() && it->second.callback != nullptr)
        it->second.callback(code, list, it->second.user);
}

// Values that are missing or not finite are dropped here, as are bars outside the range, so the
// cell keeps what it held before. Callers rely on this for results such as the NaN of 0/0.
void Write(CField& output, int bar, int stop, double value)
{
    if (bar >= 0 && bar < stop && bar < output.count() && Present(value))
        output[bar] = value;
}
} // namespace replaydetail

OptionsReplayEngine::OptionsReplayEngine(DataServiceClient* client) : m_client(client) {}

OptionsReplayEngine::~OptionsReplayEngine()
{
    // Both calls wait for a callback in progress, so none is still inside the owner when the
    // members go.
    CutLink();
    DropOptionList();
}

void OptionsReplayEngine::SubscribeOptionList(const std::string& symbol, OptionListCallback callback,
                                              FeedUserWord user)
{
    DropOptionList();
    optionList = m_subscriptions.GetOptionList(symbol, startTime);
    // Without a list no route is made, and the callback will not be called for this subscription.
    if (optionList == nullptr)
        return;
    {
        // The route has to exist before the subscription, because a list that has already loaded
        // reports at once. The guard ends before that call, since RouteListEvent takes the same
        // lock.
        std::lock_guard<lockorder::OrderedLock> guard(replaydetail::RouteLock());
        m_listRoute = replaydetail::NextRouteKey();
        replaydetail::Routes()[m_listRoute] = {callback, user};
    }
    m_subscriptions.SubscribeOptionList(optionList, &replaydetail::RouteListEvent, m_listRoute);
}

void OptionsReplayEngine::DropOptionList()
{
    if (m_listRoute != 0)
    {
        // The route goes first: an event that comes in before the subscriptions are cleared finds
        // no key and is ignored.
        std::lock_guard<lockorder::OrderedLock> guard(replaydetail::RouteLock());
        replaydetail::Routes().erase(m_listRoute);
        m_listRoute = 0;
    }
    // The subscriptions keep the list alive, so the borrowed pointer is cleared before they are.
    optionList = nullptr;
    indexedList.reset();
    optionTable.Clear();
    m_subscriptions.Clear();
}

void OptionsReplayEngine::BuildIndexedList()
{
    optionTable.Clear();
    if (optionList != nullptr)
        optionList->CopyToTable(optionTable);
    // With no list the index is built over an empty table, so it is non-null after this call. A
    // new object replaces the old one, and whoever still holds the old index keeps it unchanged.
    indexedList = std::make_shared<const OptionListIndexed>(optionTable);
}

void OptionsReplayEngine::BuildSpread(int strategyType)
{
    if (!indexedList)
        return;
    FindReplayCandidate(strategyType, *indexedList, startPrice, startTime, spread);
}

void OptionsReplayEngine::CutLink()
{
    if (!m_link)
        return;
    m_link->cancel->SetEvent();
    // A callback running now finishes before this returns; none starts after.
    std::lock_guard<lockorder::OrderedLock> guard(m_link->lock);
    m_link->live = false;
    m_link->callback = nullptr;
    m_link.reset();
}

bool OptionsReplayEngine::RequestHistory(ReplyCallback callback)
{
    if (spread.legs.empty())
        return false;
    // The order matters: a held reply answers at once, and a running request is left alone. In
    // both cases the callback passed in is discarded; the running request keeps its first one.
    if (reply)
        return true;
    if (m_pending)
        return false;
    CutLink();
    auto link = std::make_shared<Link>();
    link->callback = std::move(callback);
    auto response = std::make_shared<COptionsHistoricalResponse>();
    response->asOfDate = startTime;
    // Stock legs are left out because ComputeValues prices them from the chart's daily closes.
    for (const OptionSpread::Leg& leg : spread.legs)
        if (!leg.isStock)
            response->symbols.push_back(leg.symbol);
    std::weak_ptr<Link> weak = link;
    m_request = std::make_shared<COptionsHistoricalRequest>(
        response,
        [weak](std::shared_ptr<COptionsHistoricalResponse> done)
        {
            // The strong reference keeps the link and its lock alive until the callback has
            // returned, even if the engine lets go of its own meanwhile.
            const std::shared_ptr<Link> owner = weak.lock();
            if (!owner)
                return;
            std::lock_guard<lockorder::OrderedLock> guard(owner->lock);
            if (owner->live && owner->callback)
                owner->callback(std::move(done));
        },
        nullptr);
    m_request->SetCancelEvent(link->cancel);
    m_link = link;
    // Set before the request is sent, so that even a reply delivered immediately can be matched by
    // AcceptReply.
    m_pending = response;
    (m_client != nullptr ? *m_client : GetReplayDataServiceClient()).RequestOptionsHistorical(m_request, true);
    return false;
}

bool OptionsReplayEngine::AcceptReply(const std::shared_ptr<COptionsHistoricalResponse>& delivered)
{
    // Identity of the response object decides. A late reply to a replaced request, or a second
    // delivery of the same one, no longer equals m_pending and is refused.
    if (!delivered || delivered != m_pending)
        return false;
    reply = delivered;
    m_pending.reset();
    return true;
}

void OptionsReplayEngine::ReleaseReply()
{
    CutLink();
    m_pending.reset();
    reply.reset();
}

void OptionsReplayEngine::Reset()
{
    DropOptionList();
    // Without legs, RequestHistory and ComputeValues return early until a new spread is built.
    spread.legs.clear();
    spread.strategyType = strategy_type::NotClassified;
    ReleaseReply();
}

bool OptionsReplayEngine::IsSingleStockLeg() const
{
    return spread.legs.size() == 1 && spread.legs.front().isStock;
}

const OptionsHistoricalEntry* OptionsReplayEngine::EntryOf(const OptionSpread::Leg& leg) const
{
    // Needs a non-null reply, which ComputeValues checks first. If a symbol occurs twice, the
    // first entry wins.
    for (const OptionsHistoricalEntry& entry : reply->data)
        if (entry.symbol == leg.symbol)
            return &entry;
    return nullptr;
}

void OptionsReplayEngine::ComputeValues(int mode, const CDataSet& set, CField& output, int stop) const
{
    using replaydetail::Present;
    using replaydetail::Write;
    if (spread.legs.empty())
        return;
    // A feed thread may grow the set while this reads it.
    DataSetLock lock(&set);
    const auto close = [&set](int bar) { return set.GetValue(replaydetail::kCloseColumn, bar); };

    // This case comes before the reply check because a lone stock leg needs only the closes of the
    // daily set.
    if (IsSingleStockLeg())
    {
        const int first = set.FindIndex(startTime);
        if (first < 0)
            return;
        const double q = spread.legs.front().quantity;
        const double c0 = close(first);
        if (mode != kDollarValue && (!Present(c0) || (mode == kPercentChange && c0 == 0.0)))
            return;
        // Worked example for the changes: quantity -100, start close 50 and today's close 45 give
        // -4500 - (-5000) = 500 dollars, and 500 / 5000 = 10 percent.
        for (int bar = first; bar < set.GetCount(); ++bar)
        {
            const double c = close(bar);
            if (!Present(c))
                continue;
            if (mode == kDollarValue)
                Write(output, bar, stop, c);
            else if (mode == kDollarChange)
                Write(output, bar, stop, q * c - q * c0);
            else
                Write(output, bar, stop, replaydetail::PercentChange(q * c, q * c0));
        }
        return;
    }

    // Every option leg's history, paired by symbol.
    if (!reply)
        return;
    // The pointers lead into reply->data, so the reply must not change while this method runs.
    std::vector<std::pair<double, const OptionsHistoricalEntry*>> options;
    const OptionSpread::Leg* stock = nullptr;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (leg.isStock)
        {
            stock = &leg;
            continue;
        }
        const OptionsHistoricalEntry* entry = EntryOf(leg);
        if (entry == nullptr)
            return; // a leg without its history has no spread value
        options.emplace_back(leg.quantity, entry);
    }
    // Reached when the spread has several legs and all of them are stock.
    if (options.empty())
        return;
    // The spread's value on a date; DBL_MIN when a leg lacks it.
    const auto optionValue = [&options](std::int32_t t)
    {
        // Option prices are per share, hence the factor 100 per contract. One bought at 3.20 and
        // one sold at 1.20 give 320 - 120 = 200. One leg without that date makes the whole sum
        // missing, never a partial one.
        double sum = 0.0;
        for (const auto& [quantity, entry] : options)
        {
            const OptionsHistoricalBar* bar = entry->bars.FindByKey(t);
            if (bar == nullptr)
                return DBL_MIN;
            sum += quantity * bar->value * 100.0;
        }
        return sum;
    };
    const auto write = [&](int bar, double value, double base)
    {
        if (mode == kDollarValue)
            Write(output, bar, stop, value);
        else if (mode == kDollarChange)
            Write(output, bar, stop, value - base);
        else
            Write(output, bar, stop, replaydetail::PercentChange(value, base));
    };

    if (stock == nullptr)
    {
        // The first option's days set the pace; days that another leg lacks are skipped. The base
        // is the value on the first history day, which need not be the start time, and if it is
        // missing neither change mode writes anything.
        const OptionsHistoricalBars& walk = options.front().second->bars;
        if (walk.empty())
            return;
        const double base = optionValue(walk.front().barDate);
        if (mode != kDollarValue && (!Present(base) || base == 0.0))
            return;
        for (const OptionsHistoricalBar& day : walk)
        {
            const int bar = set.FindIndex(day.barDate);
            if (bar < 0 || bar >= stop)
                continue;
            const double value = optionValue(day.barDate);
            if (Present(value))
                write(bar, value, base);
        }
        return;
    }

    const int first = set.FindIndex(startTime);
    if (first < 0)
        return;
    const auto stockValue = [&](int bar)
    {
        // This local number hides the vector of the same name; optionValue still reads the vector
        // through its own capture. Stock quantity counts single shares: 100 shares at 50 with one
        // sold option at 2 give 5000 - 200 = 4800.
        const double options = optionValue(set.GetTime(bar));
        const double c = close(bar);
        return Present(options) && Present(c) ? stock->quantity * c + options : DBL_MIN;
    };
    const double base = stockValue(first);
    if (mode != kDollarValue && (!Present(base) || first >= stop || (mode == kPercentChange && base == 0.0)))
        return;
    // With a stock leg the walk follows the chart's bars instead of the history days. In dollar
    // value mode, where the base is not checked, a missing start day ends the loop at its first
    // bar.
    for (int bar = first; bar < set.GetCount(); ++bar)
    {
        const double value = stockValue(bar);
        if (!Present(value))
            break; // a missing day ends the replay
        write(bar, value, base);
    }
}

void OptionsReplayEngine::BuildHoverText(const std::string& underlying, std::string& title, std::string& body) const
{
    title = "Spread: " + StrategyCatalog::GetDisplayName(spread.strategyType);
    body.clear();
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (!body.empty())
            body += "\n";
        // A stock leg keeps the bare underlying symbol as its text.
        std::string text = underlying;
        if (!leg.isStock)
            FormatOptionDescription(text, underlying, leg.expiration, leg.weeklyExpiration, leg.strike, leg.isCall);
        // The sign becomes the verb and the count is shown without it, so a quantity of -2 reads
        // "Sell 2".
        body += (leg.quantity < 0 ? "Sell " : "Buy ") + std::to_string(std::abs(leg.quantity)) + " " + text;
    }
}
