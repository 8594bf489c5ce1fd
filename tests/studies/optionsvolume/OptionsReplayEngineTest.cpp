// The options replay engine's values on canned histories (a missing bar, a
// missing leg, entries out of order, a credit spread, stock only), its hover
// text, and a request that never calls back once the engine is gone.
#include "studies/optionsvolume/OptionsReplayEngine.h"

#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "dataservice/lookback/LookbackManager.h"
#include "dataservice/lookback/WorkerThread.h"
#include "studies/optionsvolume/ReplayServices.h"
#include "tests/dataservice/DataServiceFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace replay_engine_test
{
// Day i is i times 86400 seconds after the first, weekends included, so a position in a test's
// price list is also its bar's index in the chart data.
std::int32_t Day(int i) { return DateFromYyyymmdd(20240102) + i * 86400; }

// Holds an engine made without a client. The tests fill its spread, start time and reply by hand,
// so values and hover text are checked with no request sent.
struct Fixture
{
    CDataSet set{"AAA", 0, false, 0, 0};
    CField output{"Replay"};
    OptionsReplayEngine engine;

    explicit Fixture(const std::vector<double>& closes)
    {
        set.AddStandardFields();
        // Each bar gets one price for open, high, low and close, so the stock's value on a day can
        // be read straight from the list given to the constructor.
        for (size_t i = 0; i < closes.size(); ++i)
            set.AppendBar(Day(static_cast<int>(i)), closes[i], closes[i], closes[i], closes[i], 0, 0);
        output.SetCount(static_cast<int>(closes.size()));
        // The replay starts on the first bar, which makes index 0 the base of each change and
        // percentage the tests expect.
        engine.startTime = Day(0);
    }
    // Strike, expiration and call flag keep their defaults here, since valuation looks a leg's
    // history up by symbol. A test that needs them, such as the hover text one, sets them
    // afterwards.
    void AddLeg(const std::string& symbol, int quantity, bool stock = false)
    {
        OptionSpread::Leg leg;
        leg.symbol = symbol;
        leg.quantity = quantity;
        leg.isStock = stock;
        engine.spread.legs.push_back(leg);
    }
    // prices by day; NaN leaves the day out.
    void AddEntry(const std::string& symbol, const std::vector<double>& prices)
    {
        // The reply is made with the first entry. A test that adds no entry leaves it null, which
        // is the case the stock-only test covers.
        if (!engine.reply)
            engine.reply = std::make_shared<COptionsHistoricalResponse>();
        OptionsHistoricalEntry entry{symbol, {}};
        // The date comes from the position in the list and not from the number of bars stored, so
        // a skipped day does not shift later ones: {1.0, 1.5, NaN, 2.0} gives three bars, dated
        // day 0, 1 and 3.
        for (size_t i = 0; i < prices.size(); ++i)
            if (!std::isnan(prices[i]))
            {
                OptionsHistoricalBar bar;
                bar.barDate = Day(static_cast<int>(i));
                bar.value = prices[i];
                entry.bars.push_back(bar);
            }
        engine.reply->data.push_back(entry);
    }
    // Tests call this several times on one fixture with different modes. Clearing the output first
    // keeps values of the previous run from passing for new ones, and the count must be set again
    // before the engine writes.
    std::vector<double> Run(int mode)
    {
        output.Clear();
        output.SetCount(set.GetCount());
        engine.ComputeValues(mode, set, output, set.GetCount());
        std::vector<double> values;
        for (int i = 0; i < output.count(); ++i)
            values.push_back(output.value(i));
        return values;
    }
};

// NaN compares unequal even to itself, which is why AddEntry tests for it with isnan. It marks a
// gap in the input, while kNone marks a gap in the output.
const double kNaN = std::nan("");
constexpr double kNone = NO_VALUE;
using Mode = OptionsReplayEngine::Mode;

TEST(OptionsReplayEngine, OptionLegsAreValuedFromTheirOwnHistory)
{
    Fixture f({100, 101, 102, 103});
    f.AddLeg("AAA C100", 1);
    f.AddLeg("AAA C105", -1);
    // Entries in the other order: each leg finds its own by symbol.
    f.AddEntry("AAA C105", {1.0, 1.5, kNaN, 2.0});
    f.AddEntry("AAA C100", {3.0, 4.0, 5.0, 6.0});
    // One contract counts 100 times its price: (3.0 - 1.0) x 100 = 200, then (4.0 - 1.5) x 100 =
    // 250. Day 2 has no C105 bar, and day 3 resumes with (6.0 - 2.0) x 100 = 400.
    EXPECT_EQ(f.Run(OptionsReplayEngine::kDollarValue), (std::vector<double>{200, 250, kNone, 400}))
        << "a day one leg lacks stays empty";
    // Each value less the 200 of the start day, so the gap on day 2 stays a gap and does not end
    // the series.
    EXPECT_EQ(f.Run(OptionsReplayEngine::kDollarChange), (std::vector<double>{0, 50, kNone, 200}));
    // The same changes over the start value: 50 / 200 is 25 percent and 200 / 200 is 100 percent.
    EXPECT_EQ(f.Run(OptionsReplayEngine::kPercentChange), (std::vector<double>{0, 25, kNone, 100}));

    // Takes out the entry added last, that of C100. The history of C105 is still there, yet a
    // spread with one leg unpriced is not valued in part.
    f.engine.reply->data.pop_back();
    EXPECT_EQ(f.Run(OptionsReplayEngine::kDollarValue), (std::vector<double>(4, kNone)))
        << "a leg without its history: no values";
}

TEST(OptionsReplayEngine, ACreditSpreadsGainIsPositive)
{
    Fixture f({100, 100});
    // A sold option has a negative value: -200 at the start and -100 a day later, when it has
    // become cheaper to buy back.
    f.AddLeg("AAA C100", -1);
    f.AddEntry("AAA C100", {2.0, 1.0});
    // The gain of 100 is divided by the size of the start value, 200, and not by -200, which would
    // turn the gain into -50 percent.
    EXPECT_EQ(f.Run(OptionsReplayEngine::kPercentChange), (std::vector<double>{0, 50}));
    EXPECT_EQ(f.Run(OptionsReplayEngine::kDollarChange), (std::vector<double>{0, 100}));
}

TEST(OptionsReplayEngine, AStartValueOfZeroWritesNoChange)
{
    Fixture f({100, 100});
    f.AddLeg("AAA C100", 1);
    // The option starts at 0.0, so the spread's start value is zero and a percentage would divide
    // by it.
    f.AddEntry("AAA C100", {0.0, 1.0});
    // The dollar change could be computed as 100, but it is left empty as well, the start day
    // included, so both change modes behave alike.
    EXPECT_EQ(f.Run(OptionsReplayEngine::kDollarChange), (std::vector<double>{kNone, kNone}));
    EXPECT_EQ(f.Run(OptionsReplayEngine::kPercentChange), (std::vector<double>{kNone, kNone}));
}

TEST(OptionsReplayEngine, StockAndOptionsEndAtTheFirstMissingDay)
{
    Fixture f({100, 102, 104, 106});
    f.AddLeg("AAA", 100, true);
    f.AddLeg("AAA P95", 1);
    // Day 3 has a price again after the gap, so the test can tell a series that ends from one that
    // merely skips a day.
    f.AddEntry("AAA P95", {1.0, 0.5, kNaN, 0.25});
    // 100 shares at 100 plus one put at 1.0 x 100 make 10100, then 10200 + 50 = 10250. Day 3 could
    // be valued from its bars but stays empty, whereas a spread of options alone resumes after a
    // gap.
    EXPECT_EQ(f.Run(OptionsReplayEngine::kDollarValue), (std::vector<double>{10100, 10250, kNone, kNone}));
    EXPECT_EQ(f.Run(OptionsReplayEngine::kDollarChange), (std::vector<double>{0, 150, kNone, kNone}));
}

TEST(OptionsReplayEngine, StockOnlyNeedsNoReply)
{
    Fixture f({50, 55, 45});
    f.AddLeg("AAA", 100, true);
    // The engine treats a lone stock leg as a case of its own, and the values below depend on it:
    // no reply was ever set.
    ASSERT_TRUE(f.engine.IsSingleStockLeg());
    // For a lone stock leg the dollar value is the close itself, not multiplied by the 100 shares.
    EXPECT_EQ(f.Run(OptionsReplayEngine::kDollarValue), (std::vector<double>{50, 55, 45}));
    // The change does count the shares: (55 - 50) x 100 = 500 and (45 - 50) x 100 = -500.
    EXPECT_EQ(f.Run(OptionsReplayEngine::kDollarChange), (std::vector<double>{0, 500, -500}));
    EXPECT_EQ(f.Run(OptionsReplayEngine::kPercentChange), (std::vector<double>{0, 10, -10}));
}

TEST(OptionsReplayEngine, HoverTextListsTheLegs)
{
    Fixture f({100});
    f.AddLeg("AAA", 100, true);
    f.AddLeg("AAA C100", -2);
    // The option leg was added last, so back() is that leg and the stock leg in front of it stays
    // untouched.
    f.engine.spread.legs.back().isCall = true;
    f.engine.spread.legs.back().strike = 100;
    f.engine.spread.legs.back().expiration = DateFromYyyymmdd(20240119);
    std::string title, body;
    f.engine.BuildHoverText("AAA", title, body);
    // A search backwards from position 0 can match nowhere but at the start, so this checks a
    // prefix.
    EXPECT_EQ(title.rfind("Spread: ", 0), 0u);
    ASSERT_NE(body.find('\n'), std::string::npos);
    EXPECT_EQ(body.substr(0, body.find('\n')), "Buy 100 AAA");
    // The same trick for the second line: the match must begin right after the first line break.
    // The sign of the quantity becomes the word Sell, and the number is shown without it.
    EXPECT_EQ(body.rfind("Sell 2 ", body.find('\n') + 1), body.find('\n') + 1);
    // Line breaks stand between legs and do not follow the last one.
    EXPECT_NE(body.back(), '\n');
}

class OptionsReplayEngineRequestTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        StartSession(MakeClient());
    }
    void TearDown() override
    {
        // Lets requests still queued finish before the base fixture takes its session down.
        client->WaitForQueuedRequests();
        DataServiceFixture::TearDown();
    }
};

