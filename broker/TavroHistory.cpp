#include "broker/TavroFeed.h"

#include "broker/BrokerJson.h"
#include "broker/BrokerTime.h"
#include "broker/DebugOutput.h"

#include "core/data/CompoundDataSetHeader.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace tavrohistory_detail
{
constexpr int FUTURE_SECONDS = 2678400; // the first page asks up to 31 days ahead

using Bar = BrokerBar;

// Prices of a bid/ask instrument by the set's price side: 1 bid, 2 ask, 0 their average.
Bar BidAskBar(const Json::Value& element, int priceSide)
{
    Bar bar;
    auto side = [&](const std::string& field)
    {
        if (priceSide == 1)
            return JsonGetDouble(element, (field + "Bid").c_str());
        if (priceSide == 2)
            return JsonGetDouble(element, (field + "Ask").c_str());
        return JsonGetDoubleAverage(element, (field + "Bid").c_str(), (field + "Ask").c_str());
    };
    bar.open = side("Open");
    bar.high = side("High");
    bar.low = side("Low");
    bar.close = side("Close");
    return bar;
}

Bar PlainBar(const Json::Value& element)
{
    Bar bar;
    bar.open = JsonGetDouble(element, "Open");
    bar.high = JsonGetDouble(element, "High");
    bar.low = JsonGetDouble(element, "Low");
    bar.close = JsonGetDouble(element, "Close");
    bar.volume = JsonGetDouble(element, "Volume");
    return bar;
}

// The page's broker bars as the set's bars (its lock held, its session set). The bar that
// ends the page may begin in the set's first bar: they become one. The broker bars of the
// newest bar go to the stream, which merges its bars into that one.
std::vector<std::pair<std::int32_t, Bar>> MergePage(CDataSet& set, CTavroBarStream& stream,
                                                    const std::map<std::int32_t, Bar>& bars, bool newest)
{
    std::map<std::int32_t, std::map<std::int32_t, Bar>> groups;
    for (const auto& [time, bar] : bars)
        groups[set.AlignTime(time)][time] = bar;
    if (newest && !groups.empty())
        stream.LastBarParts(groups.rbegin()->first) = groups.rbegin()->second;
    std::vector<std::pair<std::int32_t, Bar>> rows;
    rows.reserve(groups.size());
    for (const auto& [time, parts] : groups)
        rows.emplace_back(time, MergeBrokerBars(parts));
    if (set.GetCount() > 0 && !rows.empty() && rows.back().first == set.GetTime(0))
    {
        Bar first;
        first.open = set.GetValue(COL_OPEN, 0);
        first.high = set.GetValue(COL_HIGH, 0);
        first.low = set.GetValue(COL_LOW, 0);
        first.close = set.GetValue(COL_CLOSE, 0);
        first.volume = set.GetValue(COL_VOLUME, 0);
        const Bar joined = MergeBrokerBars({{0, rows.back().second}, {1, first}});
        set.SetBarValues(0, joined.open, joined.high, joined.low, joined.close, joined.volume);
        rows.pop_back();
    }
    return rows;
}

// A streamed bar of a minute set (its lock held; it has bars) at exchange time t: it updates
// the last bar (3), appends one (4) or rewrites an earlier one (9). A set that merges broker
// bars adds the streamed one to the last bar's others, in place of its earlier version; an
// earlier bar of such a set can only widen its range, as its other broker bars are gone.
int ApplyMinuteBar(CDataSetHeader& entry, CTavroBarStream& stream, std::int32_t t, const Bar& bar)
{
    CDataSet& set = *entry.GetDataSet();
    const BarStreamContext& context = stream.GetContext();
    const bool merges = MergesBrokerBars(context.interval, context.horizon);
    const int count = set.GetCount();
    const std::int32_t last = set.GetTime(count - 1);
    if (last == -1)
        return 0;
    if (t < last)
    {
        const int i = set.FindIndex(t);
        if (i == -1)
            return 0;
        if (merges)
        {
            const Bar widened = MergeBrokerBars(
                {{0,
                  {set.GetValue(COL_OPEN, i), set.GetValue(COL_HIGH, i), set.GetValue(COL_LOW, i),
                   set.GetValue(COL_CLOSE, i), set.GetValue(COL_VOLUME, i)}},
                 {1, {DBL_MIN, bar.high, bar.low, DBL_MIN, DBL_MIN}}});
            set.SetBarValues(i, widened.open, widened.high, widened.low, widened.close, widened.volume);
        }
        else
            set.SetBarValues(i, bar.open, bar.high, bar.low, bar.close, bar.volume);
        entry.NotifyStreamEvent();
        return 1;
    }
    if (t < last + context.interval * 60)
    {
        Bar merged = bar;
        if (merges)
        {
            std::map<std::int32_t, Bar>& parts = stream.LastBarParts(last);
            if (parts.empty()) // its broker bars are not known: the bar as it stands comes first
                parts[INT_MIN] = {set.GetValue(COL_OPEN, count - 1), set.GetValue(COL_HIGH, count - 1),
                                  set.GetValue(COL_LOW, count - 1), set.GetValue(COL_CLOSE, count - 1),
                                  set.GetValue(COL_VOLUME, count - 1)};
            parts[t] = bar;
            merged = MergeBrokerBars(parts);
        }
        set.SetBarValues(count - 1, merged.open, merged.high, merged.low, merged.close, merged.volume);
        entry.NotifyLastBarChanged();
        return 1;
    }
    const std::int32_t aligned = set.AlignTime(t);
    if (merges)
        stream.LastBarParts(aligned) = {{t, bar}};
    set.SetBar(count, aligned, bar.open, bar.high, bar.low, bar.close, bar.volume, 0, true);
    set.FillProjectedTimes(set.GetCount());
    entry.NotifyBarAppended();
    return 1;
}

double QuoteOpenInterest(const CDataSet& set)
{
    const CSnapshot* quote = set.GetQuote();
    double value = DBL_MIN;
    if (!quote)
        return value;
    quote->Lock();
    if (!quote->GetValue(SSX_OPEN_INTEREST, value))
        value = DBL_MIN;
    quote->Unlock();
    return value;
}
} // namespace tavrohistory_detail

