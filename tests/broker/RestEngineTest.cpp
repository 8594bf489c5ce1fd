#include "tests/broker/BrokerFixture.h"

#include "broker/BrokerJson.h"
#include "tests/peers/TestHttpServer.h"

namespace restengine_test
{
class RestEngineTest : public BrokerFixture
{
protected:
    int Get(const std::string& resource, Json::Value& reply)
    {
        return feed->RestRequest(HTTP_VERB_GET, true, feed->GetRestBasePath() + resource, nullptr, reply);
    }
};

struct Queued
{
    int status;
    const char* body;
    int times;
    bool cutShort = false;
};

struct StatusCase
{
    const char* name;
    std::vector<Queued> replies;
    int result;
    int attempts;
    std::vector<std::pair<int, std::string>> reported;
    bool exiting;
    const char* replyMessage; // BrokerErrorMessage of the reply; null: the reply stays as given
};

const std::string kTooMany = TOO_MANY_REQUESTS_TEXT;
const char* kError = R"({"ErrorInfo":{"ErrorCode":"E","Message":"Refused by the broker"}})";

const StatusCase kStatusCases[] = {
    {"201 with a body", {{201, R"({"Message":"created"})", 1}}, 201, 1, {}, false, "created"},
    {"202 without a body", {{202, "", 1}}, 202, 1, {}, false, nullptr},
    {"200 null", {{200, "null", 1}}, HTTP_REPLY_NOT_JSON, 1, {}, false, nullptr},
    {"200 not JSON", {{200, "<html>busy</html>", 1}}, HTTP_REPLY_NOT_JSON, 1, {}, false, nullptr},
    {"503 five times", {{503, "", 5}}, 503, 5, {{FEED_STATUS_SERVER_ERROR, ""}}, true, nullptr},
    {"503 then 200", {{503, "", 1}, {200, R"({"Message":"fine"})", 1}}, 200, 2, {}, false, "fine"},
    {"429",
     {{429, kError, 1}},
     429,
     1,
     {{FEED_STATUS_TOO_MANY_REQUESTS, kTooMany}},
     false,
     "Refused by the broker"},
    {"409", {{409, kError, 1}}, 409, 1, {}, false, "Refused by the broker"},
    {"404", {{404, kError, 1}}, 404, 1, {}, false, "Refused by the broker"},
    {"400 with a text body", {{400, "Bad symbol text", 1}}, 400, 1, {}, false, "Bad symbol text"},
    {"401 five times",
     {{401, kError, 5}},
     401,
     5,
     {{FEED_STATUS_CLIENT_ERROR, ""}},
     true,
     "Refused by the broker"},
    {"a 200 cut short five times",
     {{200, R"({"Data":[1,2,3]})", 5, true}},
     HTTP_RECEIVE_FAILED,
     5,
     {{FEED_STATUS_CLIENT_ERROR, ""}},
     true,
     nullptr},
};
} // namespace restengine_test

using restengine_test::RestEngineTest;

TEST_F(RestEngineTest, RepliesAreClassifiedRetriedAndReported)
{
    for (const auto& c : restengine_test::kStatusCases)
    {
        SCOPED_TRACE(c.name);
        broker.ClearCalls();
        broker.ClearQueuedReplies();
        for (const auto& queued : c.replies)
            broker.QueueReply("port/v1/users/me", {queued.status, queued.body, queued.cutShort},
                              queued.times);
        MakeFeed();
        statuses.clear();
        Json::Value reply("as given");
        EXPECT_EQ(Get("port/v1/users/me", reply), c.result);
        EXPECT_EQ(broker.CountCalls("port/v1/users/me"), c.attempts);
        EXPECT_EQ(Statuses(), c.reported);
        EXPECT_EQ(feed->IsExiting(), c.exiting);
        EXPECT_EQ(feed->GetInFlightCount(), 0);
        // The counters the connection status window shows.
        EXPECT_EQ(feed->GetRetryCount(), c.attempts - 1);
        EXPECT_EQ(feed->GetFailureCount(), c.result >= 200 && c.result <= 299 ? 0 : 1);
        EXPECT_EQ(feed->GetQuotaViolationCount(), c.result == 429 ? 1 : 0);
        if (c.replyMessage)
            EXPECT_EQ(BrokerErrorMessage(reply), c.replyMessage);
        else
            EXPECT_EQ(reply, Json::Value("as given"));
    }
}

