/*
 * Checks how the legs of an option spread are priced, labelled, compared and merged. Quotes are
 * set by hand in a snapshot cache and read through GetLegMarketPrice, so a case controls bid, ask
 * and last exactly. Legs come from the spreadfixture helpers and then get single fields changed,
 * which isolates the field under test. The later tests pass whole spreads to NormalizeLegs and
 * NormalizeLegsWithPrices and look at the order, quantities and prices that come out.
 */
#include "options/spread/OptionSpread.h"

#include "core/data/SnapshotCache.h"
#include "tests/options/SpreadFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>

namespace optionspreadtest
{
using spreadfixture::Call;
using spreadfixture::Put;
using spreadfixture::Spread;
using spreadfixture::Stock;

struct QuoteCase
{
    double bid, ask, last;
    LegPriceBasis basis;
    bool isBuy;
    double expected; // NaN: no price
};

// DBL_MIN marks a quote field without a value. It is greater than zero, so a test for a positive
// price would not filter it out.
constexpr double NoValue = DBL_MIN;
const double NaN = std::nan("");

class LegMarketPrice : public testing::TestWithParam<QuoteCase>
{
};

TEST_P(LegMarketPrice, ReadsTheBasisWithLastTradeFallback)
{
    const QuoteCase& c = GetParam();
    CSnapshotCache cache("XYZ");
    cache.bid = c.bid;
    cache.ask = c.ask;
    cache.last = c.last;
    cache.state = SNAPSHOT_LOADED;
    CSnapshot quote(&cache);
    const double price = GetLegMarketPrice(quote, c.basis, c.isBuy);
    // NaN compares unequal even to itself, so a missing price needs its own check.
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(price)) << price;
    else
        EXPECT_DOUBLE_EQ(price, c.expected);
}

// Bid 1.0 and ask 1.2 give a mid of 1.1. When a side the basis needs is missing, last (1.5) steps
// in, and without last the result is NaN, even for a mid that has its bid. AutoBidAsk reads the
// ask for a buy and the bid for a sale, so a sale without a bid falls to 1.5 although the ask is
// there. A basis of 6 gives NaN despite a full quote.
INSTANTIATE_TEST_SUITE_P(
    Bases, LegMarketPrice,
    testing::Values(QuoteCase{1.0, 1.2, 1.5, LegPriceBasis::BidAskMid, true, 1.1},
                    QuoteCase{NoValue, NoValue, 1.5, LegPriceBasis::BidAskMid, true, 1.5},
                    QuoteCase{1.0, NoValue, NoValue, LegPriceBasis::BidAskMid, true, NaN},
                    QuoteCase{1.0, 1.2, 1.5, LegPriceBasis::Last, true, 1.5},
                    QuoteCase{1.0, 1.2, NoValue, LegPriceBasis::Last, true, NaN},
                    QuoteCase{1.0, 1.2, 1.5, LegPriceBasis::Bid, true, 1.0},
                    QuoteCase{NoValue, 1.2, 1.5, LegPriceBasis::Bid, true, 1.5},
                    QuoteCase{1.0, 1.2, 1.5, LegPriceBasis::Ask, false, 1.2},
                    QuoteCase{NoValue, 1.2, 1.5, LegPriceBasis::AutoBidAsk, true, 1.2},
                    QuoteCase{NoValue, 1.2, 1.5, LegPriceBasis::AutoBidAsk, false, 1.5},
                    QuoteCase{NoValue, 1.2, NoValue, LegPriceBasis::AutoBidAsk, false, NaN},
                    QuoteCase{1.0, 1.2, 1.5, static_cast<LegPriceBasis>(6), true, NaN}));

TEST(LegMarketPriceState, QuoteNotLoadedGivesNoPrice)
{
    // The state stays as constructed, so last = 2.0 must be ignored: filled fields count once the
    // state is SNAPSHOT_LOADED.
    CSnapshotCache cache("XYZ");
    cache.last = 2.0;
    CSnapshot quote(&cache);
    EXPECT_TRUE(std::isnan(GetLegMarketPrice(quote, LegPriceBasis::Last, true)));
}

