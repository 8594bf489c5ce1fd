/*
 * Checks a filled order ticket and writes it as the JSON body for the broker. IsValid comes first;
 * ToJson then chooses by order kind between a body for one instrument and a body with a list of
 * legs. Both share the helpers for prices, duration and pre-check groups, and take their texts
 * from the code tables of the order enumerations. DBL_MIN in a number field means that it was not
 * filled in, and the checks compare with exactly that value.
 */
#include "trading/OrderTicketData.h"

#include "broker/BrokerJson.h"
#include "core/util/DateTime.h"

#include <cstdio>

namespace orderticketdata_detail
{
// Fixed English names keep the expiry text independent of the computer's locale.
const char* const MonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsSingleLeg(std::int32_t kind)
{
    return kind == ORDER_KIND_STOCK || kind == ORDER_KIND_OPTION;
}

// DBL_MIN is a tiny positive number, so a test for "greater than 0" would take an unset price for
// a real one.
bool HasPrice(double value)
{
    return value != DBL_MIN && value != 0.0;
}

// LEG_UNKNOWN lies just above this range; its text "Unknown" would otherwise end up in the body as
// BuySell.
bool IsKnownAction(LegAction action)
{
    return action >= LEG_BUY_TO_OPEN && action <= LEG_SELL;
}

Json::Value PrecheckGroups()
{
    Json::Value groups(Json::arrayValue);
    groups.append("AllocationMarginImpact");
    groups.append("Costs");
    groups.append("MarginImpactBuySell");
    return groups;
}

// A stop-limit order's trigger goes under "OrderPrice" and its limit under "StopLimitPrice",
// for every kind and side: the order stream reports them back as "Price" and "StopLimitPrice",
// which the order cache reads the same way. A stop order's trigger is its "OrderPrice".
void AddPriceKeys(OrderedJsonObject& body, const OrderTicketData& order)
{
    switch (order.orderType)
    {
    case ORDER_TYPE_LIMIT:
    case ORDER_TYPE_DEBIT:
    case ORDER_TYPE_CREDIT:
        // A debit or credit order's net price is its price; it is always written positive.
        body.AddNumber("OrderPrice", order.price);
        break;
    case ORDER_TYPE_STOP:
        body.AddNumber("OrderPrice", order.stopPrice);
        break;
    // With a trigger of 50 and a limit of 49.5, "OrderPrice" is 50 and "StopLimitPrice" is 49.5.
    case ORDER_TYPE_STOP_LIMIT:
        body.AddNumber("OrderPrice", order.stopPrice);
        body.AddNumber("StopLimitPrice", order.price);
        break;
    // Market and even orders add no price key, although IsValid asks for a price on an even order.
    default:
        break;
    }
}

OrderedJsonObject Duration(const OrderTicketData& order)
{
    // Just the type is written, with no end date, so a good-till-date order could not be
    // expressed; IsValid refuses that duration.
    return OrderedJsonObject().Add("DurationType", DurationApiText(order.duration));
}

const char* OptionAssetType(const OrderTicketData& order)
{
    return order.isIndexOption ? "StockIndexOption" : "StockOption";
}
} // namespace orderticketdata_detail

std::string FormatOrderExpiryDate(std::int32_t expiry)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(expiry, year, month, day, hour, minute, second);
    // The month is checked before it is used as an index; outside 1 to 12 the name is left empty.
    const char* name = month >= 1 && month <= 12 ? orderticketdata_detail::MonthAbbreviations[month - 1] : "";
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%s-%04d", day, name, year);
    return text;
}

bool OrderTicketData::IsValid() const
{
    using namespace orderticketdata_detail;
    if (IsSingleLeg(kind))
    {
        // The body's BuySell and ToOpenClose come from the one leg action.
        if (instrumentId < 1 || legActions.size() != 1 || !IsKnownAction(legActions[0]))
            return false;
    }
    else
    {
        // Each leg is written with its amount and instrument id.
        if (legInstrumentIds.size() < legActions.size() || legAmounts.size() < legActions.size())
            return false;
        // The size checks above keep these indexes in range, so they have to come first. Lists
        // longer than legActions are accepted and their extra entries ignored.
        for (std::size_t i = 0; i < legActions.size(); ++i)
            if (legInstrumentIds[i] == -1 || !IsKnownAction(legActions[i]))
                return false;
        // ToJsonMultiLeg tells the stock leg from the option leg by position, so a combination
        // needs exactly two.
        if (kind == ORDER_KIND_COMBINATION && legActions.size() != 2)
            return false;
    }
    if (accountKey.empty() || kind == ORDER_KIND_UNSET || kind < ORDER_KIND_STOCK || kind > ORDER_KIND_UNSET)
        return false;
    if (duration == DURATION_UNSET || orderType == ORDER_TYPE_UNSET || duration == DURATION_GOOD_TILL_DATE)
        return false;
    if (duration < DURATION_DAY || duration > DURATION_UNSET || orderType < ORDER_TYPE_MARKET ||
        orderType > ORDER_TYPE_UNSET)
        return false;
    // ORDER_TYPE_UNSET was refused above, so the comparison with ORDER_TYPE_STOP_LIMIT covers
    // codes 3 to 6: stop-limit, debit, credit and even.
    if ((orderType == ORDER_TYPE_LIMIT || orderType >= ORDER_TYPE_STOP_LIMIT) && !HasPrice(price))
        return false;
    // A stop-limit order passes through both price checks and needs its limit as well as its
    // trigger.
    if ((orderType == ORDER_TYPE_STOP || orderType == ORDER_TYPE_STOP_LIMIT) && !HasPrice(stopPrice))
        return false;
    // Orders with several legs are exempt because their body takes its quantities from legAmounts
    // and never reads `amount`.
    if (IsSingleLeg(kind) && amount == DBL_MIN)
        return false;
    return true;
}

