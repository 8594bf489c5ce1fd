/*
 * Starts the two reference-data downloads and carries news of their completion to the thread that
 * owns the windows. A completion calls Announce, which hands a message number to the installed
 * announcer; the handler of that message then emits the matching table's signal. The same tables
 * also answer symbol-kind lookups through an adapter.
 */
#include "dataservice/ReferenceData.h"

#include "dataservice/DataServiceClient.h"
#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/SymbolList.h"

#include "core/data/LockOrder.h"

#include <mutex>

namespace referencedatadetail
{
lockorder::OrderedLock& AnnouncerLock()
{
    static lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the reference-data announcer"};
    return lock;
}
ReferenceDataAnnouncer announcer;

void Announce(UINT message)
{
    // The announcer is copied under the lock and called after its release, so it may take other
    // locks or install a successor. A replaced announcer can therefore still receive a call
    // already under way.
    ReferenceDataAnnouncer target;
    {
        std::lock_guard guard(AnnouncerLock());
        target = announcer;
    }
    if (target)
        target(message);
}
} // namespace referencedatadetail

void SetReferenceDataAnnouncer(ReferenceDataAnnouncer announcer)
{
    std::lock_guard guard(referencedatadetail::AnnouncerLock());
    referencedatadetail::announcer = std::move(announcer);
}

void OnGroupSectorLoaded()
{
    referencedatadetail::Announce(WM_GROUPSECTOR_LOADED);
}

void OnSymbolListLoaded()
{
    referencedatadetail::Announce(WM_SYMBOLLIST_LOADED);
}

void RequestReferenceData(DataServiceClient& client, SymbolList& symbols, GroupSectorDirectory& directory)
{
    // Both tables are installed before anything is queued, since a worker may start on a request
    // at once.
    client.SetGroupSectorTable(&directory);
    client.SetSymbolListTable(&symbols);
    client.RequestGroupSectors(OnGroupSectorLoaded);
    client.RequestSymbolList(OnSymbolListLoaded);
}

void RequestReferenceData(DataServiceClient& client)
{
    // Static because its address is handed to SetSymbolKindSource and must outlive this call.
    static ReferenceDataKindSource kinds(SymbolList::GetInstance(), GroupSectorDirectory::GetInstance());
    SetSymbolKindSource(&kinds);
    RequestReferenceData(client, SymbolList::GetInstance(), GroupSectorDirectory::GetInstance());
}

LRESULT OnReferenceDataMessage(UINT message, SymbolList& symbols, GroupSectorDirectory& directory)
{
    if (message == WM_GROUPSECTOR_LOADED)
        directory.EmitChanged();
    else if (message == WM_SYMBOLLIST_LOADED)
        symbols.EmitChanged();
    return 0;
}

LRESULT OnReferenceDataMessage(UINT message)
{
    return OnReferenceDataMessage(message, SymbolList::GetInstance(), GroupSectorDirectory::GetInstance());
}

ReferenceDataKindSource::ReferenceDataKindSource(const SymbolList& symbols,
                                                 const GroupSectorDirectory& directory)
    : symbols_(symbols), directory_(directory)
{
}

bool ReferenceDataKindSource::SymbolListFind(const std::string& symbol, SymbolRecord& record) const
{
    const SymbolListRecord* found = symbols_.Find(symbol);
    if (!found)
        return false;
    // Only these two fields are filled; when the symbol is not found the record stays untouched.
    record.groupIndex = found->groupIndex;
    record.sectorIndex = found->sectorIndex;
    return true;
}

int ReferenceDataKindSource::FindByName(const std::string& symbol) const
{
    return directory_.FindByName(symbol).kind;
}

std::string ReferenceDataKindSource::FindSectorOfGroup(const std::string& symbol) const
{
    return directory_.FindSectorOfGroupSymbol(symbol).symbol;
}
