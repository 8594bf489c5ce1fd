#include "tests/peers/FakeBroker.h"

#include <sstream>

namespace fakebrokeraccounts_detail
{
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool ParseBody(const std::string& text, Json::Value& body)
{
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    return Json::parseFromStream(builder, stream, &body, &errors) && body.isObject();
}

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
    for (const Json::Value& account : accounts["Data"])
        if (account["AccountKey"] == body["AccountKey"])
            order["AccountId"] = account["AccountId"];
    for (const char* key : {"Uic", "AssetType", "Amount", "BuySell", "ToOpenClose", "StopLimitPrice"})
        if (body.isMember(key))
            order[key] = body[key];
    order["OpenOrderType"] = body["OrderType"];
    if (body.isMember("OrderPrice"))
        order["Price"] = body["OrderPrice"];
    order["Duration"]["DurationType"] = body["OrderDuration"]["DurationType"];
    order["Status"] = "Working";
    order["OrderTime"] = "2030-03-12T14:30:00Z";
    return order;
}

Json::Value FakeBroker::MultiLegRecordsOf(const Json::Value& body, const std::string& multiLegId)
{
    Json::Value records(Json::arrayValue);
    std::vector<std::string>& legIds = multiLegOrderLegs_[multiLegId];
    for (const Json::Value& leg : body["Legs"])
    {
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

bool FakeBroker::AnswerAccounts(const FakeBrokerCall& call, TestHttpResponse& response)
{
    using namespace fakebrokeraccounts_detail;
    const std::string& resource = call.resource;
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
    const bool multiLeg = StartsWith(resource, "trade/v2/orders/multileg");
    const std::string base = multiLeg ? "trade/v2/orders/multileg" : "trade/v2/orders";
    const char* idKey = multiLeg ? "MultiLegOrderId" : "OrderId";
    if (call.method == "POST" && resource == base + "/precheck")
    {
        Json::Value reply(Json::objectValue);
        reply["PreCheckResult"] = "Ok";
        reply["Cost"]["Commission"] = 1.5;
        reply["EstimatedCashRequired"] = 2100.0;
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
        std::string ordersReference;
        {
            std::lock_guard guard(lock_);
            reply[idKey] = call.method == "PATCH" && body.isMember(idKey) ? body[idKey].asString()
                                                                          : std::to_string(nextOrderId_++);
            if (streamPlacedOrders && call.method == "POST")
            {
                if (multiLeg)
                    placed = MultiLegRecordsOf(body, reply[idKey].asString());
                else
                    placed.append(OrderRecordOf(body, reply[idKey].asString()));
                ordersReference = ordersReference_;
            }
        }
        response = Reply(200, reply);
        if (!ordersReference.empty())
            for (const Json::Value& record : placed)
                PushRecord(ordersReference, record);
        return true;
    }
    if (call.method == "DELETE" && StartsWith(resource, base + "/"))
    {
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
                gone = !multiLeg ? std::vector<std::string>{id}
                       : legs != multiLegOrderLegs_.end() ? legs->second
                                                          : std::vector<std::string>{};
                ordersReference = ordersReference_;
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

std::map<std::string, std::string> FakeBroker::BalanceReferences() const
{
    std::lock_guard guard(lock_);
    return balanceReferences_;
}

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
