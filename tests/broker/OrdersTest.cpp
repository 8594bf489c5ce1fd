/*
 * Runs order placements, changes, pre-checks and cancels through the feed against a fake broker,
 * and checks both what the callback reports and which request the broker recorded. A test queues
 * the replies it wants, starts the operation through a helper that waits for its callback, then
 * compares the result with the recorded calls. The tests turn on the difference between a
 * confirmed order, a refused one and one whose outcome is unknown: a placement that may have
 * reached the broker must not be repeated, while a pre-check may be.
 */
#include "tests/broker/BrokerFixture.h"
#include "tests/broker/ReplyShapes.h"

#include "core/util/JsonAccess.h"

#include <future>

namespace orders_test
{
using namespace std::chrono_literals;

class Ticket : public OrderTicketBase
{
public:
    explicit Ticket(std::int32_t orderKind) { kind = orderKind; }
    // The two bodies differ, so the body recorded by the fake broker shows whether the feed asked
    // for the pre-check form or for the real order.
    void ToJson(std::string& out, bool precheck) const override
    {
        out = precheck ? R"({"Amount":1,"FieldGroups":["Costs"]})" : R"({"Amount":1})";
    }
};

class OrdersTest : public BrokerFixture
{
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        // Gives every test a feed with the default settings; a test that needs other settings
        // calls MakeFeed again with its own.
        MakeFeed();
    }

    // The operation's one callback, within a generous limit.
    template <typename Result, typename Start> Result Await(Start start)
    {
        // Shared ownership keeps the promise and the counter alive for a callback that comes after
        // this function has returned. The callbacks raise the counter before they set the promise,
        // so the count is at least 1 once the future is ready. Only the first call sets the value,
        // because setting a promise twice throws std::future_error; a further call just raises the
        // count.
        auto promise = std::make_shared<std::promise<Result>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        start(promise, calls);
        auto future = promise->get_future();
        EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(calls->load(), 1);
        return future.get();
    }

    // Returns the callback's own flag beside the result, so a test can check that the flag and
    // result.success agree.
    std::pair<bool, OrderResult> Place(std::int32_t kind, bool change = false)
    {
        return Await<std::pair<bool, OrderResult>>(
            [&](auto promise, auto calls)
            {
                auto callback = [promise, calls](bool ok, const OrderResult& result)
                {
                    if (++*calls == 1)
                        promise->set_value({ok, result});
                };
                change ? feed->ChangeOrderTask(Ticket(kind), callback)
                       : feed->PlaceOrderTask(Ticket(kind), callback);
            });
    }

    std::pair<bool, OrderPreviewResult> Preview(std::int32_t kind)
    {
        return Await<std::pair<bool, OrderPreviewResult>>(
            [&](auto promise, auto calls)
            {
                feed->PreviewOrderTask(Ticket(kind),
                                       [promise, calls](bool ok, const OrderPreviewResult& result)
                                       {
                                           if (++*calls == 1)
                                               promise->set_value({ok, result});
                                       });
            });
    }

    struct Cancelled
    {
        bool ok;
        std::int32_t id;
        std::string text;
        std::string message;
    };
    Cancelled Cancel(std::int32_t id, bool multiLeg)
    {
        return Await<Cancelled>(
            [&](auto promise, auto calls)
            {
                // The slash and the space in the account key have to be percent-encoded in the
                // query string, which the cancel test checks.
                feed->CancelOrder(id, "key/ACC 1", multiLeg, "Buy 1 AAA",
                                  [promise, calls](bool ok, std::int32_t orderId, const std::string& text,
                                                   const std::string& message)
                                  {
                                      if (++*calls == 1)
                                          promise->set_value({ok, orderId, text, message});
                                  });
            });
    }
};
} // namespace orders_test

using orders_test::OrdersTest;