TEST(SpreadLeg, PriceAndCost)
{
    OptionSpread::Leg basis = Call(100, 2, 0.0);
    basis.price = LegPriceBasis::BidAskMid;
    // With a basis instead of a fixed price the leg depends on marketPrice. Until that is filled
    // in, the unit price and both costs are NaN, not zero.
    EXPECT_TRUE(std::isnan(basis.GetUnitPrice()));
    EXPECT_TRUE(std::isnan(basis.GetCost()));
    EXPECT_TRUE(std::isnan(basis.GetUnscaledCost()));
    basis.marketPrice = 1.5;
    // 1.5 * 2 contracts * 100 per contract.
    EXPECT_DOUBLE_EQ(basis.GetCost(), 300.0);

    OptionSpread::Leg sold = Put(90, -3, 0.0);
    // A fixed price of zero is a real price, unlike the missing market price above.
    EXPECT_EQ(sold.GetUnitPrice(), 0.0);
    sold.price = 2.0;
    // The sign follows the quantity: -3 * 2.0 * 100 = -600. The unscaled cost leaves out the 100
    // and gives -6.
    EXPECT_DOUBLE_EQ(sold.GetCost(), -600.0);
    EXPECT_DOUBLE_EQ(sold.GetUnscaledCost(), -6.0);

    // Stock with the fixture's multiplier counts per hundred shares: 300 * 10.0 / 100 = 30. With a
    // multiplier of 2 that division does not apply, and 20 * 10.0 gives 200.
    EXPECT_DOUBLE_EQ(Stock(300, 10.0).GetUnscaledCost(), 30.0);
    OptionSpread::Leg lots = Stock(20, 10.0);
    lots.multiplier = 2.0;
    EXPECT_DOUBLE_EQ(lots.GetUnscaledCost(), 200.0);
}

TEST(SpreadLeg, FreshLegFromOptionHasNoMultiplierYet)
{
    OptionDescriptor option("XYZ/C100", "key", true, 100.0, spreadfixture::Near, true, false);
    const OptionSpread::Leg leg = OptionSpread::Leg::LegFromOption(option, -2, 1.25);
    EXPECT_EQ(leg.symbol, "XYZ/C100");
    EXPECT_EQ(leg.key, "key");
    EXPECT_TRUE(leg.isCall);
    EXPECT_FALSE(leg.isStock);
    EXPECT_EQ(leg.strike, 100.0);
    EXPECT_EQ(leg.expiration, spreadfixture::Near);
    EXPECT_TRUE(leg.weeklyExpiration);
    EXPECT_FALSE(leg.longTermExpiration);
    EXPECT_EQ(leg.quantity, -2);
    EXPECT_EQ(leg.marketPrice, 0.0);
    EXPECT_EQ(leg.multiplier, 0.0);
    EXPECT_EQ(leg.GetCost(), 0.0); // no multiplier until a quote sets it
    // The key consists of expiration, strike and side. Stock has no such key and gives an empty
    // optional.
    EXPECT_EQ(LegToOptionKey(leg), (LegOptionKeyValue{spreadfixture::Near, 100.0, true}));
    EXPECT_FALSE(LegToOptionKey(Stock(100, 1.0)).has_value());
}

TEST(SpreadLeg, PriceLabels)
{
    EXPECT_EQ(LegPriceLabel(LegPriceBasis::BidAskMid), "@ B/A Mid");
    EXPECT_EQ(LegPriceLabel(LegPriceBasis::Last), "@ Last");
    EXPECT_EQ(LegPriceLabel(LegPriceBasis::Bid), "@ Bid");
    EXPECT_EQ(LegPriceLabel(LegPriceBasis::Ask), "@ Ask");
    EXPECT_EQ(LegPriceLabel(LegPriceBasis::AutoBidAsk), "@ Auto B/A");
    EXPECT_EQ(LegPriceLabel(1.256), "@ $1.26");
    EXPECT_EQ(LegPriceLabel(static_cast<LegPriceBasis>(9)), "");
}

TEST(LegVectors, EqualityLooksAtSymbolPriceAndQuantity)
{
    OptionSpread::Leg a = Call(100, 1, 2.0);
    OptionSpread::Leg b = a;
    // The strike is not compared, so legs with the same symbol, price and quantity stay equal.
    b.strike = 105;
    EXPECT_TRUE(LegsEqual({a}, {b}));
    b.price = LegPriceBasis::BidAskMid;
    EXPECT_FALSE(LegsEqual({a}, {b}));
    EXPECT_FALSE(LegsEqual({a}, {a, a}));
}

TEST(LegVectors, OrderIsLexicographic)
{
    const OptionSpread::Leg a = Call(100, 1, 2.0);
    const OptionSpread::Leg b = Call(110, 1, 2.0);
    // A prefix orders before the longer vector and not the other way round, as a strict ordering
    // requires.
    EXPECT_TRUE(CompareLegVectors({a}, {a, b}));
    EXPECT_FALSE(CompareLegVectors({a, b}, {a}));
    OptionSpread::Leg more = a;
    more.quantity = 2;
    EXPECT_TRUE(CompareLegVectors({a, b}, {more, b}));
    EXPECT_FALSE(CompareLegVectors({more, b}, {a, b}));
    OptionSpread::Leg basis = a;
    basis.price = LegPriceBasis::Ask;
    EXPECT_TRUE(CompareLegVectors({basis}, {a})); // a basis orders before a fixed price
    OptionSpread::Leg high = a;
    // 0xC3 is 195 unsigned but negative as a signed char, which would move it to the front.
    high.symbol = "\xC3" + a.symbol; // bytes compare unsigned
    EXPECT_TRUE(CompareLegVectors({a}, {high}));

    std::map<std::vector<OptionSpread::Leg>, int, LegVectorLess> cache;
    cache[{a, b}] = 1;
    cache[{more, b}] = 2;
    // Neither key orders before the other, so this overwrites the first entry instead of adding a
    // third.
    cache[{a, b}] = 3;
    EXPECT_EQ(cache.size(), 2u);
}

