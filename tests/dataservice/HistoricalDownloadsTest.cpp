/*
 * Checks how two kinds of lookback request build their query, run it on a worker thread and turn
 * the reply into values by day. BuildQuery and ParseReply are tried directly, without the network,
 * while Start and Run send real calls to the fake service. Callbacks write into locals of the
 * test, so after Start a test waits for the workers before it reads them.
 */
#include "tests/dataservice/DataServiceFixture.h"

#include "core/util/DateTime.h"
#include "dataservice/lookback/HistoricalLegIV.h"
#include "dataservice/lookback/OptionsVolumeMapStudy.h"
#include "dataservice/lookback/WorkerThread.h"

#include <cfloat>

namespace downloads_test
{
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // A gtest ASSERT needs a void function, so bad JSON is reported here and the test carries on
    // with whatever value was read.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}
} // namespace downloads_test

// Gives every test a client that already has a session, so contexts can be built on client.get()
// at once.
class HistoricalDownloadsTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        StartSession(MakeClient());
    }
    void TearDown() override
    {
        // The workers have to finish before the base class destroys the client, because the
        // contexts were given only a raw pointer to it.
        EXPECT_TRUE(WorkerThread::WaitForAll(60000));
        DataServiceFixture::TearDown();
    }
};

// ---- Options historical values ---------------------------------------------------

TEST_F(HistoricalDownloadsTest, LegValuesQuery)
{
    const std::int32_t day = MakeLocalTime(2024, 3, 8, 0, 0, 0);
    struct Case
    {
        HistoricalLegIVRequest request;
        const char* query;
    };
    // A date of -1 still sends asofdate, but empty, while an empty symbol list sends no symbols
    // parameter at all. Each symbol gets a parameter of its own, with its space written as %20.
    // The slashes of 03/08/24 become %2F.
    const Case cases[] = {
        {{{}, day, ""}, "&asofdate=03%2F08%2F24"},
        {{{"AAA 240119C100", "AAA 240119P95"}, -1, ""},
         "&asofdate=&symbols=AAA%20240119C100&symbols=AAA%20240119P95"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(HistoricalLegIVContext(item.request, {}, client.get()).BuildQuery(), item.query);
}

TEST_F(HistoricalDownloadsTest, LegValuesArriveDayByDay)
{
    HistoricalLegIVRequest request{
        {"AAA 240119C100", "BBB 240119P50"}, MakeLocalTime(2024, 1, 5, 0, 0, 0), "t"};
    std::vector<HistoricalLegIVResponse> heard;
    std::vector<std::string> requested;
    auto context = std::make_shared<HistoricalLegIVContext>(
        request,
        [&](const HistoricalLegIVRequest& asked, const HistoricalLegIVResponse& response)
        {
            requested = asked.optionSymbols;
            heard.push_back(response);
        },
        client.get());
    ASSERT_TRUE(HistoricalLegIVContext::Start(context));
    // The test gives up its own reference here, so the started work has to keep the context alive
    // until the answer is delivered.
    context.reset();
    // The callback fills heard from the worker, so it may be read only after this wait.
    ASSERT_TRUE(WorkerThread::WaitForAll(60000));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(requested, request.optionSymbols);
    EXPECT_EQ(service.Calls().at(0).GetAll("symbols"), request.optionSymbols);
    EXPECT_EQ(service.Calls().at(0).Get("asofdate"), "01/05/24");
    const HistoricalLegIVResponse& response = heard[0];
    EXPECT_EQ(response.statusText, "1");
    EXPECT_EQ(response.secondText, "");
    EXPECT_EQ(response.fifthText, "0");
    ASSERT_TRUE(response.values);
    ASSERT_EQ(response.values->size(), 2u);
    const HistoricalLegIVResponse::DayMap& days = response.values->at("BBB 240119P50");
    ASSERT_EQ(days.size(), 3u);
    // Days are keyed by local midnight as a time value, not by the yyyymmdd number the reply
    // carries.
    const HistoricalLegIVResponse::IVAndGreeks& second = days.at(MakeLocalTime(2024, 1, 3, 0, 0, 0));
    EXPECT_DOUBLE_EQ(second.impliedVolatility, 0.26);
    EXPECT_DOUBLE_EQ(second.theta, -0.05);
}

TEST_F(HistoricalDownloadsTest, LegValuesReplyShapes)
{
    HistoricalLegIVResponse response;
    // An object in place of the array leaves values null, which is different from an empty map.
    HistoricalLegIVContext::ParseReply(downloads_test::Parse(R"({"Data": {"Symbol": "A"}})"), response);
    EXPECT_FALSE(response.values); // no "Data" array

    // For the first A, the text "0.3" is read as a number and the second row for 20240102 is
    // dropped. Rows whose BarDate is text, an array, 1e12 or absent are skipped. 20240104 stays
    // although its only value is unusable, which leaves two days. The second A element is ignored
    // whole, so 20240105 never appears.
    HistoricalLegIVContext::ParseReply(downloads_test::Parse(R"({"Data": [
        {"Symbol": "A", "OptionsHistoricalInfo": [
            {"BarDate": 20240102, "IV": "0.3", "Delta": null, "Gamma": 0.1},
            {"BarDate": 20240102, "IV": 0.9},
            {"BarDate": "x", "IV": 0.8},
            {"BarDate": [20240103], "IV": 0.8},
            {"BarDate": 1e12, "IV": 0.8},
            {"IV": 0.8},
            {"BarDate": 20240104, "Rho": "nan"}]},
        {"Symbol": "A", "OptionsHistoricalInfo": [{"BarDate": 20240105, "IV": 0.5}]},
        {"OptionsHistoricalInfo": "none"}]})"),
                                       response);
    ASSERT_TRUE(response.values);
    ASSERT_EQ(response.values->size(), 2u);
    const HistoricalLegIVResponse::DayMap& days = response.values->at("A");
    ASSERT_EQ(days.size(), 2u); // the first element of a symbol and the first row of a day win
    const HistoricalLegIVResponse::IVAndGreeks& first = days.at(MakeLocalTime(2024, 1, 2, 0, 0, 0));
    EXPECT_DOUBLE_EQ(first.impliedVolatility, 0.3);
    // DBL_MIN marks a value that was not given: here a null Delta, below an absent Vega and a Rho
    // of "nan". Code reading these fields has to test for it before calculating.
    EXPECT_EQ(first.delta, DBL_MIN);
    EXPECT_DOUBLE_EQ(first.gamma, 0.1);
    EXPECT_EQ(first.vega, DBL_MIN);
    EXPECT_EQ(days.at(MakeLocalTime(2024, 1, 4, 0, 0, 0)).rho, DBL_MIN);
    // An element without a Symbol is filed under the empty name, and its unusable info leaves that
    // day map empty.
    EXPECT_TRUE(response.values->at("").empty());
}

