#pragma once
// Live quotes come through price segments: subscriptions of the broker's info-price service
// covering up to twenty instruments of one asset type each. The feed's quote queue places
// symbols into segments; a segment whose instruments changed is deleted at the broker and
// created anew; each segment then takes its reference id's messages and writes them into
// the quote records.
//
// Locks: the set's lock, then a segment's. Only the feed's price-segment task changes a
// segment's instruments; the streaming thread reads them under the segment's lock.

#include "broker/BrokerLockOrder.h"
#include "broker/InstrumentRecord.h"
#include "broker/StreamHandler.h"

#include "core/data/QuoteCacheMap.h"
#include "platform/system/CriticalSection.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTavroFeed;

inline constexpr int PRICE_SEGMENT_CAPACITY = 20;
inline constexpr int PRICE_SEGMENTS_LIMIT = 200; // instruments in all segments together

class CTavroStreamingPriceSegment : public IStreamHandler
{
public:
    // State bits; 0 is subscribed and up to date.
    enum StateBits
    {
        SUBSCRIBE = 2,   // the subscription must be created
        UNSUBSCRIBE = 4, // the current subscription must be deleted
        FAILED = 16,     // creating it failed; it is tried again after a pause
    };

    CTavroStreamingPriceSegment(CTavroFeed& feed, int referenceId, std::string assetType);

    int Handle(const Json::Value& message, int referenceId) override;

    // -1 busy (a deletion is pending), 0 already there, 1 added.
    int AddInstrument(const InstrumentRecord* record);
    // False when the segment does not hold it; otherwise the subscription is re-created (or
    // only deleted when nothing is left).
    bool RemoveInstrument(const InstrumentRecord* record);
    bool Holds(const InstrumentRecord* record) const;
    // With `hint`, also the hint kept for the instrument's quote record (empty at first).
    const InstrumentRecord* FindByInstrumentId(std::int32_t instrumentId, QuoteCacheHint* hint = nullptr) const;
    // Keeps the hint to the record's quote record for its next update; nothing when the
    // segment no longer holds the record.
    void KeepQuoteHint(const InstrumentRecord* record, const QuoteCacheHint& hint);
    int GetInstrumentCount() const;

    // The subscription body; empty without instruments.
    std::string BuildSubscriptionBody(const std::string& contextId) const;

    // Stale when no message came for longer than the silence limit. The stale count grows
    // with each stale finding, and starts anew when the previous one lies `resetAfter`
    // seconds or more back. A segment not watched (INT_MAX) is never stale.
    bool CheckStale(std::int32_t now, int silenceLimit, int resetAfter);
    void MarkFresh();
    void SuspendStaleCheck() { m_lastUpdate.store(INT_MAX); }
    std::int32_t GetLastUpdate() const { return m_lastUpdate.load(); }

    int GetState() const;
    void AddState(int bits);
    void ClearState(int bits);
    // A failed creation: tried again once `retryAt` (local seconds) has passed.
    void MarkFailed(std::int32_t retryAt);
    bool IsRetryDue(std::int32_t now) const;
    int GetStaleCount() const;
    int GetReferenceId() const { return m_referenceId; }
    const std::string& GetAssetType() const { return m_assetType; }

    lockorder::OrderedLock& GetLock() const { return m_lock; }

private:
    CTavroFeed& m_feed;
    std::vector<const InstrumentRecord*> m_instruments;
    // Their ids side by side: every streamed update looks its instrument up by id, and the
    // ids read from here stay in a cache line or two rather than one line per record.
    std::vector<std::int32_t> m_instrumentIds;
    // And the hints to their quote records, so that an update reaches its record without
    // reading the instrument's symbol or hashing it.
    std::vector<QuoteCacheHint> m_quoteHints;
    int m_state = SUBSCRIBE;
    int m_staleCount = 0;
    std::int32_t m_lastStale = INT_MAX;
    std::int32_t m_retryAt = INT_MAX;
    const int m_referenceId;
    const std::string m_assetType;
    std::atomic<std::int32_t> m_lastUpdate{INT_MAX};
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "a price segment"};
};

class PriceSegmentSet
{
public:
    PriceSegmentSet(CTavroFeed& feed,
                    std::function<const InstrumentRecord*(const std::string&)> findInstrument);

    enum AddResult
    {
        PLACED = 0,  // placed now or already placed
        REFUSED = 1, // the limit is reached
        NOT_FOUND = 2,
    };
    int AddSymbol(const std::string& symbol);
    bool RemoveSymbol(const std::string& symbol);
    // Answers from a counter, without the set's lock: the quote layer asks under its own.
    bool IsFull() const { return m_subscribed.load() >= PRICE_SEGMENTS_LIMIT; }
    int GetSubscribedCount() const { return m_subscribed.load(); }
    int GetRefusedCount() const { return m_refused.load(); }

    lockorder::OrderedLock& GetLock() const { return m_lock; }
    // Segments live as long as the set, so the pointers stay valid.
    std::vector<std::shared_ptr<CTavroStreamingPriceSegment>> GetSegments() const;

private:
    CTavroFeed& m_feed;
    std::function<const InstrumentRecord*(const std::string&)> m_findInstrument;
    std::vector<std::shared_ptr<CTavroStreamingPriceSegment>> m_segments;
    std::atomic<int> m_subscribed{0};
    std::atomic<int> m_refused{0};
    // Its segments' locks are taken under it.
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, brokerlocks::ORDER_PRICE_SEGMENTS,
                                          "the price-segment set"};
};
