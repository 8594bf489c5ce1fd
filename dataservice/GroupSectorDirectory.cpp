#include "dataservice/GroupSectorDirectory.h"

#include "core/util/DisplayFormat.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"
#include "platform/menus/Menu.h"

#include <algorithm>
#include <mutex>

namespace groupsectordetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

GroupSectorRecord MakeEmptyRecord()
{
    GroupSectorRecord record;
    record.name = "Unknown";
    record.menuText = "Unknown";
    return record;
}

GroupSectorRecord ParseEntry(const Json::Value& entry)
{
    GroupSectorRecord record;
    record.id = JsonGetInt(entry, "Group");
    record.parentId = JsonGetInt(entry, "Sector");
    record.symbol = JsonGetString(entry, "Symbol");
    record.name = JsonGetString(entry, "Name");
    record.menuText = EscapeMenuText(record.name);
    return record;
}
} // namespace groupsectordetail

GroupSectorDirectory& GroupSectorDirectory::GetInstance()
{
    static GroupSectorDirectory instance;
    // Display code 1004/1005 (a scan's sector and group columns) names an entry of this
    // directory; the formatting below the data service asks through this look-up.
    static const bool lookupInstalled = []
    {
        SetFormatGroupNameLookup([](int id) { return GroupSectorDirectory::GetInstance().GetName(id); });
        return true;
    }();
    (void)lookupInstalled;
    return instance;
}

GroupSectorDirectory::GroupSectorDirectory() = default;

const GroupSectorRecord& GroupSectorDirectory::GetEmptyRecord()
{
    static const GroupSectorRecord empty = groupsectordetail::MakeEmptyRecord();
    return empty;
}

bool GroupSectorDirectory::IsLoaded() const
{
    groupsectordetail::Guard guard(lock_);
    return loaded_;
}

std::shared_ptr<const GroupSectorDirectory::Tree> GroupSectorDirectory::Current() const
{
    groupsectordetail::Guard guard(lock_);
    return tree_;
}

// ---- Reply ------------------------------------------------------------------

void GroupSectorDirectory::BuildQuery(std::string& path, const std::string& userName,
                                      const std::string& token, const std::string& productCode)
{
    path = BuildCommonQuery("/data/groupsector", userName, token, productCode);
}

// An entry whose parent is the market is a sector; any other is a group of
// every sector with its parent id that came before it in "Info".
std::shared_ptr<GroupSectorDirectory::Tree> GroupSectorDirectory::BuildTree(const Json::Value& reply)
{
    auto tree = std::make_shared<Tree>();
    GroupSectorRecord& market = tree->market;
    market.id = JsonGetInt(reply, "Start");
    market.parentId = 0;
    market.kind = GROUPSECTOR_ROOT;
    market.symbol = JsonGetString(reply, "Symbol");
    market.name = JsonGetString(reply, "Description");
    market.menuText = "All";
    for (const Json::Value& entry : reply["Info"])
    {
        GroupSectorRecord record = groupsectordetail::ParseEntry(entry);
        if (record.parentId == market.id)
        {
            record.kind = GROUPSECTOR_FIRST_LEVEL;
            market.children.push_back(std::move(record));
            continue;
        }
        record.kind = GROUPSECTOR_NESTED;
        for (GroupSectorRecord& sector : market.children)
        {
            if (sector.id == record.parentId)
                sector.children.push_back(record);
        }
    }
    BuildIndex(*tree);
    return tree;
}

// Called once the tree no longer changes: the index holds addresses into it.
void GroupSectorDirectory::BuildIndex(Tree& tree)
{
    int next = 0;
    tree.market.index = next++;
    tree.flat.push_back(&tree.market);
    for (GroupSectorRecord& sector : tree.market.children)
    {
        sector.index = next++;
        tree.flat.push_back(&sector);
        for (GroupSectorRecord& group : sector.children)
        {
            group.index = next++;
            tree.flat.push_back(&group);
            tree.groups.push_back(&group);
        }
    }
    std::stable_sort(tree.groups.begin(), tree.groups.end(),
                     [](const GroupSectorRecord* a, const GroupSectorRecord* b)
                     { return a->name < b->name; });
}

void GroupSectorDirectory::OnReply(int status, const Json::Value& reply)
{
    if (status != 200 || !reply.isObject() || !reply["Info"].isArray())
        return;
    std::shared_ptr<const Tree> tree = BuildTree(reply);
    groupsectordetail::Guard guard(lock_);
    if (tree_)
        retired_.push_back(std::move(tree_));
    tree_ = std::move(tree);
    loaded_ = true;
}

// Every slot goes into group 0, in connection order: g++ 12 takes the empty group key
// of an ungrouped connect for an uninitialised value.
boost::signals2::connection GroupSectorDirectory::ConnectChanged(std::function<void()> slot)
{
    return changed_.connect(0, std::move(slot));
}

void GroupSectorDirectory::EmitChanged()
{
    changed_();
}

// ---- Lookups ----------------------------------------------------------------

const GroupSectorRecord* GroupSectorDirectory::FindInFlat(const Tree& tree, std::int32_t id)
{
    for (const GroupSectorRecord* record : tree.flat)
    {
        if (record->id == id)
            return record;
    }
    return nullptr;
}

const GroupSectorRecord& GroupSectorDirectory::GetMarket() const
{
    std::shared_ptr<const Tree> tree = Current();
    return tree ? tree->market : GetEmptyRecord();
}