// The result of RequestHistory tells whether the history is already there, not whether a request
// went out. It is false with no legs, false when it sends, false while one runs, and true once a
// reply has been accepted.
TEST_F(OptionsReplayEngineRequestTest, OneRequestThenTheReplyOnlyWhenAccepted)
{
    OptionsReplayEngine engine(client.get());
    EXPECT_FALSE(engine.RequestHistory({})) << "no legs, no request";
    OptionSpread::Leg leg;
    leg.symbol = "AAA 240119C100";
    leg.quantity = 1;
    engine.spread.legs.push_back(leg);
    engine.startTime = DateFromYyyymmdd(20240105);
    std::shared_ptr<COptionsHistoricalResponse> delivered;
    std::atomic<bool> heard{false};
    EXPECT_FALSE(engine.RequestHistory(
        [&](std::shared_ptr<COptionsHistoricalResponse> reply)
        {
            // The reply is stored before the flag is set, so a reader that sees the flag also
            // finds the reply.
            delivered = std::move(reply);
            heard = true;
        }));
    EXPECT_FALSE(engine.RequestHistory({})) << "the running request is not sent twice";
    client->WaitForQueuedRequests();
    ASSERT_TRUE(heard);
    EXPECT_EQ(service.CountCalls("/data/optionshistorical"), 1);
    // A reply object other than the one delivered is refused. The refusal does not end the
    // request, since the delivered reply is still accepted on the next line.
    EXPECT_FALSE(engine.AcceptReply(std::make_shared<COptionsHistoricalResponse>()));
    ASSERT_TRUE(engine.AcceptReply(delivered));
    // Delivery alone did not change the engine's state; AcceptReply did. Until the owner calls it,
    // the history does not count as present.
    EXPECT_TRUE(engine.RequestHistory({}));
}

