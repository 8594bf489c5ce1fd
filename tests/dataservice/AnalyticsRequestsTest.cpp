/*
 * Tests the analytics requests of the data service client: the URL each one builds, how its reply
 * is parsed and what its callback gets when the call fails. The fixture starts a session against a
 * fake service that records calls and can be told to fail or to send a given reply. Earnings,
 * group strength and heat map requests are queued, so those tests call WaitForQueuedRequests
 * before they read what the callback stored. The pass-through requests run directly on the calling
 * thread and need no wait.
 */
#include "tests/dataservice/DataServiceFixture.h"

#include "core/data/OVMStudyRequest.h"
#include "core/util/DateTime.h"
#include "dataservice/EarningsRequest.h"
#include "dataservice/GroupStrengthRequest.h"
#include "dataservice/HeatMapRequest.h"
#include "dataservice/PassThroughRequests.h"

#include <cfloat>
#include <thread>

namespace analytics_test
{
// The query part of a request's URL, without the common keys.
std::string OwnKeys(const CDataServiceRequest& request)
{
    // The three values are short placeholders, so the common keys form one fixed text that can be
    // searched for. If it is not found, the whole URL is returned and a failed comparison shows
    // what was built.
    std::string path;
    request.BuildUrl(path, "u", "t", "p");
    const std::string common = "?username=u&token=t&productcode=p";
    const std::size_t at = path.find(common);
    return at == std::string::npos ? path : path.substr(at + common.size());
}

std::string PathOf(const CDataServiceRequest& request)
{
    std::string path;
    request.BuildUrl(path, "u", "t", "p");
    // Without a question mark find gives npos, and substr then keeps the whole text.
    return path.substr(0, path.find('?'));
}
} // namespace analytics_test

class AnalyticsRequestsTest : public DataServiceFixture
{
protected:
    // The base fixture goes first, because the session and the client started here belong to it.
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        StartSession(MakeClient());
    }
};

TEST_F(AnalyticsRequestsTest, EarningsArriveNewestFirst)
{
    std::shared_ptr<CEarningsResponse> received;
    // The callback writes to a local variable by reference, so the test must not leave this scope
    // before the queue has drained.
    auto request = std::make_shared<CEarningsRequest>(
        "BRK/B", [&](std::shared_ptr<CEarningsResponse> response) { received = response; });
    EXPECT_EQ(analytics_test::OwnKeys(*request), "&symbol=BRK%2FB");
    client->RequestEarnings(request);
    client->WaitForQueuedRequests();
    ASSERT_TRUE(received);
    // The slash travels as %2F and reaches the service decoded.
    EXPECT_EQ(service.Calls().at(0).Get("symbol"), "BRK/B");
    EXPECT_EQ(received->replied, 1);
    ASSERT_EQ(received->records.size(), 4u);
    const EarningsRecord& current = received->records[0];
    // The current earnings come first and the previous ones follow.
    EXPECT_EQ(current.reportDate, MakeLocalTime(2030, 4, 25, 0, 0, 0));
    EXPECT_EQ(current.nextReportDate, MakeLocalTime(2030, 7, 25, 0, 0, 0));
    EXPECT_EQ(current.timeOfDayCode, 1);
    EXPECT_DOUBLE_EQ(current.epsMeanEstimate, 1.25);
    // DBL_MIN stands for a missing number and -1 for a missing integer or date. DBL_MIN is the
    // smallest positive normal double, not a negative one, so it has to be tested by equality.
    EXPECT_EQ(current.actualEps, DBL_MIN);
    EXPECT_EQ(current.fiscalYear, -1);
    for (std::size_t i = 1; i < received->records.size(); ++i)
        EXPECT_GT(received->records[i - 1].reportDate, received->records[i].reportDate);
    const EarningsRecord& last = received->records[3];
    EXPECT_EQ(last.reportDate, MakeLocalTime(2023, 7, 25, 0, 0, 0));
    EXPECT_DOUBLE_EQ(last.surprisePercent, 4.5); // sent as text
    EXPECT_EQ(last.estimateCount, 12);
    EXPECT_EQ(last.timeOfDayCode, -1);
    EXPECT_EQ(last.nextReportDate, -1);
}

