/*
 * Classifies a symbol by asking the installed source's symbol list first and its group/sector
 * directory second, then derives from that kind what stands above the symbol. The source sits in
 * one atomic pointer that is loaded afresh by each function that needs it. Comparisons use the
 * enum's numbers, so their order from instrument up to market carries meaning.
 */
#include "core/data/SymbolKind.h"

#include <atomic>

namespace symbolkinddetail
{
std::atomic<ISymbolKindSource*> source{nullptr};

std::string InstrumentDescription(const std::string& symbol, int level)
{
    ISymbolKindSource::SymbolRecord record;
    const ISymbolKindSource* list = source.load();
    if (!list || !list->SymbolListFind(symbol, record))
        return {};
    return level == SYMBOL_KIND_GROUP ? record.groupIndex : record.sectorIndex;
}
} // namespace symbolkinddetail

ISymbolKindSource* GetSymbolKindSource()
{
    return symbolkinddetail::source.load();
}

void SetSymbolKindSource(ISymbolKindSource* source)
{
    symbolkinddetail::source.store(source);
}

int GetSymbolKind(const std::string& symbol)
{
    const ISymbolKindSource* source = symbolkinddetail::source.load();
    if (!source)
        return SYMBOL_KIND_UNKNOWN;
    ISymbolKindSource::SymbolRecord record;
    // The list is asked first, so a text found both there and in the directory counts as an
    // instrument.
    if (source->SymbolListFind(symbol, record))
        return SYMBOL_KIND_INSTRUMENT;
    switch (source->FindByName(symbol))
    {
    case GROUPSECTOR_ROOT:
        return SYMBOL_KIND_MARKET;
    case GROUPSECTOR_FIRST_LEVEL:
        return SYMBOL_KIND_SECTOR;
    case GROUPSECTOR_NESTED:
        return SYMBOL_KIND_GROUP;
    default:
        return SYMBOL_KIND_UNKNOWN;
    }
}

int CompareKindOrder(int a, int b)
{
    if (a == b)
        return 0;
    if (!IsKnownSymbolKind(a) || !IsKnownSymbolKind(b))
        return 3;
    // Instrument 0 against sector 2 gives 1; sector 2 against group 1 gives 2.
    return a < b ? 1 : 2;
}

int CompareSymbolKinds(const std::string& symbol, int kind)
{
    return CompareKindOrder(GetSymbolKind(symbol), kind);
}

void GetSymbolDescription(std::string& out, const std::string& symbol, int level)
{
    // Cleared before symbol is read, so the two must not be the same string.
    out.clear();
    const int kind = GetSymbolKind(symbol);
    if (!IsKnownSymbolKind(kind))
        return;
    const int order = CompareKindOrder(kind, level);
    // A group (1) asked for its sector (2) has order 1 and goes to the directory; asked for level
    // 0 it has order 2 and out stays empty.
    if (order == 0 || (order == 1 && level == SYMBOL_KIND_MARKET))
        out = symbol;
    else if (order != 1)
        return;
    else if (kind == SYMBOL_KIND_INSTRUMENT)
        out = symbolkinddetail::InstrumentDescription(symbol, level);
    else if (level == SYMBOL_KIND_SECTOR)
    {
        const ISymbolKindSource* source = symbolkinddetail::source.load();
        out = source ? source->FindSectorOfGroup(symbol) : std::string();
    }
}

bool IsBareGroupSymbol(const std::string& symbol)
{
    if (GetSymbolKind(symbol) != SYMBOL_KIND_INSTRUMENT)
        return false;
    std::string sector;
    GetSymbolDescription(sector, symbol, SYMBOL_KIND_SECTOR);
    return sector.empty();
}

bool IsKnownSymbolKind(int kind)
{
    return kind >= SYMBOL_KIND_INSTRUMENT && kind <= SYMBOL_KIND_MARKET;
}
