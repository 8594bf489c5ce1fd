#include "broker/TavroFeed.h"

#include "broker/BrokerTime.h"
#include "broker/DebugOutput.h"

#include "core/data/CompoundSnapshotCache.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace tavropricesegments_detail
{
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A group's number as the quote fields take it: DBL_MIN when it is missing or no number.
double GroupNumber(const Json::Value& value)
{
    const double number = JsonAsDouble(value);
    return std::isnan(number) && value.isString() ? DBL_MIN : number;
}

// High, low and open: 0 means the broker has no value yet.
void UpdateNonZero(CSnapshotCache& cache, const Json::Value& value, double& slot, int id)
{
    const double number = GroupNumber(value);
    if (number != 0.0)
        cache.UpdateField(number, slot, id);
}

// Bid and ask are always stored and marked, 0 as no value.
void StoreQuoteSide(CSnapshotCache& cache, const Json::Value& value, double& slot, int id)
{
    const double number = GroupNumber(value);
    slot = number == 0.0 ? DBL_MIN : number;
    cache.changed.SetBit(id);
}

// Asks for all of an object's cache lines at once, for writing. The lines arrive together
// rather than one after the other as the code reaches them, each behind a lock's atomic
// instruction that waits for the miss before it. A prefetch never faults, so the object may
// be gone by now.
void PrefetchForWrite(const void* object, std::size_t size)
{
    constexpr std::size_t LINE = 64;
    const char* bytes = static_cast<const char*>(object);
    for (std::size_t offset = 0; offset < size; offset += LINE)
        __builtin_prefetch(bytes + offset, 1);
}

// The name of the member an object iterator stands on, without a copy.
std::string_view MemberName(const Json::Value::const_iterator& it)
{
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    return begin == nullptr ? std::string_view()
                            : std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// Each group's members are read in one pass over the members the update holds (mostly two or
// three), rather than by looking up every field a group may carry.
void ApplyPriceInfo(CSnapshotCache& cache, const Json::Value& info)
{
    for (auto it = info.begin(), end = info.end(); it != end; ++it)
    {
        const std::string_view name = MemberName(it);
        if (name == "High")
            UpdateNonZero(cache, *it, cache.high, SSX_HIGH);
        else if (name == "Low")
            UpdateNonZero(cache, *it, cache.low, SSX_LOW);
        else if (name == "NetChange")
            cache.UpdateFieldWithTick(GroupNumber(*it), cache.netChange, cache.tickNetChange, SSX_NET_CHANGE);
        else if (name == "PercentChange")
            cache.UpdateField(GroupNumber(*it), cache.percentChange, SSX_PERCENT_CHANGE);
    }
}

// All of the details but the last trade; that one is returned, null when absent.
const Json::Value* ApplyPriceDetails(CSnapshotCache& cache, const Json::Value& details)
{
    const Json::Value* lastTraded = nullptr;
    for (auto it = details.begin(), end = details.end(); it != end; ++it)
    {
        const std::string_view name = MemberName(it);
        if (name == "LastTraded")
            lastTraded = &*it;
        else if (name == "LastTradedSize")
            cache.UpdateFieldWithTick(GroupNumber(*it), cache.lastSize, cache.tickLastSize, SSX_LAST_SIZE);
        else if (name == "Volume")
            cache.UpdateField(GroupNumber(*it), cache.volume, SSX_VOLUME);
        else if (name == "LastClose")
            cache.UpdateField(GroupNumber(*it), cache.prevClose, SSX_PREV_CLOSE);
        else if (name == "Open")
            UpdateNonZero(cache, *it, cache.open, SSX_OPEN);
        else if (name == "BidSize")
            cache.UpdateFieldWithTick(GroupNumber(*it), cache.bidSize, cache.tickBidSize, SSX_BID_SIZE);
        else if (name == "AskSize")
            cache.UpdateFieldWithTick(GroupNumber(*it), cache.askSize, cache.tickAskSize, SSX_ASK_SIZE);
    }
    return lastTraded;
}

void ApplyQuoteGroup(CSnapshotCache& cache, const Json::Value& quote)
{
    for (auto it = quote.begin(), end = quote.end(); it != end; ++it)
    {
        const std::string_view name = MemberName(it);
        if (name == "Bid")
            StoreQuoteSide(cache, *it, cache.bid, SSX_BID);
        else if (name == "Ask")
            StoreQuoteSide(cache, *it, cache.ask, SSX_ASK);
    }
}
} // namespace tavropricesegments_detail

// The members of a price update that the quote record takes, found in one pass over the
// update's members (a streamed update holds three or four) rather than by a look-up for each.
// The groups count only as objects.
struct CTavroFeed::PriceUpdateMembers
{
    const Json::Value* uic = nullptr;
    const Json::Value* lastUpdated = nullptr;
    const Json::Value* info = nullptr;
    const Json::Value* details = nullptr;
    const Json::Value* quote = nullptr;
    const Json::Value* instrument = nullptr;

    explicit PriceUpdateMembers(const Json::Value& message)
    {
        using tavropricesegments_detail::MemberName;
        for (auto it = message.begin(), end = message.end(); it != end; ++it)
        {
            const std::string_view name = MemberName(it);
            if (name == "Uic")
                uic = &*it;
            else if (name == "LastUpdated")
                lastUpdated = &*it;
            else if (!it->isObject())
                continue;
            else if (name == "Quote")
                quote = &*it;
            else if (name == "PriceInfoDetails")
                details = &*it;
            else if (name == "PriceInfo")
                info = &*it;
            else if (name == "InstrumentPriceDetails")
                instrument = &*it;
        }
    }
};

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

// The hint, while it stands, spares reading the symbol and hashing it.
CSnapshotCache* CTavroFeed::FindQuoteCache(const std::string& symbol, QuoteCacheHint& hint)
{
    QuoteCacheMap& map = GetQuoteCacheMap();
    if (CSnapshotCache* hinted = map.LockHinted(hint))
        return hinted;
    const bool upper =
        std::none_of(symbol.begin(), symbol.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    return map.FindAndLock(upper ? symbol : tavropricesegments_detail::Upper(symbol), hint);
}

// Reference id 0: an element of the subscription's snapshot; otherwise a streamed update.
// A heartbeat arrives here as a message without "Uic": it only stamps the segment.
bool CTavroFeed::OnPriceSegmentMessage(CTavroStreamingPriceSegment& segment, const Json::Value& message,
                                       int referenceId)
{
    segment.MarkFresh();
    if (!message.isObject())
        return false;
    const PriceUpdateMembers members(message);
    // A missing id reads as 0, as a missing number does everywhere.
    QuoteCacheHint hint;
    const InstrumentRecord* instrument =
        segment.FindByInstrumentId(members.uic ? JsonAsInt(*members.uic) : 0, &hint);
    if (!instrument)
        return false;
    if (hint.cache)
        tavropricesegments_detail::PrefetchForWrite(hint.cache, sizeof(CSnapshotCache));
    // The key symbol never changes once a record is in the tables; the rest is read under
    // the instrument lock, and only when it is used.
    const QuoteCacheHint given = hint;
    CSnapshotCache* cache = FindQuoteCache(instrument->keySymbol, hint);
    if (!cache)
        return false;
    if (hint.cache != given.cache || hint.erasures != given.erasures)
        segment.KeepQuoteHint(instrument, hint);
    const bool snapshot = referenceId == 0;
    cache->changed.ClearAll(); // the record is locked already
    if (snapshot)
        cache->name = ReadInstrument(instrument).description;
    bool applied = false, withoutTradeTime = false;
    ApplyPriceGroups(*cache, members, snapshot, applied, withoutTradeTime);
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
        if (cache->HasDependents())
            dependents = cache->GetDependents();
    }
    cache->Unlock();
    for (CCompoundSnapshotCache* dependent : dependents)
        NotifyCompoundDependent(dependent, cache);
    return applied;
}

void CTavroFeed::ApplyPriceGroups(CSnapshotCache& cache, const PriceUpdateMembers& members, bool snapshot,
                                  bool& applied, bool& withoutTradeTime)
{
    using namespace tavropricesegments_detail;
    if (members.info)
    {
        applied = true;
        ApplyPriceInfo(cache, *members.info);
    }
    if (members.details)
    {
        applied = true;
        if (const Json::Value* lastTraded = ApplyPriceDetails(cache, *members.details))
        {
            if (members.lastUpdated)
            {
                // The broker's time is UTC; the program's clock is the exchange's, with its
                // own daylight-saving rules for the date in question.
                const std::string text =
                    members.lastUpdated->isString() ? members.lastUpdated->asString() : std::string();
                std::tm tm{};
                const bool parsed = ReadDateTimeText(text, tm);
                if (parsed && tm.tm_year + 1900 >= 1901)
                {
                    cache.time = ExchangeTimeOfUtcText(text);
                    cache.changed.SetBit(SSX_TIME);
                }
                else
                    withoutTradeTime = true;
            }
            const double traded = GroupNumber(*lastTraded);
            if (traded != 0.0 && traded != DBL_MIN && !withoutTradeTime)
            {
                cache.tickLast = snapshot ? 0 : (traded > cache.last ? '+' : '-');
                cache.last = traded;
                cache.changed.SetBit(SSX_LAST);
                cache.changed.SetBit(SSX_TRADE);
            }
        }
    }
    if (members.quote)
    {
        applied = true;
        ApplyQuoteGroup(cache, *members.quote);
    }
    if (members.instrument)
    {
        const double openInterest = JsonGetDouble(*members.instrument, "OpenInterest");
        if (openInterest != 0.0 && openInterest != DBL_MIN)
        {
            cache.openInterest = openInterest;
            cache.changed.SetBit(SSX_OPEN_INTEREST);
            applied = true;
        }
    }
}
