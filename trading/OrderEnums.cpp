/*
 * Translates between the program's order codes, the broker's texts and the texts shown to the
 * user. The fixed string tables are indexed by code, so a row's position is its meaning and has to
 * match the enumeration in the header. Code to text goes through At, which checks the range and
 * returns a reference into the table. Text to code goes through Match, which searches the same
 * broker table and returns the row number. Leg actions and asset types need rules of their own,
 * which are written out as code.
 */
#include "trading/OrderEnums.h"

#include "broker/InstrumentRecord.h"

#include <array>

namespace orderenums_detail
{
// The string is static because callers receive a reference, which has to stay valid after the
// return.
const std::string& Empty()
{
    static const std::string empty;
    return empty;
}

template <std::size_t N> const std::string& At(const std::array<std::string, N>& table, int code)
{
    // A negative code is refused before the cast to an unsigned index, and a code of N or more
    // gives the empty text as well. In the three-row duration table code 2 gives "GoodTillDate"
    // and code 3 the empty text.
    return code >= 0 && static_cast<std::size_t>(code) < N ? table[static_cast<std::size_t>(code)] : Empty();
}

// Index of the first text equal to `text`, else `none`.
template <std::size_t N>
int Match(const std::array<std::string, N>& table, std::string_view text, int count, int none)
{
    // Just the first `count` rows are searched, so `count` must not exceed N.
    for (int i = 0; i < count; ++i)
        if (table[static_cast<std::size_t>(i)] == text)
            return i;
    return none;
}

const std::array<std::string, 7> legBuySell = {"Buy", "Buy", "Sell", "Sell", "Buy", "Sell", "Unknown"};
// The plain stock actions have rows here too: 4 gives "ToOpen" and 5 gives "ToClose", so a stock
// order's body also carries a ToOpenClose value.
const std::array<std::string, 7> legToOpenClose = {"ToOpen", "ToClose", "ToOpen", "ToClose",
                                                   "ToOpen", "ToClose", "Unknown"};
const std::array<std::string, 7> legDisplay = {"Buy to Open", "Buy to Close", "Sell to Open", "Sell to Close",
                                               "Buy",         "Sell",         "Unknown"};
// ORDER_TYPE_UNSET (7) has no row, so its lookup falls through to the empty text.
const std::array<std::string, 7> orderTypeApi = {"Market", "Limit",  "StopIfTraded", "StopLimit",
                                                 "Debit",  "Credit", "Even"};
const std::array<std::string, 7> orderTypeDisplay = {"Market", "Limit",  "Stop", "Stop Limit",
                                                     "Debit",  "Credit", "Even"};
const std::array<std::string, 3> durationApi = {"DayOrder", "GoodTillCancel", "GoodTillDate"};
const std::array<std::string, 4> durationDisplay = {"Day", "GTC", "GTill", ""};
// Row 5, "Unknown", is one of the broker's own texts. A text that matches no row becomes code 9
// instead, which has no row here.
const std::array<std::string, 9> statusApi = {"Filled",
                                              "LockedPlacementPending",
                                              "NotWorking",
                                              "NotWorkingLockedCancelPending",
                                              "NotWorkingLockedChangePending",
                                              "Unknown",
                                              "Working",
                                              "WorkingLockedCancelPending",
                                              "WorkingLockedChangePending"};
const std::array<std::string, 10> statusDisplay = {"Filled",
                                                   "Locked - Placement pending",
                                                   "Not Working",
                                                   "Locked - Cancel pending",
                                                   "Locked - Change pending",
                                                   "Unknown",
                                                   "Working",
                                                   "Working - Locked - Cancel Pending.",
                                                   "Working - Locked - Change Pending",
                                                   ""};
const std::array<std::string, 7> positionStatusApi = {"Closed",          "Closing",      "Locked", "Open",
                                                      "PartiallyClosed", "RelatedClose", "Square"};
// Holds the same names in the same order as ALL_ACTIVITY_CATEGORIES; change both together with the
// count. A larger count without a new name would leave an empty last row.
const std::array<std::string, ACTIVITY_CATEGORY_COUNT> activityCategories = {
    "Corrections", "NonTradingActivity", "Notifications", "OrderActivity", "TradeActivity"};
} // namespace orderenums_detail