TEST_F(OrdersTest, PlacementsAndChangesReportOnlyConfirmedOrdersAsDone)
{
    // The order kind decides the path: stock and option orders go to the plain one, combination
    // and multi-leg orders to the multileg one. A placement is done only with a usable id, so an
    // id of "0", or a multi-leg reply carrying the single-order field, leaves the outcome unknown.
    // The 400 and 409 replies are refusals with a known outcome, while a 503 or a 200 that is not
    // JSON may hide an accepted order.
    const struct
    {
        const char* name;
        std::int32_t kind;
        bool change;
        FakeBrokerReply reply; // status 0: the fake's own answer
        const char* resource;
        bool success;
        bool unknown;
        const char* message; // null: the unknown-outcome text
    } cases[] = {
        {"stock", ORDER_KIND_STOCK, false, {0, ""}, "trade/v2/orders", true, false, ORDER_PLACED_TEXT},
        {"combination",
         ORDER_KIND_COMBINATION,
         false,
         {0, ""},
         "trade/v2/orders/multileg",
         true,
         false,
         ORDER_PLACED_TEXT},
        {"no order id",
         ORDER_KIND_OPTION,
         false,
         {200, R"({"OrderId":"0"})"},
         "trade/v2/orders",
         false,
         true,
         nullptr},
        {"multi-leg reply with the single id",
         ORDER_KIND_MULTI_LEG,
         false,
         {200, R"({"OrderId":"5"})"},
         "trade/v2/orders/multileg",
         false,
         true,
         nullptr},
        {"refused leg",
         ORDER_KIND_MULTI_LEG,
         false,
         {400, R"({"ErrorInfo":{"ErrorCode":"X"},"ModelState":{"Legs":["Leg 2 has no price"]}})"},
         "trade/v2/orders/multileg",
         false,
         false,
         "Leg 2 has no price"},
        {"refused",
         ORDER_KIND_STOCK,
         false,
         {400, R"({"ErrorInfo":{"Message":"Market closed"}})"},
         "trade/v2/orders",
         false,
         false,
         "Market closed"},
        {"duplicate",
         ORDER_KIND_STOCK,
         false,
         {409, "{}"},
         "trade/v2/orders",
         false,
         false,
         ORDER_DUPLICATE_TEXT},
        {"server error", ORDER_KIND_STOCK, false, {503, "down"}, "trade/v2/orders", false, true, nullptr},
        {"reply not JSON", ORDER_KIND_STOCK, false, {200, "<html>"}, "trade/v2/orders", false, true, nullptr},
        {"change", ORDER_KIND_OPTION, true, {0, ""}, "trade/v2/orders", true, false, ORDER_CHANGED_TEXT},
        {"refused change",
         ORDER_KIND_MULTI_LEG,
         true,
         {409, R"({"ErrorInfo":{"Message":"Too late to change"}})"},
         "trade/v2/orders/multileg",
         false,
         false,
         "Too late to change"},
        {"change refused without a reason",
         ORDER_KIND_STOCK,
         true,
         {409, "{}"},
         "trade/v2/orders",
         false,
         false,
         "The change was refused (409)"},
        {"change confirmed without id",
         ORDER_KIND_STOCK,
         true,
         {200, R"({"Other":1})"},
         "trade/v2/orders",
         true,
         false,
         ORDER_CHANGED_TEXT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        broker.ClearCalls();
        // The plain path is queued for the multi-leg cases too: the fake also uses the reply for
        // longer resources that begin with it, such as trade/v2/orders/multileg.
        if (c.reply.status != 0)
            broker.QueueReply("trade/v2/orders", c.reply);
        const auto [ok, result] = Place(c.kind, c.change);
        EXPECT_EQ(ok, c.success);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.unknownOutcome, c.unknown);
        EXPECT_EQ(result.message, c.message ? c.message : ORDER_UNKNOWN_OUTCOME_TEXT);
        // An id is expected only from the fake's own answers. The case "change confirmed without
        // id" succeeds with orderId 0, since its queued reply names none.
        EXPECT_EQ(result.orderId != 0, c.success && c.reply.status == 0);
        // Fatal on a mismatch, because the lines below read the first recorded call and an empty
        // list has none.
        ASSERT_EQ(broker.Calls().size(), 1u); // never sent twice
        EXPECT_EQ(broker.Calls()[0].method, c.change ? "PATCH" : "POST");
        EXPECT_EQ(broker.Calls()[0].resource, c.resource);
        EXPECT_EQ(broker.Calls()[0].body, R"({"Amount":1})");
        EXPECT_EQ(broker.Calls()[0].contentType, "application/json");
    }
    EXPECT_FALSE(feed->IsExiting()); // no order outcome ends the broker connection
    EXPECT_TRUE(Statuses().empty());
}