const GroupSectorRecord& GroupSectorDirectory::FindGroup(std::int32_t id) const
{
    std::shared_ptr<const Tree> tree = Current();
    const GroupSectorRecord* found = tree ? FindInFlat(*tree, id) : nullptr;
    return found ? *found : GetEmptyRecord();
}

const GroupSectorRecord& GroupSectorDirectory::GetGroupAt(int index) const
{
    std::shared_ptr<const Tree> tree = Current();
    if (!tree || index < 0 || index >= static_cast<int>(tree->flat.size()))
        return GetEmptyRecord();
    return *tree->flat[static_cast<std::size_t>(index)];
}

int GroupSectorDirectory::IndexOf(std::int32_t id) const
{
    return FindGroup(id).index;
}

std::int32_t GroupSectorDirectory::IdAt(int index) const
{
    return GetGroupAt(index).id;
}

int GroupSectorDirectory::GetIndexCount() const
{
    std::shared_ptr<const Tree> tree = Current();
    return tree ? static_cast<int>(tree->flat.size()) : 0;
}

const GroupSectorRecord& GroupSectorDirectory::FindByName(const std::string& symbol) const
{
    std::shared_ptr<const Tree> tree = Current();
    if (!tree)
        return GetEmptyRecord();
    // The flat index is in exactly this order: market, then each sector and its groups.
    for (const GroupSectorRecord* record : tree->flat)
    {
        if (record->symbol == symbol)
            return *record;
    }
    return GetEmptyRecord();
}

const GroupSectorRecord& GroupSectorDirectory::FindSector(std::int32_t id) const
{
    std::shared_ptr<const Tree> tree = Current();
    if (!tree)
        return GetEmptyRecord();
    for (const GroupSectorRecord& sector : tree->market.children)
    {
        if (sector.id == id)
            return sector;
    }
    return GetEmptyRecord();
}

const GroupSectorRecord& GroupSectorDirectory::FindSectorOfGroupSymbol(const std::string& symbol) const
{
    std::shared_ptr<const Tree> tree = Current();
    if (!tree)
        return GetEmptyRecord();
    for (const GroupSectorRecord& sector : tree->market.children)
    {
        for (const GroupSectorRecord& group : sector.children)
        {
            if (group.symbol == symbol)
                return sector;
        }
    }
    return GetEmptyRecord();
}

const GroupSectorRecord& GroupSectorDirectory::FindGroupInSectors(std::int32_t id) const
{
    std::shared_ptr<const Tree> tree = Current();
    if (!tree)
        return GetEmptyRecord();
    for (const GroupSectorRecord& sector : tree->market.children)
    {
        for (const GroupSectorRecord& group : sector.children)
        {
            if (group.id == id)
                return group;
        }
    }
    return GetEmptyRecord();
}

std::string GroupSectorDirectory::GetName(std::int32_t id) const
{
    return FindGroup(id).name;
}

std::string GroupSectorDirectory::GetDisplayName(std::int32_t id) const
{
    const GroupSectorRecord& record = FindGroup(id);
    return record.kind == GROUPSECTOR_ROOT ? record.name : record.menuText;
}

std::string GroupSectorDirectory::GetMarketName() const
{
    return GetMarket().name;
}

std::string GroupSectorDirectory::GetSectorName(std::int32_t id) const
{
    return FindSector(id).name;
}

std::string GroupSectorDirectory::GetGroupName(std::int32_t id) const
{
    std::shared_ptr<const Tree> tree = Current();
    if (!tree)
        return GetEmptyRecord().name;
    for (const GroupSectorRecord* record : tree->flat)
    {
        if (record->kind == GROUPSECTOR_NESTED && record->id == id)
            return record->name;
    }
    return GetEmptyRecord().name;
}

void GroupSectorDirectory::ListSectorSymbols(std::vector<std::string>& out) const
{
    std::shared_ptr<const Tree> tree = Current();
    if (!tree)
        return;
    for (const GroupSectorRecord& sector : tree->market.children)
        out.push_back(sector.symbol);
}

void GroupSectorDirectory::ListGroupSymbolsOfSector(std::int32_t sectorId,
                                                    std::vector<std::string>& out) const
{
    for (const GroupSectorRecord& group : FindSector(sectorId).children)
        out.push_back(group.symbol);
}

std::vector<const GroupSectorRecord*> GroupSectorDirectory::GetGroupList() const
{
    std::shared_ptr<const Tree> tree = Current();
    return tree ? tree->groups : std::vector<const GroupSectorRecord*>();
}

HMENU GroupSectorDirectory::CreateSiblingMenu(std::int32_t id, UINT firstCommand) const
{
    HMENU menu = CreatePopupMenu();
    std::shared_ptr<const Tree> tree = Current();
    const GroupSectorRecord* record = tree ? FindInFlat(*tree, id) : nullptr;
    if (!menu || !record || record->kind == GROUPSECTOR_ROOT)
        return menu;
    const GroupSectorRecord* parent = &tree->market;
    if (record->kind == GROUPSECTOR_NESTED)
    {
        const auto holds = [record](const GroupSectorRecord& sector)
        {
            return std::any_of(sector.children.begin(), sector.children.end(),
                               [record](const GroupSectorRecord& child) { return &child == record; });
        };
        const auto& sectors = tree->market.children;
        const auto found = std::find_if(sectors.begin(), sectors.end(), holds);
        if (found == sectors.end())
            return menu;
        parent = &*found;
    }
    for (const GroupSectorRecord& child : parent->children)
        AppendMenu(menu, MF_STRING, firstCommand + static_cast<UINT>(child.index), child.menuText.c_str());
    return menu;
}
