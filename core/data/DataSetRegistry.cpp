/*
 * Owns the data-set entries through a vector of raw pointers and finds them by walking it from
 * oldest to newest, so the first match wins. Create and Add put an entry in, Remove hands it back
 * out, and the destructor deletes what is still there. Pointers returned by the lookups, Create
 * and Add are borrowed.
 */
#include "core/data/DataSetRegistry.h"

#include <algorithm>

DataSetRegistry::~DataSetRegistry()
{
    for (CDataSetHeader* entry : m_entries)
        delete entry;
}

CDataSetHeader* DataSetRegistry::Find(const DataSetKey& key) const
{
    for (CDataSetHeader* entry : m_entries)
    {
        const CDataSet& set = *entry->GetDataSet();
        // The bar count comes from the entry, the rest from its set. It must match exactly: a key
        // asking for 500 bars does not find an entry that asked for 300.
        if (set.GetSymbol() == key.symbol && set.GetInterval() == key.interval &&
            set.IsIntradaySession() == key.intradaySession && set.GetExtraKey() == key.extraKey &&
            set.GetPriceSide() == key.priceSide && entry->GetRequestedBars() == key.requestedBars)
            return entry;
    }
    return nullptr;
}

CDataSetHeader* DataSetRegistry::FindBySet(const CDataSet* set) const
{
    if (!set)
        return nullptr;
    for (CDataSetHeader* entry : m_entries)
        if (entry->GetDataSet() == set)
            return entry;
    return nullptr;
}

CDataSetHeader* DataSetRegistry::FindByRequestId(std::uint16_t id) const
{
    for (CDataSetHeader* entry : m_entries)
        if (entry->GetRequestId() == id)
            return entry;
    return nullptr;
}

CDataSetHeader* DataSetRegistry::FindByTicket(const HistoryRequestTicket& ticket) const
{
    for (CDataSetHeader* entry : m_entries)
        if (entry->MatchesReply(ticket))
            return entry;
    return nullptr;
}

CDataSetHeader* DataSetRegistry::Create(const DataSetKey& key, std::uint16_t requestId)
{
    auto entry = std::make_unique<CDataSetHeader>(key.symbol, key.interval, key.intradaySession, requestId,
                                                  key.requestedBars, key.extraKey, key.priceSide);
    // Stored before the unique_ptr lets go, so the entry is not leaked if push_back throws.
    m_entries.push_back(entry.get());
    return entry.release();
}

CDataSetHeader* DataSetRegistry::Add(std::unique_ptr<CDataSetHeader> entry)
{
    if (!entry)
        return nullptr;
    m_entries.push_back(entry.get());
    return entry.release();
}

std::unique_ptr<CDataSetHeader> DataSetRegistry::Remove(CDataSetHeader* entry)
{
    // Looked up before ownership is taken, so a pointer not held here gives null and is not
    // deleted.
    const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    if (it == m_entries.end())
        return nullptr;
    m_entries.erase(it);
    return std::unique_ptr<CDataSetHeader>(entry);
}

int DataSetRegistry::CountLoaded() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const CDataSetHeader* entry) { return entry->IsLoaded(); }));
}
