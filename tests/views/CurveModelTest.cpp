/*
 * Checks how an option spread is valued at a price, from one leg's evaluator up to the whole
 * spread and the curve readings made from it. The spread calc weights and sums its legs, and can
 * split that sum into a model-priced part and an exact rest. A reading then takes the model part
 * from splines over sampled points and adds the rest, or interpolates on grid keys when no leg
 * needs a model. Hand-made legs with fixed figures isolate the summing, while fixture legs
 * exercise the choice between stock, intrinsic and model valuation.
 */
#include "options/pricing/OptionValue.h"
#include "tests/options/SpreadFixture.h"
#include "views/riskgraph/curves/CurveKey.h"
#include "views/riskgraph/curves/NowAndLaterOptionSpreadValueCalc.h"
#include "views/riskgraph/curves/OptionSpreadValueCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace curvemodeltest
{
using spreadfixture::Call;
using spreadfixture::Near;
using spreadfixture::Put;
using spreadfixture::Stock;

// Curve dates and expirations count seconds, so Day - 1 is the widest gap that still makes no
// whole day.
constexpr std::int32_t Day = 86400;

// The default volatility and rate are the same 0.3 and 0.05 that the pricing operations are given
// by hand in the model leg test, so a change here must be made there too.
LegCurveParams Params(std::int32_t curveDate, double volatility = 0.3, double rate = 0.05)
{
    LegCurveParams params;
    params.volatility = volatility;
    params.curveDate = curveDate;
    params.rate = rate;
    return params;
}

// A spread's calc with the same curve parameters for every leg.
OptionSpreadValueCalcPtr CalcOf(const OptionSpread& spread, std::int32_t curveDate,
                                LegValueCalc::Model model = LegValueCalc::Model::European)
{
    return std::make_shared<const OptionSpread_ValueCalc>(
        spread, std::vector<LegCurveParams>(spread.legs.size(), Params(curveDate)), model);
}

// A leg that reports fixed figures.
LegValueCalc FixedLeg(const ValueGreeksPL& figures, double weight, bool modelPriced, int status = 0)
{
    LegValueCalc leg;
    leg.weight = weight;
    leg.modelPriced = modelPriced;
    // Figures and status are captured by value because the evaluator outlives this call. The price
    // is ignored, and the figures are written even when the status reports a failure.
    leg.evaluator = [figures, status](ValueGreeksPL& out, double)
    {
        out = figures;
        return status;
    };
    return leg;
}

// The tolerance is relative for large figures and absolute for small ones: at 1e-9 an expected
// 5000 may be off by 5e-6, an expected 0.2 by 1e-9. A tolerance of 0 demands equal figures.
void ExpectFigures(const ValueGreeksPL& actual, const ValueGreeksPL& expected, double tolerance = 1e-9)
{
    for (int type = 0; type < ValueGreeksPL::FieldCount; ++type)
    {
        const double scale = std::max(1.0, std::abs(expected.Get(type)));
        EXPECT_NEAR(actual.Get(type), expected.Get(type), tolerance * scale)
            << ValueGreeksPL::DisplayText(type) << " field " << type;
    }
}

TEST(CurveModelTest, FieldsInTheirFixedOrder)
{
    // Each field holds its index plus one, so two swapped fields cannot go unnoticed: Get(3) has
    // to be 4.
    const ValueGreeksPL point{1, 2, 3, 4, 5, 6, 7};
    for (int type = 0; type < ValueGreeksPL::FieldCount; ++type)
        EXPECT_EQ(point.Get(type), type + 1.0);
    // An index on either side of the seven fields reads as 0 instead of reaching outside the
    // point.
    EXPECT_EQ(point.Get(7), 0.0);
    EXPECT_EQ(point.Get(-1), 0.0);
    EXPECT_STREQ(ValueGreeksPL::DisplayText(ValueGreeksPL::Theta), "Theta");
    // Splines are made pl first and value last; the other greeks keep their places.
    const std::vector<int> slots = {6, 1, 2, 3, 4, 5, 0};
    for (int type = 0; type < ValueGreeksPL::FieldCount; ++type)
    {
        EXPECT_EQ(CurveSlotOf(type), slots[static_cast<std::size_t>(type)]);
        // Slot and selector have to undo each other. Profit and loss is field 6 in slot 0, and the
        // selector of slot 0 must lead back to field 6, which is 7 in this point.
        EXPECT_EQ(CurveSelector(CurveSlotOf(type))(point), point.Get(type));
    }
    EXPECT_EQ(CurveSlotOf(9), -1);
}

TEST(CurveModelTest, StockAndExpiringLegsValueExactly)
{
    struct Case
    {
        const char* name;
        LegEvaluator evaluator;
        double x;
        double value;
        double delta;
    };
    // At the strike both kinds take the slope that holds just below it: the call has delta 0 and
    // the put has delta -1, although both are worth 0 there.
    const std::vector<Case> cases = {
        {"stock", StockLegValue{}, 50, 50, 1},
        {"call at the strike", IntrinsicLegValue{100, true}, 100, 0, 0},
        {"call in the money", IntrinsicLegValue{100, true}, 105, 5, 1},
        {"put at the strike", IntrinsicLegValue{100, false}, 100, 0, -1},
        {"put in the money", IntrinsicLegValue{100, false}, 95, 5, -1},
        {"put out of the money", IntrinsicLegValue{100, false}, 105, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ValueGreeksPL out;
        EXPECT_EQ(c.evaluator(out, c.x), 0);
        // The last figure, profit and loss, repeats the value because a lone leg knows no cost;
        // the cost comes off only once, for the whole spread.
        ExpectFigures(out, {c.value, c.delta, 0, 0, 0, 0, c.value}, 0);
    }
}

// Strike 0 is stock, 0 whole days intrinsic, any other day count (negative included) the model.
TEST(CurveModelTest, EvaluatorChoiceByStrikeAndWholeDays)
{
    struct Case
    {
        const char* name;
        OptionSpread::Leg leg;
        std::int32_t curveDate;
        bool modelPriced;
    };
    // Partial days are cut toward zero on both sides of the expiration. One second short of a day
    // before it gives 86399 / 86400 = 0 and the same gap after it gives -86399 / 86400 = 0, so
    // both are intrinsic. Rounding down would turn the second into -1 and send it to the model.
    const std::vector<Case> cases = {
        {"stock", Stock(100, 20), Near, false},
        {"expiring on the curve date", Call(100, 1, 2), Near, false},
        {"less than a day before expiration", Call(100, 1, 2), Near - Day + 1, false},
        {"a whole day before expiration", Call(100, 1, 2), Near - Day, true},
        {"less than a day after expiration", Call(100, 1, 2), Near + Day - 1, false},
        {"a whole day after expiration", Put(100, 1, 2), Near + Day, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The choice is already made when the leg is constructed, and it must not depend on which
        // of the two models is asked for.
        EXPECT_EQ(LegValueCalc(c.leg, Params(c.curveDate), LegValueCalc::Model::American).modelPriced,
                  c.modelPriced);
        EXPECT_EQ(LegValueCalc(c.leg, Params(c.curveDate), LegValueCalc::Model::European).modelPriced,
                  c.modelPriced);
    }
}

TEST(CurveModelTest, ModelLegsTakeThePricingOperationsFigures)
{
    const OptionSpread::Leg leg = Call(100, 1, 2);
    for (const bool american : {true, false})
    {
        SCOPED_TRACE(american ? "american" : "european");
        // The curve date lies 30 days before the expiration, which is the 30 handed to the pricing
        // operations below.
        const LegValueCalc calc(leg, Params(Near - 30 * Day),
                                american ? LegValueCalc::Model::American : LegValueCalc::Model::European);
        double expected[7];
        if (american)
            OptionValueGreeksBinomial("a", "c", 103, 100, 30, 0.05, 0, 0, 0.3, expected);
        else
            OptionValueGreeksEuropean("a", "c", 103, 100, 30, 0.05, 0, 0, 0.3, expected);
        ValueGreeksPL out;
        ASSERT_EQ(calc.evaluator(out, 103), 0);
        // The tolerance is 0, so the leg must pass exactly these arguments and hand the results on
        // unchanged. Six results are compared, and the value appears again as the profit and loss.
        ExpectFigures(
            out, {expected[0], expected[1], expected[2], expected[3], expected[4], expected[5], expected[0]},
            0);
    }
}

// The models cannot value an unknown volatility: the leg reports it. At a price of 0, which
// the models refuse too, a leg is worth its limit there, its intrinsic value.
TEST(CurveModelTest, AModelLegThatCannotBeValuedFailsTheSpread)
{
    // Constructing a leg with an unknown volatility succeeds; the failure only shows as a status
    // when the leg is evaluated.
    const LegValueCalc unknown(Call(100, 1, 2), Params(Near - 30 * Day, NAN), LegValueCalc::Model::American);
    ValueGreeksPL out;
    EXPECT_EQ(unknown.evaluator(out, 100), LegValueUnavailable);
    for (const LegValueCalc::Model model : {LegValueCalc::Model::European, LegValueCalc::Model::American})
    {
        // At price 0 a put struck at 100 is worth 100 with slope -1, and a call is worth 0 with
        // slope 0. The same output point is used throughout, so the call has to overwrite the 100
        // that the put left behind.
        EXPECT_EQ(LegValueCalc(Put(100, 1, 2), Params(Near - 30 * Day), model).evaluator(out, 0.0), 0);
        EXPECT_EQ(out.value, 100.0);
        EXPECT_EQ(out.delta, -1.0);
        EXPECT_EQ(LegValueCalc(Call(100, 1, 2), Params(Near - 30 * Day), model).evaluator(out, 0.0), 0);
        EXPECT_EQ(out.value, 0.0);
        EXPECT_EQ(out.delta, 0.0);
    }

    int laterCalls = 0;
    LegValueCalc later = FixedLeg({1, 1, 1, 1, 1, 1, 1}, 1, false);
    later.evaluator = [&](ValueGreeksPL&, double)
    {
        ++laterCalls;
        return 0;
    };
    // The order of the legs matters. The first one has already been summed when the second fails,
    // so its figures must be dropped, and the third must not be asked at all.
    const OptionSpread_ValueCalc calc({FixedLeg({1, 1, 1, 1, 1, 1, 1}, 2, false), unknown, later});
    const CurveEvaluation result = calc.Evaluate(100, 50);
    EXPECT_EQ(result.status, LegValueUnavailable);
    // A failed spread reports all zeros; not even the cost of 50 appears in the profit and loss.
    EXPECT_EQ(result.values, ValueGreeksPL{});
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(unknown.Evaluate(100).status, LegValueUnavailable);
}

TEST(CurveModelTest, SpreadSumsWeightedLegsWithGreeksPerHundred)
{
    // 100 shares at 50 with multiplier 1.
    const OptionSpread shares = spreadfixture::Spread({Stock(100, 20)}, strategy_type::LongStock);
    // The value is 100 * 50 = 5000, and taking off the cost of 300 leaves 4700. Delta is 100 * 1 /
    // 100 = 1.
    const CurveEvaluation stock = CalcOf(shares, Near)->Evaluate(50, 300);
    EXPECT_EQ(stock.status, 0);
    ExpectFigures(stock.values, {5000, 1, 0, 0, 0, 0, 4700}, 0);

    const OptionSpread_ValueCalc calc({FixedLeg({2, 0.5, 0.1, -0.2, 0.3, 0.4, 2}, 100, true),
                                       FixedLeg({1, -0.5, 0.2, 0.1, 0.2, 0.1, 1}, -200, false)});
    const CurveEvaluation sum = calc.Evaluate(10, 25);
    // Value and profit and loss use the full weights, the greeks a hundredth of them. The value is
    // 100 * 2 - 200 * 1 = 0, delta is (50 + 100) / 100 = 1.5, gamma is (10 - 40) / 100 = -0.3, and
    // profit and loss is 0 - 25.
    ExpectFigures(sum.values, {0, 1.5, -0.3, -0.4, -0.1, 0.2, -25});

    // A spread without legs is worth 0 but is still charged its cost.
    const CurveEvaluation none = OptionSpread_ValueCalc().Evaluate(10, 25);
    ExpectFigures(none.values, {0, 0, 0, 0, 0, 0, -25}, 0);
}

TEST(CurveModelTest, ModeByHowManyLegsAreModelPriced)
{
    const ValueGreeksPL zero;
    // Mode 0 means no leg needs a model, which includes having no legs, mode 1 that all of them
    // do, and mode 2 a mixture.
    EXPECT_EQ(OptionSpread_ValueCalc().GetMode(), 0);
    EXPECT_EQ(OptionSpread_ValueCalc({FixedLeg(zero, 1, false)}).GetMode(), 0);
    EXPECT_EQ(OptionSpread_ValueCalc({FixedLeg(zero, 1, true), FixedLeg(zero, 1, true)}).GetMode(), 1);
    EXPECT_EQ(OptionSpread_ValueCalc({FixedLeg(zero, 1, true), FixedLeg(zero, 1, false)}).GetMode(), 2);
}

// The sampled model part and the exact rest add up to the whole spread, for any mix of stock,
// expiring and model legs and any leg prices.
TEST(CurveModelTest, SplitPartsAddUpToTheWholeSpread)
{
    // The fixed seed repeats the same draws on each run, so the round named in a failure can be
    // reproduced.
    std::mt19937 random(20240615);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> quantity(-3, 3);
    std::uniform_real_distribution<double> strike(80, 120);
    std::uniform_real_distribution<double> price(0, 5);
    std::uniform_real_distribution<double> at(60, 140);
    for (int round = 0; round < 40; ++round)
    {
        const std::int32_t curveDate = Near - 20 * Day;
        std::vector<LegValueCalc> legs;
        const int legCount = 1 + round % 5;
        // The American model is used in rounds 0, 8, 16, 24 and 32, which have 1, 4, 2, 5 and 3
        // legs, so it meets each leg count once.
        const bool american = round % 8 == 0;
        for (int i = 0; i < legCount; ++i)
        {
            OptionSpread::Leg leg;
            switch (kind(random))
            {
            case 0:
                leg = Stock(100 * quantity(random), 20);
                break;
            case 1:
                // Half a day before expiration counts as 0 whole days, so this call is exact,
                // while the put below has 20 days left and goes to the model.
                leg = Call(strike(random), quantity(random), 1, curveDate + Day / 2);
                break;
            default:
                leg = Put(strike(random), quantity(random), 1, Near);
                break;
            }
            LegValueCalc calc(leg, Params(curveDate, 0.2 + 0.05 * i),
                              american ? LegValueCalc::Model::American : LegValueCalc::Model::European);
            calc.price = price(random);
            legs.push_back(calc);
        }
        const OptionSpread_ValueCalc calc(legs);
        for (int sample = 0; sample < 3; ++sample)
        {
            const double x = at(random);
            const double cost = price(random) * 100;
            SCOPED_TRACE("round " + std::to_string(round) + " at " + std::to_string(x));
            const CurveEvaluation whole = calc.Evaluate(x, cost);
            // The cost is handed to just one of the two parts. Giving it to both would take it off
            // the summed profit and loss twice.
            const CurveEvaluation sampled = calc.EvaluatePart(x, true, 0.0);
            const CurveEvaluation exact = calc.EvaluatePart(x, false, cost);
            ASSERT_EQ(whole.status, 0);
            ValueGreeksPL sum;
            for (int type = 0; type < ValueGreeksPL::FieldCount; ++type)
                *sum.Field(type) = sampled.values.Get(type) + exact.values.Get(type);
            ExpectFigures(sum, whole.values);
        }
    }
}

TEST(CurveModelTest, ExactReadingInterpolatesBetweenGridKeys)
{
    // 100 shares and a call expiring on the curve date: linear apart from the kink at 100.
    const OptionSpread spread =
        spreadfixture::Spread({Stock(100, 20, "XYZ"), Call(100, -1, 2)}, strategy_type::CoveredCall);
    const OptionSpreadValueCalcPtr calc = CalcOf(spread, Near);
    ASSERT_EQ(calc->GetMode(), 0);
    // The kink at 100 has to be a grid key, or a line drawn across it would cut the corner. Prices
    // outside the keys continue the end segment: 9000 at 90 and 10000 at 100 lead back to 8000 at
    // 80.
    const NowAndLaterOptionSpreadValueCalc exact(0, {90, 100, 110}, calc);
    for (const double x : {80.0, 90.0, 95.0, 100.0, 104.0, 110.0, 125.0})
    {
        SCOPED_TRACE(x);
        EXPECT_NEAR(exact.ValueAt(x, ValueGreeksPL::ProfitLoss, 40), calc->Evaluate(x, 40).values.pl, 1e-9);
        EXPECT_NEAR(exact.ValueAt(x, ValueGreeksPL::Value, 0), calc->Evaluate(x, 0).values.value, 1e-9);
    }
    // A field that does not exist and a grid without keys both read as 0.
    EXPECT_EQ(exact.ValueAt(95, 7, 0), 0.0);
    EXPECT_EQ(NowAndLaterOptionSpreadValueCalc(0, {}, calc).ValueAt(95, ValueGreeksPL::Value, 0), 0.0);
    const NowAndLaterOptionSpreadValueCalc single(0, {100}, calc);
    EXPECT_EQ(single.ValueAt(100, ValueGreeksPL::Value, 0), calc->Evaluate(100, 0).values.value);
    // One key gives no second point to draw a line through, so a price off that key is not a
    // number, while the key itself still reads exactly.
    EXPECT_TRUE(std::isnan(single.ValueAt(101, ValueGreeksPL::Value, 0)));
    // A mode other than 0, 1 and 2 reads as 0.
    EXPECT_EQ(NowAndLaterOptionSpreadValueCalc(3, {100}, calc).ValueAt(100, ValueGreeksPL::Value, 0), 0.0);
}

// The splines give the sampled model part and every reading adds the exact rest.
TEST(CurveModelTest, SampledReadingAddsTheExactPartToTheSplines)
{
    const OptionSpread spread = spreadfixture::Spread(
        {Stock(100, 20, "XYZ"), Call(100, -1, 2, Near + 30 * Day)}, strategy_type::CoveredCall);
    const OptionSpreadValueCalcPtr calc = CalcOf(spread, Near);
    ASSERT_EQ(calc->GetMode(), 2);
    auto points = std::make_shared<CurveMap>();
    // The grid is left empty because the exact rest in a mixed spread does not depend on grid
    // keys.
    NowAndLaterOptionSpreadValueCalc sampled(2, {}, calc);
    EXPECT_FALSE(sampled.HasSplines());
    // The shared map is still empty at this point, so the splines have to keep referring to it and
    // may not copy its points.
    BuildCurveSplines(sampled, points, 0.001);
    ASSERT_TRUE(sampled.HasSplines());
    // Points arriving after the splines were made are read by all of them.
    for (double x = 80; x <= 120; x += 2.5)
        points->emplace(x, calc->EvaluatePart(x, true, 0).values);
    // These prices are all sampled ones, such as 112.5 = 80 + 13 * 2.5. A spline passes through
    // its points, which is why so tight a tolerance holds; between them it only approximates.
    for (const double x : {90.0, 100.0, 112.5})
    {
        SCOPED_TRACE(x);
        const CurveEvaluation whole = calc->Evaluate(x, 40);
        EXPECT_NEAR(sampled.ValueAt(x, ValueGreeksPL::ProfitLoss, 40), whole.values.pl, 1e-9);
        EXPECT_NEAR(sampled.ValueAt(x, ValueGreeksPL::Value, 0), calc->Evaluate(x, 0).values.value, 1e-9);
        EXPECT_NEAR(sampled.ValueAt(x, ValueGreeksPL::Gamma, 0), whole.values.gamma, 1e-12);
    }
    EXPECT_EQ(sampled.ValueAt(100, -1, 0), 0.0);
}

TEST(CurveModelTest, CurveKeysOrderBySpreadDateVolatilitiesAndRate)
{
    const OptionSpread spread = spreadfixture::Spread({Call(100, 1, 2)}, strategy_type::LongCall);
    const CurveKey base{spread, Near, {0.2, 0.3}, 0.01};
    // Copies the base key and changes one part of it, so each comparison depends on that part
    // alone.
    const auto differ = [&](auto change)
    {
        CurveKey other = base;
        change(other);
        return other;
    };
    // Each row is a key that orders after the base one.
    const std::vector<CurveKey> later = {
        differ([](CurveKey& k) { k.spread.legs[0].quantity = 2; }),
        differ([](CurveKey& k) { k.curveDate += 1; }),
        differ([](CurveKey& k) { k.volatilities[1] = 0.35; }),
        differ([](CurveKey& k) { k.volatilities.push_back(0.1); }),
        differ([](CurveKey& k) { k.volatilities[1] = NAN; }),
        differ([](CurveKey& k) { k.rate = 0.02; }),
        differ([](CurveKey& k) { k.rate = NAN; }),
    };
    for (std::size_t i = 0; i < later.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Both directions are needed. A plain comparison with NaN is false either way, which would
        // make an unknown figure pass for equal to a known one.
        EXPECT_TRUE(base < later[i]);
        EXPECT_FALSE(later[i] < base);
    }
    // The cached strategy code takes no part; unknown volatilities are alike.
    const CurveKey recoded =
        differ([](CurveKey& k) { k.spread.strategyType = strategy_type::NotRecognised; });
    EXPECT_FALSE(base < recoded);
    EXPECT_FALSE(recoded < base);
    const CurveKey unknown = differ([](CurveKey& k) { k.volatilities[0] = NAN; });
    // A key may not order before itself, or an ordered container could not recognise it as already
    // present.
    EXPECT_FALSE(unknown < unknown);
}
} // namespace curvemodeltest
