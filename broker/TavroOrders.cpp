#include "broker/TavroFeed.h"

#include "broker/DebugOutput.h"

#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"
#include "platform/system/HttpClient.h"

#include <cfloat>
#include <cstdio>

namespace tavroorders_detail
{
constexpr const char* SINGLE_RESOURCE = "trade/v2/orders";
constexpr const char* MULTI_LEG_RESOURCE = "trade/v2/orders/multileg";

const char* OrderResource(std::int32_t kind)
{
    return IsMultiLegKind(kind) ? MULTI_LEG_RESOURCE : SINGLE_RESOURCE;
}

const char* IdKey(std::int32_t kind)
{
    return IsMultiLegKind(kind) ? "MultiLegOrderId" : "OrderId";
}

// The request went out whole and no usable answer came back: the broker may have carried it
// out. (A send that failed left the broker an incomplete request, which it does not act on.)
bool MayHaveReachedBroker(int result)
{
    return result == HTTP_RECEIVE_FAILED || result == HTTP_REPLY_NOT_JSON;
}

// The broker's explanation of a refusal: "ErrorInfo"."Message", else the first text of
// "ModelState"."Legs".
std::string RefusalMessage(const Json::Value& reply)
{
    if (!reply.isObject())
        return {};
    std::string message = JsonGetString(JsonMember(reply, "ErrorInfo"), "Message");
    if (message.empty())
        message = JsonAsString(JsonElement(JsonMember(JsonMember(reply, "ModelState"), "Legs"), 0));
    return message;
}

// A confirmed order (200 with its id), a refusal with the broker's message, or an outcome
// the user must check: never a success without the broker's order id.
OrderResult ReadOrderReply(int result, const Json::Value& reply, std::int32_t kind, const char* successText)
{
    OrderResult order;
    if (result == 200 && reply.isObject())
    {
        order.orderId = JsonGetInt(reply, IdKey(kind));
        if (order.orderId != 0)
        {
            order.success = true;
            order.message = successText;
        }
        else
        {
            order.unknownOutcome = true;
            order.message = ORDER_UNKNOWN_OUTCOME_TEXT;
        }
        return order;
    }
    if (result == 409)
    {
        const std::string message = RefusalMessage(reply);
        order.message = message.empty() ? ORDER_DUPLICATE_TEXT : message;
        return order;
    }
    // Refused for the session's token (one a refresh replaced as the order went): not sent.
    if (result == 401)
    {
        order.message = ORDER_NOT_AUTHORIZED_TEXT;
        return order;
    }
    if (result >= 400)
    {
        order.message = RefusalMessage(reply);
        if (order.message.empty() && result >= 500)
        {
            // A server error without a refusal does not say what became of the order.
            order.unknownOutcome = true;
            order.message = ORDER_UNKNOWN_OUTCOME_TEXT;
        }
        else if (order.message.empty())
        {
            char text[64];
            std::snprintf(text, sizeof text, "The order was refused (%d)", result);
            order.message = text;
        }
        return order;
    }
    if (result == 200 || MayHaveReachedBroker(result) || (result > 0 && result < 400))
    {
        order.unknownOutcome = true;
        order.message = ORDER_UNKNOWN_OUTCOME_TEXT;
        return order;
    }
    order.message = ORDER_CONNECT_ERROR_TEXT; // nothing reached the broker
    return order;
}

void ReadCosts(const Json::Value& costs, double& commission, double& exchangeFee, double& guaranteedStopFee,
               double& stampDuty)
{
    commission = JsonGetDouble(costs, "Commission");
    exchangeFee = JsonGetDouble(costs, "ExchangeFee");
    guaranteedStopFee = JsonGetDouble(costs, "GuaranteedStopFee");
    stampDuty = JsonGetDouble(costs, "StampDuty");
}
} // namespace tavroorders_detail