TEST(NormalizeLegs, MergesSameOptionAndDirection)
{
    OptionSpread spread = Spread({Call(100, 1, 2.0), Call(100, 2, 1.0)}, 7);
    OptionSpread merged = NormalizeLegs(spread);
    ASSERT_EQ(merged.legs.size(), 1u);
    EXPECT_EQ(merged.legs[0].quantity, 3);
    // The type 7 described the unmerged legs and is dropped.
    EXPECT_EQ(merged.strategyType, strategy_type::NotClassified);

    // Bought and sold legs of one option stay apart instead of netting to zero.
    EXPECT_EQ(NormalizeLegs(Spread({Call(100, 1, 2.0), Call(100, -1, 2.0)}, 1)).legs.size(), 2u);

    // A zero quantity counts as neither side here and folds into the sold leg.
    const OptionSpread zeroIntoSold = NormalizeLegs(Spread({Call(100, -2, 2.0), Call(100, 0, 2.0)}, 1));
    ASSERT_EQ(zeroIntoSold.legs.size(), 1u);
    EXPECT_EQ(zeroIntoSold.legs[0].quantity, -2);

    // A single leg is copied as it is, type included.
    EXPECT_EQ(NormalizeLegs(Spread({Call(100, 1, 2.0)}, 25)).strategyType, 25);
}

TEST(NormalizeLegs, AveragesPricesWhenAsked)
{
    const OptionSpread merged = NormalizeLegsWithPrices(Spread({Call(100, 1, 2.0), Call(100, 3, 1.0)}, 1));
    ASSERT_EQ(merged.legs.size(), 1u);
    EXPECT_EQ(merged.legs[0].quantity, 4);
    // The average is weighted by quantity: (1 * 2.0 + 3 * 1.0) / 4 = 1.25.
    EXPECT_DOUBLE_EQ(merged.legs[0].GetUnitPrice(), 1.25);
    // Index 1 of the variant is the fixed number, so the average is not stored as a basis.
    EXPECT_EQ(merged.legs[0].price.index(), 1u);

    // Two empty legs have no weights to average: the price stays.
    const OptionSpread empty = NormalizeLegsWithPrices(Spread({Put(90, 0, 2.0), Put(90, 0, 1.0)}, 1));
    ASSERT_EQ(empty.legs.size(), 1u);
    EXPECT_DOUBLE_EQ(empty.legs[0].GetUnitPrice(), 2.0);
}

TEST(NormalizeLegs, SortsStockFirstThenExpirationStrikeAndSide)
{
    OptionSpread::Leg weekly = Call(100, 1, 1.0);
    weekly.weeklyExpiration = true;
    weekly.symbol += "W";
    // The far call has the lowest strike, 95, yet must come last, so expiration outweighs strike.
    // At equal expiration and strike the weekly call precedes the plain one, and calls precede the
    // put.
    const OptionSpread sorted = NormalizeLegs(Spread(
        {Put(100, 1, 1.0), Call(95, 1, 1.0, spreadfixture::Far), Call(100, 1, 1.0), weekly, Stock(100, 20.0)},
        1));
    ASSERT_EQ(sorted.legs.size(), 5u);
    EXPECT_TRUE(sorted.legs[0].isStock);
    EXPECT_TRUE(sorted.legs[1].isCall);
    EXPECT_TRUE(sorted.legs[1].weeklyExpiration);
    EXPECT_TRUE(sorted.legs[2].isCall);
    EXPECT_FALSE(sorted.legs[2].weeklyExpiration);
    EXPECT_FALSE(sorted.legs[3].isCall);
    EXPECT_EQ(sorted.legs[4].expiration, spreadfixture::Far);
}

TEST(OptionSpreadDataDefaults, NewPanelValue)
{
    const OptionSpreadData data;
    EXPECT_EQ(data.color, RGB(102, 153, 255));
    EXPECT_TRUE(data.active);
    EXPECT_TRUE(data.spread.legs.empty());
    EXPECT_EQ(data.spread.strategyType, strategy_type::NotClassified);
}
} // namespace optionspreadtest
