/*
 * Tests the loader that turns one symbol-header call into a volatility record, using a fake data
 * service and a fake bar feed. A test scripts the service reply and the feed, runs the loader
 * through RequestRunner, waits for the workers and then looks at what the callbacks stored in an
 * Outcome. The loader keeps the service's values unless the historical ones come back as zero;
 * then it requests daily bars and computes them, or reports a message when there are no bars. The
 * other cases cover a failed call, a loader disarmed while waiting, the bar arithmetic by itself
 * and delivery through SymbolHeaderService.
 */
#include "tests/dataservice/DataServiceFixture.h"

#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "tests/fakes/FakeFeed.h"

#include <cfloat>
#include <cmath>

namespace volatility_test
{
// Collects what the callbacks from MakeLoader deliver. They take the lock because the loader runs
// on a worker; tests read the vectors without it, but only after WaitForAll has returned.
struct Outcome
{
    std::mutex lock;
    std::vector<SymbolVolatilityInfo> records;
    std::vector<SymbolHeaderRequest> requests;
    std::vector<std::string> messages;
};

// Daily bars with these closes, one day apart.
std::vector<CFakeFeed::Bar> Bars(const std::vector<double>& closes)
{
    std::vector<CFakeFeed::Bar> bars;
    // Times are in seconds, so 86400 is one day. Weekends are not skipped: 30 closes run from 2 to
    // 31 January.
    std::int32_t day = MakeLocalTime(2023, 1, 2, 0, 0, 0);
    for (double close : closes)
    {
        CFakeFeed::Bar bar;
        bar.time = day;
        // Flat bars leave the close as the only price that can shape a result.
        bar.open = bar.high = bar.low = bar.close = close;
        bar.volume = 1000;
        bars.push_back(bar);
        day += 86400;
    }
    return bars;
}

// The sample deviation of the last n log returns, annualised, in percent.
double Expected(const std::vector<double>& closes, std::size_t n)
{
    std::vector<double> returns;
    // Starts at 1 because a return needs the close before it, so 30 closes give 29 returns.
    for (std::size_t i = 1; i < closes.size(); ++i)
        returns.push_back(std::log(closes[i] / closes[i - 1]));
    // With 29 returns, n = 20 starts at index 9, while n = 45 starts at 0 and takes all 29.
    const std::size_t first = returns.size() > n ? returns.size() - n : 0;
    double sum = 0.0;
    double squares = 0.0;
    for (std::size_t i = first; i < returns.size(); ++i)
    {
        sum += returns[i];
        squares += returns[i] * returns[i];
    }
    // Divides by the period asked for, not by the number of returns found: 29 returns with n = 45
    // still use 45 and 44. n must be above 1.
    const double nn = static_cast<double>(n);
    // The sum of squares less sum * sum / n equals the squared distances from the mean, without a
    // second pass. 252 trading days turn the daily figure into a yearly one.
    return 100.0 * std::sqrt((squares - sum * sum / nn) / (nn - 1.0)) * std::sqrt(252.0);
}
} // namespace volatility_test

// Adds a started client session and a fresh feed to the service fixture, plus helpers to script
// the header reply and to run a loader to its end.
class HistoricalVolatilityLoaderTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        StartSession(MakeClient());
    }
    void TearDown() override
    {
        // Loaders hold raw pointers to the client and the feed, so the workers must finish and the
        // feed go idle before either is torn down.
        RequestRunner::WaitForAll();
        ASSERT_TRUE(feed.WaitIdle());
        DataServiceFixture::TearDown();
    }

    // The callbacks capture the outcome by reference, so it has to outlive the run. The loader is
    // only built here, which lets the query test use it without starting a request.
    std::shared_ptr<HistoricalVolatilityLoader> MakeLoader(const std::string& symbol, std::int32_t date,
                                                           volatility_test::Outcome& outcome)
    {
        return std::make_shared<HistoricalVolatilityLoader>(
            SymbolHeaderRequest{symbol, date, "t"},
            [&outcome](SymbolHeaderRequest request, SymbolVolatilityInfo info)
            {
                std::lock_guard<std::mutex> guard(outcome.lock);
                outcome.requests.push_back(request);
                outcome.records.push_back(info);
            },
            [&outcome](const std::string& text)
            {
                std::lock_guard<std::mutex> guard(outcome.lock);
                outcome.messages.push_back(text);
            },
            client.get(), &feed);
    }

    // Blocks until the loader is done, so the caller can read its outcome straight away. The
    // runner is given the shared pointer beside the raw one, so the loader does not depend on the
    // caller's reference.
    void RunLoader(const std::shared_ptr<HistoricalVolatilityLoader>& loader)
    {
        RequestRunner(loader.get(), loader).Run();
        RequestRunner::WaitForAll();
    }

    // Replaces the default header reply with one whose six historical values all equal hv. CIVPut
    // is not sent.
    void ServeHeader(double hv, double civCall)
    {
        Json::Value reply(Json::objectValue);
        reply["Symbol"] = "AAA";
        for (const char* key : {"HV5", "HV20", "HV45", "HV60", "HV90", "HV180"})
            reply[key] = hv;
        reply["CIVCall"] = civCall;
        service.SetReply("/data/spreadsymbolheader", reply);
    }

    CFakeFeed feed;
};

