/*
 * Spreads the instruments that need live quotes over subscriptions of one asset type each.
 * PriceSegmentSet turns a symbol into its record, checks whether a segment already holds it, then
 * tries the segments with room and opens a new one if none takes it. A segment notes in its state
 * bits that its subscription must be created or deleted; nothing here sends those requests, so the
 * caller has to read the bits, act and clear them. Streamed messages pass through Handle to the
 * feed, which gets the segment along with them.
 */
#include "broker/PriceSegments.h"

#include "broker/BrokerJson.h"
#include "broker/BrokerTime.h"
#include "broker/TavroFeed.h"

#include "core/util/DateTime.h"

#include <algorithm>
#include <mutex>

namespace pricesegments_detail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;
} // namespace pricesegments_detail

CTavroStreamingPriceSegment::CTavroStreamingPriceSegment(CTavroFeed& feed, int referenceId,
                                                         std::string assetType)
    : m_feed(feed), m_referenceId(referenceId), m_assetType(std::move(assetType))
{
}

int CTavroStreamingPriceSegment::Handle(const Json::Value& message, int referenceId)
{
    return m_feed.OnPriceSegmentMessage(*this, message, referenceId) ? 1 : 0;
}

int CTavroStreamingPriceSegment::AddInstrument(const InstrumentRecord* record)
{
    pricesegments_detail::Guard guard(m_lock);
    // While a deletion is pending the instrument list is closed to additions, even for a record
    // already in it; the set then tries another segment.
    if (m_state & UNSUBSCRIBE)
        return -1;
    if (std::find(m_instruments.begin(), m_instruments.end(), record) != m_instruments.end())
        return 0;
    // A subscription not yet created simply takes the new instrument along, so SUBSCRIBE (2) stays
    // as it is. One that is up to date (0) becomes 6, delete and create anew, and the next
    // addition gets -1 until UNSUBSCRIBE is cleared.
    if (m_instruments.empty())
        m_state = SUBSCRIBE;
    else if (m_state != SUBSCRIBE)
        m_state |= SUBSCRIBE | UNSUBSCRIBE;
    // The three vectors are parallel: one index means the same instrument in each, so they must
    // grow and shrink together.
    m_instruments.push_back(record);
    m_instrumentIds.push_back(record->instrumentId);
    m_quoteHints.emplace_back();
    return 1;
}

bool CTavroStreamingPriceSegment::RemoveInstrument(const InstrumentRecord* record)
{
    pricesegments_detail::Guard guard(m_lock);
    const auto it = std::find(m_instruments.begin(), m_instruments.end(), record);
    if (it == m_instruments.end())
        return false;
    // The position comes from `it`, so m_instruments is erased last; erasing it first would
    // invalidate the iterator.
    m_instrumentIds.erase(m_instrumentIds.begin() + (it - m_instruments.begin()));
    m_quoteHints.erase(m_quoteHints.begin() + (it - m_instruments.begin()));
    m_instruments.erase(it);
    m_state |= UNSUBSCRIBE;
    if (m_instruments.empty())
        m_state &= ~SUBSCRIBE; // only deleted
    else
    {
        m_state |= SUBSCRIBE;
        // Stops the silence check while the subscription is replaced; the next MarkFresh starts it
        // again.
        m_lastUpdate.store(INT_MAX);
    }
    return true;
}

bool CTavroStreamingPriceSegment::Holds(const InstrumentRecord* record) const
{
    pricesegments_detail::Guard guard(m_lock);
    return std::find(m_instruments.begin(), m_instruments.end(), record) != m_instruments.end();
}

const InstrumentRecord* CTavroStreamingPriceSegment::FindByInstrumentId(std::int32_t instrumentId,
                                                                        QuoteCacheHint* hint) const
{
    pricesegments_detail::Guard guard(m_lock);
    const auto it = std::find(m_instrumentIds.begin(), m_instrumentIds.end(), instrumentId);
    if (it == m_instrumentIds.end())
        return nullptr;
    const auto index = static_cast<std::size_t>(it - m_instrumentIds.begin());
    // The hint is copied out under the lock, as the vector may change once it is released.
    if (hint)
        *hint = m_quoteHints[index];
    return m_instruments[index];
}

void CTavroStreamingPriceSegment::KeepQuoteHint(const InstrumentRecord* record, const QuoteCacheHint& hint)
{
    pricesegments_detail::Guard guard(m_lock);
    // The record is searched again rather than addressed by an earlier index, because a removal
    // since the lookup may have shifted the positions.
    const auto it = std::find(m_instruments.begin(), m_instruments.end(), record);
    if (it != m_instruments.end())
        m_quoteHints[static_cast<std::size_t>(it - m_instruments.begin())] = hint;
}

int CTavroStreamingPriceSegment::GetInstrumentCount() const
{
    pricesegments_detail::Guard guard(m_lock);
    return static_cast<int>(m_instruments.size());
}