OrderPreviewResult::OrderPreviewResult()
    : commission(DBL_MIN), exchangeFee(DBL_MIN), guaranteedStopFee(DBL_MIN), stampDuty(DBL_MIN),
      accountCommission(DBL_MIN), accountExchangeFee(DBL_MIN), accountGuaranteedStopFee(DBL_MIN),
      accountStampDuty(DBL_MIN), estimatedCashRequired(DBL_MIN), estimatedTotalCost(DBL_MIN),
      estimatedTotalCostInAccountCurrency(DBL_MIN), instrumentToAccountConversionRate(DBL_MIN),
      initialMarginAvailableBuy(DBL_MIN), initialMarginAvailableCurrent(DBL_MIN),
      initialMarginAvailableSell(DBL_MIN), initialMarginBuy(DBL_MIN), initialMarginSell(DBL_MIN),
      maintenanceMarginBuy(DBL_MIN), maintenanceMarginSell(DBL_MIN), marginBuy(DBL_MIN), marginSell(DBL_MIN)
{
}

// ---- Entries: the body is made on the caller's thread, the request runs on a task -------

void CTavroFeed::PreviewOrderTask(const OrderTicketBase& ticket, OrderPreviewCallback callback)
{
    std::string body;
    ticket.ToJson(body, true);
    auto shared = std::make_shared<OrderPreviewCallback>(std::move(callback));
    GetTasks().RunQueued([this, kind = ticket.kind, body = std::move(body), shared]
                         { RunOrderPrecheck(kind, body, *shared); },
                         [shared]
                         {
                             OrderPreviewResult result;
                             result.errorCode = "Internal Error";
                             result.message = "The pre-check could not be run";
                             (*shared)(false, result);
                         });
}

namespace tavroorders_detail
{
// Should the task itself fail, the dialog still hears back once, told to look at its orders.
void ReportTaskFailure(const OrderResultCallback& callback)
{
    OrderResult result;
    result.unknownOutcome = true;
    result.message = ORDER_UNKNOWN_OUTCOME_TEXT;
    callback(false, result);
}
} // namespace tavroorders_detail

namespace tavroorders_detail
{
// A request its sender withdrew before it left is answered without being sent.
bool Withdrawn(const std::shared_ptr<OrderSendClaim>& claim, const OrderResultCallback& callback)
{
    if (claim == nullptr || claim->Claim())
        return false;
    OrderResult result;
    result.message = ORDER_WITHDRAWN_TEXT;
    callback(false, result);
    return true;
}
} // namespace tavroorders_detail

void CTavroFeed::PlaceOrderTask(const OrderTicketBase& ticket, OrderResultCallback callback,
                                std::shared_ptr<OrderSendClaim> claim)
{
    std::string body;
    ticket.ToJson(body, false);
    auto shared = std::make_shared<OrderResultCallback>(std::move(callback));
    GetTasks().RunQueued(
        [this, kind = ticket.kind, body = std::move(body), shared, claim]
        {
            if (!tavroorders_detail::Withdrawn(claim, *shared))
                RunPlaceOrder(kind, body, *shared);
        },
        [shared] { tavroorders_detail::ReportTaskFailure(*shared); });
}

void CTavroFeed::ChangeOrderTask(const OrderTicketBase& ticket, OrderResultCallback callback,
                                 std::shared_ptr<OrderSendClaim> claim)
{
    std::string body;
    ticket.ToJson(body, false);
    auto shared = std::make_shared<OrderResultCallback>(std::move(callback));
    GetTasks().RunQueued(
        [this, kind = ticket.kind, body = std::move(body), shared, claim]
        {
            if (!tavroorders_detail::Withdrawn(claim, *shared))
                RunChangeOrder(kind, body, *shared);
        },
        [shared] { tavroorders_detail::ReportTaskFailure(*shared); });
}

