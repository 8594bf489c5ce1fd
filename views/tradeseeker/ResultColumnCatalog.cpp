/*
 * Builds the catalogue that maps each column key to its title, width, sort flag and the function
 * that fills its cells. BuildColumnCatalog walks kTitles and asks LiveCell for a function that
 * reads the row's symbol or quote; where there is none, ValueCell supplies one that looks the key
 * up among the row's result values. These functions are closures, nested from small parts for
 * alignment, locking and formatting, and they run later, once per cell drawn from a row. A new
 * column needs an entry in kTitles and either a branch in LiveCell or an entry in kValueColumns;
 * the sort, alignment and width lists are optional.
 */
#include "views/tradeseeker/ResultColumnCatalog.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DisplayFormat.h"
#include "ui/table/GridCell.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <cstdint>

// With em 9, price 48 and margin 2, the rule {EMS, 8} gives 72 pixels, {PRICE_PLUS_EMS, 2} gives
// 48 + 18 = 66 and {PRICE_PLUS_MARGIN, 30} gives 80.
int ColumnWidthRule::Pixels(const ColumnMetrics& m) const
{
    switch (base)
    {
    case EMS:
        return count * m.em;
    case PRICE_PLUS_EMS:
        return m.price + count * m.em;
    case SMALL_PLUS_EMS:
        return m.small + count * m.em;
    case VOLUME_PLUS_EMS:
        return m.volume + count * m.em;
    case PRICE_PLUS_MARGIN:
        return m.price + m.margin + count;
    }
    // Reached only by a base outside the enum; the result equals that of a default-constructed
    // rule.
    return m.price + m.margin + 6;
}

std::string FormatResultValue(const ResultValue& value, int formatCode)
{
    // The mark makes a text stand out where a number was expected: "abc" under code 2 shows as "?
    // abc".
    if (value.IsText())
        return formatCode == -1 ? value.AsText() : "? " + value.AsText();
    std::string text;
    FormatPrice(text, value.AsDouble(), formatCode);
    return text;
}