TEST_F(OrdersTest, APlacementWhoseConnectionDropsIsNotSentAgain)
{
    FakeBrokerReply drop;
    drop.dropConnection = true;
    // The drop is queued five times, so a resend would meet another drop and show up in the call
    // count instead of being answered normally.
    broker.QueueReply("trade/v2/orders", drop, 5);
    const auto [ok, result] = Place(ORDER_KIND_STOCK);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(result.success);
    // The fake recorded the request before the connection dropped, so the order may exist and the
    // feed can report neither success nor refusal.
    EXPECT_TRUE(result.unknownOutcome);
    EXPECT_NE(result.message.find("check your orders before sending again"), std::string::npos);
    EXPECT_EQ(broker.CountCalls("POST", "trade/v2/orders"), 1);
    EXPECT_FALSE(feed->IsExiting());

    // A broker that cannot be reached at all had nothing to carry out.
    BrokerSettings settings = Settings();
    // Nothing listens on this port, so the connection itself fails and no order can have been
    // sent. The outcome is therefore known, and the message differs from the one for a dropped
    // connection.
    settings.port = TestHttpServer::ClosedPort();
    MakeFeed(settings);
    const auto [closedOk, closed] = Place(ORDER_KIND_STOCK);
    EXPECT_FALSE(closedOk);
    EXPECT_FALSE(closed.unknownOutcome);
    EXPECT_EQ(closed.message, ORDER_CONNECT_ERROR_TEXT);
}

TEST_F(OrdersTest, PreChecksReadCostsOrTheBrokersError)
{
    auto [ok, preview] = Preview(ORDER_KIND_OPTION);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(preview.detailsPresent);
    // 1.5 has an exact binary form, so plain equality works here; -19.95 has none and is compared
    // with EXPECT_DOUBLE_EQ below.
    EXPECT_EQ(preview.commission, 1.5);
    EXPECT_EQ(preview.exchangeFee, DBL_MIN);
    // The fake answers from the order: this one sells one unit of an unknown instrument at
    // the bid of its made-up quote.
    EXPECT_DOUBLE_EQ(preview.estimatedCashRequired, -19.95);
    EXPECT_EQ(preview.estimatedCashCurrency, "USD");
    EXPECT_EQ(broker.Calls().back().resource, "trade/v2/orders/precheck");
    EXPECT_EQ(broker.Calls().back().body, R"({"Amount":1,"FieldGroups":["Costs"]})");

    // A 200 can still carry a failed pre-check. This reply names an error without any ErrorInfo,
    // so both the code and the message fall back to "Unknown".
    broker.QueueReply("trade/v2/orders/multileg/precheck", {200, R"({"PreCheckResult":"Error"})"});
    std::tie(ok, preview) = Preview(ORDER_KIND_COMBINATION);
    EXPECT_FALSE(ok);
    EXPECT_EQ(preview.errorCode, "Unknown");
    EXPECT_EQ(preview.message, "Unknown");

    broker.QueueReply("trade/v2/orders/precheck",
                      {400, R"({"ErrorInfo":{"ErrorCode":"TooLarge","Message":"Amount too large"}})"});
    std::tie(ok, preview) = Preview(ORDER_KIND_STOCK);
    EXPECT_FALSE(ok);
    EXPECT_EQ(preview.errorCode, "TooLarge");
    EXPECT_EQ(preview.message, "Amount too large");

    // A pre-check moves no money: it is tried again as any request.
    broker.QueueReply("trade/v2/orders/precheck", {503, "busy"}, 5);
    std::tie(ok, preview) = Preview(ORDER_KIND_STOCK);
    EXPECT_FALSE(ok);
    EXPECT_EQ(preview.errorCode, "Internet Error");
    EXPECT_EQ(preview.message, "Internet Error 503");
    // Seven calls are one for the option preview, one for the "TooLarge" refusal and five for the
    // 503 replies, so one pre-check is sent up to five times before it gives up. The combination
    // preview went to the multileg path and is not counted here.
    EXPECT_EQ(broker.CountCalls("POST", "trade/v2/orders/precheck"), 7);
}