void CTavroFeed::CancelOrder(std::int32_t orderId, const std::string& accountKey, bool multiLeg,
                             const std::string& orderText, CancelOrderCallback callback)
{
    std::string path = m_restBasePath + (multiLeg ? tavroorders_detail::MULTI_LEG_RESOURCE
                                                  : tavroorders_detail::SINGLE_RESOURCE);
    // The key is the broker's text: encoded, it cannot change the request's path or query.
    path += "/" + std::to_string(orderId) + "/?AccountKey=" + PercentEncode(accountKey);
    auto shared = std::make_shared<CancelOrderCallback>(std::move(callback));
    GetTasks().RunQueued([this, path = std::move(path), multiLeg, orderText, shared]
                         { RunCancelOrder(path, multiLeg, orderText, *shared); },
                         [shared, orderText]
                         { (*shared)(false, -1, orderText, "The cancel could not be sent"); });
}

// ---- The requests -----------------------------------------------------------------------

// A pre-check moves no money, so it may be sent again as every other request.
void CTavroFeed::RunOrderPrecheck(std::int32_t kind, const std::string& body,
                                  const OrderPreviewCallback& callback)
{
    using namespace tavroorders_detail;
    const std::string path = m_restBasePath + OrderResource(kind) + "/precheck";
    Json::Value reply;
    const int result = RestRequest(HTTP_VERB_POST, false, path, &body, reply);
    OrderPreviewResult preview;
    if (result == 200 && reply.isObject())
    {
        preview.preCheckResult = JsonGetString(reply, "PreCheckResult");
        const Json::Value& error = JsonMember(reply, "ErrorInfo");
        if (preview.preCheckResult != "Error" && error.isNull())
        {
            preview.detailsPresent = true;
            ReadCosts(JsonMember(reply, "Cost"), preview.commission, preview.exchangeFee,
                      preview.guaranteedStopFee, preview.stampDuty);
            ReadCosts(JsonMember(reply, "CostInAccountCurrency"), preview.accountCommission,
                      preview.accountExchangeFee, preview.accountGuaranteedStopFee, preview.accountStampDuty);
            const Json::Value& margin = JsonMember(reply, "MarginImpactBuySell");
            if (!margin.isNull())
            {
                preview.marginCurrency = JsonGetString(margin, "Currency");
                preview.initialMarginAvailableBuy = JsonGetDouble(margin, "InitialMarginAvailableBuy");
                preview.initialMarginAvailableCurrent =
                    JsonGetDouble(margin, "InitialMarginAvailableCurrent");
                preview.initialMarginAvailableSell = JsonGetDouble(margin, "InitialMarginAvailableSell");
                preview.initialMarginBuy = JsonGetDouble(margin, "InitialMarginBuy");
                preview.initialMarginSell = JsonGetDouble(margin, "InitialMarginSell");
                preview.maintenanceMarginBuy = JsonGetDouble(margin, "MaintenanceMarginBuy");
                preview.maintenanceMarginSell = JsonGetDouble(margin, "MaintenanceMarginSell");
                preview.marginBuy = JsonGetDouble(margin, "MarginBuy");
                preview.marginSell = JsonGetDouble(margin, "MarginSell");
            }
            preview.estimatedCashCurrency = JsonGetString(reply, "EstimatedCashRequiredCurrency");
            preview.estimatedCashRequired = JsonGetDouble(reply, "EstimatedCashRequired");
            preview.estimatedTotalCost = JsonGetDouble(reply, "EstimatedTotalCost");
            preview.estimatedTotalCostInAccountCurrency =
                JsonGetDouble(reply, "EstimatedTotalCostInAccountCurrency");
            preview.instrumentToAccountConversionRate =
                JsonGetDouble(reply, "InstrumentToAccountConversionRate");
            callback(true, preview);
            return;
        }
        if (error.isObject())
        {
            preview.errorCode = JsonGetString(error, "ErrorCode");
            preview.message = JsonGetString(error, "Message");
        }
        else
            preview.errorCode = preview.message = "Unknown";
        callback(false, preview);
        return;
    }
    if (result == 409)
    {
        preview.message = ORDER_DUPLICATE_TEXT;
        callback(false, preview);
        return;
    }
    preview.errorCode = "Internet Error";
    char text[48];
    std::snprintf(text, sizeof text, "Internet Error %d", result);
    preview.message = text;
    if (const Json::Value& error = JsonMember(reply, "ErrorInfo"); result > 0 && error.isObject())
    {
        preview.errorCode = JsonGetString(error, "ErrorCode");
        preview.message = JsonGetString(error, "Message");
    }
    callback(false, preview);
}

