#include "core/data/SymbolHeaderCache.h"

#include "core/util/DateTime.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace symbolheaderdetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

std::atomic<ISymbolHeaderService*> service{nullptr};

struct Refresh
{
    std::shared_ptr<CIVRequestAndSignalInfo> entry;
    std::string symbol;
    std::int32_t date = -1;
};
} // namespace symbolheaderdetail

ISymbolHeaderService* GetSymbolHeaderService()
{
    return symbolheaderdetail::service.load();
}

void SetSymbolHeaderService(ISymbolHeaderService* service)
{
    symbolheaderdetail::service.store(service);
}

CSymbolHeaderCache::CSymbolHeaderCache(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = NowLocal;
}

CSymbolHeaderCache::~CSymbolHeaderCache() = default;

boost::signals2::connection CSymbolHeaderCache::Connect(const std::string& symbol, SymbolHeaderSlot slot)
{
    boost::signals2::connection connection;
    Entry entry;
    std::shared_ptr<const SymbolHeaderResponse> cached;
    bool inserted = false;
    {
        symbolheaderdetail::Guard guard(m_lock);
        auto [it, added] = m_entries.try_emplace(Key{symbol, -1});
        inserted = added;
        if (inserted)
            it->second = std::make_shared<CIVRequestAndSignalInfo>();
        entry = it->second;
        connection = entry->signal.connect(std::move(slot));
    }
    if (!inserted)
    {
        symbolheaderdetail::Guard entryGuard(entry->lock);
        cached = entry->lastResponse;
    }
    if (cached)
        entry->signal(*cached);
    else
        Purge();
    return connection;
}

void CSymbolHeaderCache::Purge()
{
    std::vector<symbolheaderdetail::Refresh> refreshes;
    // Dropped entries go after the lock: the last one lets go of its request, which disarms
    // its loader under the loader's own lock.
    std::vector<Entry> dropped;
    ISymbolHeaderService* service = GetSymbolHeaderService();
    {
        symbolheaderdetail::Guard guard(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();)
        {
            if (!it->second->signal.empty())
            {
                ++it;
                continue;
            }
            dropped.push_back(std::move(it->second));
            it = m_entries.erase(it);
        }
        if (!service)
            return;
        const std::int32_t now = m_clock();
        for (auto& [key, entry] : m_entries)
        {
            if (entry->lastRequestTime > now - REFRESH_SECONDS)
                continue;
            entry->lastRequestTime = now;
            refreshes.push_back({entry, key.first, key.second});
        }
    }
    // Started outside the cache lock: a service that answers at once emits from here.
    for (const symbolheaderdetail::Refresh& refresh : refreshes)
    {
        std::weak_ptr<CIVRequestAndSignalInfo> weakEntry = refresh.entry;
        std::shared_ptr<void> request = service->StartSymbolHeaderRequest(
            refresh.symbol, ToYyyymmdd(refresh.date),
            [weakEntry](std::shared_ptr<const SymbolHeaderResponse> response)
            { OnReply(weakEntry, response); });
        // The request replaced goes after the entry's lock: letting go of it disarms its
        // loader under the loader's own lock, which comes before the leaves.
        symbolheaderdetail::Guard entryGuard(refresh.entry->lock);
        request.swap(refresh.entry->request);
    }
}

// The request holds only a weak reference, so an entry dropped meanwhile ends the chain.
void CSymbolHeaderCache::OnReply(const std::weak_ptr<CIVRequestAndSignalInfo>& weakEntry,
                                 const std::shared_ptr<const SymbolHeaderResponse>& response)
{
    const std::shared_ptr<CIVRequestAndSignalInfo> entry = weakEntry.lock();
    if (!entry || !response)
        return;
    {
        symbolheaderdetail::Guard entryGuard(entry->lock);
        entry->lastResponse = response;
    }
    entry->signal(*response);
}

int CSymbolHeaderCache::GetEntryCount() const
{
    symbolheaderdetail::Guard guard(m_lock);
    return static_cast<int>(m_entries.size());
}
