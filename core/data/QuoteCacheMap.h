#pragma once

#include "core/data/SnapshotCache.h"
#include "platform/system/CriticalSection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// A record found in a QuoteCacheMap, kept by a caller that looks the same symbol up record
// after record: it stands while no record has left the map since it was given.
struct QuoteCacheHint
{
    CSnapshotCache* cache = nullptr;
    std::uint64_t erasures = 0;
};

// The feed's quote records by symbol (case-sensitive), hashed: every streamed quote looks
// its record up. Lock order: the feed's
// registry lock, then this map's lock, then a record's lock.
class QuoteCacheMap
{
public:
    explicit QuoteCacheMap(IQuoteCacheOwner* feed = nullptr);
    ~QuoteCacheMap();
    QuoteCacheMap(const QuoteCacheMap&) = delete;
    QuoteCacheMap& operator=(const QuoteCacheMap&) = delete;

    void Lock() const { m_lock.Lock(); }
    void Unlock() const { m_lock.Unlock(); }
    lockorder::OrderedLock& GetLock() const { return m_lock; }

    CSnapshotCache* Find(const std::string& symbol) const;
    // The symbol's record with its lock taken, or null: the map's lock is held while the
    // record's is taken, so the record cannot be erased meanwhile.
    CSnapshotCache* FindAndLock(const std::string& symbol) const;
    // The same, giving a hint to the record found.
    CSnapshotCache* FindAndLock(const std::string& symbol, QuoteCacheHint& hint) const;
    // The hint's record, locked, while the hint stands; otherwise null. No hashing, and none
    // of the symbol's or the table's memory touched.
    CSnapshotCache* LockHinted(const QuoteCacheHint& hint) const;
    bool Contains(const CSnapshotCache* cache) const;
    // A compound record for a symbol starting with "=" (when the feed makes one), else a
    // plain record; an existing record of the symbol is returned as it is.
    CSnapshotCache* Create(const std::string& symbol);
    // Takes the record out of the map and hands it to the caller.
    std::unique_ptr<CSnapshotCache> Erase(CSnapshotCache* cache);
    int CountInState(int state) const;
    int GetCount() const;

    // Makes display-format code 1001 use the decimals of the records of this map.
    void InstallFormatDecimals();
    // The decimals of the symbol's record, or fallback without one. Takes only a lock that
    // is never held while another is taken, so any thread may call it holding any lock.
    int GetSymbolDecimals(const std::string& symbol, int fallback) const;

private:
    std::unordered_map<std::string, CSnapshotCache*> m_caches;
    std::uint64_t m_erasures = 0; // under m_lock: records taken out, which ends every hint
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_QUOTE_MAP, 0, "the quote-cache map"};
    // Changes of m_caches hold both locks, so either one is enough to read it.
    mutable lockorder::OrderedSharedLock m_indexLock{lockorder::RANK_LEAF, lockorder::ORDER_QUOTE_INDEX,
                                                     "the quote-cache map's index"};
    IQuoteCacheOwner* m_feed;
};