TEST_F(HistoricalVolatilityLoaderTest, Query)
{
    volatility_test::Outcome outcome;
    // A date of -1 stands for no date and leaves asofdate out. The slash in the symbol is
    // percent-encoded as %2F.
    EXPECT_EQ(MakeLoader("BRK/B", -1, outcome)->BuildQuery(), "&symbol=BRK%2FB");
    EXPECT_EQ(MakeLoader("AAA", 20240105, outcome)->BuildQuery(), "&symbol=AAA&asofdate=20240105");
}

TEST_F(HistoricalVolatilityLoaderTest, ServiceValuesArriveInPercent)
{
    volatility_test::Outcome outcome;
    RunLoader(MakeLoader("AAA", 20240105, outcome));
    ASSERT_EQ(outcome.records.size(), 1u);
    EXPECT_EQ(outcome.requests[0], (SymbolHeaderRequest{"AAA", 20240105, "t"}));
    EXPECT_EQ(service.Calls().at(0).Get("asofdate"), "20240105");
    const SymbolVolatilityInfo& info = outcome.records[0];
    EXPECT_EQ(info.statusText, "1");
    EXPECT_EQ(info.secondText, "");
    EXPECT_EQ(info.fifthText, "0");
    EXPECT_EQ(info.symbol, "AAA");
    // A record built from service values keeps -1 here even though the request named 20240105; a
    // record computed from bars carries today's date.
    EXPECT_EQ(info.date, -1);
    EXPECT_DOUBLE_EQ(info.hv5, 18.0);
    EXPECT_DOUBLE_EQ(info.hv180, 23.0);
    EXPECT_DOUBLE_EQ(info.civCall, 31.0);
    EXPECT_DOUBLE_EQ(info.civPut, 33.0); // sent as text
    // Usable service values must not cost a history request.
    EXPECT_EQ(feed.GetHistoryRequestCount("AAA"), 0);
}

// A value the service leaves out is the missing value, not a tiny number, and
// it is no reason to compute the others from bars.
TEST_F(HistoricalVolatilityLoaderTest, MissingValuesStayMissing)
{
    Json::Value reply(Json::objectValue);
    reply["Symbol"] = "AAA";
    // HV20 is text that is no number, while HV5 and CIVPut are absent; both kinds must end as
    // DBL_MIN.
    reply["HV20"] = "n/a";
    service.SetReply("/data/spreadsymbolheader", reply);
    volatility_test::Outcome outcome;
    RunLoader(MakeLoader("AAA", -1, outcome));
    ASSERT_EQ(outcome.records.size(), 1u);
    for (double value : {outcome.records[0].hv5, outcome.records[0].hv20, outcome.records[0].civPut})
        EXPECT_EQ(value, DBL_MIN);
    EXPECT_EQ(feed.GetHistoryRequestCount("AAA"), 0);
}

TEST_F(HistoricalVolatilityLoaderTest, WithoutHistoricalValuesTheyAreComputedFromDailyBars)
{
    std::vector<double> closes;
    // The closes zigzag upwards, 100.0, 101.6, 100.2, 101.8, so the returns have both signs. Their
    // number is enough for the 5 and 20 periods but not for 45 or 180.
    for (int i = 0; i < 30; ++i)
        closes.push_back(100.0 + (i % 2 == 0 ? 0.0 : 1.5) + 0.1 * i);
    feed.SetHistory("AAA", volatility_test::Bars(closes));
    ServeHeader(0.0, 0.31); // implied volatilities alone do not count
    volatility_test::Outcome outcome;
    RunLoader(MakeLoader("AAA", -1, outcome));
    ASSERT_EQ(outcome.records.size(), 1u);
    const SymbolVolatilityInfo& info = outcome.records[0];
    // The status text tells the two sources apart: empty for a computed record, "1" for one from
    // the service.
    EXPECT_EQ(info.statusText, "");
    EXPECT_EQ(info.symbol, "AAA");
    EXPECT_EQ(info.date, TodayLocal());
    EXPECT_NEAR(info.hv5, volatility_test::Expected(closes, 5), 1e-9);
    EXPECT_NEAR(info.hv20, volatility_test::Expected(closes, 20), 1e-9);
    // Fewer returns than the period: what exists, over the period's divisor.
    EXPECT_NEAR(info.hv45, volatility_test::Expected(closes, 45), 1e-9);
    EXPECT_GT(info.hv180, 0.0);
    // Bars cannot yield implied volatilities, and the 0.31 the service sent is not carried into
    // the computed record.
    EXPECT_EQ(info.civCall, 0.0);
    EXPECT_EQ(info.civPut, 0.0);
    EXPECT_TRUE(outcome.messages.empty());
    // The data set count means something only once the feed has finished its own work.
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetDataSetCounts().second, 0); // the data set was let go
}

