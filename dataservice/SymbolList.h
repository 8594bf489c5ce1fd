#pragma once
// The symbol list of the data service: for every symbol its name, market
// group and sector. Fetched once per run after the login; the last full reply
// is kept in "symbollist.json" in the user folder and downloaded again only
// when the service reports another version.
//
// The records are built on the request's worker thread into a new table that
// replaces the old one in one step, so a reader on any thread sees either the
// old table or the complete new one. Records handed out stay valid for the
// life of the list. The "changed" signal is emitted on the user-interface
// thread only (EmitChanged, from the main window's announcement).

#include "core/data/LockOrder.h"
#include "core/util/BoostSignal.h"
#include "dataservice/DataServiceRequest.h"
#include "platform/system/CriticalSection.h"

#include <boost/signals2/connection.hpp>
#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr const char* SYMBOLLIST_CACHE_FILE = "symbollist.json";

// One element of the reply's "Data"; missing texts are empty, numbers 0, the flag false.
struct SymbolListRecord
{
    std::string symbol;             // "Symbol"
    std::string internalSymbol;     // "InternalSym"
    std::string name;               // "Name"
    std::int32_t groupId = 0;       // "Group"
    std::string groupIndex;         // "GroupIndex": the group's index symbol
    std::int32_t sectorId = 0;      // "Sector"
    std::string sectorIndex;        // "SectorIndex": the sector's index symbol
    std::string exchange;           // "Exchange"
    std::string productCode;        // "ProductCode"
    std::string priceFormat;        // "PriceFormat"
    bool optionable = false;        // "Optionable"
    std::int32_t fundType = 0;      // "FundType"
    std::string fundFamily;         // "FundFamily"
    std::string fundCategory;       // "FundCategory"
    std::int32_t fundDirection = 0; // "FundDirection"
};

SymbolListRecord ParseSymbolListRecord(const Json::Value& element);

class SymbolList : public IDataServiceTable
{
public:
    // The process-wide list, its cache in the user folder.
    static SymbolList& GetInstance();

    // cacheFolder: where "symbollist.json" lives; empty: the user folder.
    explicit SymbolList(std::string cacheFolder = {});
    SymbolList(const SymbolList&) = delete;
    SymbolList& operator=(const SymbolList&) = delete;

    // Set once a reply (or its failure) was processed, with or without records.
    bool IsLoaded() const;
    // The version of the records held (0 when none is known).
    std::int32_t GetVersion() const;
    std::size_t GetCount() const;

    // Exact, case-sensitive match, the first in list order; null when absent.
    const SymbolListRecord* Find(const std::string& symbol) const;
    // Appends, in list order, the symbol of every optionable record of the group.
    void GetOptionableSymbolsOfGroup(std::int32_t groupId, std::vector<std::string>& out) const;
    // A copy of every record, in list order.
    std::vector<SymbolListRecord> GetRecords() const;

    // The request task's two steps (worker thread): the query reads the cache
    // and asks for changes since its version; the reply replaces the records.
    void BuildQuery(std::string& path, const std::string& userName, const std::string& token,
                    const std::string& productCode) override;
    void OnReply(int status, const Json::Value& reply) override;

    std::string GetCachePath() const;

    boost::signals2::connection ConnectChanged(std::function<void()> slot);
    // Tells the listeners that the records changed; called on the user-interface thread.
    void EmitChanged();

private:
    struct Table
    {
        std::vector<SymbolListRecord> records;
        std::unordered_map<std::string, std::size_t> firstIndex;
    };

    std::shared_ptr<const Table> Current() const;
    void Publish(std::shared_ptr<const Table> table);
    static std::shared_ptr<const Table> BuildTable(const Json::Value& document);

    std::string cacheFolder_;
    mutable lockorder::OrderedLock lock_{lockorder::RANK_LEAF, 0, "the symbol list"};
    std::shared_ptr<const Table> table_;
    // Replaced tables stay, so that records handed out remain valid.
    std::vector<std::shared_ptr<const Table>> retired_;
    Json::Value cacheDocument_; // held between the query and the reply
    std::int32_t version_ = 0;
    bool loaded_ = false;
    boost::signals2::signal<void()> changed_;
};