TEST_F(OptionsReplayEngineRequestTest, ResetAndDestructionSilenceTheRunningRequest)
{
    std::atomic<int> calls{0};
    // The service answers late, so the reset or the destruction falls while the request is still
    // running.
    service.SetDelay(300);
    for (bool destroy : {false, true})
    {
        auto engine = std::make_unique<OptionsReplayEngine>(client.get());
        OptionSpread::Leg leg;
        leg.symbol = "AAA 240119C100";
        leg.quantity = 1;
        engine->spread.legs.push_back(leg);
        engine->RequestHistory([&calls](std::shared_ptr<COptionsHistoricalResponse>) { ++calls; });
        if (destroy)
            engine.reset();
        else
            engine->Reset();
        // Waiting inside the loop matters for the Reset pass: the engine is still alive when the
        // answer comes, so the silence is due to Reset and not to the destructor at the end of the
        // pass.
        client->WaitForQueuedRequests();
    }
    EXPECT_EQ(calls, 0);
}
// The chain as of the start date from the fake service (strikes 95, 100 and
// 105 of one expiration), with a strategy builder that yields a spread only
// from a chosen strike range on.
class OptionsReplayEngineChainTest : public OptionsReplayEngineRequestTest
{
protected:
    void SetUp() override
    {
        OptionsReplayEngineRequestTest::SetUp();
        lookback = std::make_unique<LookbackManager>(client.get());
        // The engine reaches the lookback manager through this global setting, so it must be in
        // place before a test subscribes to a chain.
        SetLookbackManager(lookback.get());
        SetReplayStrategyBuilder(
            [this](const CBitArray& strategies, const OptionListIndexed& chain, double price, int range,
                   std::vector<OptionSpread>& out, std::int32_t asOf)
            {
                ranges.push_back(range);
                askedPrice = price;
                askedAsOf = asOf;
                // Any set without bit 6 is recorded as -1, which differs from the initial 0, so a
                // wrong strategy can be told from a builder that was never called.
                askedType = strategies.TestBit(6) ? 6 : -1;
                // An untouched output list is how the builder reports that it found nothing. The
                // test for an empty chain also guards the begin() calls below.
                if (range < firstYieldingRange || chain.calls.empty())
                    return;
                OptionSpread spread;
                spread.strategyType = 6;
                const auto& strikes = chain.calls.begin()->second->strikes;
                // Takes the first strike of the first expiration, one contract bought. Which
                // option it is does not matter to the tests, just that one leg arrives.
                spread.legs.push_back(OptionSpread::Leg::LegFromOption(*strikes.begin()->second, 1, {}));
                out.push_back(spread);
            });
    }
    void TearDown() override
    {
        // The order counts. The builder captures this fixture, so it goes first; worker threads
        // and requests then finish while the lookback manager still exists; the global pointer is
        // cleared before the manager it points to is destroyed.
        SetReplayStrategyBuilder(nullptr);
        EXPECT_TRUE(WorkerThread::WaitForAll(60000));
        client->WaitForQueuedRequests();
        SetLookbackManager(nullptr);
        lookback.reset();
        OptionsReplayEngineRequestTest::TearDown();
    }