TEST_F(AnalyticsRequestsTest, EarningsWithMissingKeysOrAFailedCall)
{
    // One row is one reply with the result it must give. `replied` tells a failed call (0) from a
    // reply without usable records (1).
    struct Case
    {
        const char* name;
        Json::Value reply; // null: the call fails with 500
        std::uint8_t replied;
        std::size_t records;
    };
    // A null current entry adds no record, while an empty object among the previous ones adds one
    // whose fields have their missing values.
    Json::Value onlyPrevious(Json::objectValue);
    onlyPrevious["CurrentEarnings"] = Json::Value();
    onlyPrevious["PreviousEarnings"].append(Json::Value(Json::objectValue));
    // A text where the array belongs is skipped and does not turn the reply into a failure.
    Json::Value notArray(Json::objectValue);
    notArray["PreviousEarnings"] = "none";
    const Case cases[] = {
        {"failed", Json::Value(), 0, 0},
        {"empty object", Json::Value(Json::objectValue), 1, 0},
        {"null current, empty previous", onlyPrevious, 1, 1},
        {"previous not an array", notArray, 1, 0},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        // Keeps a fault set for an earlier row from reaching this one.
        service.ClearFaults();
        if (item.reply.isNull())
            service.SetFault(FakeFault::Json500);
        else
            service.SetReply("/data/earnings", item.reply);
        int calls = 0;
        std::shared_ptr<CEarningsResponse> received;
        auto request = std::make_shared<CEarningsRequest>("AAA",
                                                          [&](std::shared_ptr<CEarningsResponse> response)
                                                          {
                                                              received = response;
                                                              ++calls;
                                                          });
        client->RequestEarnings(request);
        client->WaitForQueuedRequests();
        // The callback must run once for a failed call too. Checking this first also makes sure
        // `received` is set before it is read.
        ASSERT_EQ(calls, 1);
        EXPECT_EQ(received->replied, item.replied);
        ASSERT_EQ(received->records.size(), item.records);
        if (item.records == 1)
        {
            EXPECT_EQ(received->records[0].reportDate, -1);
            EXPECT_EQ(received->records[0].actualEps, DBL_MIN);
            EXPECT_EQ(received->records[0].calendarQuarter, -1);
        }
    }
}

// Compares only the query text, so the requests are built but not sent.
TEST_F(AnalyticsRequestsTest, GroupStrengthQueries)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> fields;
        std::vector<std::string> symbols;
        std::int32_t asOf;
        int rotation;
        int strength;
        const char* keys;
    };
    // Fields are joined by commas in one key, while each symbol repeats its own key. Of a filter
    // only the sign is sent: a strength of -5 becomes direction -1, and a rotation of -2 likewise.
    // With both filters set, only the rotation keys appear. An as-of time of -1 leaves out
    // AsOfDate.
    const Case cases[] = {
        {"rotating",
         {"RS", "Rot"},
         {"$GRP101", "$GRP102"},
         -1,
         1,
         0,
         "&NumBars=20&Fields=RS,Rot&Symbols=%24GRP101&Symbols=%24GRP102&OnlyRotating=true&RotationDirection="
         "1"},
        {"weakening", {}, {"A"}, -1, 0, -5, "&NumBars=20&Symbols=A&OnlyStrength=true&StrengthDirection=-1"},
        {"rotation wins",
         {"RS"},
         {},
         -1,
         -2,
         3,
         "&NumBars=20&Fields=RS&OnlyRotating=true&RotationDirection=-1"},
        {"as of a day",
         {"a b"},
         {"A"},
         MakeLocalTime(2024, 3, 8, 0, 0, 0),
         0,
         0,
         "&NumBars=20&Fields=a%20b&Symbols=A&AsOfDate=2024-03-08"},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        // Built with an empty callback, which is enough because nothing will complete this
        // request.
        CGroupStrengthRequest request({});
        request.barCount = 20;
        request.asOfDate = item.asOf;
        request.rotationFilter = item.rotation;
        request.strengthFilter = item.strength;
        for (const std::string& field : item.fields)
            request.AddField(field);
        for (const std::string& symbol : item.symbols)
            request.AddSymbol(symbol);
        EXPECT_EQ(analytics_test::OwnKeys(request), item.keys);
    }
}

