/*
 * Answers the fake broker's subscription and order requests and keeps the positions, orders, cash
 * and balances behind them. AnswerAccounts routes a request: a subscription stores its reference
 * id and returns a snapshot, while an order passes through FillsOf, BookFills and
 * UpdateLedgerBalances, and the resulting records are pushed to the stored references.
 * MarkToMarket later reprices what those fills opened. The shared state is guarded by lock_, and
 * quotes and marks are read, and records pushed, while it is not held. BookFills and
 * UpdateLedgerBalances change state without locking, so their callers hold the lock.
 */
#include "tests/peers/FakeBroker.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace fakebrokeraccounts_detail
{
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Succeeds only for a JSON object, so callers can index the body by key. The parser's error text
// is dropped, and body may already have been changed when this returns false.
bool ParseBody(const std::string& text, Json::Value& body)
{
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    return Json::parseFromStream(builder, stream, &body, &errors) && body.isObject();
}

// A text shorter than the prefix compares unequal, so no length check is needed.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

TestHttpResponse Reply(int status, const Json::Value& body)
{
    TestHttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    response.body = Compact(body);
    return response;
}

TestHttpResponse BadRequest(const std::string& message)
{
    Json::Value error(Json::objectValue);
    error["ErrorInfo"]["ErrorCode"] = "InvalidRequest";
    error["ErrorInfo"]["Message"] = message;
    return Reply(400, error);
}
} // namespace fakebrokeraccounts_detail

// A placed single-leg order as the order stream reports it: the body's "OrderPrice" comes back
// as "Price" and its "StopLimitPrice" as "StopLimitPrice"; the caller holds the lock.
Json::Value FakeBroker::OrderRecordOf(const Json::Value& body, const std::string& orderId) const
{
    Json::Value order(Json::objectValue);
    order["OrderId"] = orderId;
    // The client's subscription asks for the display group: the instruments here all quote in
    // dollars with two decimals.
    order["DisplayAndFormat"]["Currency"] = "USD";
    order["DisplayAndFormat"]["Decimals"] = 2;
    // The body names the account by key and the record by id, so the id is looked up here. With no
    // match the record has no "AccountId".
    for (const Json::Value& account : accounts["Data"])
        if (account["AccountKey"] == body["AccountKey"])
            order["AccountId"] = account["AccountId"];
    // Copied only when present, so that a field the client left out stays absent instead of
    // turning up as null.
    for (const char* key : {"Uic", "AssetType", "Amount", "BuySell", "ToOpenClose", "StopLimitPrice"})
        if (body.isMember(key))
            order[key] = body[key];
    order["OpenOrderType"] = body["OrderType"];
    if (body.isMember("OrderPrice"))
        order["Price"] = body["OrderPrice"];
    order["Duration"]["DurationType"] = body["OrderDuration"]["DurationType"];
    order["Status"] = "Working";
    // A constant and not the clock, so the same body and id give the same record on each run.
    order["OrderTime"] = "2030-03-12T14:30:00Z";
    return order;
}

// Makes one order record per leg, each with its own id from the counter that also numbers the
// multi-leg order: if that order got 100, its two legs get 101 and 102. The caller holds the lock,
// as the counter and the leg table both change.
Json::Value FakeBroker::MultiLegRecordsOf(const Json::Value& body, const std::string& multiLegId)
{
    Json::Value records(Json::arrayValue);
    // This creates the entry that a later cancel uses to turn the multi-leg id into the ids of its
    // legs.
    std::vector<std::string>& legIds = multiLegOrderLegs_[multiLegId];
    for (const Json::Value& leg : body["Legs"])
    {
        // The leg lacks the fields that are given once for the whole order, so they are copied in
        // before OrderRecordOf reads them. The order's price is left out because it is a net
        // price; it goes into "MultiLegOrderDetails" below.
        Json::Value legBody = leg;
        legBody["AccountKey"] = body["AccountKey"];
        legBody["OrderType"] = body["OrderType"];
        legBody["OrderDuration"] = body["OrderDuration"];
        const std::string legId = std::to_string(nextOrderId_++);
        legIds.push_back(legId);
        Json::Value record = OrderRecordOf(legBody, legId);
        record["MultiLegOrderDetails"]["MultiLegOrderId"] = multiLegId;
        record["MultiLegOrderDetails"]["BuySell"] = "Buy";
        record["MultiLegOrderDetails"]["Amount"] = 1;
        if (body.isMember("OrderPrice"))
            record["MultiLegOrderDetails"]["Price"] = body["OrderPrice"];
        records.append(record);
    }
    return records;
}