void OrderTicketData::ToJson(std::string& out, bool precheck) const
{
    if (orderticketdata_detail::IsSingleLeg(kind))
        ToJsonSingleLeg(out, precheck);
    else
        ToJsonMultiLeg(out, precheck);
}

void OrderTicketData::ToJsonSingleLeg(std::string& out, bool precheck) const
{
    using namespace orderticketdata_detail;
    // An empty list gives "Unknown" texts instead of a read past its end; a record accepted by
    // IsValid has exactly one action.
    const LegAction action = legActions.empty() ? LEG_UNKNOWN : legActions.front();
    OrderedJsonObject body;
    body.Add("ManualOrder", true).Add("Uic", instrumentId).Add("AccountKey", accountKey);
    // The id is written only when an existing order is changed, and as text, not as a number.
    if (orderId != 0)
        body.Add("OrderId", std::to_string(orderId));
    body.Add("AssetType", kind == ORDER_KIND_STOCK ? "Stock" : OptionAssetType(*this));
    body.AddNumber("Amount", amount);
    body.Add("BuySell", LegActionBuySellText(action)).Add("ToOpenClose", LegActionToOpenCloseText(action));
    body.Add("OrderType", OrderTypeApiText(orderType)).Add("OrderRelation", "StandAlone");
    AddPriceKeys(body, *this);
    body.Add("OrderDuration", Duration(*this));
    // A stock order carries no option details; for an option they are written in addition to the
    // instrument id.
    if (kind == ORDER_KIND_OPTION)
    {
        OrderedJsonObject option;
        option.Add("PutCall", isCall ? "Call" : "Put").AddNumber("Strike", strike);
        option.Add("ExpiryDate", FormatOrderExpiryDate(expiry));
        body.Add("OptionData", option);
    }
    if (precheck)
        body.Add("FieldGroups", PrecheckGroups());
    // `out` is replaced as a whole, so earlier contents do not matter.
    out = body.Text();
}

// Multi-leg orders, and combos of a stock leg and an option leg, go to the multi-leg
// resources with one element per leg.
void OrderTicketData::ToJsonMultiLeg(std::string& out, bool precheck) const
{
    using namespace orderticketdata_detail;
    OrderedJsonObject body;
    body.Add("ManualOrder", true).Add("AccountKey", accountKey);
    // Here the id names the whole order, under a different key from the single-leg body.
    if (orderId != 0)
        body.Add("MultiLegOrderId", std::to_string(orderId));
    body.Add("OrderType", OrderTypeApiText(orderType));
    if (orderType == ORDER_TYPE_LIMIT || orderType == ORDER_TYPE_STOP_LIMIT ||
        orderType == ORDER_TYPE_DEBIT || orderType == ORDER_TYPE_CREDIT)
        AddPriceKeys(body, *this);
    body.Add("OrderDuration", Duration(*this));
    std::vector<OrderedJsonObject> legs;
    for (std::size_t i = 0; i < legActions.size(); ++i)
    {
        const char* assetType = "StockOption";
        if (kind == ORDER_KIND_COMBINATION)
            assetType = i == 0 ? "Stock" : OptionAssetType(*this);
        OrderedJsonObject leg;
        leg.AddNumber("Amount", i < legAmounts.size() ? legAmounts[i] : DBL_MIN);
        leg.Add("AssetType", assetType);
        leg.Add("BuySell", LegActionBuySellText(legActions[i]));
        leg.Add("ToOpenClose", LegActionToOpenCloseText(legActions[i]));
        leg.Add("Uic", i < legInstrumentIds.size() ? legInstrumentIds[i] : -1);
        legs.push_back(std::move(leg));
    }
    body.AddArray("Legs", legs);
    if (precheck)
        body.Add("FieldGroups", PrecheckGroups());
    out = body.Text();
}