TEST_F(AnalyticsRequestsTest, GroupStrengthReplyAccessors)
{
    std::shared_ptr<CGroupStrengthRequest> received;
    // The request is its own reply: the callback receives the same object, now filled, and the
    // accessors are called on it.
    auto request = std::make_shared<CGroupStrengthRequest>([&](std::shared_ptr<CGroupStrengthRequest> done)
                                                           { received = done; });
    request->barCount = 2;
    request->AddField("RS");
    request->AddField("Rot");
    request->AddSymbol("AAA");
    request->AddSymbol("BBB");
    // Symbols are matched with case.
    EXPECT_TRUE(request->HasSymbol("BBB"));
    EXPECT_FALSE(request->HasSymbol("bbb"));
    client->RequestGroupStrength(request);
    client->WaitForQueuedRequests();
    ASSERT_EQ(received, request);
    EXPECT_EQ(received->valid, 1);
    EXPECT_EQ(received->GetEntries().size(), 2u);

    const std::int32_t day = MakeLocalTime(2024, 1, 3, 0, 0, 0);
    double value = 0.0;
    EXPECT_TRUE(received->GetSymbolValue("BBB", day, "Rot", value));
    EXPECT_DOUBLE_EQ(value, 21.5);
    // A known symbol and day with an unknown field still returns true and gives DBL_MIN, so
    // callers have to check the value as well as the result.
    EXPECT_TRUE(received->GetSymbolValue("AAA", day, "Missing", value));
    EXPECT_EQ(value, DBL_MIN);
    // Reset, so that the last check can show that the failed lookups for an unknown day and an
    // unknown symbol wrote nothing.
    value = 0.0;
    EXPECT_FALSE(received->GetSymbolValue("AAA", MakeLocalTime(2024, 1, 9, 0, 0, 0), "RS", value));
    EXPECT_FALSE(received->GetSymbolValue("CCC", day, "RS", value));
    EXPECT_TRUE(received->FindSymbolData("CCC").isNull());
    EXPECT_EQ(value, 0.0);
}

TEST_F(AnalyticsRequestsTest, GroupStrengthIsNotValidWithoutEntries)
{
    Json::Value empty(Json::objectValue);
    // A successful reply with an empty list. It must count as not valid, just like the failed call
    // in the other round.
    empty["GroupStrength"] = Json::Value(Json::arrayValue);
    for (bool fail : {true, false})
    {
        SCOPED_TRACE(fail);
        service.ClearFaults();
        if (fail)
            service.SetFault(FakeFault::Json500);
        else
            service.SetReply("/data/groupstrength", empty);
        int calls = 0;
        auto request =
            std::make_shared<CGroupStrengthRequest>([&](std::shared_ptr<CGroupStrengthRequest>) { ++calls; });
        request->AddSymbol("AAA");
        client->RequestGroupStrength(request);
        client->WaitForQueuedRequests();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(request->valid, 0);
        double value = 0.0;
        // Looking up a value stays allowed on a request that is not valid; it finds nothing and
        // returns false.
        EXPECT_FALSE(request->GetSymbolValue("AAA", MakeLocalTime(2024, 1, 2, 0, 0, 0), "RS", value));
    }
}