// Quotes are read before the lock: the market's quote function takes locks of its own.
bool FakeBroker::QuoteFor(int uic, double& bid, double& ask)
{
    // When set, this function alone decides, and its false means there is no price for the
    // instrument.
    if (fillQuote)
        return fillQuote(uic, bid, ask);
    // The lock is taken here, so callers must not hold it already. A missing "Bid" or "Ask" reads
    // as 0, and this path still returns true.
    std::lock_guard guard(lock_);
    const Json::Value quote = QuoteOf(uic);
    bid = quote["Quote"]["Bid"].asDouble();
    ask = quote["Quote"]["Ask"].asDouble();
    return true;
}

// Positive means the order needs cash, negative that it brings cash in. A priced multi-leg order
// made up of options is worked out from its net price, the rest leg by leg. Call it without the
// lock, since QuoteFor takes it.
double FakeBroker::EstimatedCashOf(const Json::Value& body, bool multiLeg)
{
    // The same rule as ContractSize, which the booking of fills uses; if the two differ, the
    // estimate no longer matches the cash that a fill moves.
    const auto multiplier = [](const Json::Value& leg)
    {
        const std::string type = leg["AssetType"].asString();
        return type == "StockOption" || type == "StockIndexOption" ? 100.0 : 1.0;
    };
    // A multi-leg body without a "Legs" array leaves this empty, and the estimate is then 0.
    Json::Value legs(Json::arrayValue);
    if (multiLeg && body["Legs"].isArray())
        legs = body["Legs"];
    else if (!multiLeg)
        legs.append(body);
    const bool priced = body["OrderPrice"].isNumeric();
    if (multiLeg && priced && !legs.empty())
    {
        bool options = true;
        double unit = 0;
        for (const Json::Value& leg : legs)
        {
            // One leg that is not an option turns this off for the order, because the net price
            // could not be multiplied by 100 throughout. Such an order is estimated from quotes
            // below.
            options = options && multiplier(leg) == 100.0;
            const double amount = std::fabs(leg["Amount"].asDouble());
            // Zero stands for "no leg seen yet"; after that the smallest amount is kept as the
            // number of units the net price applies to.
            unit = unit == 0 ? amount : std::min(unit, amount);
        }
        if (options)
        {
            // A limit is signed by the user (a credit below zero); debit and credit orders say it.
            double net = body["OrderPrice"].asDouble();
            // Other order types keep the sign that was sent, so a price of -1.25 on a "Limit"
            // order remains a credit.
            if (body["OrderType"].asString() == "Credit")
                net = -std::fabs(net);
            else if (body["OrderType"].asString() == "Debit")
                net = std::fabs(net);
            // Legs of 2 and 4 contracts make 2 units, so a net price of 1.25 gives 1.25 * 2 * 100
            // = 250.
            return net * unit * 100.0;
        }
    }
    double cash = 0;
    for (const Json::Value& leg : legs)
    {
        const bool buy = leg["BuySell"].asString() == "Buy";
        // Stays 0 when QuoteFor finds no price, so that leg adds nothing to the estimate.
        double price = 0;
        double bid = 0;
        double ask = 0;
        // Only a single-leg order uses its own price here. A multi-leg order's price is a net one
        // and says nothing about one leg.
        if (!multiLeg && priced)
            price = body["OrderPrice"].asDouble();
        else if (QuoteFor(leg["Uic"].asInt(), bid, ask))
            price = buy ? ask : bid;
        const double amount = std::fabs(leg["Amount"].asDouble()) * multiplier(leg);
        // Buying 10 shares at 20.10 adds 201 and selling one option at 3.00 takes off 300, which
        // leaves -99.
        cash += (buy ? 1 : -1) * amount * price;
    }
    return cash;
}