// Runs under the registry lock (the feed's subscribe); the request waits for a task.
void CTavroFeed::RequestHistory(CDataSetHeader* entry)
{
    if (!entry)
        return;
    if (CCompoundDataSetHeader* compound = entry->GetCompoundSourceA())
    {
        compound->LoadMembers();
        return;
    }
    CDataSet& set = *entry->GetDataSet();
    BarStreamContext context;
    context.ticket = entry->BeginHistoryRequest();
    set.Lock();
    set.SetState(DATASET_REQUESTED);
    context.symbol = set.GetSymbol();
    context.interval = set.GetInterval();
    context.priceSide = set.GetPriceSide();
    set.Unlock();
    const HistoryPlan plan = PlanHistory(context.interval, entry->GetRequestedBars());
    context.horizon = plan.horizon;
    context.argument = plan.argument;
    // One counter for every subscription, so the bar stream never shares an id.
    context.sequence = NextReferenceId();
    const int count = plan.count;
    GetTasks().Run(
        [this, context, count]
        {
            try
            {
                FetchHistoryBars(context, count);
            }
            catch (const std::exception& error)
            {
                DebugOutputF("History of %s failed: %s\r\n", context.symbol.c_str(), error.what());
                FailUnansweredHistory(context.ticket);
            }
        });
}

