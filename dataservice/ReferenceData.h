#pragma once
// The reference data fetched once per run after the login (the group/sector
// directory and the symbol list) and how their arrival reaches the main window.
//
// The requests complete on a worker thread of the data-service client, which
// must not touch windows: each completion hands its message to the announcer
// that the application installs (it posts the message to the main window when
// that exists). The main window's handler then calls OnReferenceDataMessage on
// the user-interface thread, which emits the table's "changed" signal there.

#include "core/data/SymbolKind.h"
#include "platform/base/Types.h"

#include <functional>
#include <string>

class DataServiceClient;
class GroupSectorDirectory;
class SymbolList;

inline constexpr UINT WM_GROUPSECTOR_LOADED = 0x806B;
inline constexpr UINT WM_SYMBOLLIST_LOADED = 0x806C;

// Called on a worker thread with WM_GROUPSECTOR_LOADED or WM_SYMBOLLIST_LOADED.
using ReferenceDataAnnouncer = std::function<void(UINT message)>;

// None installed (the default) announces nothing.
void SetReferenceDataAnnouncer(ReferenceDataAnnouncer announcer);

// The completions of the two requests: each announces its message.
void OnGroupSectorLoaded();
void OnSymbolListLoaded();

// Queues the directory request, then the symbol list request, for the given
// tables (installed in the client) with the completions above.
void RequestReferenceData(DataServiceClient& client, SymbolList& symbols, GroupSectorDirectory& directory);
// The same for the process-wide tables, which then also classify symbols
// (SetSymbolKindSource).
void RequestReferenceData(DataServiceClient& client);

// The main window's handler of both messages: emits the "changed" signal of the
// directory (WM_GROUPSECTOR_LOADED) or of the symbol list (WM_SYMBOLLIST_LOADED)
// of the process-wide tables, or of the given ones. Answers 0.
LRESULT OnReferenceDataMessage(UINT message);
LRESULT OnReferenceDataMessage(UINT message, SymbolList& symbols, GroupSectorDirectory& directory);

// Symbol kinds from the symbol list and the directory.
class ReferenceDataKindSource : public ISymbolKindSource
{
public:
    ReferenceDataKindSource(const SymbolList& symbols, const GroupSectorDirectory& directory);

    bool SymbolListFind(const std::string& symbol, SymbolRecord& record) const override;
    int FindByName(const std::string& symbol) const override;
    std::string FindSectorOfGroup(const std::string& symbol) const override;

private:
    const SymbolList& symbols_;
    const GroupSectorDirectory& directory_;
};
