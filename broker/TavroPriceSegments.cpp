#include "broker/TavroFeed.h"

#include "broker/BrokerTime.h"
#include "broker/DebugOutput.h"

#include "core/data/CompoundSnapshotCache.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"

#include <algorithm>
#include <cctype>

namespace tavropricesegments_detail
{
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// High, low and open: 0 means the broker has no value yet.
void UpdateNonZero(CSnapshotCache& cache, const Json::Value& group, const char* key, double& slot, int id)
{
    const double value = JsonGetDouble(group, key);
    if (value != 0.0)
        cache.UpdateField(value, slot, id);
}

// Bid and ask are always stored and marked, 0 as no value.
void StoreQuoteSide(CSnapshotCache& cache, const Json::Value& group, const char* key, double& slot, int id)
{
    if (!JsonHasMember(group, key))
        return;
    const double value = JsonGetDouble(group, key);
    slot = value == 0.0 ? DBL_MIN : value;
    cache.changed.SetBit(id);
}

const Json::Value& Group(const Json::Value& message, const char* name)
{
    static const Json::Value none;
    const Json::Value& group = JsonMember(message, name);
    return group.isObject() ? group : none;
}
} // namespace tavropricesegments_detail

// ---- The quote queue --------------------------------------------------------------------

void CTavroFeed::SubscribeQuote(const std::string& symbol)
{
    std::lock_guard guard(m_queueLock);
    m_pendingQuotes.emplace_back(symbol, 0);
}

void CTavroFeed::UnsubscribeQuote(CSnapshotCache* entry)
{
    if (!entry)
        return;
    std::lock_guard guard(m_queueLock);
    m_pendingQuotes.emplace_back(entry->symbol, 1);
}

void CTavroFeed::SubscribePendingQuotes()
{
    ++m_priceTasks;
    const std::int32_t now = NowLocal();
    bool retryDue = false;
    for (const auto& segment : m_priceSegments.GetSegments())
        retryDue = retryDue || segment->IsRetryDue(now);
    std::vector<std::pair<std::string, int>> items;
    {
        std::lock_guard guard(m_queueLock);
        if (!m_segmentsDirty && !retryDue && (m_pendingQuotes.empty() || GetFeedFlag()))
        {
            --m_priceTasks;
            return;
        }
        m_segmentsDirty = false;
        items.swap(m_pendingQuotes);
    }
    GetTasks().Run(
        [this, items = std::move(items)]() mutable
        {
            ProcessPriceSegments(std::move(items));
            --m_priceTasks;
        });
}

// The set's lock is held only while segments are chosen and marked, never across a request:
// the quote layer asks the set whether it is full from under its own locks.
void CTavroFeed::ProcessPriceSegments(std::vector<std::pair<std::string, int>> items)
{
    using Segment = CTavroStreamingPriceSegment;
    try
    {
        bool refused = false;
        for (const auto& [symbol, operation] : items)
        {
            if (operation == 1)
                m_priceSegments.RemoveSymbol(symbol);
            else if (GetInstrument(symbol) && m_priceSegments.AddSymbol(symbol) == PriceSegmentSet::REFUSED)
                refused = true;
        }
        if (refused)
            ReportStatus(FEED_STATUS_DATA_LIMIT, nullptr);

        const std::vector<std::shared_ptr<Segment>> segments = m_priceSegments.GetSegments();
        const std::string resource = m_restBasePath + "trade/v1/infoprices/subscriptions";
        for (const auto& segment : segments)
        {
            if (!(segment->GetState() & Segment::UNSUBSCRIBE))
                continue;
            segment->ClearState(Segment::UNSUBSCRIBE);
            DebugOutputF("Deleting Price segment %d\r\n", segment->GetReferenceId());
            Json::Value reply;
            const int result =
                RestRequest(HTTP_VERB_DELETE, false,
                            resource + "/" + m_contextId + "/" + std::to_string(segment->GetReferenceId()),
                            nullptr, reply);
            if (result != 202)
                DebugOutputF("%d Bad Response deleting price segment %d\r\n", result,
                             segment->GetReferenceId());
        }
        const std::int32_t now = NowLocal();
        for (const auto& segment : segments)
        {
            // A segment the broker refused is sent again after a pause, so its symbols do not
            // stay without quotes for the rest of the session.
            if (segment->IsRetryDue(now))
            {
                segment->ClearState(Segment::FAILED);
                segment->AddState(Segment::SUBSCRIBE);
            }
            const int state = segment->GetState();
            if (!(state & Segment::SUBSCRIBE) || (state & Segment::FAILED))
                continue;
            const std::string body = segment->BuildSubscriptionBody(m_contextId);
            segment->ClearState(Segment::SUBSCRIBE);
            if (body.empty())
            {
                DebugOutputF("Ignoring segment with 0 length %d\r\n", segment->GetReferenceId());
                segment->SuspendStaleCheck();
                continue;
            }
            SubscribeSegment(segment, resource, body, now);
        }
    }
    catch (const std::exception& error)
    {
        DebugOutputF("Price segments failed: %s\r\n", error.what());
    }
}