// A set whose history ended without an answer hears that it failed, so that it never stays
// "requested" (a busy chart for ever); one that loaded pages keeps them.
void CTavroFeed::FailUnansweredHistory(const HistoryRequestTicket& ticket)
{
    try
    {
        WithHistoryEntry(ticket,
                         [](CDataSetHeader& entry)
                         {
                             CDataSet& set = *entry.GetDataSet();
                             set.Lock();
                             const int state = set.GetState();
                             if (state == DATASET_NEW || state == DATASET_REQUESTED)
                                 entry.FailAll();
                             set.Unlock();
                         });
    }
    catch (const std::exception& error)
    {
        DebugOutputF("Failing a history request failed: %s\r\n", error.what());
    }
}

void CTavroFeed::FetchHistoryBars(const BarStreamContext& request, int count)
{
    if (!WithHistoryEntry(request.ticket, [](CDataSetHeader&) {}))
        return; // the set went away, or asked again
    const InstrumentRecord* instrument = GetInstrument(request.symbol);
    if (!instrument)
    {
        WithHistoryEntry(request.ticket, [](CDataSetHeader& entry) { entry.FailAll(); });
        return;
    }
    const InstrumentRecord info = ReadInstrument(instrument);
    BarStreamContext context = request;
    context.instrument = instrument;
    context.created = NowLocal();
    auto stream = std::make_shared<CTavroBarStream>(*this, context);
    RegisterStreamHandler(context.sequence, stream);
    m_barStreams.Add(stream);
    WithHistoryEntry(context.ticket,
                     [&](CDataSetHeader& entry)
                     {
                         CDataSet& set = *entry.GetDataSet();
                         set.Lock();
                         set.SetDecimals(info.decimals);
                         // An option's bars are per share, its contract a hundred shares: the
                         // value of a position in it takes the factor, as its quote does.
                         if (info.priceToContractFactor >= 1e-6 && info.priceToContractFactor <= 1e7)
                             set.SetMultiplier(info.priceToContractFactor);
                         set.SetKind(info.assetTypeCode);
                         set.SetDisplayName(info.description);
                         set.Unlock();
                     });

    try
    {
        FetchHistoryPages(context, stream, info, count);
    }
    catch (...)
    {
        // The set is failed by the task's handler; its stream must not stay behind.
        DropBarStream(stream);
        throw;
    }
}

void CTavroFeed::FetchHistoryPages(const BarStreamContext& context,
                                   const std::shared_ptr<CTavroBarStream>& stream,
                                   const InstrumentRecord& info, int count)
{
    const bool bidAsk = info.assetTypeCode == ASSET_FX_SPOT;
    int received = 0;
    std::int32_t earliest = INT_MAX;
    std::time_t time = std::time(nullptr) + tavrohistory_detail::FUTURE_SECONDS;
    bool parsed = true;
    while (received < count)
    {
        std::string path = m_restBasePath + "chart/v1/charts/";
        AppendQueryValue(path, "?AssetType=", info.assetType);
        // A later page begins with the bar the one before began with, which is dropped: it
        // asks for that bar more.
        AppendQueryValue(path, "&Count=", count - received + (received > 0 ? 1 : 0));
        AppendQueryValue(path, "&Horizon=", context.horizon);
        path += "&Mode=UpTo";
        AppendQueryValue(path, "&Time=", FormatUtcMinute(time));
        AppendQueryValue(path, "&Uic=", info.instrumentId);
        Json::Value reply;
        if (RestRequest(HTTP_VERB_GET, false, path, nullptr, reply) != 200)
            break;
        // A page without "Data" (or no object at all) ends the history: asking again would
        // only repeat it.
        const Json::Value& data = JsonMember(reply, "Data");
        if (!data.isArray())
            break;
        const int before = received;
        if (!ParseHistoryBars(*stream, data, bidAsk, received, earliest))
        {
            DebugOutput("BARFAIL Failed to parse historical bars, exiting loop\r\n");
            parsed = false;
            break;
        }
        if (received == before)
            break; // nothing older to be had
        // The next page ends where this one began. Minute bars are kept on the exchange's
        // clock, so their time goes back to UTC by the zone's rules for that date; daily,
        // weekly and monthly bars are kept at their UTC date.
        time = context.argument > 0 ? LocalToTime32(earliest) : static_cast<std::time_t>(earliest);
    }
    if (received == 0)
    {
        // Nothing came (a refused first page, or one without bars): the subscribers hear
        // that the set failed instead of waiting for ever; once, as an empty page may
        // have told them already.
        WithHistoryEntry(context.ticket,
                         [](CDataSetHeader& entry)
                         {
                             CDataSet& set = *entry.GetDataSet();
                             set.Lock();
                             if (set.GetState() != DATASET_FAILED)
                                 entry.FailAll();
                             set.Unlock();
                         });
        DropBarStream(stream);
        return;
    }
    // A page that failed to parse after bars came was empty: the broker's history begins
    // there, and the set follows the bar stream all the same, unless it went away.
    if (!parsed && !WithHistoryEntry(context.ticket, [](CDataSetHeader&) {}))
    {
        DropBarStream(stream);
        return;
    }
    if (stream->IsStopped() || !StartBarStreaming(*stream))
    {
        DropBarStream(stream);
        return;
    }
    // The set went away while the subscription was made: the broker is told at once.
    if (stream->IsStopped())
    {
        StopBarSubscription(*stream);
        DropBarStream(stream);
    }
}

