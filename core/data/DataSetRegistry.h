#pragma once

#include "core/data/DataSetHeader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The six keys that tell data sets apart.
struct DataSetKey
{
    std::string symbol;
    int interval = 0;
    bool intradaySession = false;
    int requestedBars = 0;
    int extraKey = 0;
    int priceSide = 0;
};

// The feed's data-set entries in creation order. Callers hold the feed's registry lock.
class DataSetRegistry
{
public:
    DataSetRegistry() = default;
    ~DataSetRegistry();
    DataSetRegistry(const DataSetRegistry&) = delete;
    DataSetRegistry& operator=(const DataSetRegistry&) = delete;

    CDataSetHeader* Find(const DataSetKey& key) const;
    CDataSetHeader* FindBySet(const CDataSet* set) const;
    // The first entry with that id; a history reply must still check its ticket.
    CDataSetHeader* FindByRequestId(std::uint16_t id) const;
    // The entry that issued the ticket, while that request is its latest.
    CDataSetHeader* FindByTicket(const HistoryRequestTicket& ticket) const;
    CDataSetHeader* Create(const DataSetKey& key, std::uint16_t requestId);
    // Appends an entry made by the caller (a compound one, which needs the feed).
    CDataSetHeader* Add(std::unique_ptr<CDataSetHeader> entry);
    // Takes the entry out and hands it to the caller.
    std::unique_ptr<CDataSetHeader> Remove(CDataSetHeader* entry);
    int CountLoaded() const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<CDataSetHeader*> m_entries; // owned
};
