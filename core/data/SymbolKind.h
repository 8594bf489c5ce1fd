#pragma once
// The classification of a symbol as an instrument of the data service's symbol list, an
// industry group, a sector or the market, from the symbol list and the group/sector
// directory of the data-service layer, which installs its source once both exist.

#include <string>

enum SymbolKind
{
    SYMBOL_KIND_INSTRUMENT = 0,
    SYMBOL_KIND_GROUP = 1,
    SYMBOL_KIND_SECTOR = 2,
    SYMBOL_KIND_MARKET = 3,
    SYMBOL_KIND_UNKNOWN = 4,
};

// Directory entry types as the group/sector directory numbers them.
enum GroupSectorEntryType
{
    GROUPSECTOR_NONE = 0,
    GROUPSECTOR_ROOT = 1,
    GROUPSECTOR_FIRST_LEVEL = 2,
    GROUPSECTOR_NESTED = 3,
};

// What the symbol kinds read of the symbol list and the group/sector directory.
class ISymbolKindSource
{
public:
    struct SymbolRecord
    {
        std::string groupIndex;  // "GroupIndex"
        std::string sectorIndex; // "SectorIndex"
    };

    virtual ~ISymbolKindSource() = default;
    // The symbol list's record of the symbol (exact comparison, first match).
    virtual bool SymbolListFind(const std::string& symbol, SymbolRecord& record) const = 0;
    // The type of the directory entry with that symbol text; GROUPSECTOR_NONE when none.
    virtual int FindByName(const std::string& symbol) const = 0;
    // The symbol text of the first-level entry holding a nested entry with that symbol;
    // empty when none.
    virtual std::string FindSectorOfGroup(const std::string& symbol) const = 0;
};

// The installed source, or null (every symbol is then of unknown kind).
ISymbolKindSource* GetSymbolKindSource();
void SetSymbolKindSource(ISymbolKindSource* source);

int GetSymbolKind(const std::string& symbol);
// 0 a equals b; 3 either is not a kind 0..3; 1 a comes before b; 2 b before a.
int CompareKindOrder(int a, int b);
int CompareSymbolKinds(const std::string& symbol, int kind);
// The group, sector or market above the symbol at that level; the symbol itself at its own
// level; empty below it.
void GetSymbolDescription(std::string& out, const std::string& symbol, int level);
// An instrument without a sector.
bool IsBareGroupSymbol(const std::string& symbol);
bool IsKnownSymbolKind(int kind);