// One segment's subscription. A refusal, or an acceptance without a snapshot object, leaves
// the segment failed and due again after the pause: without its snapshot the segment would
// look subscribed while no handler takes its updates. In the second case the broker may hold
// the subscription, so it is deleted before it is made again.
void CTavroFeed::SubscribeSegment(const std::shared_ptr<CTavroStreamingPriceSegment>& segment,
                                  const std::string& resource, const std::string& body, std::int32_t now)
{
    using Segment = CTavroStreamingPriceSegment;
    const std::int32_t retryAt = now + m_settings.segmentRetrySeconds;
    try
    {
        Json::Value reply;
        const int result = RestRequest(HTTP_VERB_POST, false, resource, &body, reply);
        const Json::Value& snapshot = JsonMember(reply, "Snapshot");
        if (result != 201 || !snapshot.isObject())
        {
            if (result == 201)
                segment->AddState(Segment::UNSUBSCRIBE);
            segment->MarkFailed(retryAt);
            DebugOutputF("Failed to request Price segment %d\r\n", segment->GetReferenceId());
            return;
        }
        DebugOutputF("Requested Price segment %d\r\n", JsonGetInt(reply, "ReferenceId"));
        RegisterStreamHandler(segment->GetReferenceId(), segment);
        const Json::Value& data = JsonMember(snapshot, "Data");
        if (data.isArray())
            for (const Json::Value& element : data)
                if (!element.isNull())
                    OnPriceSegmentMessage(*segment, element, 0);
        segment->MarkFresh();
    }
    catch (const std::exception& error)
    {
        DebugOutputF("Price segment %d failed: %s\r\n", segment->GetReferenceId(), error.what());
        segment->MarkFailed(retryAt);
    }
}

// ---- Quote writing ----------------------------------------------------------------------