// Works out what an order would trade at the current quotes without booking it. The result is the
// fills for the whole order or nothing; there are no partial fills. Call it without the lock,
// which it takes for the account lookup and again through QuoteFor.
std::vector<FakeBroker::Fill> FakeBroker::FillsOf(const Json::Value& body, bool multiLeg)
{
    const auto quoteOf = [this](int uic, double& bid, double& ask) { return QuoteFor(uic, bid, ask); };
    std::string accountId;
    {
        // Held only for the lookup and released before the quotes are read.
        std::lock_guard guard(lock_);
        for (const Json::Value& account : accounts["Data"])
            if (account["AccountKey"] == body["AccountKey"])
                accountId = account["AccountId"].asString();
    }
    Json::Value legs(Json::arrayValue);
    if (multiLeg)
        legs = body["Legs"];
    else
        legs.append(body);
    std::vector<Fill> fills;
    double net = 0;  // what the order costs a unit at the quotes
    double unit = 0; // the smallest leg amount
    for (const Json::Value& leg : legs)
    {
        Fill fill;
        fill.accountId = accountId;
        fill.uic = leg["Uic"].asInt();
        fill.assetType = leg["AssetType"].asString();
        const double amount = std::fabs(leg["Amount"].asDouble());
        const bool buy = leg["BuySell"].asString() == "Buy";
        double bid = 0;
        double ask = 0;
        // An unknown account, a zero amount or a missing quote on a single leg stops the whole
        // order, so legs already collected are dropped.
        if (accountId.empty() || amount <= 0 || !quoteOf(fill.uic, bid, ask))
            return {};
        // From here on the sign carries the side: bought amounts are above zero, sold ones below.
        fill.amount = buy ? amount : -amount;
        fill.price = buy ? ask : bid;
        unit = unit == 0 ? amount : std::min(unit, amount);
        fills.push_back(fill);
    }
    // Reached when "Legs" is missing or empty. The division by unit and the calls to front() below
    // rely on there being at least one fill.
    if (fills.empty())
        return {};
    // Buying 1 at 5.00 and selling 2 at 2.00 gives a unit of 1 and a net of 5.00 - 4.00 = 1.00, a
    // debit.
    for (const Fill& fill : fills)
        net += fill.price * fill.amount / unit;
    const std::string type = body["OrderType"].asString();
    if (type == "Market")
        return fills;
    // An order that is neither "Market" nor a "Limit" with a numeric price gets no fills.
    if (type != "Limit" || !body["OrderPrice"].isNumeric())
        return {};
    const double limit = body["OrderPrice"].asDouble();
    const bool buy = multiLeg ? net > 0 : fills.front().amount > 0;
    // A multi-leg limit is the net price the user pays (a debit) or takes (a credit).
    const double market = multiLeg ? std::fabs(net) : fills.front().price;
    // With a net debit of 2.00 a limit of 2.10 fills and one of 1.90 does not. A filled order
    // trades at the quotes, so the limit of 2.10 still pays 2.00.
    const bool marketable = buy ? limit >= market : limit <= market;
    return marketable ? fills : std::vector<Fill>{};
}