namespace
{
using CellFunction = ResultColumn::CellFunction;
using QuoteCell = std::function<bool(CGridCell& cell, const CSnapshot* quote)>;

enum Align : UINT
{
    ALIGN_LEFT = 0,
    ALIGN_CENTRE = 1,
    ALIGN_RIGHT = 2
};

// Wraps another cell function and sets the alignment before running it, so the cell is aligned
// even if the inner function returns false. The bits are only added, never cleared: ALIGN_LEFT is
// 0 and changes nothing, and a cell that arrives centred would end up with 1 | 2 = 3 under
// ALIGN_RIGHT.
CellFunction CellAlign(UINT align, CellFunction inner)
{
    return [align, inner = std::move(inner)](CGridCell& cell, const TradeSeekerRow* row)
    {
        cell.SetFormat(cell.GetFormat() | align);
        return inner(cell, row);
    };
}

CellFunction CellRowSymbol()
{
    return [](CGridCell& cell, const TradeSeekerRow* row)
    {
        if (!row)
            return false;
        cell.SetText(row->quoteSymbol);
        return true;
    };
}

// Returns true even without a row or a value for the key, and then leaves the cell's text alone.
// The quote cells differ here: they return false when they have nothing to show.
CellFunction CellResultValue(std::string key, int formatCode)
{
    return [key = std::move(key), formatCode](CGridCell& cell, const TradeSeekerRow* row)
    {
        if (row)
        {
            if (const ResultValue* value = row->row.Find(key))
                cell.SetText(FormatResultValue(*value, formatCode));
        }
        return true;
    };
}

// Runs a live cell with the row's quote locked for the time of the cell.
CellFunction CellWithQuoteLock(QuoteCell inner)
{
    return [inner = std::move(inner)](CGridCell& cell, const TradeSeekerRow* row)
    {
        // The inner function is called even when there is no row or no quote, then with null and
        // without a lock. Every QuoteCell must therefore test its pointer before use.
        const CSnapshot* quote = row ? row->quote.get() : nullptr;
        if (!quote)
            return inner(cell, nullptr);
        quote->Lock();
        // The result is held in a variable so that the quote can be unlocked before returning. All
        // reads of the quote, including tick flag and watch state, belong inside this call.
        bool result = inner(cell, quote);
        quote->Unlock();
        return result;
    };
}

// Takes a reference, so callers get here only after their own null test has passed. It sets the
// background for a watched field and never resets it.
void MarkWatched(CGridCell& cell, const CSnapshot& quote, int field, bool highlight)
{
    if (highlight && quote.IsWatching(field))
        cell.SetBackClr(GetColorScheme().markedCellBackground);
}

// Shared by the two number cells. A false result means no quote or no value for the field, and the
// cell has not been touched; a true result also tells the caller that quote is not null.
bool FormatQuoteNumber(CGridCell& cell, const CSnapshot* quote, int field, int formatCode)
{
    double value = 0;
    if (!quote || !quote->GetValue(field, value))
        return false;
    // 1001 is not passed on as a format but replaced by the decimals of the quote's owner, or by 2
    // without an owner. An instrument with 4 decimals is thus formatted with code 4.
    if (formatCode == 1001)
        formatCode = quote->GetOwner() ? quote->GetOwner()->GetDecimals() : 2;
    std::string text;
    FormatPrice(text, value, formatCode);
    cell.SetText(std::move(text));
    return true;
}

CellFunction CellQuoteNumber(int field, int formatCode, bool highlight)
{
    // The inner lambda captures by value because it is stored in the catalogue and runs long after
    // this function's parameters are gone.
    return CellWithQuoteLock(
        [=](CGridCell& cell, const CSnapshot* quote)
        {
            if (!FormatQuoteNumber(cell, quote, field, formatCode))
                return false;
            MarkWatched(cell, *quote, field, highlight);
            return true;
        });
}

// Works like CellQuoteNumber and adds an up or down glyph in the matching colour. The glyph is set
// only once a number has been written, so a cell without a value gets none.
CellFunction CellQuoteNumberTick(int field, int formatCode, bool highlight)
{
    return CellWithQuoteLock(
        [=](CGridCell& cell, const CSnapshot* quote)
        {
            if (!FormatQuoteNumber(cell, quote, field, formatCode))
                return false;
            const char tick = quote->GetTickFlag(field);
            if (tick == '+')
            {
                cell.SetGlyph(TICK_GLYPH_UP);
                cell.SetGlyphColour(GetColorScheme().risingValue);
            }
            else if (tick == '-')
            {
                cell.SetGlyph(TICK_GLYPH_DOWN);
                cell.SetGlyphColour(GetColorScheme().fallingValue);
            }
            else
            {
                cell.SetGlyph(TICK_GLYPH_NONE); // keeps the column's numbers aligned
            }
            MarkWatched(cell, *quote, field, highlight);
            return true;
        });
}

CellFunction CellQuoteCount(int field, int formatCode, bool highlight)
{
    return CellWithQuoteLock(
        [=](CGridCell& cell, const CSnapshot* quote)
        {
            int count = 0;
            if (!quote || !quote->GetInt(field, count))
                return false;
            // Volumes beyond 2^31 arrive wrapped in the signed field.
            std::string text;
            // The cast to unsigned undoes the wrap: a count of -1294967296 becomes 3000000000.
            // Going straight to double would keep the minus sign; a double holds every 32-bit
            // value exactly.
            FormatPrice(text, static_cast<double>(static_cast<std::uint32_t>(count)), formatCode);
            cell.SetText(std::move(text));
            MarkWatched(cell, *quote, field, highlight);
            return true;
        });
}

CellFunction CellQuoteText(int field, bool highlight)
{
    return CellWithQuoteLock(
        [=](CGridCell& cell, const CSnapshot* quote)
        {
            // Room for 64 characters and the terminator; the size passed to GetText has to follow
            // the array.
            char buffer[65] = {};
            if (!quote || !quote->GetText(field, buffer, sizeof buffer))
                return false;
            cell.SetText(buffer);
            MarkWatched(cell, *quote, field, highlight);
            return true;
        });
}

// Pairs a result key with the code that FormatResultValue gets, where -1 marks a column of plain
// text. ValueCell takes the first match, so a second entry for a key would have no effect.
struct ValueColumn
{
    const char* key;
    int formatCode;
};

// The result-value columns by format code.
const ValueColumn kValueColumns[] = {
    {"avgvol20", 4000},
    {"totalvol", 4000},
    {"cpricevol", 4000},
    {"ppricevol", 4000},
    {"cvol", 4000},
    {"pvol", 4000},
    {"cvol2", 4000},
    {"pvol2", 4000},
    {"avgvol20nok", 0},
    {"bearscore", 0},
    {"bullscore", 0},
    {"momsscore", 0},
    {"momlscore", 0},
    {"avgoi20", 0},
    {"strike", 2},
    {"targetfiblongd", 2},
    {"targetfibshortd", 2},
    {"targetfiblongw", 2},
    {"targetfibshortw", 2},
    {"rprojection", 2},
    {"sfcall", 2},
    {"sfcall2", 2},
    {"sfput", 2},
    {"sfput2", 2},
    {"atr5", 2},
    {"atr5fc", 2},
    {"atr5fl", 2},
    {"cppvratio", 2},
    {"pcpvratio", 2},
    {"cpvolratio", 2},
    {"pcvolratio", 2},
    {"surprise", 2},
    {"volavgvol20ratio", 2},
    {"cpvolratio2", 2},
    {"pcvolratio2", 2},
    {"putsy", 2},
    {"cvavg5", 2},
    {"cvavg3", 2},
    {"pctgthn", 2},
    {"civs", 6002},
    {"hv20", 6002},
    {"hv45", 6002},
    {"cciv", 6002},
    {"cpiv", 6002},
    {"civm", 6002},
    {"vscivmhv45", 6002},
    {"vscivphv45", 6002},
    {"vscivchv45", 6002},
    {"vscivmhv60", 6002},
    {"vscivphv60", 6002},
    {"vscivchv60", 6002},
    {"hv60", 6002},
    {"ivdiff", 6002},
    {"lastearnpercent", 6002},
    {"earnuserselected", 6002},
    {"civc60rng", 7001},
    {"civp60rng", 7001},
    {"civm60rng", 7001},
    {"civc90rng", 7001},
    {"civp90rng", 7001},
    {"civm90rng", 7001},
    {"45hv60rng", 7001},
    {"vol1pct", 7001},
    {"oi1pct", 7001},
    {"avgvol20pct", 7001},
    {"avgoi20pct", 7001},
    {"prob", 7001},
    {"staticroi", 7001},
    {"anstaticroi", 7001},
    {"ifcalledroi", 7001},
    {"anifcalledroi", 7001},
    {"moneyness", 7001},
    {"civc5pct", 7002},
    {"civp5pct", 7002},
    {"civm5pct", 7002},
    {"civs5pct", 7002},
    {"sector", 1004},
    {"group", 1004},
    {"expiration", 1006},
    {"earndate", 1006},
    {"undersym", -1},
    {"corp", -1},
    {"funddir", -1},
    {"fundfam", -1},
    {"fundcat", -1},
};

// Titles may repeat, as "vol" and "volnok" show, but keys must not: the catalogue would keep the
// first entry, while ColumnCatalogOrder would list the key twice.
struct TitledKey
{
    const char* key;
    const char* title;
};

// Every key with its title, in the order the catalogue is built.
const TitledKey kTitles[] = {
    {"sym", "Symbol"},
    {"last", "Last"},
    {"open", "Open"},
    {"high", "High"},
    {"low", "Low"},
    {"name", "Name"},
    {"change", "Net"},
    {"vol", "Volume"},
    {"volnok", "Volume"},
    {"avgvol20", "Avg Vol"},
    {"avgvol20nok", "Avg Vol"},
    {"sector", "Sector"},
    {"group", "Group"},
    {"bearscore", "Bear"},
    {"bullscore", "Bull"},
    {"momsscore", "Mom Short"},
    {"momlscore", "Mom Long"},
    {"civs", "CIV Spread"},
    {"civc5pct", "CIV Call %"},
    {"civp5pct", "CIV Put %"},
    {"civm5pct", "CIV Mean %"},
    {"civs5pct", "CIV Spread %"},
    {"civc60rng", "CIV Call Rng"},
    {"civp60rng", "CIV Put Rng"},
    {"civm60rng", "CIV Mean Rng"},
    {"civc90rng", "CIV Call Rng 90"},
    {"civp90rng", "CIV Put Rng 90"},
    {"civm90rng", "CIV Mean Rng 90"},
    {"oi", "OI"},
    {"avgoi20", "Avg OI"},
    {"hv20", "HV20"},
    {"hv45", "HV45"},
    {"45hv60rng", "HV45 Rng"},
    {"cciv", "CIV Call"},
    {"cpiv", "CIV Put"},
    {"civm", "CIV Mean"},
    {"vol1pct", "Vol %"},
    {"oi1pct", "OI %"},
    {"avgvol20pct", "Avg Vol %"},
    {"avgoi20pct", "Avg OI %"},
    {"undersym", "Symbol"},
    {"strike", "Strike"},
    {"expiration", "Option Exp"},
    {"corp", "C/P"},
    {"vscivmhv45", "CIVM-HV45"},
    {"vscivphv45", "CIVP-HV45"},
    {"vscivchv45", "CIVC-HV45"},
    {"targetfiblongd", "Target"},
    {"targetfibshortd", "Target"},
    {"targetfiblongw", "Target"},
    {"targetfibshortw", "Target"},
    {"vscivmhv60", "CIVM-HV60"},
    {"vscivphv60", "CIVP-HV60"},
    {"vscivchv60", "CIVC-HV60"},
    {"hv60", "HV60"},
    {"prob", "Prob ITM"},
    {"rprojection", "Target"},
    {"totalvol", "Total Opt Vol"},
    {"funddir", "Bull/Bear"},
    {"fundfam", "Family"},
    {"fundcat", "Category"},
    {"sfcall", "Skew (Call FM)"},
    {"sfcall2", "Skew (Call FM+1)"},
    {"sfput", "Skew (Put FM)"},
    {"sfput2", "SKew (Put FM+1)"},
    {"atr5", "ATR5"},
    {"atr5fc", "ATR5FC"},
    {"atr5fl", "ATR5FL"},
    {"staticroi", "Static ROI"},
    {"anstaticroi", "Static ROI (Yr)"},
    {"ifcalledroi", "If-Call ROI"},
    {"anifcalledroi", "If-Call ROI (Yr)"},
    {"moneyness", "Moneyness"},
    {"underlast", "Sym Last"},
    {"underchange", "Sym Net"},
    {"cppvratio", "Call/Put PV Ratio"},
    {"pcpvratio", "Put/Call PV Ratio"},
    {"cpricevol", "Call PV"},
    {"ppricevol", "Put PV"},
    {"cpvolratio", "Call/Put CV Ratio"},
    {"pcvolratio", "Put/Call CV Ratio"},
    {"cvol", "Call CV"},
    {"pvol", "Put CV"},
    {"ivdiff", "IV Diff"},
    {"earndate", "Earn Date"},
    {"lastearnpercent", "Last Earn Pct"},
    {"earnuserselected", "Earn Adv Filter"},
    {"surprise", "Surprise"},
    {"volavgvol20ratio", "Vol Ratio"},
    {"cvol2", "Call CV"},
    {"pvol2", "Put CV"},
    {"cpvolratio2", "Call/Put CV Ratio"},
    {"pcvolratio2", "Put/Call CV Ratio"},
    {"putsy", "PUTSY"},
    {"cvavg5", "CV Average 5"},
    {"cvavg3", "CV Average 3"},
    {"pctgthn", "% Greater Than"},
};

// A key missing here gets a column whose header click doesn't sort. A misspelt key goes unnoticed,
// since nothing checks these lists against kTitles.
const char* const kSortable[] = {"sym",         "name",      "avgvol20",  "avgvol20nok", "totalvol",
                                 "funddir",     "fundfam",   "fundcat",   "sfcall",      "sfcall2",
                                 "sfput",       "sfput2",    "atr5fc",    "atr5fl",      "cppvratio",
                                 "pcpvratio",   "cpricevol", "ppricevol", "cpvolratio",  "pcvolratio",
                                 "cvol",        "pvol",      "cvol2",     "pvol2",       "cpvolratio2",
                                 "pcvolratio2", "putsy",     "cvavg5",    "cvavg3",      "pctgthn"};

// Only ValueCell consults this list and the next; live columns have their alignment written out in
// LiveCell. A value column in neither list is aligned right.
const char* const kLeftAligned[] = {"sector", "group", "funddir", "fundfam", "fundcat", "earndate"};
const char* const kCentred[] = {"bearscore", "bullscore", "undersym", "corp"};

// One width rule and the keys that share it. A key in no group, such as "prob", keeps the default
// rule of price + margin + 6 pixels.
struct WidthGroup
{
    ColumnWidthRule rule;
    std::vector<const char*> keys;
};

const std::vector<WidthGroup>& WidthGroups()
{
    using R = ColumnWidthRule;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<WidthGroup> groups = {
        {{R::EMS, 4}, {"corp"}},
        {{R::EMS, 6}, {"hv20", "hv45", "oi", "avgoi20", "oi1pct", "avgoi20pct", "strike"}},
        {{R::EMS, 8},
         {"sym",       "undersym",  "bullscore",   "bearscore",  "momsscore",   "momlscore",  "civc5pct",
          "civp5pct",  "civm5pct",  "civs5pct",    "civp60rng",  "civp90rng",   "cciv",       "cpiv",
          "civm",      "vol1pct",   "avgvol20pct", "vscivmhv45", "vscivphv45",  "vscivchv45", "funddir",
          "pcpvratio", "cpricevol", "ppricevol",   "pcvolratio", "pcvolratio2", "cvol",       "pvol",
          "ivdiff",    "cvol2",     "pvol2",       "putsy"}},
        {{R::EMS, 9}, {"cppvratio", "cpvolratio", "cpvolratio2"}},
        {{R::EMS, 10},
         {"civc60rng",       "civm60rng",        "civc90rng",        "civm90rng",     "civs",
          "45hv60rng",       "sfcall",           "sfcall2",          "sfput",         "sfput2",
          "staticroi",       "anstaticroi",      "ifcalledroi",      "anifcalledroi", "moneyness",
          "lastearnpercent", "earnuserselected", "volavgvol20ratio", "surprise",      "cvavg5",
          "cvavg3",          "pctgthn"}},
        {{R::EMS, 11}, {"expiration", "earndate"}},
        {{R::EMS, 17}, {"sector", "fundcat"}},
        {{R::EMS, 20}, {"group"}},
        {{R::EMS, 27}, {"name", "fundfam"}},
        {{R::PRICE_PLUS_EMS, 2}, {"open", "high", "low"}},
        {{R::SMALL_PLUS_EMS, 2}, {"change", "underchange", "atr5", "atr5fc", "atr5fl"}},
        {{R::VOLUME_PLUS_EMS, 2}, {"vol", "volnok", "avgvol20", "avgvol20nok", "totalvol"}},
        {{R::PRICE_PLUS_MARGIN, 30}, {"last"}},
        {{R::PRICE_PLUS_MARGIN, 16},
         {"targetfiblongd", "targetfibshortd", "targetfiblongw", "targetfibshortw", "rprojection",
          "underlast"}},
        {{R::PRICE_PLUS_MARGIN, 4}, {"hv60"}},
    };
    return groups;
}

// Takes both the plain arrays and the vectors of the width groups. The std::string operand makes
// == compare characters; two const char pointers would compare addresses.
bool Contains(const auto& list, const std::string& key)
{
    for (const char* item : list)
    {
        if (key == item)
            return true;
    }
    return false;
}

// Returns an empty function for a key that is not live, which sends BuildColumnCatalog on to
// ValueCell. Prices use code 1001 and so follow the instrument's decimals. "vol" and "volnok" read
// the same field and differ only in the format code.
CellFunction LiveCell(const std::string& key)
{
    if (key == "sym")
        return CellAlign(ALIGN_CENTRE, CellRowSymbol());
    if (key == "last")
        return CellAlign(ALIGN_RIGHT, CellQuoteNumberTick(SSX_LAST, 1001, true));
    // The same cell as for "last". What sets the column apart is fromUnderlying, set in
    // BuildColumnCatalog; the function itself just reads the quote the row holds.
    if (key == "underlast")
        return CellAlign(ALIGN_RIGHT, CellQuoteNumberTick(SSX_LAST, 1001, true));
    if (key == "open")
        return CellAlign(ALIGN_RIGHT, CellQuoteNumber(SSX_OPEN, 1001, true));
    if (key == "high")
        return CellAlign(ALIGN_RIGHT, CellQuoteNumber(SSX_HIGH, 1001, true));
    if (key == "low")
        return CellAlign(ALIGN_RIGHT, CellQuoteNumber(SSX_LOW, 1001, true));
    if (key == "change" || key == "underchange")
        return CellAlign(ALIGN_RIGHT, CellQuoteNumber(SSX_NET_CHANGE, 1001, true));
    if (key == "oi")
        return CellAlign(ALIGN_RIGHT, CellQuoteNumber(SSX_OPEN_INTEREST, 0, true));
    if (key == "name")
        return CellAlign(ALIGN_LEFT, CellQuoteText(SSX_NAME, true));
    if (key == "vol")
        return CellAlign(ALIGN_RIGHT, CellQuoteCount(SSX_VOLUME, 4000, true));
    if (key == "volnok")
        return CellAlign(ALIGN_RIGHT, CellQuoteCount(SSX_VOLUME, 0, true));
    return nullptr;
}

// Finds the format code for the key and builds a cell that reads the row's result values. The
// search is linear but runs only while the catalogue is built, not for each cell.
CellFunction ValueCell(const std::string& key)
{
    for (const ValueColumn& column : kValueColumns)
    {
        if (key != column.key)
            continue;
        // The left list is tested first and would win if a key stood in both.
        const UINT align = Contains(kLeftAligned, key) ? ALIGN_LEFT
                           : Contains(kCentred, key)   ? ALIGN_CENTRE
                                                       : ALIGN_RIGHT;
        // "avgvol20nok" shows the "avgvol20" value in full.
        const std::string valueKey = key == "avgvol20nok" ? "avgvol20" : key;
        return CellAlign(align, CellResultValue(valueKey, column.formatCode));
    }
    return nullptr;
}
} // namespace