void CTavroFeed::RunPlaceOrder(std::int32_t kind, const std::string& body,
                               const OrderResultCallback& callback)
{
    using namespace tavroorders_detail;
    Json::Value reply;
    const int result =
        RestRequestOnce(HTTP_VERB_POST, false, m_restBasePath + OrderResource(kind), &body, reply);
    const OrderResult order = ReadOrderReply(result, reply, kind, ORDER_PLACED_TEXT);
    if (!order.success)
        DebugOutputF("Order not placed (%d): %s\r\n", result, order.message.c_str());
    callback(order.success, order);
}

// A change answered 409 is the broker's refusal of that change, explained in its reply.
void CTavroFeed::RunChangeOrder(std::int32_t kind, const std::string& body,
                                const OrderResultCallback& callback)
{
    using namespace tavroorders_detail;
    Json::Value reply;
    const int result =
        RestRequestOnce(HTTP_VERB_PATCH, false, m_restBasePath + OrderResource(kind), &body, reply);
    OrderResult order = ReadOrderReply(result, reply, kind, ORDER_CHANGED_TEXT);
    // A 409 refuses this change; without the broker's explanation it says so itself rather
    // than speak of a placement.
    if (result == 409)
    {
        order.message = RefusalMessage(reply);
        if (order.message.empty())
            order.message = "The change was refused (409)";
    }
    // A change names an order the broker already holds: its 200 confirms the change even when
    // the reply leaves the id out (the caller knows the id it changed).
    if (result == 200 && reply.isObject() && order.orderId == 0)
    {
        order.success = true;
        order.unknownOutcome = false;
        order.message = ORDER_CHANGED_TEXT;
    }
    if (!order.success)
        DebugOutputF("Order not changed (%d): %s\r\n", result, order.message.c_str());
    callback(order.success, order);
}

void CTavroFeed::RunCancelOrder(const std::string& path, bool multiLeg, const std::string& orderText,
                                const CancelOrderCallback& callback)
{
    using namespace tavroorders_detail;
    Json::Value reply;
    const int result = RestRequestOnce(HTTP_VERB_DELETE, true, path, nullptr, reply);
    if (result == 200)
    {
        const Json::Value& first = JsonElement(JsonMember(reply, "Orders"), 0);
        const std::int32_t id = JsonGetInt(first, multiLeg ? "MultiLegOrderId" : "OrderId");
        if (id != 0)
        {
            callback(true, id, orderText, {});
            return;
        }
    }
    std::string message;
    if (result == 401)
        message = ORDER_NOT_AUTHORIZED_TEXT;
    else if (result >= 400)
        message = RefusalMessage(reply);
    if (message.empty())
    {
        // A server error, or an answer that was lost, reached the broker but does not say
        // what became of the cancel.
        if (result == 200 && reply.isObject())
            message = "The broker's answer named no cancelled order.";
        else if (result == 200 || result >= 500 || MayHaveReachedBroker(result))
            message = ORDER_CANCEL_UNCONFIRMED_TEXT;
        else if (result >= 400)
        {
            char text[48];
            std::snprintf(text, sizeof text, "The cancel was refused (%d)", result);
            message = text;
        }
        else
            message = ORDER_CONNECT_ERROR_TEXT;
    }
    callback(false, -1, orderText, message);
}