TEST_F(AnalyticsRequestsTest, HeatMapQueryAndReply)
{
    for (bool fail : {false, true})
    {
        SCOPED_TRACE(fail);
        service.ClearFaults();
        if (fail)
            service.SetFault(FakeFault::Json500);
        std::shared_ptr<CHeatMapResponse> received;
        // The members are type, offset, strikes, group and order flag, while the URL starts with
        // the group. The ampersand in the type has to become %26, or it would end the value early.
        HeatMapQuery query{"calls & puts", -1, 8, 101, true};
        auto request = std::make_shared<CHeatMapRequest>(
            query, [&](std::shared_ptr<CHeatMapResponse> response) { received = response; });
        EXPECT_EQ(analytics_test::OwnKeys(*request),
                  "&group=101&type=calls%20%26%20puts&offset=-1&strikes=8&orderbyoi=true");
        client->RequestHeatMap(request);
        client->WaitForQueuedRequests();
        ASSERT_TRUE(received);
        EXPECT_EQ(received->replied, fail ? 0 : 1);
        // A missing key reads as an empty string, so the same line covers the failed call.
        EXPECT_EQ(received->reply["Type"].asString(), fail ? "" : "calls & puts");
    }
}

TEST_F(AnalyticsRequestsTest, PassThroughRequestsRunOnTheCallersThread)
{
    using Completion = std::function<void(std::shared_ptr<CPassThroughResponse>)>;
    // One row is one request class. `make` builds the request and hands out its response through
    // the second parameter as the common base, so the loop below needs no knowledge of the
    // concrete types.
    struct Case
    {
        const char* path;
        std::function<std::unique_ptr<CDataServiceRequest>(Completion,
                                                           std::shared_ptr<CPassThroughResponse>&)>
            make;
    };
    // Already encoded: the request appends this text to its URL as it stands, and the service
    // decodes it to "AAA X".
    auto tail = [] { return std::string("&symbol=AAA%20X"); };
    const Case cases[] = {
        {"/data/scan",
         [&](Completion done, std::shared_ptr<CPassThroughResponse>& out)
         {
             // The request's constructor gets the concrete response type, while `out` shares the
             // same object as its base.
             auto response = std::make_shared<CTradeSeekerResponse>();
             out = response;
             return std::make_unique<CTradeSeekerRequest>(response, done, tail());
         }},
        {"/data/spreadsymbolheader",
         [&](Completion done, std::shared_ptr<CPassThroughResponse>& out)
         {
             auto response = std::make_shared<CSymbolHeaderResponse>();
             out = response;
             return std::make_unique<CSymbolHeaderRequest>(response, done, tail());
         }},
        {"/data/lookback",
         [&](Completion done, std::shared_ptr<CPassThroughResponse>& out)
         {
             auto response = std::make_shared<CLookbackResponse>();
             out = response;
             return std::make_unique<CLookbackRequest>(response, done, tail());
         }},
        {"/data/quotesheetinfo",
         [&](Completion done, std::shared_ptr<CPassThroughResponse>& out)
         {
             auto response = std::make_shared<CQuoteSheetResponse>();
             out = response;
             return std::make_unique<CQuoteSheetRequest>(response, done, tail());
         }},
    };
    for (const Case& item : cases)
    {
        for (bool fail : {false, true})
        {
            SCOPED_TRACE(std::string(item.path) + (fail ? " failing" : ""));
            service.ClearFaults();
            if (fail)
                service.SetFault(FakeFault::Html500);
            std::shared_ptr<CPassThroughResponse> response;
            int calls = 0;
            // Starts as the id of no thread, so it cannot match by chance if the callback does not
            // run.
            std::thread::id thread;
            auto request = item.make(
                [&](std::shared_ptr<CPassThroughResponse>)
                {
                    ++calls;
                    thread = std::this_thread::get_id();
                },
                response);
            EXPECT_EQ(analytics_test::PathOf(*request), item.path);
            EXPECT_EQ(analytics_test::OwnKeys(*request), tail());
            // Returns only after the callback has run, so the count is checked right away.
            client->ExecuteRequest(*request);
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(thread, std::this_thread::get_id());
            EXPECT_EQ(response->ok, fail ? 0 : 1);
            // After a failed call the callback has still run, but the reply is not a JSON object.
            EXPECT_EQ(response->reply.isObject(), !fail);
            // The service records the call in the failing round too, so the last entry is the
            // request just made.
            EXPECT_EQ(service.Calls().back().Get("symbol"), "AAA X");
        }
    }
}