TEST_F(RestEngineTest, StoppingFeedSendsNothingAndTellsStoppingFromForbidden)
{
    MakeFeed();
    broker.QueueReply("port/v1/users/me", {403, R"({"Message":"forbidden"})"});
    Json::Value reply;
    EXPECT_EQ(Get("port/v1/users/me", reply), 403); // a real 403 is a reply
    EXPECT_EQ(reply["Message"].asString(), "forbidden");

    broker.QueueReply("port/v1/users/me", {500, ""}, 5);
    EXPECT_EQ(Get("port/v1/users/me", reply), 500);
    ASSERT_TRUE(feed->IsExiting());
    const int calls = broker.CountCalls("port/v1/users/me");
    EXPECT_EQ(Get("port/v1/users/me", reply), REST_STOPPING);
    EXPECT_EQ(Get("port/v1/users/me", reply), REST_STOPPING);
    EXPECT_EQ(broker.CountCalls("port/v1/users/me"), calls);
    EXPECT_EQ(feed->GetInFlightCount(), 0);
    EXPECT_EQ(Statuses(), (std::vector<std::pair<int, std::string>>{{FEED_STATUS_SERVER_ERROR, ""}}));
}

// The HTTP stack connects when the request is sent, so a refused connection fails the send.
TEST_F(RestEngineTest, UnreachableGatewayIsATransportFailure)
{
    BrokerSettings settings = Settings();
    settings.port = TestHttpServer::ClosedPort();
    MakeFeed(settings);
    Json::Value reply;
    EXPECT_EQ(Get("port/v1/users/me", reply), HTTP_SEND_FAILED);
    EXPECT_EQ(feed->GetLastResult(), HTTP_SEND_FAILED);
    EXPECT_EQ(feed->GetLastFailure(), HTTP_SEND_FAILED);
    EXPECT_EQ(Statuses(), (std::vector<std::pair<int, std::string>>{{FEED_STATUS_CLIENT_ERROR, ""}}));
    EXPECT_TRUE(feed->IsExiting());
    EXPECT_TRUE(Logged("Setting m_bExiting true in RestRequest Bad return value -3\r\n"));
}

TEST_F(RestEngineTest, RateLimitHeadersUpdateOnlyTheirCounters)
{
    MakeFeed();
    Json::Value reply;
    ASSERT_EQ(Get("port/v1/users/me", reply), 200);
    EXPECT_EQ(feed->GetRateLimit(RATE_APPDAY_REMAINING), 9990);
    EXPECT_EQ(feed->GetRateLimit(RATE_CHART_LIMIT), 0);

    broker.SetRateLimitHeaders({{"X-RateLimit-ChartMinute-Limit", "120"},
                                {"X-RateLimit-ChartMinute-Remaining", " 119 "},
                                {"X-RateLimit-ChartMinute-Reset", "later"},
                                {"X-RateLimit-Remaining", "5"}});
    ASSERT_EQ(Get("port/v1/users/me", reply), 200);
    EXPECT_EQ(feed->GetRateLimit(RATE_CHART_LIMIT), 120);
    EXPECT_EQ(feed->GetRateLimit(RATE_CHART_REMAINING), 119);
    EXPECT_EQ(feed->GetRateLimit(RATE_CHART_RESET), 0); // not a number: left as it was
    EXPECT_EQ(feed->GetRateLimit(RATE_APPDAY_REMAINING), 9990);
    EXPECT_EQ(feed->GetRateLimit(RATE_REFDATA_LIMIT), 0);
}

TEST_F(RestEngineTest, RequestsCarryTheTokenTheirContentTypeAndTheEncodingsTheyTake)
{
    MakeFeed();
    Json::Value reply;
    const std::string body = R"({"TradeLevel":"FullTradingAndChat"})";
    feed->RestRequest(HTTP_VERB_PATCH, false, feed->GetRestBasePath() + "root/v1/sessions/capabilities",
                      &body, reply);
    Get("port/v1/users/me", reply);
    const auto calls = broker.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "PATCH");
    EXPECT_EQ(calls[0].body, body);
    EXPECT_EQ(calls[0].contentType, "application/json");
    EXPECT_EQ(calls[1].contentType, "application/x-www-form-urlencoded");
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.authorization, "Bearer " + broker.accessToken);
        EXPECT_EQ(call.acceptEncoding, "gzip,deflate");
    }

    feed->SetAccessToken("Bearer", "stale-token");
    EXPECT_EQ(Get("port/v1/users/me", reply), 401);
    // The token itself never reaches a diagnostic line.
    for (const std::string& line : DebugLines())
        EXPECT_EQ(line.find("token"), std::string::npos) << line;
}