// Needed beside the catalogue because a std::map sorts by key: iterating it would start with
// "45hv60rng", whereas this order starts with "sym".
const std::vector<std::string>& ColumnCatalogOrder()
{
    // The lambda is called on the spot, so the vector can be filled in a loop and still be const.
    static const std::vector<std::string> order = []
    {
        std::vector<std::string> keys;
        for (const TitledKey& item : kTitles)
            keys.emplace_back(item.key);
        return keys;
    }();
    return order;
}

ResultColumnCatalog BuildColumnCatalog()
{
    ResultColumnCatalog catalog;
    for (const TitledKey& item : kTitles)
    {
        const std::string key = item.key;
        ResultColumn column;
        column.title = item.title;
        column.sortable = Contains(kSortable, key);
        column.fromUnderlying = key == "underlast" || key == "underchange";
        column.cell = LiveCell(key);
        // An empty std::function tests false. A key known to neither source would keep an empty
        // cell function, which throws std::bad_function_call when called.
        if (!column.cell)
            column.cell = ValueCell(key);
        // The loop doesn't stop at a match, so a key listed in two groups would get the rule of
        // the later one.
        for (const WidthGroup& group : WidthGroups())
        {
            if (Contains(group.keys, key))
                column.width = group.rule;
        }
        // The column is moved, so it must be complete by now and not be used afterwards.
        catalog.emplace(key, std::move(column));
    }
    return catalog;
}

// Returned by value, so a caller may change its column without touching the catalogue, and an
// unknown key needs no error path. Test cell before calling it, as it is empty in that case; the
// width is then the default rule.
ResultColumn GetColumn(const ResultColumnCatalog& catalog, const std::string& key)
{
    auto found = catalog.find(key);
    return found == catalog.end() ? ResultColumn() : found->second;
}