// Applies the fills to cash and positions and returns the position records to push: the whole
// position when it is opened or changed, a deletion marker when it is closed. Balances are not
// touched, so UpdateLedgerBalances has to run afterwards. The caller holds the lock.
Json::Value FakeBroker::BookFills(const std::vector<Fill>& fills)
{
    Json::Value records(Json::arrayValue);
    for (const Fill& fill : fills)
    {
        const double shares = ContractSize(fill.assetType);
        // Signed amounts make a buy lower the cash and a sale raise it: 2 options at 1.50 cost
        // 300. An account that was never given cash has no ledger, and its positions change
        // without any cash moving.
        if (const auto ledger = cash_.find(fill.accountId); ledger != cash_.end())
            ledger->second -= fill.price * fill.amount * shares;
        // Points into positions, so the branches below that append or remove an entry go straight
        // on to the next fill and do not use it again.
        Json::Value* open = nullptr;
        Json::Value::ArrayIndex at = 0;
        for (Json::Value::ArrayIndex i = 0; i < positions.size(); ++i)
        {
            const Json::Value& base = positions[i]["PositionBase"];
            if (base["AccountId"].asString() == fill.accountId && base["Uic"].asInt() == fill.uic &&
                base["AssetType"].asString() == fill.assetType)
            {
                open = &positions[i];
                at = i;
            }
        }
        if (open == nullptr)
        {
            Json::Value position(Json::objectValue);
            position["PositionId"] = std::to_string(nextPositionId_++);
            position["NetPositionId"] = std::to_string(fill.uic) + "__" + fill.assetType;
            position["PositionBase"]["AccountId"] = fill.accountId;
            position["PositionBase"]["Uic"] = fill.uic;
            position["PositionBase"]["AssetType"] = fill.assetType;
            position["PositionBase"]["Amount"] = fill.amount;
            position["PositionBase"]["OpenPrice"] = fill.price;
            position["PositionBase"]["Status"] = "Open";
            position["PositionView"]["CurrentPrice"] = fill.price;
            position["PositionView"]["ProfitLossOnTradeInBaseCurrency"] = 0.0;
            position["PositionView"]["ExposureInBaseCurrency"] = fill.price * fill.amount * shares;
            position["PositionView"]["ExposureCurrency"] = "USD";
            positions.append(position);
            records.append(position);
            continue;
        }
        Json::Value& base = (*open)["PositionBase"];
        const double before = base["Amount"].asDouble();
        // The signs before and after tell the cases apart. Long 10 at 20 plus 10 more at 22
        // averages to (200 + 220) / 20 = 21. Long 10 less 15 crosses zero to -5, and the new short
        // side opens at the fill's price. For a short position the minus signs cancel in the
        // average.
        const double after = before + fill.amount;
        // Amounts are doubles, so a tiny remainder counts as closed. This also keeps the average
        // below from dividing by zero.
        if (std::fabs(after) < 1e-9)
        {
            Json::Value deleted(Json::objectValue);
            // The id has to be copied before the position is removed.
            deleted["PositionId"] = (*open)["PositionId"];
            deleted["__meta_deleted"] = true;
            records.append(deleted);
            Json::Value removed;
            positions.removeIndex(at, &removed);
            continue;
        }
        // Adding to a position averages its price; reducing one keeps it.
        if ((before > 0) == (fill.amount > 0))
            base["OpenPrice"] = (base["OpenPrice"].asDouble() * before + fill.price * fill.amount) / after;
        else if ((before > 0) != (after > 0))
            base["OpenPrice"] = fill.price;
        base["Amount"] = after;
        (*open)["PositionView"]["CurrentPrice"] = fill.price;
        (*open)["PositionView"]["ProfitLossOnTradeInBaseCurrency"] =
            (fill.price - base["OpenPrice"].asDouble()) * after * shares;
        (*open)["PositionView"]["ExposureInBaseCurrency"] = fill.price * after * shares;
        // Sends the full position, whereas MarkToMarket sends only the parts that a new price
        // changes.
        records.append(*open);
    }
    return records;
}