using namespace orderenums_detail;

const std::string& LegActionBuySellText(int code)
{
    // Codes outside 0 to 5 are turned into row 6 before the lookup, so 7 or -1 gives "Unknown"
    // where At alone would give an empty text.
    return At(legBuySell, code < 0 || code > 5 ? LEG_UNKNOWN : code);
}

const std::string& LegActionToOpenCloseText(int code)
{
    return At(legToOpenClose, code < 0 || code > 5 ? LEG_UNKNOWN : code);
}

const std::string& OrderTypeApiText(int code)
{
    return At(orderTypeApi, code);
}

const std::string& DurationApiText(int code)
{
    return At(durationApi, code);
}

const std::string& OrderStatusApiText(int code)
{
    return At(statusApi, code);
}

const std::string& PositionStatusApiText(int code)
{
    return At(positionStatusApi, code);
}

const std::string& ActivityCategoryApiText(int index)
{
    return At(activityCategories, index);
}

const std::string& LegActionDisplayText(int code)
{
    return At(legDisplay, code < 0 || code > 5 ? LEG_UNKNOWN : code);
}

const std::string& OrderTypeDisplayText(int code)
{
    return At(orderTypeDisplay, code);
}

const std::string& DurationDisplayText(int code)
{
    return At(durationDisplay, code);
}

const std::string& OrderStatusDisplayText(int code)
{
    return At(statusDisplay, code);
}

OrderStatusCode OrderStatusFromText(std::string_view text)
{
    // The row number is cast straight to the code, which holds only while rows and enumeration
    // keep the same order: "Working" is found in row 6, ORDER_STATUS_WORKING.
    return static_cast<OrderStatusCode>(Match(statusApi, text, 9, ORDER_STATUS_NOT_RECOGNISED));
}

DurationCode DurationFromText(std::string_view text)
{
    return static_cast<DurationCode>(Match(durationApi, text, 3, DURATION_UNSET));
}

PositionStatusCode PositionStatusFromText(std::string_view text)
{
    return static_cast<PositionStatusCode>(Match(positionStatusApi, text, 7, POSITION_STATUS_NOT_RECOGNISED));
}

OrderTypeCode OrderTypeFromText(std::string_view text)
{
    return static_cast<OrderTypeCode>(Match(orderTypeApi, text, 7, ORDER_TYPE_UNSET));
}

LegAction LegActionFromTexts(std::string_view buySell, std::string_view toOpenClose)
{
    const bool sell = buySell == "Sell";
    if (toOpenClose.empty())
        return sell ? LEG_SELL : LEG_BUY;
    // The sell side counts 2 and closing counts 1: "Sell" with "ToClose" gives 2 + 1 = 3,
    // LEG_SELL_TO_CLOSE. A non-empty text other than "ToClose" counts as opening.
    return static_cast<LegAction>(2 * (sell ? 1 : 0) + (toOpenClose == "ToClose" ? 1 : 0));
}

bool IsSellAction(int code)
{
    return code == LEG_SELL_TO_OPEN || code == LEG_SELL_TO_CLOSE || code == LEG_SELL;
}

const char* AssetTypeText(int code)
{
    switch (code)
    {
    case ASSET_STRATEGY_ROW:
        return "Strategy";
    case ASSET_STOCK:
        return "Stock";
    case ASSET_INDEX:
        return "Index";
    case ASSET_STOCK_OPTION:
        return "StockOption";
    case ASSET_ETF:
        return "ETF";
    case ASSET_FX_SPOT:
        return "FxSpot";
    case ASSET_STOCK_INDEX_OPTION:
        return "StockIndexOption";
    // Callers must test for null before making a string of the result. ASSET_FUTURES_OPTION ends
    // here too, although IsOptionAssetType accepts it.
    default:
        return nullptr;
    }
}

bool IsOptionAssetType(int code)
{
    return code == ASSET_STOCK_OPTION || code == ASSET_FUTURES_OPTION || code == ASSET_STOCK_INDEX_OPTION;
}