void CTavroFeed::DropBarStream(const std::shared_ptr<CTavroBarStream>& stream)
{
    UnregisterStreamHandler(stream->GetContext().sequence);
    m_barStreams.Remove(stream.get());
}

// The page is read into bars before any lock is taken; the registry lock and the set's lock
// are held only while the bars are written. Only bars older than the set's first bar are
// written: an "UpTo" page ends with the bar the page before began with.
bool CTavroFeed::ParseHistoryBars(CTavroBarStream& stream, const Json::Value& data, bool bidAsk,
                                  int& received, std::int32_t& earliest)
{
    using tavrohistory_detail::Bar;
    const BarStreamContext& context = stream.GetContext();
    const bool intraday = context.argument > 0;
    std::map<std::int32_t, Bar> bars;
    for (const Json::Value& element : data)
    {
        std::tm tm{};
        if (!element.isObject() || !ReadDateTimeText(JsonGetString(element, "Time"), tm))
            continue;
        std::int32_t time = UtcSecondsOf(tm);
        if (time == -1)
            continue;
        if (intraday)
            time = UtcToLocalTime(static_cast<std::time_t>(time));
        Bar bar = bidAsk ? tavrohistory_detail::BidAskBar(element, context.priceSide)
                         : tavrohistory_detail::PlainBar(element);
        if (bidAsk)
        {
            bar.volume = JsonGetDouble(element, "Volume");
            if (bar.open == DBL_MIN || bar.high == DBL_MIN || bar.low == DBL_MIN || bar.close == DBL_MIN)
                continue;
        }
        else if (bar.high == 0 && bar.low == 0 && bar.open == 0 && bar.close == 0)
        {
            DebugOutput("BARFAIL Ignoring results due to bad data 2\r\n");
            continue;
        }
        bars[time] = bar;
    }

    const InstrumentRecord info = ReadInstrument(context.instrument);
    bool result = false;
    const bool found = WithHistoryEntry(
        context.ticket,
        [&](CDataSetHeader& entry)
        {
            CDataSet& set = *entry.GetDataSet();
            set.Lock();
            set.SetSession(info.sessionStart, info.sessionEnd);
            if (data.empty())
            {
                if (!bidAsk)
                {
                    DebugOutput("BARFAIL Received 0 bars <- this is a problem\r\n");
                    entry.OnLoaded();
                }
                set.Unlock();
                return;
            }
            const int count = set.GetCount();
            // What the pages before brought is not taken twice: the earliest broker bar so far
            // (the set's first bar may begin earlier, when it merges several).
            const std::int32_t known = earliest != INT_MAX ? earliest : count > 0 ? set.GetTime(0) : INT_MAX;
            bars.erase(bars.lower_bound(known), bars.end());
            received += static_cast<int>(bars.size());
            if (!bars.empty())
            {
                earliest = std::min(earliest, bars.begin()->first);
                std::vector<std::pair<std::int32_t, Bar>> rows;
                if (MergesBrokerBars(context.interval, context.horizon))
                    rows = tavrohistory_detail::MergePage(set, stream, bars, count == 0);
                else
                    rows.assign(bars.begin(), bars.end());
                const int page = static_cast<int>(rows.size());
                if (count == 0)
                    set.AddStandardFields();
                set.Resize(count + page);
                if (count > 0)
                    set.InsertFront(page);
                int index = 0;
                for (const auto& [time, bar] : rows)
                    set.SetBar(index++, time, bar.open, bar.high, bar.low, bar.close, bar.volume, 0, false);
                // After every page, not only once the bars asked for are in: the set may hold
                // more bars than the pages brought (today's bar from the quote).
                entry.OnLoaded();
            }
            else if (!bidAsk)
                DebugOutput("BARFAIL For some reaon didn't increase our received count <- this is bad\r\n");
            set.Unlock();
            result = true;
        });
    if (!found)
    {
        DebugOutput("BARFAIL pHeader was Null in HistoricBarsCallback<- another bad thing \r\n");
        return false;
    }
    return result;
}