    // A plain function pointer cannot capture, so the fixture travels as the user word and is cast
    // back here. A list is counted when both the code and the list's own state say loaded.
    static void OnList(CON_type code, COptionList* list, FeedUserWord user)
    {
        auto* self = reinterpret_cast<OptionsReplayEngineChainTest*>(user);
        if (code == CON_LOADED && list->state == OPTIONLIST_LOADED)
            ++self->loaded;
    }

    std::unique_ptr<LookbackManager> lookback;
    std::vector<int> ranges;
    int firstYieldingRange = 2;
    double askedPrice = 0;
    std::int32_t askedAsOf = 0;
    int askedType = 0;
    std::atomic<int> loaded{0};
};

TEST_F(OptionsReplayEngineChainTest, TheStartDaysChainGivesTheFirstSpreadOfTheWidenedRanges)
{
    OptionsReplayEngine engine(client.get());
    engine.startTime = DateFromYyyymmdd(20240105);
    engine.startPrice = 101.5;
    engine.SubscribeOptionList("IBM", &OnList, reinterpret_cast<FeedUserWord>(this));
    ASSERT_NE(engine.optionList, nullptr);
    // The chain arrives asynchronously, and BuildIndexedList below needs the loaded list.
    ASSERT_TRUE(uitest::PumpUntil([&] { return loaded.load() == 1; }));
    EXPECT_EQ(service.CountCalls("/data/lookback"), 1);

    engine.BuildIndexedList();
    ASSERT_TRUE(engine.indexedList);
    // Three strikes with a call and a put each make six rows.
    EXPECT_EQ(engine.optionTable.GetCount(), 6u);
    engine.BuildSpread(6);
    // The builder yields nothing at 0 and 1 and a spread at 2, so a wider range is not tried after
    // that.
    EXPECT_EQ(ranges, (std::vector<int>{0, 1, 2})) << "stops at the first range that yields";
    EXPECT_EQ(askedType, 6);
    EXPECT_EQ(askedPrice, 101.5);
    EXPECT_EQ(askedAsOf, engine.startTime);
    ASSERT_EQ(engine.spread.legs.size(), 1u);
    EXPECT_EQ(engine.spread.strategyType, 6);

    // No candidate at any range: the spread stays as it was.
    firstYieldingRange = 9;
    ranges.clear();
    engine.BuildSpread(6);
    EXPECT_EQ(ranges.size(), 5u);
    EXPECT_EQ(engine.spread.legs.size(), 1u);

    // Drops what was derived from the chain, that is the list, its index and the spread, but keeps
    // the start price.
    engine.Reset();
    EXPECT_EQ(engine.optionList, nullptr);
    EXPECT_FALSE(engine.indexedList);
    EXPECT_TRUE(engine.spread.legs.empty());
    EXPECT_EQ(engine.startPrice, 101.5) << "the start stays";
}

TEST_F(OptionsReplayEngineChainTest, AResetEngineHearsNothingOfItsChain)
{
    service.SetDelay(300);
    for (bool destroy : {false, true})
    {
        loaded = 0;
        auto engine = std::make_unique<OptionsReplayEngine>(client.get());
        // The two passes ask for different days, so the second does not repeat the request of the
        // first.
        engine->startTime = DateFromYyyymmdd(destroy ? 20240108 : 20240109);
        engine->SubscribeOptionList("IBM", &OnList, reinterpret_cast<FeedUserWord>(this));
        if (destroy)
            engine.reset();
        else
            engine->Reset();
        client->WaitForQueuedRequests();
        // Pumping gives a callback posted to this thread its chance to run. Without it the count
        // could still be zero just because nothing had been delivered yet.
        uitest::Pump(50);
        EXPECT_EQ(loaded, 0);
    }
}
} // namespace replay_engine_test
