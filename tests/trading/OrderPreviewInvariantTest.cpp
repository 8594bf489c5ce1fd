/*
 * Builds 88 orders and checks for each that its preview rows agree with its own JSON body.
 * OrderKinds() makes the named cases from Base(), and the test hands each valid order to
 * Disagreements(), which calls ToJson() and MakeOrderPreviewRows() on it and compares the two
 * results piece by piece. The body is the reference: its legs, type, prices, duration and id
 * decide what the rows must show. Differences are collected as texts, so one failure lists all
 * that were found for a case.
 */
#include "trading/ticket/TicketPreview.h"

#include "broker/BrokerJson.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// What the user confirms is what is sent: for every kind of order the ticket panels build
// (stock, option, multi-leg, combo; placed or changed; each order type and duration their
// lists offer), the preview rows name every leg of the body with its side and quantity, the
// body's order type with each price it carries, its duration and its order id.
namespace orderpreviewinvariant_test
{
// One leg as the body states it, in the broker's texts, whether it came from the Legs array or
// from the top level of a single-leg body.
struct BodyLeg
{
    std::string buySell;
    std::string toOpenClose;
    double amount = 0;
};

// The sign goes before the dollar sign and the digits come from the absolute value, so -0.8 is
// expected as -$0.80 and 12.25 as $12.25.
std::string PriceShown(double value)
{
    std::string text;
    FormatPrice(text, std::fabs(value), 2);
    return (value < 0 ? "-$" : "$") + text;
}

// The words of the order-type row for a body's "OrderType".
std::vector<std::string> TypeWords(const std::string& type)
{
    // The broker's name for a stop differs from the word shown, and a stop-limit row must hold
    // both words; other types appear under their own name.
    if (type == "StopIfTraded")
        return {"Stop"};
    if (type == "StopLimit")
        return {"Stop", "Limit"};
    return {type};
}

int CountOf(const std::string& text, char c)
{
    int count = 0;
    for (char each : text)
        count += each == c;
    return count;
}

// Every way the preview and the body disagree; empty when the preview shows what is sent.
std::vector<std::string> Disagreements(const OrderTicketData& order)
{
    std::vector<std::string> found;
    std::string text;
    // With false as second argument the body has no precheck field groups.
    order.ToJson(text, false);
    Json::Value body;
    if (!ParseBrokerJson(text, body))
        return {"the body is not JSON"};

    // Multi-leg and combo bodies carry a Legs array, while stock and option bodies hold the one
    // leg's fields at the top level. Both end up in this list, so the checks below need no case
    // for the kind.
    std::vector<BodyLeg> legs;
    if (body.isMember("Legs"))
        for (const Json::Value& leg : body["Legs"])
            legs.push_back(
                {leg["BuySell"].asString(), leg["ToOpenClose"].asString(), leg["Amount"].asDouble()});
    else
        legs.push_back(
            {body["BuySell"].asString(), body["ToOpenClose"].asString(), body["Amount"].asDouble()});

    const std::vector<PreviewRow> rows = MakeOrderPreviewRows(order, "Main");
    std::vector<PreviewRow> legRows;
    // These point into rows, which is const and outlives them. A pointer that is still null after
    // the loop means the preview has no such row.
    const PreviewRow* typeRow = nullptr;
    const PreviewRow* durationRow = nullptr;
    const PreviewRow* idRow = nullptr;
    for (const PreviewRow& row : rows)
    {
        // Leg rows are recognised by their tint, since their key varies with the action. They keep
        // their sequence, which must be that of the body's legs.
        if (row.tint == PreviewTint::buy || row.tint == PreviewTint::sell)
            legRows.push_back(row);
        else if (row.key == "Order Type:")
            typeRow = &row;
        else if (row.key == "Duration:")
            durationRow = &row;
        else if (row.key == "Order ID:")
            idRow = &row;
    }

    if (legRows.size() != legs.size())
        found.push_back("rows for " + std::to_string(legRows.size()) + " of " + std::to_string(legs.size()) +
                        " legs");
    // Stopping at the shorter list keeps the index in range when the counts differ, which has been
    // recorded above.
    for (std::size_t i = 0; i < std::min(legRows.size(), legs.size()); ++i)
    {
        int action = -1;
        // Turns the row's key back into an action code by trying each display text, which relies
        // on all leg codes lying between LEG_BUY_TO_OPEN and LEG_SELL. Without a match action
        // stays -1, and the condition below then skips the text lookups.
        for (int code = LEG_BUY_TO_OPEN; code <= LEG_SELL; ++code)
            if (LegActionDisplayText(code) + ":" == legRows[i].key)
                action = code;
        const std::string leg = "leg " + std::to_string(i) + ": ";
        if (action < 0 || LegActionBuySellText(action) != legs[i].buySell ||
            LegActionToOpenCloseText(action) != legs[i].toOpenClose)
            found.push_back(leg + legRows[i].key + " for " + legs[i].buySell + "/" + legs[i].toOpenClose);
        // rfind at position 0 is a starts-with test, and the space after the number keeps an
        // amount of 10 from passing on a row that begins with 100.
        if (legRows[i].value.rfind(NumberToGeneralText(legs[i].amount) + " ", 0) != 0)
            found.push_back(leg + legRows[i].value + " for amount " + NumberToGeneralText(legs[i].amount));
        if ((legRows[i].tint == PreviewTint::buy) != (legs[i].buySell == "Buy"))
            found.push_back(leg + "tinted against its side");
    }

    if (typeRow == nullptr)
        found.push_back("no order-type row");
    else
    {
        for (const std::string& word : TypeWords(body["OrderType"].asString()))
            if (typeRow->value.find(word) == std::string::npos)
                found.push_back("\"" + typeRow->value + "\" for " + body["OrderType"].asString());
        // Counting the price keys in the body and the dollar signs in the row catches a surplus
        // price as well as a missing one. A stop-limit order with stop 11.5 and limit 12.25 needs
        // $11.50, $12.25 and exactly two dollar signs; a Market order needs none.
        int prices = 0;
        for (const char* key : {"OrderPrice", "StopLimitPrice"})
            if (body.isMember(key))
            {
                ++prices;
                if (typeRow->value.find(PriceShown(body[key].asDouble())) == std::string::npos)
                    found.push_back("\"" + typeRow->value + "\" without " + key + " " +
                                    PriceShown(body[key].asDouble()));
            }
        if (CountOf(typeRow->value, '$') != prices)
            found.push_back("\"" + typeRow->value + "\" shows a price the body does not carry");
    }

    // The broker's text goes through its code to the display text, so GoodTillCancel expects a row
    // reading GTC.
    const std::string duration = body["OrderDuration"]["DurationType"].asString();
    if (durationRow == nullptr || durationRow->value != DurationDisplayText(DurationFromText(duration)))
        found.push_back("duration row for " + duration);

    // A placement has neither key, so id stays empty and an id row would itself be a disagreement.
    // A change needs the row, with exactly the same text.
    std::string id;
    for (const char* key : {"OrderId", "MultiLegOrderId"})
        if (body.isMember(key))
            id = body[key].asString();
    if ((idRow == nullptr) != id.empty() || (idRow != nullptr && idRow->value != id))
        found.push_back("order id row for \"" + id + "\"");
    return found;
}

struct Case
{
    std::string name;
    OrderTicketData order;
};

// Fills what the kinds have in common and sets just the prices that the order type needs; the
// other prices keep the record's defaults. The result is not valid yet: the caller still has to
// add legs, instruments and amounts.
OrderTicketData Base(OrderKind kind, OrderTypeCode type, DurationCode duration, std::int32_t orderId)
{
    OrderTicketData order;
    order.kind = kind;
    order.accountKey = "key-ACC-1";
    order.orderId = orderId;
    order.symbol = "AAA";
    order.orderType = type;
    order.duration = duration;
    if (type == ORDER_TYPE_LIMIT || type == ORDER_TYPE_STOP_LIMIT)
        order.price = 12.25;
    if (type == ORDER_TYPE_STOP || type == ORDER_TYPE_STOP_LIMIT)
        order.stopPrice = 11.5;
    if (type == ORDER_TYPE_DEBIT || type == ORDER_TYPE_CREDIT)
        order.price = 1.35;
    return order;
}

// The orders the panels build: each panel's sides, order types and durations, placed and
// changed.
std::vector<Case> OrderKinds()
{
    std::vector<Case> cases;
    const auto name = [](const char* kind, int type, int duration, std::int32_t id, const std::string& more)
    {
        return std::string(kind) + " " + OrderTypeApiText(type) + " " + DurationApiText(duration) +
               (id != 0 ? " change" : " placement") + more;
    };
    // An id of 0 makes a placement, another id a change. Stock orders come to 2 ids x 2 durations
    // x 4 types x 2 sides, which is 32 cases, and options to 2 x 2 x 4, which is 16.
    for (const std::int32_t id : {0, 1234567})
        for (const DurationCode duration : {DURATION_DAY, DURATION_GOOD_TILL_CANCEL})
        {
            for (const OrderTypeCode type :
                 {ORDER_TYPE_MARKET, ORDER_TYPE_LIMIT, ORDER_TYPE_STOP, ORDER_TYPE_STOP_LIMIT})
                for (const LegAction side : {LEG_BUY, LEG_SELL})
                {
                    OrderTicketData stock = Base(ORDER_KIND_STOCK, type, duration, id);
                    stock.instrumentId = 11;
                    stock.description = "AAA";
                    stock.amount = 100;
                    stock.legActions = {side};
                    cases.push_back(
                        {name("stock", type, duration, id, " " + LegActionDisplayText(side)), stock});
                }
            for (const LegAction side :
                 {LEG_BUY_TO_OPEN, LEG_BUY_TO_CLOSE, LEG_SELL_TO_OPEN, LEG_SELL_TO_CLOSE})
            {
                OrderTicketData option = Base(ORDER_KIND_OPTION, ORDER_TYPE_LIMIT, duration, id);
                option.instrumentId = 9105;
                option.description = "AAA MAR 105C";
                option.expiry = 1805414400;
                option.strike = 105;
                // Makes the sell-to-close case a put, so that calls and puts both occur among the
                // four.
                option.isCall = side != LEG_SELL_TO_CLOSE;
                option.amount = 3;
                option.legActions = {side};
                cases.push_back(
                    {name("option", ORDER_TYPE_LIMIT, duration, id, " " + LegActionDisplayText(side)),
                     option});
            }
        }
    // Multi-leg orders: two to four legs, a limit of either sign, a debit and a credit; their
    // duration is a day.
    const std::vector<std::pair<LegAction, double>> legs = {
        {LEG_BUY_TO_OPEN, 1}, {LEG_SELL_TO_OPEN, 2}, {LEG_BUY_TO_CLOSE, 1}, {LEG_SELL_TO_CLOSE, 4}};
    for (const std::int32_t id : {0, 500})
        for (std::size_t count = 2; count <= legs.size(); ++count)
            for (const auto& [type, price] :
                 {std::pair{ORDER_TYPE_LIMIT, 0.8}, std::pair{ORDER_TYPE_LIMIT, -0.8},
                  std::pair{ORDER_TYPE_DEBIT, 0.8}, std::pair{ORDER_TYPE_CREDIT, 0.8}})
            {
                OrderTicketData multi = Base(ORDER_KIND_MULTI_LEG, type, DURATION_DAY, id);
                // Replaces the 12.25 or 1.35 set by Base(), so that a limit also occurs with a
                // negative net price.
                multi.price = price;
                for (std::size_t i = 0; i < count; ++i)
                {
                    multi.legActions.push_back(legs[i].first);
                    multi.legAmounts.push_back(legs[i].second);
                    // Leg i gets strike 100 + 5 * i and instrument 9100 + 5 * i, so the fourth leg
                    // is 115C with id 9115.
                    multi.legTexts.push_back("AAA MAR " + std::to_string(100 + 5 * i) + "C");
                    multi.legInstrumentIds.push_back(9100 + 5 * static_cast<int>(i));
                }
                cases.push_back({name("multi-leg", type, DURATION_DAY, id,
                                      " " + std::to_string(count) + " legs at " + NumberToGeneralText(price)),
                                 multi});
            }
    // Combos: shares and an option, as a position group or a working combo brings them.
    for (const std::int32_t id : {0, 808})
        for (const DurationCode duration : {DURATION_DAY, DURATION_GOOD_TILL_CANCEL})
            for (const OrderTypeCode type :
                 {ORDER_TYPE_MARKET, ORDER_TYPE_LIMIT, ORDER_TYPE_DEBIT, ORDER_TYPE_CREDIT})
            {
                OrderTicketData combo = Base(ORDER_KIND_COMBINATION, type, duration, id);
                combo.description = "AAA";
                combo.legActions = {LEG_BUY_TO_OPEN, LEG_SELL_TO_OPEN};
                combo.legAmounts = {100, 1};
                combo.legTexts = {"AAA", "AAA MAR 50C"};
                combo.legInstrumentIds = {11, 9050};
                cases.push_back({name("combo", type, duration, id, ""), combo});
            }
    return cases;
}
} // namespace orderpreviewinvariant_test

using namespace orderpreviewinvariant_test;

TEST(OrderPreviewInvariant, ThePreviewNamesEverythingTheBodySends)
{
    const std::vector<Case> cases = OrderKinds();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Comparing an invalid order would prove nothing, so the test ends there. A disagreement
        // only marks its case, and the loop goes on.
        ASSERT_TRUE(c.order.IsValid());
        EXPECT_EQ(Disagreements(c.order), std::vector<std::string>{});
    }
}