CSnapshotCache* CTavroFeed::FindQuoteCache(const std::string& symbol)
{
    QuoteCacheMap& map = GetQuoteCacheMap();
    const bool upper =
        std::none_of(symbol.begin(), symbol.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    std::lock_guard guard(map.GetLock());
    CSnapshotCache* cache = map.Find(upper ? symbol : tavropricesegments_detail::Upper(symbol));
    if (cache)
        cache->Lock();
    return cache;
}

// Reference id 0: an element of the subscription's snapshot; otherwise a streamed update.
// A heartbeat arrives here as a message without "Uic": it only stamps the segment.
bool CTavroFeed::OnPriceSegmentMessage(CTavroStreamingPriceSegment& segment, const Json::Value& message,
                                       int referenceId)
{
    segment.MarkFresh();
    if (!message.isObject())
        return false;
    const InstrumentRecord* instrument = segment.FindByInstrumentId(JsonGetInt(message, "Uic"));
    if (!instrument)
        return false;
    // The key symbol never changes once a record is in the tables; the rest is read under
    // the instrument lock, and only when it is used.
    CSnapshotCache* cache = FindQuoteCache(instrument->keySymbol);
    if (!cache)
        return false;
    const bool snapshot = referenceId == 0;
    cache->BeginUpdate();
    if (snapshot)
        cache->name = ReadInstrument(instrument).description;
    bool applied = false, withoutTradeTime = false;
    ApplyPriceGroups(*cache, message, snapshot, applied, withoutTradeTime);
    std::vector<CCompoundSnapshotCache*> dependents;
    if (applied)
    {
        if (!snapshot && cache->GetState() == SNAPSHOT_LOADED)
            cache->NotifyUpdated();
        else if (!withoutTradeTime)
        {
            const InstrumentRecord info = ReadInstrument(instrument);
            cache->SetDecimals(info.decimals);
            cache->multiplier = info.priceToContractFactor;
            cache->SetLoaded();
        }
        else if (snapshot)
            cache->state = SNAPSHOT_WAITING_TIME; // handles are not told
        dependents = cache->GetDependents();
    }
    cache->Unlock();
    for (CCompoundSnapshotCache* dependent : dependents)
        NotifyCompoundDependent(dependent, cache);
    return applied;
}

void CTavroFeed::ApplyPriceGroups(CSnapshotCache& cache, const Json::Value& message, bool snapshot,
                                  bool& applied, bool& withoutTradeTime)
{
    using namespace tavropricesegments_detail;
    const Json::Value& info = Group(message, "PriceInfo");
    if (!info.isNull())
    {
        applied = true;
        UpdateNonZero(cache, info, "High", cache.high, SSX_HIGH);
        UpdateNonZero(cache, info, "Low", cache.low, SSX_LOW);
        cache.UpdateFieldWithTick(JsonGetDouble(info, "NetChange"), cache.netChange, cache.tickNetChange,
                                  SSX_NET_CHANGE);
        cache.UpdateField(JsonGetDouble(info, "PercentChange"), cache.percentChange, SSX_PERCENT_CHANGE);
    }
    const Json::Value& details = Group(message, "PriceInfoDetails");
    if (!details.isNull())
    {
        applied = true;
        cache.UpdateFieldWithTick(JsonGetDouble(details, "LastTradedSize"), cache.lastSize,
                                  cache.tickLastSize, SSX_LAST_SIZE);
        cache.UpdateField(JsonGetDouble(details, "Volume"), cache.volume, SSX_VOLUME);
        cache.UpdateField(JsonGetDouble(details, "LastClose"), cache.prevClose, SSX_PREV_CLOSE);
        UpdateNonZero(cache, details, "Open", cache.open, SSX_OPEN);
        cache.UpdateFieldWithTick(JsonGetDouble(details, "BidSize"), cache.bidSize, cache.tickBidSize,
                                  SSX_BID_SIZE);
        cache.UpdateFieldWithTick(JsonGetDouble(details, "AskSize"), cache.askSize, cache.tickAskSize,
                                  SSX_ASK_SIZE);
        if (JsonHasMember(details, "LastTraded"))
        {
            if (JsonHasMember(message, "LastUpdated"))
            {
                // The broker's time is UTC; the program's clock is the exchange's, with its
                // own daylight-saving rules for the date in question.
                std::tm tm{};
                const bool parsed = ReadDateTimeText(JsonGetString(message, "LastUpdated"), tm);
                if (parsed && tm.tm_year + 1900 >= 1901)
                {
                    cache.time = ExchangeTimeOfUtcText(JsonGetString(message, "LastUpdated"));
                    cache.changed.SetBit(SSX_TIME);
                }
                else
                    withoutTradeTime = true;
            }
            const double traded = JsonGetDouble(details, "LastTraded");
            if (traded != 0.0 && traded != DBL_MIN && !withoutTradeTime)
            {
                cache.tickLast = snapshot ? 0 : (traded > cache.last ? '+' : '-');
                cache.last = traded;
                cache.changed.SetBit(SSX_LAST);
                cache.changed.SetBit(SSX_TRADE);
            }
        }
    }
    const Json::Value& quote = Group(message, "Quote");
    if (!quote.isNull())
    {
        applied = true;
        StoreQuoteSide(cache, quote, "Bid", cache.bid, SSX_BID);
        StoreQuoteSide(cache, quote, "Ask", cache.ask, SSX_ASK);
    }
    const Json::Value& instrument = Group(message, "InstrumentPriceDetails");
    if (!instrument.isNull())
    {
        const double openInterest = JsonGetDouble(instrument, "OpenInterest");
        if (openInterest != 0.0 && openInterest != DBL_MIN)
        {
            cache.openInterest = openInterest;
            cache.changed.SetBit(SSX_OPEN_INTEREST);
            applied = true;
        }
    }
}