bool CTavroFeed::StartBarStreaming(CTavroBarStream& stream)
{
    const BarStreamContext& context = stream.GetContext();
    const InstrumentRecord info = ReadInstrument(context.instrument);
    if (info.assetType == BrokerAsset::StockOption)
    {
        DebugOutput("Not Starting Bar Streaming for " + info.symbol + "\r\n");
        return false;
    }
    OrderedJsonObject arguments;
    arguments.Add("AssetType", info.assetType)
        .Add("Count", 1)
        .Add("Horizon", context.horizon)
        .Add("Uic", info.instrumentId);
    OrderedJsonObject body;
    body.Add("Arguments", arguments)
        .Add("ContextId", m_contextId)
        .Add("ReferenceId", std::to_string(context.sequence));
    const std::string text = body.Text();
    DebugOutputF("Starting streaming: Bar chart %s %d\r\n", info.keySymbol.c_str(), context.horizon);
    Json::Value reply;
    if (RestRequest(HTTP_VERB_POST, false, m_restBasePath + "chart/v1/charts/subscriptions", &text, reply) ==
        201)
    {
        stream.MarkUpdated();
        return true;
    }
    DebugOutput("Failed to start bar streaming\r\n");
    stream.MarkNotStreaming();
    return false;
}

void CTavroFeed::StopBarSubscription(const CTavroBarStream& stream)
{
    const int sequence = stream.GetContext().sequence;
    if (sequence == 0)
        return;
    Json::Value reply;
    RestRequest(HTTP_VERB_DELETE, false,
                m_restBasePath + "chart/v1/charts/subscriptions/" + m_contextId + "/" +
                    std::to_string(sequence),
                nullptr, reply);
}

// Called by the feed's unsubscribe under its registry lock: the stream stops at once, and
// the broker is told on a worker, without that lock.
void CTavroFeed::StopBarStreaming(const std::string& symbol, std::uint16_t requestId)
{
    const InstrumentRecord* record = FindInstrument(symbol);
    if (record && ReadInstrument(record).assetType == BrokerAsset::StockOption)
    {
        DebugOutput("Not Stopping Bar Streaming for " + symbol + "\r\n");
        return;
    }
    std::shared_ptr<CTavroBarStream> stream = m_barStreams.Take(symbol, requestId);
    if (!stream)
        return;
    stream->Stop();
    DebugOutputF("Stopping Bar Streaming %s %d\r\n",
                 ReadInstrument(stream->GetContext().instrument).keySymbol.c_str(),
                 stream->GetContext().sequence);
    UnregisterStreamHandler(stream->GetContext().sequence);
    if (stream->GetLastUpdate() == INT_MAX)
        return; // never subscribed
    GetTasks().Run(
        [this, stream]
        {
            try
            {
                StopBarSubscription(*stream);
            }
            catch (const std::exception& error)
            {
                DebugOutputF("Stopping a bar stream failed: %s\r\n", error.what());
            }
        });
}