TEST_F(OrdersTest, CancelsConfirmTheOrderIdOrFail)
{
    Cancelled cancelled = Cancel(812, false);
    EXPECT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.id, 812);
    EXPECT_EQ(cancelled.text, "Buy 1 AAA");
    const FakeBrokerCall call = broker.Calls().back();
    EXPECT_EQ(call.method, "DELETE");
    // The slash becomes %2F and the space %20. Left raw, they would not come through the request
    // line as one value; Get returns the decoded key.
    EXPECT_EQ(call.target, "trade/v2/orders/812/?AccountKey=key%2FACC%201");
    EXPECT_EQ(call.Get("AccountKey"), "key/ACC 1");

    EXPECT_TRUE(Cancel(900, true).ok);
    EXPECT_EQ(broker.Calls().back().resource, "trade/v2/orders/multileg/900/");

    // An order id of 0 confirms nothing, even under status 200. The callback then reports id -1
    // but still hands back the order text, so the caller can tell which cancel failed.
    broker.QueueReply("trade/v2/orders/", {200, R"({"Orders":[{"OrderId":0}]})"});
    cancelled = Cancel(812, false);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.id, -1);
    EXPECT_EQ(cancelled.text, "Buy 1 AAA");

    broker.QueueReply("trade/v2/orders/", {404, R"({"ErrorInfo":{"Message":"No such order"}})"});
    cancelled = Cancel(813, false);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.message, "No such order");

    // A server error reached the broker: the cancel is not confirmed, the connection was fine.
    broker.QueueReply("trade/v2/orders/", {502, "bad gateway"});
    // Only one 502 is queued, so a second send would get the fake's own answer, which confirms
    // cancels. The unconfirmed text thus also shows that the cancel was not repeated.
    EXPECT_EQ(Cancel(814, false).message, ORDER_CANCEL_UNCONFIRMED_TEXT);
    // With no message in the body, the text is built from the status code, so the user still gets
    // a reason.
    broker.QueueReply("trade/v2/orders/", {404, "{}"});
    EXPECT_EQ(Cancel(815, false).message, "The cancel was refused (404)");
}

// A placement or change withdrawn before its task sends it never reaches the broker; once
// the task has claimed it, it can no longer be withdrawn.
TEST_F(OrdersTest, AWithdrawnPlacementIsNeverSent)
{
    for (const bool change : {false, true})
    {
        SCOPED_TRACE(change ? "change" : "placement");
        broker.ClearCalls();
        // A claim settles once, so each round needs a new one. Withdrawing it before the task
        // starts makes the result certain, with no race against the sending thread.
        auto claim = std::make_shared<OrderSendClaim>();
        ASSERT_TRUE(claim->Withdraw());
        // Calls Await directly, because Place has no way to pass a claim.
        const auto [ok, result] = Await<std::pair<bool, OrderResult>>(
            [&](auto promise, auto calls)
            {
                auto callback = [promise, calls](bool done, const OrderResult& answer)
                {
                    if (++*calls == 1)
                        promise->set_value({done, answer});
                };
                change ? feed->ChangeOrderTask(orders_test::Ticket(ORDER_KIND_STOCK), callback, claim)
                       : feed->PlaceOrderTask(orders_test::Ticket(ORDER_KIND_STOCK), callback, claim);
            });
        EXPECT_FALSE(ok);
        EXPECT_FALSE(result.unknownOutcome); // known: it was not sent
        EXPECT_EQ(result.message, ORDER_WITHDRAWN_TEXT);
        EXPECT_TRUE(broker.Calls().empty());
    }
    // The opposite order: once Claim has succeeded, Withdraw must return false, or a caller could
    // report an order as withdrawn while it is being sent.
    OrderSendClaim sent;
    EXPECT_TRUE(sent.Claim());
    EXPECT_FALSE(sent.Withdraw());
}

