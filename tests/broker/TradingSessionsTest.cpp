/*
 * Checks two things the broker code does with replies: reducing a list of trading sessions to one
 * daily window, and reading and writing JSON. Session rows are built as JSON, parsed into a new
 * record, and compared in seconds after midnight on the exchange's clock, which has to be selected
 * before the parsing starts. The JSON tests then cover strict parsing, request bodies whose key
 * order matters, and the choice of the error text to show.
 */
#include "broker/BrokerJson.h"
#include "broker/BrokerTime.h"
#include "broker/TavroFeed.h"

#include <gtest/gtest.h>

namespace tradingsessions_test
{
// Sessions as the details reply gives them; times are UTC.
Json::Value Sessions(std::initializer_list<std::tuple<const char*, const char*, const char*>> rows)
{
    // Starting from an array value makes an empty list of rows an empty array and not null.
    Json::Value sessions(Json::arrayValue);
    for (const auto& [state, start, end] : rows)
    {
        Json::Value session(Json::objectValue);
        session["State"] = state;
        session["StartTime"] = start;
        session["EndTime"] = end;
        sessions.append(session);
    }
    return sessions;
}

// Gives seconds after midnight: Hms(9, 30) is 34200 and Hms(16, 0) is 57600, the same numbers the
// default rows spell out.
constexpr int Hms(int h, int m)
{
    return h * 3600 + m * 60;
}
} // namespace tradingsessions_test

using tradingsessions_test::Hms;
using tradingsessions_test::Sessions;

// The feed's clock is US Eastern: 14:30 UTC in January is 09:30, in July 10:30.
TEST(TradingSessionsTest, AutomatedTradingWindowsMergeIntoExchangeHours)
{
    struct Case
    {
        const char* name;
        Json::Value sessions;
        int start, end;
    } cases[] = {
        {"two winter sessions widen the start",
         Sessions({{"AutomatedTrading", "2030-01-15T14:30:00.000Z", "2030-01-15T21:00:00.000Z"},
                   {"AutomatedTrading", "2030-01-15T13:30:00.000Z", "2030-01-15T21:00:00.000Z"}}),
         Hms(8, 30), Hms(16, 0)},
        {"other states do not count",
         Sessions({{"PreMarket", "2030-01-15T09:00:00Z", "2030-01-15T14:30:00Z"},
                   {"AutomatedTrading", "2030-01-15T14:30:00Z", "2030-01-15T21:00:00Z"},
                   {"PostMarket", "2030-01-15T21:00:00Z", "2030-01-16T01:00:00Z"}}),
         Hms(9, 30), Hms(16, 0)},
        {"summer time", Sessions({{"AutomatedTrading", "2030-07-15T13:30:00Z", "2030-07-15T20:00:00Z"}}),
         Hms(9, 30), Hms(16, 0)},
        {"a later end extends the window",
         Sessions({{"AutomatedTrading", "2030-01-15T14:30:00Z", "2030-01-15T21:00:00Z"},
                   {"AutomatedTrading", "2030-01-15T15:00:00Z", "2030-01-15T22:15:00Z"}}),
         Hms(9, 30), Hms(17, 15)},
        {"no automated session keeps the defaults",
         Sessions({{"Closed", "2030-01-15T14:30:00Z", "2030-01-15T21:00:00Z"}}), 34200, 57600},
        {"a session before 1970",
         Sessions({{"AutomatedTrading", "1969-12-31T14:30:00Z", "1969-12-31T21:00:00Z"}}), Hms(9, 30),
         Hms(16, 0)},
        {"an end that does not parse keeps the defaults",
         Sessions({{"AutomatedTrading", "2030-01-15T14:30:00Z", "soon"}}), 34200, 57600},
    };
    // The expected hours are Eastern clock times, so the zone must be set before any row is
    // parsed.
    UseExchangeTimeZone();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new record for each row keeps one row's window from widening the next. In the first
        // row the starts are 09:30 and 08:30, so the earlier one, 30600, is expected.
        InstrumentRecord record;
        CTavroFeed::ParseTradingSessions(record, c.sessions);
        EXPECT_EQ(record.sessionStart, c.start);
        EXPECT_EQ(record.sessionEnd, c.end);
    }
}

TEST(BrokerJsonTest, ParsesOneValueWithinLimits)
{
    Json::Value value;
    EXPECT_TRUE(ParseBrokerJson(R"({"a":[1,2,{"b":"c"}]})", value));
    EXPECT_EQ(value["a"][2]["b"].asString(), "c");
    // A null document is valid and also leaves a null value, so only the return value tells
    // success from failure.
    EXPECT_TRUE(ParseBrokerJson("null", value));
    EXPECT_TRUE(value.isNull());
    // Text after a complete value is refused as well as broken text, and the run of 1000 open
    // brackets must also end in a plain false.
    for (const std::string& bad : {std::string("<html>"), std::string(R"({"a":1} trailing)"), std::string(),
                                   std::string(1000, '['), std::string(R"({"a":)")})
    {
        SCOPED_TRACE(bad.substr(0, 20));
        EXPECT_FALSE(ParseBrokerJson(bad, value));
        EXPECT_TRUE(value.isNull());
    }
}

TEST(BrokerJsonTest, OrderedObjectsKeepTheirKeyOrderAndErrorMessagesAreFound)
{
    // Json::Value sorts object keys by name and would put AssetType before Uics, so the exact text
    // is compared here.
    OrderedJsonObject arguments;
    arguments.Add("Uics", "1,2").Add("AssetType", "Stock");
    OrderedJsonObject body;
    // A nested object goes in as an object and not as quoted text, numbers stay unquoted, and the
    // quote inside the tag is escaped.
    body.Add("Arguments", arguments).Add("ContextId", "KV_x").Add("RefreshRate", 1000).Add("Tag", "t\"q");
    EXPECT_EQ(
        body.Text(),
        R"({"Arguments":{"Uics":"1,2","AssetType":"Stock"},"ContextId":"KV_x","RefreshRate":1000,"Tag":"t\"q"})");

    Json::Value reply;
    // Both messages are present here, and the one inside ErrorInfo must win over the outer one.
    ASSERT_TRUE(ParseBrokerJson(
        R"({"ErrorInfo":{"ErrorCode":"X","Message":"Not enough cash"},"Message":"m"})", reply));
    EXPECT_EQ(BrokerErrorMessage(reply), "Not enough cash");
    ASSERT_TRUE(ParseBrokerJson(R"({"Message":"Bad symbol"})", reply));
    EXPECT_EQ(BrokerErrorMessage(reply), "Bad symbol");
    // A reply that is just a string is itself the message.
    EXPECT_EQ(BrokerErrorMessage(Json::Value("Service Unavailable")), "Service Unavailable");
}