TEST_F(HistoricalDownloadsTest, LegValuesAfterDisarmOrFailureCallNothing)
{
    // The first round disarms the context while a delayed answer is pending; the second leaves it
    // armed and lets the service fail.
    for (bool fail : {false, true})
    {
        SCOPED_TRACE(fail);
        service.ClearFaults();
        if (fail)
            service.SetFault(FakeFault::Json500);
        else
            service.SetDelay(300);
        int calls = 0;
        auto context = std::make_shared<HistoricalLegIVContext>(
            HistoricalLegIVRequest{{"AAA 240119C100"}, -1, ""},
            [&calls](const HistoricalLegIVRequest&, const HistoricalLegIVResponse&) { ++calls; },
            client.get());
        // Releasing this handle is what disarms the context. The failing round keeps it to the
        // end, so there the silence comes from the error alone.
        std::shared_ptr<void> disarm = HistoricalLegIVContext::MakeDisarmHandle(context);
        ASSERT_TRUE(HistoricalLegIVContext::Start(context));
        if (!fail)
            disarm.reset(); // before the answer, which is slow
        context.reset();
        ASSERT_TRUE(WorkerThread::WaitForAll(60000));
        EXPECT_EQ(calls, 0);
    }
    // One call for each round: disarming holds back the callback, not the request.
    EXPECT_EQ(service.CountCalls("/data/optionshistorical"), 2);
}

// ---- Options-volume study data --------------------------------------------------