// Returns true when the request was one of its own, with the response filled in even for a bad
// body, and false to leave the request unanswered. Pushes happen after the lock is released.
bool FakeBroker::AnswerAccounts(const FakeBrokerCall& call, TestHttpResponse& response)
{
    using namespace fakebrokeraccounts_detail;
    const std::string& resource = call.resource;
    // The order matters: the index becomes kind below, where 0 is positions, 1 is orders and the
    // rest is balances.
    static const std::string subscriptions[] = {
        "port/v1/positions/subscriptions", "port/v1/orders/subscriptions", "port/v1/balances/subscriptions"};
    for (int kind = 0; kind < 3; ++kind)
    {
        const std::string& base = subscriptions[kind];
        if (call.method == "POST" && resource == base)
        {
            Json::Value body;
            if (!ParseBody(call.body, body) || !body["ReferenceId"].isString() ||
                !body["Arguments"].isObject())
            {
                response = BadRequest("Bad body");
                return true;
            }
            const std::string referenceId = body["ReferenceId"].asString();
            Json::Value reply(Json::objectValue);
            reply["ContextId"] = body["ContextId"];
            reply["ReferenceId"] = referenceId;
            reply["State"] = "Active";
            // One lock covers both storing the reference and copying the snapshot, so no booking
            // can slip in between them. A new positions or orders subscription replaces the
            // earlier one; balances keep one reference per account key.
            std::lock_guard guard(lock_);
            if (kind == 0)
            {
                positionsReference_ = referenceId;
                reply["Snapshot"]["Data"] = positions;
            }
            else if (kind == 1)
            {
                ordersReference_ = referenceId;
                reply["Snapshot"]["Data"] = orders;
            }
            else
            {
                const std::string key = body["Arguments"]["AccountKey"].asString();
                balanceReferences_[key] = referenceId;
                const auto it = balances.find(key);
                reply["Snapshot"] = it != balances.end() ? it->second : Json::Value(Json::objectValue);
            }
            response = Reply(201, reply);
            return true;
        }
        if (call.method == "DELETE" && StartsWith(resource, base + "/"))
        {
            // The part after the slash is not read. Deleting a balance subscription therefore ends
            // those of all accounts.
            std::lock_guard guard(lock_);
            if (kind == 0)
                positionsReference_.clear();
            else if (kind == 1)
                ordersReference_.clear();
            else
                balanceReferences_.clear();
            response.status = 202;
            return true;
        }
    }
    // The longer path must be tested first, because it also starts with "trade/v2/orders";
    // otherwise cancelling a multi-leg order would read "multileg" as the order id.
    const bool multiLeg = StartsWith(resource, "trade/v2/orders/multileg");
    const std::string base = multiLeg ? "trade/v2/orders/multileg" : "trade/v2/orders";
    const char* idKey = multiLeg ? "MultiLegOrderId" : "OrderId";
    if (call.method == "POST" && resource == base + "/precheck")
    {
        Json::Value body;
        if (!ParseBody(call.body, body))
        {
            response = BadRequest("Bad order");
            return true;
        }
        Json::Value reply(Json::objectValue);
        reply["PreCheckResult"] = "Ok";
        reply["Cost"]["Commission"] = 1.5;
        // No lock is held here, as the estimate may take it to read quotes. A precheck stores
        // nothing and uses up no order id.
        reply["EstimatedCashRequired"] = EstimatedCashOf(body, multiLeg);
        reply["EstimatedCashRequiredCurrency"] = "USD";
        response = Reply(200, reply);
        return true;
    }
    if ((call.method == "POST" || call.method == "PATCH") && resource == base)
    {
        Json::Value body;
        if (!ParseBody(call.body, body))
        {
            response = BadRequest("Bad order");
            return true;
        }
        Json::Value reply(Json::objectValue);
        Json::Value placed(Json::arrayValue);
        Json::Value booked(Json::arrayValue);
        std::string ordersReference;
        std::string positionsReference;
        std::pair<std::string, Json::Value> ledgerBalances;
        // A PATCH, or a POST with streamPlacedOrders off, only gets an id back: nothing is
        // recorded, booked or pushed.
        const bool placing = streamPlacedOrders && call.method == "POST";
        // Has to come before the lock below, which FillsOf takes itself.
        const std::vector<Fill> fills =
            placing && fillMarketableOrders ? FillsOf(body, multiLeg) : std::vector<Fill>{};
        {
            // State changes together under this lock, and what must be pushed is copied into the
            // locals above for use after it is released.
            std::lock_guard guard(lock_);
            // A change keeps the id the client sent; a new order, or a change without an id, draws
            // the next number.
            reply[idKey] = call.method == "PATCH" && body.isMember(idKey) ? body[idKey].asString()
                                                                          : std::to_string(nextOrderId_++);
            if (placing)
            {
                if (multiLeg)
                    placed = MultiLegRecordsOf(body, reply[idKey].asString());
                else
                    placed.append(OrderRecordOf(body, reply[idKey].asString()));
                ordersReference = ordersReference_;
                // Only an order that did not fill is kept for later snapshots. With
                // fillMarketableOrders off, orders is left as it is.
                if (fills.empty() && fillMarketableOrders)
                    for (const Json::Value& record : placed)
                        orders.append(record);
                booked = BookFills(fills);
                positionsReference = positionsReference_;
                if (!fills.empty())
                {
                    // The fills of one order share one account, and the commission is charged once
                    // per order, not per leg. The balances are worked out last so that they
                    // include both the fills and the commission.
                    const std::string& accountId = fills.front().accountId;
                    if (const auto ledger = cash_.find(accountId); ledger != cash_.end())
                        ledger->second -= kOrderCommission;
                    ledgerBalances = UpdateLedgerBalances(accountId);
                }
            }
        }
        response = Reply(200, reply);
        // The "Working" records go out even for an order that has already filled, so the client
        // sees it appear before the deletion below.
        if (!ordersReference.empty())
            for (const Json::Value& record : placed)
                PushRecord(ordersReference, record);
        if (fills.empty())
            return true;
        // Filled: the working records go, the positions follow.
        if (!ordersReference.empty())
            for (const Json::Value& record : placed)
            {
                Json::Value deleted(Json::objectValue);
                deleted["OrderId"] = record["OrderId"];
                deleted["__meta_deleted"] = true;
                PushRecord(ordersReference, deleted);
            }
        // The position records travel as one array, unlike the order records, which are pushed one
        // at a time.
        if (!positionsReference.empty() && !booked.empty())
            PushRecord(positionsReference, booked);
        // The reference is empty when the account has no ledger or nobody subscribed to its
        // balance.
        if (!ledgerBalances.first.empty())
            PushRecord(ledgerBalances.first, ledgerBalances.second);
        return true;
    }
    if (call.method == "DELETE" && StartsWith(resource, base + "/"))
    {
        // Takes the text between the base path and the next slash, so "trade/v2/orders/17/x" gives
        // "17". Without another slash find returns npos, the count becomes huge, and substr stops
        // at the end of the text.
        const std::string id =
            resource.substr(base.size() + 1, resource.find('/', base.size() + 1) - base.size() - 1);
        Json::Value reply(Json::objectValue);
        Json::Value order(Json::objectValue);
        order[idKey] = id;
        reply["Orders"].append(order);
        response = Reply(200, reply);
        std::vector<std::string> gone;
        std::string ordersReference;
        {
            std::lock_guard guard(lock_);
            if (streamPlacedOrders)
            {
                const auto legs = multiLegOrderLegs_.find(id);
                // The order stream knows a multi-leg order only by its legs, so their ids are the
                // ones to delete. An unknown multi-leg id yields none, though the reply is still
                // 200.
                gone = !multiLeg                          ? std::vector<std::string>{id}
                       : legs != multiLegOrderLegs_.end() ? legs->second
                                                          : std::vector<std::string>{};
                ordersReference = ordersReference_;
                // A cancelled order leaves the snapshot a later subscription gets.
                for (const std::string& orderId : fillMarketableOrders ? gone : std::vector<std::string>{})
                    for (Json::Value::ArrayIndex i = orders.size(); i-- > 0;)
                        if (orders[i]["OrderId"].asString() == orderId)
                        {
                            // The loop runs from the end because a removal shifts the later
                            // entries down; going forwards would skip the one after it.
                            Json::Value removed;
                            orders.removeIndex(i, &removed);
                        }
            }
        }
        if (!ordersReference.empty())
            for (const std::string& orderId : gone)
            {
                Json::Value deleted(Json::objectValue);
                deleted["OrderId"] = orderId;
                deleted["__meta_deleted"] = true;
                PushRecord(ordersReference, deleted);
            }
        return true;
    }
    return false;
}

