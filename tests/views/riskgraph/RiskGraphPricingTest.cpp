/*
 * Checks the search for a net volatility, the prices of legs and spreads taken from a fake feed,
 * and what the signals hub passes on. The fixture prices one call at a volatility of 30 percent
 * and quotes that value as bid and ask, so pricing and solving must lead back to known numbers.
 * The pricing object reads quotes, volatilities and the day through callbacks into the fixture, so
 * a test can change them after building it. An unknown price or leg volatility is NaN, while a
 * search without a result gives 0.0. The interest rate is shared state that the fixture zeroes
 * first and restores at the end.
 */
#include "views/riskgraph/RiskGraphPricing.h"
#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "options/pricing/OptionValue.h"
#include "tests/fakes/FakeFeed.h"
#include "views/riskgraph/RiskGraphDialogSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <thread>

namespace
{
// Stands for a price that cannot be computed. NaN compares unequal to everything, itself included,
// so it cannot pass for a root.
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// The root finder

TEST(NetVolatilitySolver, Table)
{
    // Each f maps a volatility in percent to a pricing error, and the solver looks for its zero.
    // An expected 0.0 means that no volatility was found.
    struct Case
    {
        const char* name;
        std::function<double(double)> f;
        double expected;
        // A tolerance of 0.0 demands the exact number. The case solved at 40 is 1 + v elsewhere
        // and never changes sign, so it is found only if 40 itself is tried and accepted.
        double tolerance;
    } cases[] = {
        {"linear root", [](double v) { return v - 25.0; }, 25.0, 1e-4},
        {"curved root", [](double v) { return (v - 33.0) * (v + 5.0) / 100.0; }, 33.0, 1e-3},
        {"steep root", [](double v) { return std::exp(v / 20.0) - std::exp(3.0); }, 60.0, 1e-3},
        {"solved at 10", [](double v) { return (v - 10.0) * 1e-6; }, 10.0, 0.0},
        {"solved at 40", [](double v) { return v == 40.0 ? 0.0 : 1.0 + v; }, 40.0, 0.0},
        {"no value at 10", [](double) { return kNoNumber; }, 0.0, 0.0},
        {"root beyond range", [](double v) { return v - 5000.0; }, 0.0, 0.0},
        {"pricing throws", [](double) -> double { throw std::runtime_error("model"); }, 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        // The last case throws out of f. The solver has to catch that and answer 0.0, or the
        // exception would end the test.
        const double got = SolveNetVolatility(c.f);
        EXPECT_NEAR(got, c.expected, c.tolerance) << c.name;
    }
}

// These functions have a root below the range, no root at all, or no value from 100 upwards.
// Whatever the search does with them, it must give 0.0 or a volatility from 0.001 up to, but not
// including, 2000.
TEST(NetVolatilitySolver, StaysInItsRange)
{
    const std::function<double(double)> fs[] = {
        [](double v) { return v - 0.0005; },
        [](double v) { return 1.0 / (v + 1.0); },
        [](double v) { return std::sin(v / 7.0) + 2.0; },
        [](double v) { return v < 100.0 ? -1.0 : kNoNumber; },
    };
    for (const auto& f : fs)
    {
        const double got = SolveNetVolatility(f);
        // A NaN result fails both comparisons, so it is caught here as well.
        EXPECT_TRUE(got == 0.0 || (got >= 0.001 && got < 2000.0)) << got;
    }
}

// ---------------------------------------------------------------------------
// Leg and spread prices from the feed's quotes

void IgnorePricingQuote(CSN_type, CSnapshot*, FeedUserWord) {}

// Holds a feed with four quoted symbols and the callbacks that let a pricing object read them.
// Valuations start empty, so no leg has a volatility until a test enters one.
class SpreadPricing : public testing::Test
{
protected:
    void SetUp() override
    {
        // The rate is saved and zeroed before the call is valued, because a solver working with
        // another rate would not come back to 30 percent.
        previousRate = GetInterestRatePercent();
        SetInterestRatePercent(0.0);
        // The expiry lies 30 days after today to match the 30 days given to the model on the next
        // line.
        expiry = TodayLocal() + 30 * 86400;
        callValue = OptionValueOrMissing(OptionPricingModel::BinomialTree, "a", "c", 100.0, 100.0, 30, 0.0,
                                         0.0, 0.0, 0.30, nullptr);
        // DBL_MIN marks a price that is absent from a quote: UND has only a last price, BIDONLY
        // only a bid, and NOTHING has none.
        Quote("UND", 100.0, DBL_MIN, DBL_MIN);
        Quote("C100", DBL_MIN, callValue, callValue);
        Quote("BIDONLY", DBL_MIN, 2.0, DBL_MIN);
        Quote("NOTHING", DBL_MIN, DBL_MIN, DBL_MIN);
    }
    void TearDown() override
    {
        for (auto& [symbol, handle] : quotes)
            feed.UnsubscribeSnapshot(handle, &IgnorePricingQuote, 0);
        SetInterestRatePercent(previousRate);
    }

    // Subscribes to a symbol and pushes the quote until it is loaded. The assertions end this
    // method only, so SetUp goes on to the next symbol after a failure.
    void Quote(const std::string& symbol, double last, double bid, double ask)
    {
        CSnapshot* handle = feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
        ASSERT_NE(handle, nullptr);
        feed.SubscribeSnapshot(handle, &IgnorePricingQuote, 0);
        // The handle is recorded before the wait, so TearDown also unsubscribes one that never
        // loads.
        quotes[symbol] = handle;
        CFakeFeed::Quote q;
        q.last = last;
        q.bid = bid;
        q.ask = ask;
        q.time = 100;
        for (int i = 0; i < 200 && handle->GetState() != SNAPSHOT_LOADED; ++i)
        {
            ASSERT_TRUE(feed.WaitIdle());
            feed.PushQuote(symbol, q);
            ASSERT_TRUE(feed.WaitIdle());
        }
        ASSERT_EQ(handle->GetState(), SNAPSHOT_LOADED) << symbol;
    }

    // Makes a stock leg for UND and a call struck at 100 for any other symbol. The price is a
    // fixed number or a basis, and the multiplier is 100 unless a test passes another.
    OptionSpread::Leg Leg(const std::string& symbol, std::int32_t quantity, LegPrice price,
                          double multiplier = 100.0)
    {
        OptionSpread::Leg leg;
        leg.symbol = symbol;
        leg.isStock = symbol == "UND";
        leg.isCall = true;
        leg.strike = leg.isStock ? 0.0 : 100.0;
        leg.expiration = leg.isStock ? 0 : expiry;
        leg.quantity = quantity;
        leg.price = price;
        leg.multiplier = multiplier;
        return leg;
    }

    // The callbacks capture the fixture and look things up at each call, so a valuation entered
    // later is seen by a pricing object built earlier.
    RiskGraphPricing Pricing()
    {
        RiskGraphPricing::Sources sources;
        sources.legQuote = [this](const OptionSpread::Leg& leg) -> CSnapshot*
        {
            // Using find keeps an unknown symbol out of the map, where TearDown would otherwise
            // meet a null handle.
            const auto it = quotes.find(leg.symbol);
            return it == quotes.end() ? nullptr : it->second;
        };
        sources.underlyingQuote = [this] { return quotes["UND"]; };
        sources.impliedVolatility = [this](const OptionSpread::Leg& leg) -> std::optional<double>
        {
            const auto it = valuations.find(leg.symbol);
            if (it == valuations.end())
                return std::nullopt;
            return it->second;
        };
        sources.today = [] { return TodayLocal(); };
        return RiskGraphPricing(sources);
    }

    CFakeFeed feed;
    std::map<std::string, CSnapshot*> quotes;
    std::map<std::string, double> valuations;
    std::int32_t expiry = 0;
    double callValue = 0.0;
    double previousRate = 0.0;
};

// A fixed price is returned as it stands, a basis is read from the quote, and the market price
// uses whichever price the quote has.
TEST_F(SpreadPricing, LegPricesByBasisAndMarketPrices)
{
    const RiskGraphPricing pricing = Pricing();
    OptionSpread::Leg fixed = Leg("C100", 1, 1.25);
    EXPECT_DOUBLE_EQ(pricing.GetLegPrice(fixed), 1.25);
    OptionSpread::Leg mid = Leg("C100", 1, LegPriceBasis::BidAskMid);
    // Bid and ask are both callValue, so their middle is callValue too.
    EXPECT_DOUBLE_EQ(pricing.GetLegPrice(mid), callValue);
    EXPECT_DOUBLE_EQ(mid.marketPrice, callValue); // remembered with the leg
    OptionSpread::Leg unquoted = Leg("NOQUOTE", 1, LegPriceBasis::Bid);
    EXPECT_TRUE(std::isnan(pricing.GetLegPrice(unquoted)));

    // The basis plays no part here: a sold leg with only a bid gives 2.0, and the stock with only
    // a last price gives 100.
    EXPECT_DOUBLE_EQ(pricing.GetLegMarketPrice(Leg("BIDONLY", -1, 0.0)), 2.0);
    EXPECT_DOUBLE_EQ(pricing.GetLegMarketPrice(Leg("UND", 100, 0.0)), 100.0);
    EXPECT_TRUE(std::isnan(pricing.GetLegMarketPrice(Leg("NOTHING", 1, 0.0))));
}

TEST_F(SpreadPricing, SpreadCostAndOpenProfit)
{
    const RiskGraphPricing pricing = Pricing();
    OptionSpread spread;
    // With no legs there is no cost to state, hence NaN, while the open profit is 0 and no leg has
    // an unknown price.
    EXPECT_TRUE(std::isnan(pricing.GetSpreadCost(spread)));
    EXPECT_EQ(pricing.GetSpreadOpenProfit(spread), 0.0);
    EXPECT_TRUE(pricing.AllLegPricesKnown(spread));

    spread.legs = {Leg("C100", 2, 1.0), Leg("BIDONLY", -1, LegPriceBasis::Bid)};
    // Two calls at 1.00 cost 200 and the sold leg brings in 200, so the cost is a real 0 and not
    // the NaN of an unknown one.
    EXPECT_DOUBLE_EQ(pricing.GetSpreadCost(spread), 2 * 1.0 * 100 - 2.0 * 100);
    // The sold leg is entered at the bid, which is also its market price, so it adds nothing and
    // only the two calls count.
    EXPECT_DOUBLE_EQ(pricing.GetSpreadOpenProfit(spread), (callValue - 1.0) * 2 * 100);

    // A multiplier of 0 makes the whole cost unknown; the leg is not counted as free.
    spread.legs[1].multiplier = 0.0;
    EXPECT_TRUE(std::isnan(pricing.GetSpreadCost(spread)));
    spread.legs[1] = Leg("NOTHING", 1, LegPriceBasis::Last);
    EXPECT_FALSE(pricing.AllLegPricesKnown(spread));
    EXPECT_TRUE(std::isnan(pricing.GetSpreadCost(spread)));
    EXPECT_TRUE(std::isnan(pricing.GetSpreadOpenProfit(spread)));
}

TEST_F(SpreadPricing, NetVolatilityOfASpread)
{
    const RiskGraphPricing pricing = Pricing();
    OptionSpread call;
    call.legs = {Leg("C100", 1, LegPriceBasis::BidAskMid)};
    // The quote was made at 0.30, so the search must return it in percent, as 30.
    EXPECT_NEAR(pricing.SolveSpreadVolatility(call), 30.0, 0.01);

    OptionSpread stock;
    stock.legs = {Leg("UND", 100, LegPriceBasis::Last, 1.0)};
    // A stock price does not depend on volatility, so there is nothing to solve for. An option
    // without a price ends in 0.0 as well.
    EXPECT_EQ(pricing.SolveSpreadVolatility(stock), 0.0);
    OptionSpread unpriced;
    unpriced.legs = {Leg("NOTHING", 1, LegPriceBasis::BidAskMid)};
    EXPECT_EQ(pricing.SolveSpreadVolatility(unpriced), 0.0);
}

TEST_F(SpreadPricing, LegVolatilitiesFromTheValuations)
{
    const RiskGraphPricing pricing = Pricing();
    OptionSpread primary;
    primary.legs = {Leg("UND", 100, 0.0, 1.0), Leg("C100", 1, 0.0), Leg("BIDONLY", -1, 0.0)};
    valuations["C100"] = 0.31;
    std::vector<double> out;
    // The result is false because BIDONLY has no valuation, yet the list is filled with one entry
    // per leg, NaN where nothing is known.
    EXPECT_FALSE(pricing.GetLegVolatilities(primary, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_DOUBLE_EQ(out[1], 0.31);
    EXPECT_TRUE(std::isnan(out[2]));
    valuations["BIDONLY"] = 0.4;
    out.clear();
    // The stock leg still has no volatility, so true means that every option leg has one.
    EXPECT_TRUE(pricing.GetLegVolatilities(primary, out));
    EXPECT_DOUBLE_EQ(pricing.GetLegVolatility(primary, 2), 0.4);
    EXPECT_TRUE(std::isnan(pricing.GetLegVolatility(primary, 0)));
    // Index 3 is one past the last leg and gives NaN, so a caller need not check the range first.
    EXPECT_TRUE(std::isnan(pricing.GetLegVolatility(primary, 3)));
}

// ---------------------------------------------------------------------------
// The signals hub

class TestHub : public RiskGraphDialogSignals
{
public:
    // Calling an empty std::function throws, so a test on this hub can call only the spread's
    // implied volatility.
    std::function<void(RiskGraphPlotLinesData&, bool)> GetSetPlotLines() override { return {}; }
    std::function<double()> GetSpreadImpliedVolatility() override
    {
        return [] { return 12.5; };
    }
    std::function<bool(std::vector<double>&)> GetLegVolatilities() override { return {}; }
    std::function<double(unsigned)> GetLegVolatility() override { return {}; }
};

TEST(RiskGraphSignalsHub, ForwardsOnlyTheUnderlyingAndThePrimarySpread)
{
    TestHub hub;
    std::vector<std::pair<CSnapshot*, bool>> underlying;
    std::vector<COLORREF> primary;
    std::vector<std::size_t> spreadLegs;
    hub.underlyingQuoteSignal.connect([&](CSnapshot* h, bool flag) { underlying.emplace_back(h, flag); });
    hub.spreadDataSignal.connect([&](const OptionSpreadData& d) { primary.push_back(d.color); });
    hub.spreadSignal.connect([&](const OptionSpread& s) { spreadLegs.push_back(s.legs.size()); });

    // The address is made up. The test passes it along to see whether it arrives and reads nothing
    // through it.
    auto* const handle = reinterpret_cast<CSnapshot*>(0x1000);
    // Empty criteria mean the underlying. The second signal names an option leg and must not be
    // forwarded, so the one entry recorded carries the flag false.
    hub.snapshotSignal(handle, false, SpreadSignals::SpreadSnapshotCriteria{});
    hub.snapshotSignal(handle, true,
                       SpreadSignals::SpreadSnapshotCriteria{LegOptionKeyValue{1700000000, 50.0, true}});
    ASSERT_EQ(underlying.size(), 1u);
    EXPECT_FALSE(underlying[0].second);

    OptionSpreadData first;
    first.color = 1;
    first.spread.legs.resize(2);
    OptionSpreadData second;
    second.color = 2;
    // The first spread of the list is the primary one. The empty list that follows must emit
    // nothing, which is why each record below has a single entry.
    hub.spreadsSignal({first, second}, RiskGraphCommon::CompareSpreads);
    hub.spreadsSignal({}, RiskGraphCommon::SingleSpread);
    EXPECT_EQ(primary, std::vector<COLORREF>{1});
    EXPECT_EQ(spreadLegs, std::vector<std::size_t>{2});
    EXPECT_EQ(hub.GetSpreadImpliedVolatility()(), 12.5);
}
} // namespace