// An instrument's id and asset type never change once it is in the tables.
std::string CTavroStreamingPriceSegment::BuildSubscriptionBody(const std::string& contextId) const
{
    pricesegments_detail::Guard guard(m_lock);
    if (m_instruments.empty())
        return {};
    // The ids go out as one comma-separated string, such as "21,34", while the field groups are a
    // JSON array.
    std::string uics;
    for (const InstrumentRecord* record : m_instruments)
    {
        if (!uics.empty())
            uics += ',';
        uics += std::to_string(record->instrumentId);
    }
    Json::Value groups(Json::arrayValue);
    for (const char* group : {"Quote", "PriceInfo", "PriceInfoDetails", "InstrumentPriceDetails"})
        groups.append(group);
    OrderedJsonObject arguments;
    arguments.Add("Uics", uics).Add("AssetType", m_assetType).Add("FieldGroups", groups);
    OrderedJsonObject body;
    body.Add("Arguments", arguments)
        .Add("ContextId", contextId)
        .Add("RefreshRate", 1000)
        .Add("Tag", "KVInfoPriceTag")
        .Add("ReferenceId", std::to_string(m_referenceId));
    return body.Text();
}

bool CTavroStreamingPriceSegment::CheckStale(std::int32_t now, int silenceLimit, int resetAfter)
{
    const std::int32_t last = m_lastUpdate.load();
    // With a limit of 30 and a last message at 1000, 1030 is still fine and 1031 is stale.
    // m_lastUpdate is left alone, so further calls during the same silence count again unless the
    // caller suspends the check.
    if (last == INT_MAX || now - last <= silenceLimit)
        return false;
    pricesegments_detail::Guard guard(m_lock);
    // A segment that was well for a long while starts its count anew, so that a long
    // session does not end itself one rare silence at a time.
    if (m_lastStale != INT_MAX && now - m_lastStale >= resetAfter)
        m_staleCount = 0;
    ++m_staleCount;
    m_lastStale = now;
    return true;
}

// Every record stamps its segment: the stamp is written only when the second has changed.
void CTavroStreamingPriceSegment::MarkFresh()
{
    const std::int32_t now = NowLocalCoarse();
    if (m_lastUpdate.load(std::memory_order_relaxed) != now)
        m_lastUpdate.store(now, std::memory_order_release);
}

int CTavroStreamingPriceSegment::GetState() const
{
    pricesegments_detail::Guard guard(m_lock);
    return m_state;
}

void CTavroStreamingPriceSegment::AddState(int bits)
{
    pricesegments_detail::Guard guard(m_lock);
    m_state |= bits;
}

void CTavroStreamingPriceSegment::ClearState(int bits)
{
    pricesegments_detail::Guard guard(m_lock);
    m_state &= ~bits;
}

void CTavroStreamingPriceSegment::MarkFailed(std::int32_t retryAt)
{
    pricesegments_detail::Guard guard(m_lock);
    // The other bits stay, so a pending SUBSCRIBE survives the failure.
    m_state |= FAILED;
    m_retryAt = retryAt;
}

bool CTavroStreamingPriceSegment::IsRetryDue(std::int32_t now) const
{
    pricesegments_detail::Guard guard(m_lock);
    // Due from the very second of m_retryAt on; it stays due until FAILED is cleared or the time
    // is moved.
    return (m_state & FAILED) != 0 && now >= m_retryAt;
}

int CTavroStreamingPriceSegment::GetStaleCount() const
{
    pricesegments_detail::Guard guard(m_lock);
    return m_staleCount;
}

// ---- The set ----------------------------------------------------------------------------

PriceSegmentSet::PriceSegmentSet(CTavroFeed& feed,
                                 std::function<const InstrumentRecord*(const std::string&)> findInstrument)
    : m_feed(feed), m_findInstrument(std::move(findInstrument))
{
}

int PriceSegmentSet::AddSymbol(const std::string& symbol)
{
    if (IsFull())
    {
        ++m_refused;
        return REFUSED;
    }
    const InstrumentRecord* record = symbol == BAD_SYMBOL ? nullptr : m_findInstrument(symbol);
    if (!record)
        return NOT_FOUND;
    pricesegments_detail::Guard guard(m_lock);
    // All segments are searched before any placing; otherwise an earlier segment with room could
    // take a record that a later one already holds.
    for (const auto& segment : m_segments)
        if (segment->Holds(record))
            return PLACED;
    for (const auto& segment : m_segments)
    {
        if (segment->GetAssetType() != record->assetType ||
            segment->GetInstrumentCount() >= PRICE_SEGMENT_CAPACITY)
            continue;
        // A busy segment answers -1 and the loop goes on, so a record may get a new segment
        // although an existing one has room.
        const int added = segment->AddInstrument(record);
        if (added == 1)
            ++m_subscribed;
        if (added >= 0)
            return PLACED;
    }
    auto segment =
        std::make_shared<CTavroStreamingPriceSegment>(m_feed, m_feed.NextReferenceId(), record->assetType);
    segment->AddInstrument(record);
    ++m_subscribed;
    m_segments.push_back(std::move(segment));
    return PLACED;
}

bool PriceSegmentSet::RemoveSymbol(const std::string& symbol)
{
    // Looked up before the set's lock is taken, so the callback runs without it.
    const InstrumentRecord* record = m_findInstrument(symbol);
    if (!record)
        return false;
    pricesegments_detail::Guard guard(m_lock);
    for (const auto& segment : m_segments)
        if (segment->RemoveInstrument(record))
        {
            // The segment stays in the list even when it is empty, and can take instruments of its
            // asset type again once its deletion is done.
            --m_subscribed;
            return true;
        }
    return false;
}

std::vector<std::shared_ptr<CTavroStreamingPriceSegment>> PriceSegmentSet::GetSegments() const
{
    pricesegments_detail::Guard guard(m_lock);
    // Returns a copy, so callers can walk the segments without holding the set's lock.
    return m_segments;
}