std::vector<std::string> FakeBroker::LiveReferences() const
{
    std::lock_guard guard(lock_);
    std::vector<std::string> references;
    for (const auto& [id, uics] : priceSubscriptions_)
        references.push_back(id);
    for (const auto& [id, chart] : chartSubscriptions_)
        references.push_back(id);
    // For these two an empty string means there is no subscription.
    for (const std::string* id : {&positionsReference_, &ordersReference_})
        if (!id->empty())
            references.push_back(*id);
    for (const auto& [key, id] : balanceReferences_)
        references.push_back(id);
    return references;
}

std::string FakeBroker::PositionsReference() const
{
    std::lock_guard guard(lock_);
    return positionsReference_;
}

std::string FakeBroker::OrdersReference() const
{
    std::lock_guard guard(lock_);
    return ordersReference_;
}

// Returns a copy, so the caller can search it after the lock is released.
std::map<std::string, std::string> FakeBroker::BalanceReferences() const
{
    std::lock_guard guard(lock_);
    return balanceReferences_;
}

// The getter has released the lock by the time PushRecord runs. False means there is no
// subscription or the push failed.
bool FakeBroker::PushPositions(const Json::Value& payload)
{
    const std::string referenceId = PositionsReference();
    return !referenceId.empty() && PushRecord(referenceId, payload);
}