TEST_F(HistoricalVolatilityLoaderTest, NoBarsGivesTheMessage)
{
    // The zero reply below sends the loader to the feed, and the failing history then leaves it
    // nothing to compute from.
    feed.SetHistoryFails("AAA");
    ServeHeader(0.0, 0.0);
    volatility_test::Outcome outcome;
    RunLoader(MakeLoader("AAA", -1, outcome));
    EXPECT_TRUE(outcome.records.empty());
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"No Data Found"});
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
}

TEST_F(HistoricalVolatilityLoaderTest, AFailedCallDeliversNothing)
{
    service.SetFault(FakeFault::Json500);
    volatility_test::Outcome outcome;
    RunLoader(MakeLoader("AAA", -1, outcome));
    EXPECT_TRUE(outcome.records.empty());
    // Unlike the case without bars, a failed service call is silent: no record and no message.
    EXPECT_TRUE(outcome.messages.empty());
}

TEST_F(HistoricalVolatilityLoaderTest, ADisarmedLoaderCallsNothing)
{
    // A feed whose history never answers: the loader waits for its bars until disarmed.
    class SilentFeed : public CFakeFeed
    {
    public:
        // Signals instead of answering, which tells the test that the loader has reached the point
        // where it waits for bars.
        void RequestHistory(CDataSetHeader*) override { requested.SetEvent(); }
        // Manual reset, initially unset: once raised it stays raised, whether the test starts to
        // wait before or after.
        CEvent requested{false, true};
    } silent;
    ServeHeader(0.0, 0.0);
    volatility_test::Outcome outcome;
    // Built by hand because MakeLoader passes the fixture's feed, and this case needs the silent
    // one.
    auto loader = std::make_shared<HistoricalVolatilityLoader>(
        SymbolHeaderRequest{"AAA", -1, "t"},
        [&outcome](SymbolHeaderRequest, SymbolVolatilityInfo info) { outcome.records.push_back(info); },
        [&outcome](const std::string& text) { outcome.messages.push_back(text); }, client.get(), &silent);
    std::shared_ptr<void> disarm = HistoricalVolatilityLoader::MakeDisarmHandle(loader);
    RequestRunner(loader.get(), loader).Run();
    loader.reset();
    // Disarming any earlier could stop the loader before it asks for history and miss the wait
    // under test. The 60000 ms are only an upper limit.
    ASSERT_EQ(silent.requested.Wait(60000), WAIT_OBJECT_0);
    // Releasing the handle is what disarms the loader.
    disarm.reset();
    RequestRunner::WaitForAll(); // the wait ends with the disarm, not after 15 s
    EXPECT_TRUE(outcome.records.empty());
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(silent.GetDataSetCounts().second, 0);
}

TEST_F(HistoricalVolatilityLoaderTest, ReturnsThatSumToZeroStillVary)
{
    CDataSet set("AAA", 0, false, 0, 0);
    set.AddStandardFields();
    const double closes[] = {100.0, 110.0, 100.0, 110.0, 100.0, 110.0, 100.0};
    for (int i = 0; i < 7; ++i)
        set.AppendBar(MakeLocalTime(2023, 1, 2 + i, 0, 0, 0), closes[i], closes[i], closes[i], closes[i], 1,
                      0);
    set.Lock();
    const SymbolVolatilityInfo info = ComputeVolatilityFromBars(set);
    set.Unlock();
    EXPECT_GT(info.hv5, 0.0);
    // The six returns alternate between +0.0953 and -0.0953 and cancel out over the series. Period
    // 5 skips the first: squares 0.0454, sum -0.0953, which gives about 165.7 percent.
    EXPECT_NEAR(info.hv5, volatility_test::Expected({100, 110, 100, 110, 100, 110, 100}, 5), 1e-9);

    CDataSet empty("BBB", 0, false, 0, 0);
    empty.AddStandardFields();
    const SymbolVolatilityInfo none = ComputeVolatilityFromBars(empty);
    // Without bars the result is 0.0, not the DBL_MIN that marks a value missing from a service
    // reply.
    EXPECT_EQ(none.hv20, 0.0);
}

TEST_F(HistoricalVolatilityLoaderTest, TheHeaderServiceDeliversToTheCache)
{
    SymbolHeaderService headers(client.get(), &feed);
    std::shared_ptr<const SymbolHeaderResponse> heard;
    std::shared_ptr<void> request = headers.StartSymbolHeaderRequest(
        "AAA", -1,
        [&heard](std::shared_ptr<const SymbolHeaderResponse> response) { heard = std::move(response); });
    ASSERT_TRUE(request);
    RequestRunner::WaitForAll();
    // The callback must have run by the time WaitForAll returns; nothing else is waited for.
    ASSERT_TRUE(heard);
    EXPECT_DOUBLE_EQ(heard->hv20, 19.0);
    EXPECT_FALSE(service.Calls().at(0).Has("asofdate"));
}
