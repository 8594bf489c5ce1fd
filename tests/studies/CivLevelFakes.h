#pragma once
// Symbol list and group/sector directory for the level tests: market "$MKT"
// with sector "$TECH" holding group "$SOFT"; instruments IBM (group and
// sector) and NEW (no sector). Until `loaded` is set it knows no symbol, as
// before either list has arrived. Installed for the life of the object.

#include "core/data/SymbolKind.h"

#include <map>
#include <string>

namespace civlevelfakes
{
class FakeLevelLists : public ISymbolKindSource
{
public:
    FakeLevelLists() : m_previous(GetSymbolKindSource()) { SetSymbolKindSource(this); }
    ~FakeLevelLists() override { SetSymbolKindSource(m_previous); }
    FakeLevelLists(const FakeLevelLists&) = delete;
    FakeLevelLists& operator=(const FakeLevelLists&) = delete;

    bool SymbolListFind(const std::string& symbol, SymbolRecord& record) const override
    {
        const auto it = m_records.find(symbol);
        if (!loaded || it == m_records.end())
            return false;
        record = it->second;
        return true;
    }
    int FindByName(const std::string& symbol) const override
    {
        if (!loaded)
            return GROUPSECTOR_NONE;
        if (symbol == "$MKT")
            return GROUPSECTOR_ROOT;
        if (symbol == "$TECH")
            return GROUPSECTOR_FIRST_LEVEL;
        return symbol == "$SOFT" ? GROUPSECTOR_NESTED : GROUPSECTOR_NONE;
    }
    std::string FindSectorOfGroup(const std::string& symbol) const override
    {
        return loaded && symbol == "$SOFT" ? "$TECH" : "";
    }

    bool loaded = true;

private:
    ISymbolKindSource* m_previous;
    std::map<std::string, SymbolRecord> m_records = {{"IBM", {"$SOFT", "$TECH"}}, {"NEW", {"$SOFT", ""}}};
};
} // namespace civlevelfakes
