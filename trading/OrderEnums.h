#pragma once
// The broker's order vocabulary: each enumeration has a small code, the broker's texts (for
// order bodies and for reading the order stream) and, where the user sees it, the texts the
// tickets and tables show, indexed by the same code. The tables never change, so any thread
// reads them without a lock.

#include "broker/OrderOperations.h"

#include <cstdint>
#include <string>
#include <string_view>

// What one leg does; 0-3 are the option actions, 4 and 5 the plain buy and sell of a stock.
enum LegAction : std::int32_t
{
    LEG_BUY_TO_OPEN = 0,
    LEG_BUY_TO_CLOSE = 1,
    LEG_SELL_TO_OPEN = 2,
    LEG_SELL_TO_CLOSE = 3,
    LEG_BUY = 4,
    LEG_SELL = 5,
    LEG_UNKNOWN = 6,
};

enum OrderTypeCode : std::int32_t
{
    ORDER_TYPE_MARKET = 0,
    ORDER_TYPE_LIMIT = 1,
    ORDER_TYPE_STOP = 2, // "StopIfTraded"
    ORDER_TYPE_STOP_LIMIT = 3,
    ORDER_TYPE_DEBIT = 4,
    ORDER_TYPE_CREDIT = 5,
    ORDER_TYPE_EVEN = 6,
    ORDER_TYPE_UNSET = 7,
};

enum DurationCode : std::int32_t
{
    DURATION_DAY = 0,
    DURATION_GOOD_TILL_CANCEL = 1,
    DURATION_GOOD_TILL_DATE = 2,
    DURATION_UNSET = 3,
};

enum OrderStatusCode : std::int32_t
{
    ORDER_STATUS_FILLED = 0,
    ORDER_STATUS_LOCKED_PLACEMENT_PENDING = 1,
    ORDER_STATUS_NOT_WORKING = 2,
    ORDER_STATUS_NOT_WORKING_LOCKED_CANCEL_PENDING = 3,
    ORDER_STATUS_NOT_WORKING_LOCKED_CHANGE_PENDING = 4,
    ORDER_STATUS_UNKNOWN = 5,
    ORDER_STATUS_WORKING = 6,
    ORDER_STATUS_WORKING_LOCKED_CANCEL_PENDING = 7,
    ORDER_STATUS_WORKING_LOCKED_CHANGE_PENDING = 8,
    ORDER_STATUS_NOT_RECOGNISED = 9,
};

enum PositionStatusCode : std::int32_t
{
    POSITION_STATUS_CLOSED = 0,
    POSITION_STATUS_CLOSING = 1,
    POSITION_STATUS_LOCKED = 2,
    POSITION_STATUS_OPEN = 3,
    POSITION_STATUS_PARTIALLY_CLOSED = 4,
    POSITION_STATUS_RELATED_CLOSE = 5,
    POSITION_STATUS_SQUARE = 6,
    POSITION_STATUS_NOT_RECOGNISED = 7,
};

// Asset-type codes are the feed's (BrokerAssetCode); -1 marks a grouped multi-leg row.
inline constexpr int ASSET_STRATEGY_ROW = -1;
inline constexpr int ASSET_ETF = 3;

inline constexpr int ACTIVITY_CATEGORY_COUNT = 5;
inline constexpr const char* ALL_ACTIVITY_CATEGORIES =
    "Corrections,NonTradingActivity,Notifications,OrderActivity,TradeActivity";

// Broker texts, by code (6 and 7 of the leg and order-type tables are "Unknown" and empty).
const std::string& LegActionBuySellText(int code);
const std::string& LegActionToOpenCloseText(int code);
const std::string& OrderTypeApiText(int code);
const std::string& DurationApiText(int code);
const std::string& OrderStatusApiText(int code);
const std::string& PositionStatusApiText(int code);
const std::string& ActivityCategoryApiText(int index);

// Display texts, by a combo-box index or a stored code. The leg-action lookup maps codes
// outside 0..5 to "Unknown"; the others give an empty text outside their tables (the order
// table shows an unrecognised status or duration as nothing).
const std::string& LegActionDisplayText(int code);
const std::string& OrderTypeDisplayText(int code);
const std::string& DurationDisplayText(int code);
const std::string& OrderStatusDisplayText(int code);

// Exact, case-sensitive comparison with the broker texts; the not-recognised code when none
// matches.
OrderStatusCode OrderStatusFromText(std::string_view text);
DurationCode DurationFromText(std::string_view text);
PositionStatusCode PositionStatusFromText(std::string_view text);
OrderTypeCode OrderTypeFromText(std::string_view text);
// From the broker's BuySell and ToOpenClose texts: without ToOpenClose a plain buy or sell
// (4 or 5); otherwise an option action. Any BuySell other than "Sell" is a buy.
LegAction LegActionFromTexts(std::string_view buySell, std::string_view toOpenClose);
// The sell actions 2, 3 and 5, whose amounts the order cache keeps negative.
bool IsSellAction(int code);

// The text of an asset-type code for -1, 0, 1, 2, 3, 11 and 12; null for any other code.
const char* AssetTypeText(int code);
// True for the option codes 2, 7 and 12.
bool IsOptionAssetType(int code);