// Every order operation answers once, whatever the shape of the broker's reply: a confirmed
// order only with its id, a refusal as a refusal (never as an outcome to check), anything
// else as an outcome the user must check.
TEST_F(OrdersTest, RepliesOfAnyShapeAnswerOnceWithADefinedOutcome)
{
    using reply_shapes::AllShapes;
    // One valid reply for each operation, from which the wrong shapes are derived. The parses are
    // asserted because shapes built from an empty value would quietly test much less.
    Json::Value placed, refused, cancelled, preview;
    ASSERT_TRUE(ParseBrokerJson(R"({"OrderId":"5"})", placed));
    ASSERT_TRUE(ParseBrokerJson(
        R"({"ErrorInfo":{"Message":"Market closed"},"ModelState":{"Legs":["Leg 2"]}})", refused));
    ASSERT_TRUE(ParseBrokerJson(R"({"Orders":[{"OrderId":"812"}]})", cancelled));
    ASSERT_TRUE(ParseBrokerJson(R"({"PreCheckResult":"Ok","ErrorInfo":null,"Cost":{"Commission":1.5},)"
                                R"("CostInAccountCurrency":{},"MarginImpactBuySell":{"Currency":"USD"},)"
                                R"("EstimatedCashRequired":2100})",
                                preview));
    // Ten shapes for each operation: five bodies that are no object, the empty object, and OrderId
    // holding a number, an array, an object and a boolean. The text value is left out because the
    // valid id is a text too.
    for (const bool change : {false, true})
        for (const reply_shapes::Shape& shape : AllShapes(placed, {"OrderId"}))
        {
            SCOPED_TRACE(std::string(change ? "change: " : "place: ") + shape.name);
            broker.QueueReply("trade/v2/orders", {200, shape.body});
            const auto [ok, result] = Place(ORDER_KIND_STOCK, change);
            Json::Value reply;
            // The expected outcome is worked out from the body itself. For "[]" the parse succeeds
            // but the value is no object, so nothing is confirmed; for "{}" a change is confirmed
            // while a placement is left unknown.
            const bool object = ParseBrokerJson(shape.body, reply) && reply.isObject();
            // A change names an order the broker holds: its 200 confirms it even without the id.
            const bool confirmed = object && (change || JsonGetInt(reply, "OrderId") != 0);
            EXPECT_EQ(ok, confirmed);
            EXPECT_EQ(result.unknownOutcome, !confirmed);
            EXPECT_FALSE(result.message.empty());
        }
    for (const reply_shapes::Shape& shape : AllShapes(refused, {"ErrorInfo", "ModelState"}))
    {
        SCOPED_TRACE("refused: " + shape.name);
        // Status 400 alone settles that the order was refused. A body that cannot be read may cost
        // the broker's reason, but it must not turn the refusal into an unknown outcome or leave
        // the message empty.
        broker.QueueReply("trade/v2/orders", {400, shape.body});
        const auto [ok, result] = Place(ORDER_KIND_MULTI_LEG);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(result.unknownOutcome);
        EXPECT_FALSE(result.message.empty());
    }
    // No shape here has a usable Orders list, as the array value is skipped for having the right
    // type. The expected result is therefore the same for all: not confirmed, id -1 and some
    // message.
    for (const reply_shapes::Shape& shape : AllShapes(cancelled, {"Orders"}))
    {
        SCOPED_TRACE("cancel: " + shape.name);
        broker.QueueReply("trade/v2/orders/", {200, shape.body});
        const Cancelled result = Cancel(812, false);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.id, -1);
        EXPECT_FALSE(result.message.empty());
    }
    for (const reply_shapes::Shape& shape :
         AllShapes(preview, {"PreCheckResult", "ErrorInfo", "Cost", "CostInAccountCurrency",
                             "MarginImpactBuySell", "EstimatedCashRequired"}))
    {
        SCOPED_TRACE("pre-check: " + shape.name);
        broker.QueueReply("trade/v2/orders/precheck", {200, shape.body});
        const auto [ok, result] = Preview(ORDER_KIND_STOCK);
        Json::Value reply;
        const bool object = ParseBrokerJson(shape.body, reply) && reply.isObject();
        // Only these two fields decide whether the check passed. An empty object passes, and so
        // does a cost field of the wrong type, while ErrorInfo holding anything but null fails;
        // the valid reply has null there, so all five other values are tried.
        const bool passed = object && JsonGetString(reply, "PreCheckResult") != "Error" &&
                            JsonMember(reply, "ErrorInfo").isNull();
        EXPECT_EQ(ok, passed);
        EXPECT_EQ(result.detailsPresent, passed);
    }
    EXPECT_FALSE(feed->IsExiting());
}

// The request quota is told to the user for an order request as for every other; the order
// is not sent again and the connection goes on.
TEST_F(OrdersTest, ARefusalForTheRequestQuotaIsReported)
{
    broker.QueueReply("trade/v2/orders", {429, R"({"Message":"slow down"})"});
    const auto [ok, result] = Place(ORDER_KIND_STOCK);
    EXPECT_FALSE(ok);
    // A 429 means the broker turned the request away, so the outcome is known, unlike after a 503.
    EXPECT_FALSE(result.unknownOutcome);
    EXPECT_EQ(broker.CountCalls("POST", "trade/v2/orders"), 1);
    // Compares the whole list, so a second report of the same refusal would fail the test as well
    // as a missing one.
    EXPECT_EQ(Statuses(), (std::vector<std::pair<int, std::string>>{
                              {FEED_STATUS_TOO_MANY_REQUESTS, TOO_MANY_REQUESTS_TEXT}}));
    EXPECT_FALSE(feed->IsExiting());
}