int CTavroFeed::OnBarStreamMessage(CTavroBarStream& stream, const Json::Value& message, int)
{
    using tavrohistory_detail::Bar;
    stream.MarkUpdated();
    // A heartbeat ("Reason") is only a sign of life.
    if (!message.isObject() || message.isMember("Reason"))
        return 0;
    std::tm tm{};
    if (!ReadDateTimeText(JsonGetString(message, "Time"), tm))
        return 0;
    std::int32_t time = UtcSecondsOf(tm);
    if (time == -1)
        return 0;
    const BarStreamContext& context = stream.GetContext();
    // The asset code of a record never changes once it is in the tables.
    Bar bar = context.instrument->assetTypeCode == ASSET_FX_SPOT
                  ? tavrohistory_detail::BidAskBar(message, context.priceSide)
                  : tavrohistory_detail::PlainBar(message);
    int applied = 0;
    WithHistoryEntry(context.ticket,
                     [&](CDataSetHeader& entry)
                     {
                         if (stream.IsStopped())
                             return;
                         CDataSet& set = *entry.GetDataSet();
                         set.Lock();
                         const int count = set.GetCount();
                         if (context.interval <= 0)
                         {
                             const std::int32_t projected = set.GetTime(count);
                             if (projected != -1 && time < projected)
                             {
                                 const int i = set.FindIndex(time);
                                 if (i != -1)
                                 {
                                     set.SetBarValues(i, bar.open, bar.high, bar.low, bar.close, bar.volume);
                                     if (i == count - 1)
                                         entry.NotifyLastBarChanged();
                                     else
                                         entry.NotifyStreamEvent();
                                     applied = 1;
                                 }
                             }
                             else if (projected != -1 &&
                                      set.AppendBar(time, bar.open, bar.high, bar.low, bar.close, bar.volume,
                                                    tavrohistory_detail::QuoteOpenInterest(set)))
                             {
                                 entry.NotifyBarAppended();
                                 applied = 1;
                             }
                         }
                         else if (count > 0)
                             applied = tavrohistory_detail::ApplyMinuteBar(
                                 entry, stream, UtcToLocalTime(static_cast<std::time_t>(time)), bar);
                         set.Unlock();
                     });
    return applied;
}

// The supervisor's check: a stream quiet for longer than the silence limit is subscribed
// anew, up to eight times; then, or when a new subscription fails, the websocket restarts.
int CTavroFeed::RestartStaleBarStreams()
{
    const std::int32_t now = NowLocal();
    for (const auto& stream : m_barStreams.GetStreams())
    {
        const std::int32_t last = stream->GetLastUpdate();
        if (stream->IsStopped() || last == INT_MAX || now - last <= m_settings.silenceLimitSeconds)
            continue;
        const BarStreamContext& context = stream->GetContext();
        const std::string key = ReadInstrument(context.instrument).keySymbol;
        DebugOutputF("Restarting Bar chart %s %d\r\n", key.c_str(), context.horizon);
        if (stream->NoteRestart(now, m_settings.failureResetSeconds) > 7)
            return -1;
        StopBarSubscription(*stream);
        if (!StartBarStreaming(*stream))
        {
            DebugOutputF("Ressetting Stale Count for %s %d\r\n", key.c_str(), context.horizon);
            stream->ResetRestarts();
            return -1;
        }
    }
    return 0;
}
