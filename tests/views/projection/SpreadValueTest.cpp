// The historical spread value study: the legs' closes summed in the value
// modes, the greek history with the live greeks on the last bar, a stock
// leg's delta, mode switches that reuse the held reply.
#include "views/projection/SpreadValue.h"

#include "core/data/SnapshotCache.h"
#include "tests/views/projection/ProjectionTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace spreadvaluetest
{
// The feed stores the leg's bars under the prefixed symbol, while the greek history is requested
// and answered under the bare key. The expiration lies far beyond the five chart days.
OptionSpread::Leg CallLeg(const std::string& key, int quantity)
{
    OptionSpread::Leg leg;
    leg.symbol = "O:" + key;
    leg.key = key;
    leg.isCall = true;
    leg.strike = 100;
    leg.expiration = projtest::Day(200);
    leg.quantity = quantity;
    return leg;
}

OptionSpread::Leg StockLeg(int quantity)
{
    OptionSpread::Leg leg;
    leg.symbol = "IBM";
    leg.isStock = true;
    leg.quantity = quantity;
    return leg;
}

// Builds n daily bars whose four prices all equal close. A firstDay above 0 gives a leg that
// starts trading after the chart's first bar.
std::vector<CFakeFeed::Bar> Flat(int n, double close, int firstDay = 0)
{
    std::vector<CFakeFeed::Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.push_back({projtest::Day(firstDay + i), close, close, close, close, 10.0, 1.0});
    return bars;
}

// Joins a five-bar chart, a fake feed for the legs' closes and a recorded greek request. Send,
// Reply and LiveQuote supply the three inputs of the value: bars, greek history and live greeks.
class SpreadValueTest : public projtest::ProjectionChartFixture
{
protected:
    void SetUp() override
    {
        LoadChart("IBM", projtest::Rising(5));
        study = std::make_unique<SpreadValue>(nullptr, &chart, 5, &spreadSignal, &quoteSignal,
                                              [this](CSnapshot* quote, OptionSpreadCalculatedNonsense& values)
                                              {
                                                  auto it = liveDelta.find(quote->GetSymbol());
                                                  if (it == liveDelta.end())
                                                      return false;
                                                  values.delta = it->second;
                                                  values.impliedVolatility = 0.3;
                                                  return true;
                                              });
        study->GetHistory().services.starter =
            [this](const HistoricalLegIVRequest& request, LegIVHistory::Completion done)
        {
            // Both lists grow together, so the last completion belongs to the last request; Reply
            // depends on that.
            requests.push_back(request);
            completions.push_back(std::move(done));
            return std::make_shared<int>(0);
        };
    }
    // Releases the study while the signals, the feed and the chart it was built on still exist.
    void TearDown() override { study.reset(); }

    // Sends the spread and waits for the legs' bars.
    void Send(std::vector<OptionSpread::Leg> legs, int mode, bool force = false)
    {
        OptionSpreadData data;
        data.spread.legs = std::move(legs);
        // The mode is set before the spread is sent, so the study builds its values in the wanted
        // mode from the start.
        study->SetMode(mode);
        spreadSignal(data, force);
        // The legs' bars must have been delivered before Calculate can sum their closes. A failure
        // here leaves this helper, not the calling test.
        ASSERT_TRUE(feed.WaitIdle());
        study->Calculate();
    }
    // Answers the latest request with the same delta and a theta of -0.05 on days 0 to 4. A
    // request must have been made before, as back() needs a non-empty list.
    void Reply(const std::string& key, double delta)
    {
        auto map = std::make_shared<HistoricalLegIVResponse::SymbolMap>();
        for (int d = 0; d < 5; ++d)
        {
            HistoricalLegIVResponse::IVAndGreeks record;
            record.delta = delta;
            record.theta = -0.05;
            (*map)[key][projtest::Day(d)] = record;
        }
        HistoricalLegIVResponse reply;
        reply.values = map;
        completions.back()(requests.back(), reply);
    }
    void LiveQuote(const OptionSpread::Leg& leg, double delta)
    {
        liveDelta[leg.symbol] = delta;
        CSnapshotCache cache(leg.symbol);
        CSnapshot quote(&cache);
        quoteSignal(&quote, false, SpreadSignals::MakeSnapshotCriteria(leg));
    }
    double At(int bar) const { return study->outputs[0]->value(bar); }

    ProjectionSpreadSignal spreadSignal;
    ProjectionLegQuoteSignal quoteSignal;
    std::map<std::string, double> liveDelta;
    std::vector<HistoricalLegIVRequest> requests;
    std::vector<LegIVHistory::Completion> completions;
    std::unique_ptr<SpreadValue> study;
};
} // namespace spreadvaluetest