TEST_F(HistoricalDownloadsTest, StudyDataQuery)
{
    struct Case
    {
        OptionsVolumeMapStudyRequest request;
        const char* query;
    };
    // A zero bar count or switch-day count is sent as an empty parameter, whereas -1 is an
    // ordinary value here and is sent as written. The slash in BRK/B is escaped as %2F.
    const Case cases[] = {
        {{"SPY", 0, 10, -1, ""}, "&numbars=&symbol=SPY&expswitchdays=10&atmplusminus=-1"},
        {{"BRK/B", -5, 0, 3, ""}, "&numbars=-5&symbol=BRK%2FB&expswitchdays=&atmplusminus=3"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(OptionsVolumeMapStudyContext(item.request, {}, client.get()).BuildQuery(), item.query);
}

TEST_F(HistoricalDownloadsTest, StudyDataArrivesByBarDate)
{
    std::shared_ptr<OptionsVolumeMapStudyResponse> heard;
    auto context = std::make_shared<OptionsVolumeMapStudyContext>(
        OptionsVolumeMapStudyRequest{"SPY", 3, 10, 5, "t"},
        [&heard](const OptionsVolumeMapStudyRequest& request,
                 std::shared_ptr<OptionsVolumeMapStudyResponse> response)
        {
            EXPECT_EQ(request.symbol, "SPY");
            heard = response;
        },
        client.get());
    ASSERT_TRUE(OptionsVolumeMapStudyContext::Start(context));
    ASSERT_TRUE(WorkerThread::WaitForAll(60000));
    // Waiting with 0 only polls: after a delivered answer the event must already be signalled.
    EXPECT_EQ(context->GetEvent().Wait(0), WAIT_OBJECT_0);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->statusText, "1");
    EXPECT_EQ(heard->fields.size(), 7u);
    ASSERT_EQ(heard->rows.size(), 3u);
    // Rows are keyed by the plain yyyymmdd number, unlike the leg values, which use local times.
    EXPECT_DOUBLE_EQ(heard->rows.at(20240103).at("PutOI"), 18001.0);
    EXPECT_DOUBLE_EQ(heard->rows.at(20240104).at("CallPV"), 50002.0);
}

TEST_F(HistoricalDownloadsTest, StudyDataReplyShapes)
{
    struct Case
    {
        const char* name;
        const char* reply;
        std::vector<std::string> fields;
        std::map<std::int32_t, std::map<std::string, double>> rows;
    };
    // Unlike the leg values, a number sent as text is left out, though a text BarDate of "2" still
    // counts as 2. A bar without usable values keeps an empty row. Names in Fields may stand in
    // single or double quotes, and a backslash keeps a comma inside a name. BarDate is read only
    // if Fields lists it; otherwise every bar has key 0 and the first one wins, which is why "no
    // fields" gives a single empty row under 0.
    const Case cases[] = {
        {"text values are left out",
         R"({"Fields": "BarDate,CallVolume,PutVolume",
             "Data": [{"BarDate": 20240102, "CallVolume": 10, "PutVolume": "12"}]})",
         {"BarDate", "CallVolume", "PutVolume"},
         {{20240102, {{"CallVolume", 10.0}}}}},
        {"a name twice keeps the first, a date twice the first bar",
         R"({"Fields": "BarDate,A,A",
             "Data": [{"BarDate": 1, "A": 1.5}, {"BarDate": 1, "A": 2}, {"BarDate": "2", "A": true}]})",
         {"BarDate", "A", "A"},
         {{1, {{"A", 1.5}}}, {2, {}}}},
        {"quoted names",
         R"({"Fields": "\"a,b\",'c',d\\,e", "Data": [{"a,b": 1, "c": 2, "d,e": 3}]})",
         {"a,b", "c", "d,e"},
         {{0, {{"a,b", 1.0}, {"c", 2.0}, {"d,e", 3.0}}}}},
        {"without BarDate only the first bar",
         R"({"Fields": "A", "Data": [{"A": 1}, {"A": 2}]})",
         {"A"},
         {{0, {{"A", 1.0}}}}},
        {"unreadable bar dates count as 0",
         R"({"Fields": "BarDate,A", "Data": [{"BarDate": [1], "A": 1},
             {"BarDate": 1e12, "A": 2}, {"BarDate": "x", "A": 3}]})",
         {"BarDate", "A"},
         {{0, {{"A", 1.0}}}}},
        {"no fields", R"({"Data": [{"BarDate": 1, "A": 1}]})", {}, {{0, {}}}},
        {"no data", R"({"Fields": "A", "Data": {}})", {"A"}, {}},
        {"a bad escape keeps the names before it", R"({"Fields": "A,B\\x,C"})", {"A"}, {}},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        OptionsVolumeMapStudyResponse response;
        OptionsVolumeMapStudyContext::ParseReply(downloads_test::Parse(item.reply), response);
        EXPECT_EQ(response.fields, item.fields);
        EXPECT_EQ(response.rows, item.rows);
    }
}

TEST_F(HistoricalDownloadsTest, StudyDataSendsNothingWithoutASymbolAndDeliversNothingOnFailure)
{
    int calls = 0;
    const auto count = [&calls](const OptionsVolumeMapStudyRequest&,
                                std::shared_ptr<OptionsVolumeMapStudyResponse>) { ++calls; };
    // Run is called directly on the test's thread, so these contexts can live on the stack and no
    // wait for workers is needed.
    OptionsVolumeMapStudyContext empty({"", 3, 0, 0, ""}, count, client.get());
    empty.Run();
    EXPECT_EQ(service.CountCalls("/data/ovmstudy"), 0);

    service.SetFault(FakeFault::Json500);
    OptionsVolumeMapStudyContext failing({"SPY", 3, 0, 0, ""}, count, client.get());
    failing.Run();
    failing.Run(); // a context sends once
    EXPECT_EQ(service.CountCalls("/data/ovmstudy"), 1);
    EXPECT_EQ(calls, 0);
    // The event stays unsignalled after a failure, so code waiting on it needs a timeout to notice
    // that no answer came.
    EXPECT_EQ(failing.GetEvent().Wait(0), WAIT_TIMEOUT);
}