bool FakeBroker::PushOrders(const Json::Value& payload)
{
    const std::string referenceId = OrdersReference();
    return !referenceId.empty() && PushRecord(referenceId, payload);
}

bool FakeBroker::PushBalances(const std::string& accountKey, const Json::Value& payload)
{
    const auto references = BalanceReferences();
    const auto it = references.find(accountKey);
    return it != references.end() && PushRecord(it->second, payload);
}

// An option contract counts for 100 shares. UpdateLedgerBalances treats a size above 1 as the mark
// of an option, so another type with a larger size would be counted among the options there.
double FakeBroker::ContractSize(const std::string& assetType)
{
    return assetType == "StockOption" || assetType == "StockIndexOption" ? 100.0 : 1.0;
}

// Puts the account on the ledger, after which fills move its cash and MarkToMarket reprices its
// positions. The returned update is dropped: the balance is stored for the next snapshot, not
// pushed.
void FakeBroker::SetAccountCash(const std::string& accountId, double cash)
{
    std::lock_guard guard(lock_);
    cash_[accountId] = cash;
    UpdateLedgerBalances(accountId);
}

double FakeBroker::AccountCash(const std::string& accountId) const
{
    std::lock_guard guard(lock_);
    const auto it = cash_.find(accountId);
    // An account without a ledger also reads as 0, so the result cannot tell it from one with no
    // cash.
    return it == cash_.end() ? 0.0 : it->second;
}

// The ledger goes by account id and the balances by account key; this links the two. Empty when
// the id is unknown.
std::string FakeBroker::AccountKeyOf(const std::string& accountId) const
{
    for (const Json::Value& account : accounts["Data"])
        if (account["AccountId"].asString() == accountId)
            return account["AccountKey"].asString();
    return {};
}

// Stocks and options at their current prices, an estimate of the commissions to close them,
// and the cash that short positions hold back as margin: half a short stock's value, and the
// whole of a written option's.
std::pair<std::string, Json::Value> FakeBroker::UpdateLedgerBalances(const std::string& accountId)
{
    // The caller holds the lock and, once it is released, pushes the returned balance to the
    // returned reference. An empty reference means there is nothing to push.
    const auto ledger = cash_.find(accountId);
    const std::string key = AccountKeyOf(accountId);
    if (ledger == cash_.end() || key.empty())
        return {};
    double stocks = 0, options = 0, margin = 0;
    int held = 0;
    for (const Json::Value& position : positions)
    {
        const Json::Value& base = position["PositionBase"];
        if (base["AccountId"].asString() != accountId)
            continue;
        const std::string type = base["AssetType"].asString();
        const double value = base["Amount"].asDouble() * position["PositionView"]["CurrentPrice"].asDouble() *
                             ContractSize(type);
        ++held;
        (ContractSize(type) > 1 ? options : stocks) += value;
        // Short 10 shares at 50 are worth -500 and hold back 250; one written option at 2.00 is
        // worth -200 and holds back 200.
        if (value < 0)
            margin += ContractSize(type) > 1 ? -value : -0.5 * value;
    }
    // Rounds only the reported figures. The ledger keeps its full precision, so rounding errors do
    // not build up over many fills.
    const auto cents = [](double value) { return std::round(value * 100.0) / 100.0; };
    const double cash = ledger->second;
    // Counts position records, not their amounts. It is negative so that it can simply be added to
    // the total: 1000 cash and one stock position worth 500 make 1495.
    const double costToClose = -5.0 * held;
    Json::Value balance(Json::objectValue);
    balance["CashBalance"] = cents(cash);
    balance["TransactionsNotBooked"] = 0.0;
    // Never below zero, unlike "CashAvailableForTrading": with 100 cash and 250 margin this is 0
    // and the other is -150.
    balance["CashAvailableForWithdrawal"] = cents(std::max(0.0, cash - margin));
    balance["NonMarginPositionsValue"] = cents(stocks);
    balance["OptionPremiumsMarketValue"] = cents(options);
    balance["CostToClosePositions"] = costToClose;
    balance["UnrealizedPositionsValue"] = cents(stocks + options);
    balance["TotalValue"] = cents(cash + stocks + options + costToClose);
    balance["CashAvailableForTrading"] = cents(cash - margin);
    balance["Currency"] = "USD";
    // Stored before the subscription check, so a client that subscribes later still gets current
    // figures in its snapshot.
    balances[key] = balance;
    const auto subscription = balanceReferences_.find(key);
    if (subscription == balanceReferences_.end())
        return {};
    return {subscription->second, balance};
}

