/*
 * Holds the fixed table of strategies and answers lookups by strategy code. The rows are built
 * once, on the first call that needs them, and a map from code to row is then built over that same
 * table. A display name lookup goes through Find, which searches the map, which points into the
 * rows, so the rows must stay put for the whole run. Whether a row appears in a menu is decided
 * separately, from its two flags.
 */
#include "options/spread/StrategyCatalog.h"

#include <map>

namespace strategycatalog
{
using namespace strategy_type;

// Returns the table by value; GetAll keeps the single lasting copy. Calling this elsewhere would
// give rows that the pointers handed out by Find do not refer to.
std::vector<StrategyInfo> BuildRows()
{
    // The two flags closing each row are extended and then selectable. The strip and strap rows
    // have both off, so no list offers them, yet a lookup by code still finds their names. Row
    // order matters, as it is the listing order.
    return {
        {"LongStock", "Long Stock", STRATEGY_BULLISH, LongStock, true, true},
        {"ShortStock", "Short Stock", STRATEGY_BEARISH, ShortStock, true, true},
        {"LongCall", "Long Call", STRATEGY_BULLISH, LongCall, false, true},
        {"LongPut", "Long Put", STRATEGY_BEARISH, LongPut, false, true},
        {"ShortCall", "Short Call", STRATEGY_BEARISH, ShortCall, false, true},
        {"ShortPut", "Short Put", STRATEGY_BULLISH, ShortPut, false, true},
        {"CoveredCall", "Covered Call", STRATEGY_BULLISH, CoveredCall, true, true},
        {"Collar", "Collar", STRATEGY_BEARISH, Collar, true, true},
        {"BullCallSpread", "Bull Call Spread (Vertical)", STRATEGY_BULLISH, BullCallSpread, false, true},
        {"BullPutSpread", "Bull Put Spread (Vertical)", STRATEGY_BULLISH, BullPutSpread, false, true},
        {"BearCallSpread", "Bear Call Spread", STRATEGY_BEARISH, BearCallSpread, false, true},
        {"BearPutSpread", "Bear Put Spread", STRATEGY_BEARISH, BearPutSpread, false, true},
        {"LongStraddle", "Long Straddle", STRATEGY_NEUTRAL, LongStraddle, false, true},
        {"ShortStraddle", "Short Straddle", STRATEGY_NEUTRAL, ShortStraddle, false, true},
        {"LongStrangle", "Long Strangle", STRATEGY_NEUTRAL, LongStrangle, false, true},
        {"ShortStrangle", "Short Strangle", STRATEGY_NEUTRAL, ShortStrangle, false, true},
        {"CallCalendarSpread", "Call Calendar Spread", STRATEGY_NEUTRAL, CallCalendarSpread, false, true},
        {"PutCalendarSpread", "Put Calendar Spread", STRATEGY_NEUTRAL, PutCalendarSpread, false, true},
        {"BullCallDiagonal", "Bull Call Diagonal Spread", STRATEGY_BULLISH, BullCallDiagonal, false, true},
        {"BearPutDiagonal", "Bear Put Diagonal Spread", STRATEGY_BEARISH, BearPutDiagonal, false, true},
        {"LongButterfly", "Long Butterfly", STRATEGY_NEUTRAL, LongButterfly, false, true},
        {"ShortButterfly", "Short Butterfly", STRATEGY_NEUTRAL, ShortButterfly, false, true},
        {"LongIronButterfly", "Long Iron Butterfly", STRATEGY_NEUTRAL, LongIronButterfly, false, true},
        {"ShortIronButterfly", "Short Iron Butterfly", STRATEGY_NEUTRAL, ShortIronButterfly, false, true},
        {"LongCallCondor", "Long Call Condor", STRATEGY_NEUTRAL, LongCallCondor, true, true},
        {"ShortCallCondor", "Short Call Condor", STRATEGY_NEUTRAL, ShortCallCondor, true, true},
        {"LongPutCondor", "Long Put Condor", STRATEGY_NEUTRAL, LongPutCondor, true, true},
        {"ShortPutCondor", "Short Put Condor", STRATEGY_NEUTRAL, ShortPutCondor, true, true},
        {"LongIronCondor", "Long Iron Condor", STRATEGY_NEUTRAL, LongIronCondor, false, true},
        {"ShortIronCondor", "Short Iron Condor", STRATEGY_NEUTRAL, ShortIronCondor, false, true},
        {"SyntheticLongStock", "Synthetic Long Stock", STRATEGY_BULLISH, SyntheticLongStock, false, true},
        {"SyntheticShortStock", "Synthetic Short Stock", STRATEGY_BEARISH, SyntheticShortStock, false, true},
        {"MarriedPut", "Married Put", STRATEGY_BEARISH, MarriedPut, false, true},
        {"CallRatioSpread", "Call Ratio Spread", STRATEGY_BEARISH, CallRatioSpread, false, true},
        {"PutRatioSpread", "Put Ratio Spread", STRATEGY_BULLISH, PutRatioSpread, false, true},
        {"CallRatioBackSpread", "Call Ratio Backspread", STRATEGY_BULLISH, CallRatioBackspread, false, true},
        {"PutRatioBackspread", "Put Ratio Backspread", STRATEGY_BEARISH, PutRatioBackspread, false, true},
        {"BearCallDiagonal", "Bear Call Diagonal Spread", STRATEGY_BEARISH, BearCallDiagonal, true, true},
        {"BullPutDiagonal", "Bull Put Diagonal Spread", STRATEGY_BULLISH, BullPutDiagonal, true, true},
        {"LongStrip", "Long Strip", STRATEGY_NEUTRAL, LongStrip, false, false},
        {"ShortStrip", "Short Strip", STRATEGY_NEUTRAL, ShortStrip, false, false},
        {"LongStrap", "Long Strap", STRATEGY_NEUTRAL, LongStrap, false, false},
        {"ShortStrap", "Short Strap", STRATEGY_NEUTRAL, ShortStrap, false, false},
    };
}

// Rows by code; the first row of a code wins.
const std::map<StrategyType, const StrategyInfo*>& Index()
{
    // Built on the first lookup by running the lambda once; later calls reuse the finished map.
    static const std::map<StrategyType, const StrategyInfo*> index = []
    {
        std::map<StrategyType, const StrategyInfo*> rows;
        // The row must be bound by reference: the map stores its address, and the address of a
        // loop copy would dangle. emplace leaves an existing key alone, which is what lets the
        // first row of a code win.
        for (const StrategyInfo& row : StrategyCatalog::GetAll())
            rows.emplace(row.type, &row);
        return rows;
    }();
    return index;
}
} // namespace strategycatalog

const std::vector<StrategyInfo>& StrategyCatalog::GetAll()
{
    // Initialised once, even if several threads arrive together, and not modified afterwards.
    // Adding rows later could reallocate the vector and invalidate every pointer in the index.
    static const std::vector<StrategyInfo> rows = strategycatalog::BuildRows();
    return rows;
}

const std::string& StrategyCatalog::GetDisplayName(StrategyType type)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::string unknown = "Unknown";
    const StrategyInfo* row = Find(type);
    return row ? row->displayName : unknown;
}

// The result points into the static table, so callers must not delete it and may keep it. Codes
// without a row, such as the put butterflies, give null.
const StrategyInfo* StrategyCatalog::Find(StrategyType type)
{
    const auto& index = strategycatalog::Index();
    const auto found = index.find(type);
    return found == index.end() ? nullptr : found->second;
}

bool StrategyCatalog::IsOffered(const StrategyInfo& row, bool includeEveryStrategy)
{
    // This test comes first so that asking for every strategy cannot bring back an unselectable
    // row: LongStrip is refused either way.
    if (!row.selectable || row.displayName.empty())
        return false;
    // LongCall is offered in both kinds of list, LongStock only when includeEveryStrategy is true.
    return includeEveryStrategy || !row.extended;
}