using spreadvaluetest::CallLeg;
using spreadvaluetest::SpreadValueTest;
using spreadvaluetest::StockLeg;

TEST_F(SpreadValueTest, AStockSpreadIsWorthItsQuantityTimesTheClose)
{
    Send({StockLeg(2)}, SpreadValue::kSpreadValue);
    // Two shares at closes of 100 and 104 give 200 and 208. Shares count one by one here, without
    // a multiplier.
    EXPECT_DOUBLE_EQ(At(0), 200.0);
    EXPECT_DOUBLE_EQ(At(4), 208.0);
    EXPECT_TRUE(requests.empty());
}

TEST_F(SpreadValueTest, OptionLegsCountWithTheirMultiplierAndOnlyFromTheirFirstBar)
{
    // The option has bars on days 2 to 4 only.
    feed.SetHistory("O:IBM C100", spreadvaluetest::Flat(3, 1.50, 2));
    Send({CallLeg("IBM C100", 2)}, SpreadValue::kSpreadValue);
    ASSERT_EQ(study->GetLegData().size(), 1u);
    // Set by hand after Send, so the values must be calculated again to take it in.
    study->GetLegData().begin()->second->SetMultiplier(100);
    study->Calculate();
    // A bar on which a leg has no close yet has no spread value, rather than a partial sum.
    EXPECT_EQ(At(1), DBL_MIN);
    // 1.50 times the multiplier 100 times 2 contracts.
    EXPECT_DOUBLE_EQ(At(2), 300.0);
    EXPECT_DOUBLE_EQ(At(4), 300.0);
    EXPECT_EQ(requests.size(), 1u); // the greek history is asked for in every mode
}

TEST_F(SpreadValueTest, DeltaCountsAStockLegByItsShares)
{
    const struct
    {
        int shares;
        // A hundred shares count as a delta of 1, and the short call adds -0.4: 1 - 0.4 = 0.6, -1
        // - 0.4 = -1.4 and 2 - 0.4 = 1.6.
        double expected;
    } cases[] = {{100, 0.6}, {-100, -1.4}, {200, 1.6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shares);
        feed.SetHistory("O:IBM C100", spreadvaluetest::Flat(5, 1.0));
        const auto call = CallLeg("IBM C100", -1);
        // Forced, so the spread is taken anew in each round although its call leg stays the same.
        Send({StockLeg(c.shares), call}, SpreadValue::kDelta, true);
        Reply("IBM C100", 0.4);
        study->Calculate();
        EXPECT_NEAR(At(0), c.expected, 1e-12);
        // Bar 4 is not checked at this point: it belongs to the live greeks, and from the second
        // round on liveDelta still holds 0.5 from the round before.
        EXPECT_NEAR(At(3), c.expected, 1e-12);
        LiveQuote(call, 0.5);
        study->Calculate();
        // Takes the history's -0.4 out and puts the live -0.5 in: for 100 shares 0.6 + 0.4 - 0.5 =
        // 0.5.
        EXPECT_NEAR(At(4), c.expected + 0.4 - 0.5, 1e-12); // the last bar from the live greeks
    }
}

TEST_F(SpreadValueTest, AModeSwitchRefillsFromTheHeldReplyWithoutANewRequest)
{
    feed.SetHistory("O:IBM C100", spreadvaluetest::Flat(5, 1.0));
    Send({StockLeg(100), CallLeg("IBM C100", 1)}, SpreadValue::kSpreadValue);
    ASSERT_EQ(requests.size(), 1u);
    // The reply arrives while the study shows the spread value, and must be kept for a later greek
    // mode.
    Reply("IBM C100", 0.4);
    study->SetMode(SpreadValue::kTheta);
    // Read without a Calculate in between, so SetMode itself has to refill the output.
    EXPECT_NEAR(At(0), -0.05, 1e-12); // a stock leg adds no theta
    EXPECT_EQ(requests.size(), 1u);
    std::string title;
    study->GetTitle(title);
    EXPECT_EQ(title, "Historical Values: Theta");
    EXPECT_EQ(study->outputs[0]->Name(), "Theta");

    // The same spread again: nothing; forced: rebuilt and asked again.
    OptionSpreadData same;
    same.spread.legs = {StockLeg(100), CallLeg("IBM C100", 1)};
    spreadSignal(same, false);
    EXPECT_EQ(requests.size(), 1u);
    spreadSignal(same, true);
    ASSERT_TRUE(feed.WaitIdle());
    study->Calculate();
    EXPECT_EQ(requests.size(), 2u);
}