// Works in three steps: list the held instruments under the lock, ask for their marks without it,
// then apply them under the lock again. Returns how many position records and balances were
// delivered, not how many pushes were made.
int FakeBroker::MarkToMarket(const PositionMark& mark)
{
    // The marks are read without the lock: the market takes locks of its own.
    std::map<std::pair<int, std::string>, std::pair<double, Json::Value>> marks;
    {
        // A set, so an instrument held by several accounts is marked once. Positions of accounts
        // without a ledger are left out.
        std::set<std::pair<int, std::string>> held;
        {
            std::lock_guard guard(lock_);
            for (const Json::Value& position : positions)
                if (cash_.contains(position["PositionBase"]["AccountId"].asString()))
                    held.emplace(position["PositionBase"]["Uic"].asInt(),
                                 position["PositionBase"]["AssetType"].asString());
        }
        for (const auto& [uic, type] : held)
        {
            double price = 0;
            Json::Value greeks(Json::objectValue);
            // A failed mark or a price of zero or less is skipped, and the position keeps its last
            // price.
            if (mark(uic, type, price, greeks) && price > 0)
                marks[{uic, type}] = {price, greeks};
        }
    }
    Json::Value moved(Json::arrayValue);
    std::vector<std::pair<std::string, Json::Value>> balanceUpdates;
    std::string positionsReference;
    {
        // Positions may have changed while the lock was free, so they are walked afresh. One
        // opened in the meantime in an instrument without a mark is passed over.
        std::lock_guard guard(lock_);
        std::set<std::string> accountsMoved;
        for (Json::Value& position : positions)
        {
            const Json::Value& base = position["PositionBase"];
            const auto found = marks.find({base["Uic"].asInt(), base["AssetType"].asString()});
            if (found == marks.end() || !cash_.contains(base["AccountId"].asString()))
                continue;
            const auto& [price, greeks] = found->second;
            Json::Value& view = position["PositionView"];
            const bool sameGreeks = greeks.empty() ? !position.isMember("Greeks")
                                                   : position.get("Greeks", Json::Value()) == greeks;
            // Comparing doubles exactly is enough, as the stored price is itself an earlier mark
            // or fill price. An unchanged position sends nothing and does not cause a balance
            // update.
            if (view["CurrentPrice"].asDouble() == price && sameGreeks)
                continue;
            const double shares = ContractSize(base["AssetType"].asString());
            const double amount = base["Amount"].asDouble();
            view["CurrentPrice"] = price;
            view["ProfitLossOnTradeInBaseCurrency"] =
                (price - base["OpenPrice"].asDouble()) * amount * shares;
            view["ExposureInBaseCurrency"] = price * amount * shares;
            Json::Value update(Json::objectValue);
            update["PositionId"] = position["PositionId"];
            update["PositionView"] = view;
            if (!greeks.empty())
            {
                position["Greeks"] = greeks;
                update["Greeks"] = greeks;
            }
            moved.append(update);
            accountsMoved.insert(base["AccountId"].asString());
        }
        // Runs after all positions are repriced, so each affected account gets one balance with
        // the new prices, however many of its positions moved.
        for (const std::string& accountId : accountsMoved)
            if (auto update = UpdateLedgerBalances(accountId); !update.first.empty())
                balanceUpdates.push_back(std::move(update));
        positionsReference = positionsReference_;
    }
    int sent = 0;
    // One push carries all the moved positions but counts each of them: 3 positions across 2
    // subscribed accounts give 3 + 2 = 5 if the pushes succeed.
    if (!positionsReference.empty() && !moved.empty())
        sent += PushRecord(positionsReference, moved) ? static_cast<int>(moved.size()) : 0;
    for (const auto& [referenceId, balance] : balanceUpdates)
        sent += PushRecord(referenceId, balance) ? 1 : 0;
    return sent;
}
