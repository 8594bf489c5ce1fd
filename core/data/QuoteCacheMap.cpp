#include "core/data/QuoteCacheMap.h"

#include "core/data/SymbolText.h"
#include "core/util/DisplayFormat.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace quotecachemapdetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

// The map that answers display-format code 1001; cleared when that map goes away.
constinit lockorder::OrderedSharedLock installedLock{
    lockorder::RANK_LEAF, lockorder::ORDER_INSTALLED_QUOTE_MAP, "the installed quote-cache map"};
const QuoteCacheMap* installedMap = nullptr;

int InstalledSymbolDecimals(const std::string& symbol)
{
    std::shared_lock lock(installedLock);
    return installedMap ? installedMap->GetSymbolDecimals(symbol, 2) : 2;
}
} // namespace quotecachemapdetail

QuoteCacheMap::QuoteCacheMap(IQuoteCacheOwner* feed) : m_feed(feed) {}

QuoteCacheMap::~QuoteCacheMap()
{
    bool wasInstalled = false;
    {
        std::unique_lock lock(quotecachemapdetail::installedLock);
        if (quotecachemapdetail::installedMap == this)
        {
            quotecachemapdetail::installedMap = nullptr;
            wasInstalled = true;
        }
    }
    if (wasInstalled)
        SetFormatSymbolDecimalsLookup(nullptr);

    std::unordered_map<std::string, CSnapshotCache*> taken;
    {
        quotecachemapdetail::Guard guard(m_lock);
        std::unique_lock index(m_indexLock);
        taken.swap(m_caches);
    }
    // Deleted in symbol order, as they always were ("=" compounds before the plain records).
    const std::map<std::string, CSnapshotCache*> caches(taken.begin(), taken.end());
    for (auto& [symbol, cache] : caches)
        delete cache;
}

CSnapshotCache* QuoteCacheMap::Find(const std::string& symbol) const
{
    quotecachemapdetail::Guard guard(m_lock);
    const auto it = m_caches.find(symbol);
    return it == m_caches.end() ? nullptr : it->second;
}

CSnapshotCache* QuoteCacheMap::FindAndLock(const std::string& symbol) const
{
    QuoteCacheHint unused;
    return FindAndLock(symbol, unused);
}

CSnapshotCache* QuoteCacheMap::FindAndLock(const std::string& symbol, QuoteCacheHint& hint) const
{
    quotecachemapdetail::Guard guard(m_lock);
    const auto it = m_caches.find(symbol);
    if (it == m_caches.end())
        return nullptr;
    hint = QuoteCacheHint{it->second, m_erasures};
    it->second->Lock();
    return it->second;
}

// A hint that stands names a record still in the map: records are deleted only once taken
// out, and taking one out ends every hint under the lock held here.
CSnapshotCache* QuoteCacheMap::LockHinted(const QuoteCacheHint& hint) const
{
    quotecachemapdetail::Guard guard(m_lock);
    if (hint.cache == nullptr || hint.erasures != m_erasures)
        return nullptr;
    hint.cache->Lock();
    return hint.cache;
}

bool QuoteCacheMap::Contains(const CSnapshotCache* cache) const
{
    if (!cache)
        return false;
    quotecachemapdetail::Guard guard(m_lock);
    for (const auto& [symbol, entry] : m_caches)
        if (entry == cache)
            return true;
    return false;
}

CSnapshotCache* QuoteCacheMap::Create(const std::string& symbol)
{
    quotecachemapdetail::Guard guard(m_lock);
    if (CSnapshotCache* existing = Find(symbol))
        return existing; // a second record would orphan the handles of the first
    // A compound record takes handles on its members while it is built, which enters this
    // map again (the lock is recursive); the index lock is taken only for the insertion.
    std::unique_ptr<CSnapshotCache> cache;
    if (IsCompoundSymbol(symbol) && m_feed)
        cache = m_feed->CreateCompoundCache(symbol);
    if (!cache)
        cache = std::make_unique<CSnapshotCache>(symbol, m_feed);
    std::unique_lock index(m_indexLock);
    CSnapshotCache*& slot = m_caches[symbol];
    slot = cache.release();
    return slot;
}

std::unique_ptr<CSnapshotCache> QuoteCacheMap::Erase(CSnapshotCache* cache)
{
    if (!cache)
        return nullptr;
    quotecachemapdetail::Guard guard(m_lock);
    const auto it = m_caches.find(cache->symbol);
    // Only the record itself: another record under the same text stays.
    if (it == m_caches.end() || it->second != cache)
        return nullptr;
    std::unique_lock index(m_indexLock);
    m_caches.erase(it);
    ++m_erasures;
    return std::unique_ptr<CSnapshotCache>(cache);
}

int QuoteCacheMap::CountInState(int state) const
{
    quotecachemapdetail::Guard guard(m_lock);
    int n = 0;
    for (const auto& [symbol, cache] : m_caches)
        if (cache->GetState() == state)
            ++n;
    return n;
}

int QuoteCacheMap::GetCount() const
{
    quotecachemapdetail::Guard guard(m_lock);
    return static_cast<int>(m_caches.size());
}

void QuoteCacheMap::InstallFormatDecimals()
{
    {
        std::unique_lock lock(quotecachemapdetail::installedLock);
        quotecachemapdetail::installedMap = this;
    }
    SetFormatSymbolDecimalsLookup(quotecachemapdetail::InstalledSymbolDecimals);
}

int QuoteCacheMap::GetSymbolDecimals(const std::string& symbol, int fallback) const
{
    std::shared_lock index(m_indexLock);
    const auto it = m_caches.find(symbol);
    return it == m_caches.end() ? fallback : it->second->GetDecimals();
}
