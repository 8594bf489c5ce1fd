#pragma once
// The group/sector directory of the data service: the tree market -> sectors
// -> groups with display names and index symbols, fetched once per run after
// the login. Lookups that find nothing answer with the empty record ("Unknown").
//
// The tree is built on the request's worker thread and replaces the old one in
// one step, so a reader on any thread sees either the old tree or the complete
// new one; records handed out stay valid for the life of the directory. The
// "changed" signal is emitted on the user-interface thread only (EmitChanged,
// from the main window's announcement).

#include "core/data/LockOrder.h"
#include "core/data/SymbolKind.h"
#include "core/util/BoostSignal.h"
#include "dataservice/DataServiceRequest.h"
#include "platform/base/Messages.h"
#include "platform/base/Types.h"
#include "platform/system/CriticalSection.h"

#include <boost/signals2/connection.hpp>
#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <string>
#include <vector>

// The basis a study compares a symbol against, by index.
inline constexpr const char* GroupSectorLabels[4] = {"Symbol", "Group", "Sector", "Market"};

struct GroupSectorRecord
{
    std::int32_t id = 0;                  // "Group"; the market's is the reply's "Start"
    std::int32_t parentId = 0;            // "Sector"; 0 for the market
    std::int32_t kind = GROUPSECTOR_NONE; // market 1, sector 2, group 3 (GroupSectorEntryType)
    std::string symbol;                   // the index symbol
    std::string name;                     // "Name"; the market's "Description"
    std::string menuText;                 // the name with every "&" doubled; the market's "All"
    std::int32_t index = -1;              // position in the flat index
    std::vector<GroupSectorRecord> children;
};

class GroupSectorDirectory : public IDataServiceTable
{
public:
    static GroupSectorDirectory& GetInstance();

    GroupSectorDirectory();
    GroupSectorDirectory(const GroupSectorDirectory&) = delete;
    GroupSectorDirectory& operator=(const GroupSectorDirectory&) = delete;

    // Kind 0, name "Unknown", id 0, index -1.
    static const GroupSectorRecord& GetEmptyRecord();

    bool IsLoaded() const;

    // Lookups; comparisons of texts are exact and case-sensitive.
    const GroupSectorRecord& GetMarket() const;
    const GroupSectorRecord& FindGroup(std::int32_t id) const; // any kind, by the flat index
    const GroupSectorRecord& GetGroupAt(int index) const;
    int IndexOf(std::int32_t id) const; // -1 when absent
    std::int32_t IdAt(int index) const; // 0 when absent
    int GetIndexCount() const;
    // The market, then each sector followed by its groups, by index symbol.
    const GroupSectorRecord& FindByName(const std::string& symbol) const;
    const GroupSectorRecord& FindSector(std::int32_t id) const;
    const GroupSectorRecord& FindSectorOfGroupSymbol(const std::string& symbol) const;
    const GroupSectorRecord& FindGroupInSectors(std::int32_t id) const;
    std::string GetName(std::int32_t id) const;
    // The market's name, any other record's menu text.
    std::string GetDisplayName(std::int32_t id) const;
    std::string GetMarketName() const;
    std::string GetSectorName(std::int32_t id) const;
    std::string GetGroupName(std::int32_t id) const;
    void ListSectorSymbols(std::vector<std::string>& out) const;
    void ListGroupSymbolsOfSector(std::int32_t sectorId, std::vector<std::string>& out) const;
    // Every group, sorted by name (byte order; equal names keep tree order).
    std::vector<const GroupSectorRecord*> GetGroupList() const;

    // A new pop-up menu (the caller destroys it) with one item per child of the
    // record's parent: command firstCommand + the child's flat index, text its
    // menu text. Empty for the market and for an unknown id.
    HMENU CreateSiblingMenu(std::int32_t id, UINT firstCommand) const;

    void BuildQuery(std::string& path, const std::string& userName, const std::string& token,
                    const std::string& productCode) override;
    // Only a status-200 reply with an "Info" array changes the directory.
    void OnReply(int status, const Json::Value& reply) override;

    boost::signals2::connection ConnectChanged(std::function<void()> slot);
    // Tells the listeners that the directory changed; called on the user-interface thread.
    void EmitChanged();

private:
    struct Tree
    {
        GroupSectorRecord market;
        std::vector<const GroupSectorRecord*> flat;   // tree order
        std::vector<const GroupSectorRecord*> groups; // sorted by name
    };

    std::shared_ptr<const Tree> Current() const;
    static std::shared_ptr<Tree> BuildTree(const Json::Value& reply);
    static void BuildIndex(Tree& tree);
    static const GroupSectorRecord* FindInFlat(const Tree& tree, std::int32_t id);

    mutable lockorder::OrderedLock lock_{lockorder::RANK_LEAF, 0, "the group and sector directory"};
    std::shared_ptr<const Tree> tree_;
    // Replaced trees stay, so that records handed out remain valid.
    std::vector<std::shared_ptr<const Tree>> retired_;
    bool loaded_ = false;
    boost::signals2::signal<void()> changed_;
};
