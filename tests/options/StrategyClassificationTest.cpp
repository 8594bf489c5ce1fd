/*
 * Checks that a spread's strategy type is worked out from its legs alone. One table pairs leg
 * lists with the type each must give, and a single test feeds the rows to the classifier,
 * reporting a mismatch by row name and going on. The rows hold both the named shapes and near
 * misses of them, so a rule made looser or tighter shows up as a changed row. A second test ties
 * the classifier to the catalogue, where a recognised type may still lack a display name.
 */
#include "options/spread/StrategyClassification.h"
#include "options/spread/StrategyCatalog.h"
#include "tests/options/SpreadFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace classificationtest
{
using spreadfixture::Call;
using spreadfixture::Far;
using spreadfixture::Put;
using spreadfixture::Stock;
namespace st = strategy_type;

// Rows are filled in by position, so the braces in the table depend on the order of these three
// fields.
struct ClassifyCase
{
    const char* name;
    // The second argument of Call, Put and Stock is the signed quantity: positive is bought,
    // negative is sold. The bull call row lists the higher strike first and the covered call row
    // lists the option before the stock, so the result must not depend on leg order.
    std::vector<OptionSpread::Leg> legs;
    StrategyType expected;
};

// Identical contracts are netted before matching: two buys of the 100 call become one long call,
// while a buy and a sell cancel out and give NotRecognised. NoLegs is kept for a list that is
// empty from the start. Strike gaps are compared with a small tolerance: butterfly wings of 5 and
// 5.005 pass, 5 and 5.02 do not. Iron condors need equal wings too, so 5 and 10 fail.
std::vector<ClassifyCase> Cases()
{
    // Ratios are judged after scaling down, so -2 and 6 count as 1 to 3, while 1 to 4 matches
    // nothing. Stock must cover the sold calls at 100 shares per contract: 200 shares cover two
    // calls, 100 do not. The legs of a vertical must share an expiration, and a calendar must sell
    // the near option and buy the far one, yet four condor calls split over two expirations still
    // match.
    return {
        {"no legs", {}, st::NoLegs},
        {"empty stock leg", {Stock(0, 20)}, st::NotRecognised},
        {"empty option leg", {Call(100, 0, 1)}, st::NotRecognised},
        {"long stock", {Stock(100, 20)}, st::LongStock},
        {"short stock", {Stock(-100, 20)}, st::ShortStock},
        {"two buys merged", {Call(100, 1, 2), Call(100, 1, 2)}, st::LongCall},
        {"buy and sell same call", {Call(100, 1, 2), Call(100, -1, 2)}, st::NotRecognised},
        {"long put", {Put(100, 2, 2)}, st::LongPut},
        {"short call", {Call(100, -1, 2)}, st::ShortCall},
        {"short put", {Put(100, -1, 2)}, st::ShortPut},
        {"bull call", {Call(110, -1, 1), Call(100, 1, 3)}, st::BullCallSpread},
        {"bull put", {Put(100, 1, 1), Put(110, -1, 3)}, st::BullPutSpread},
        {"bear call", {Call(100, -1, 3), Call(110, 1, 1)}, st::BearCallSpread},
        {"bear put", {Put(100, -1, 1), Put(110, 1, 3)}, st::BearPutSpread},
        {"vertical across dates", {Call(100, 1, 3), Call(110, -1, 1, Far)}, st::NotRecognised},
        {"long straddle", {Put(100, 2, 2), Call(100, 2, 2)}, st::LongStraddle},
        {"short straddle", {Put(100, -1, 2), Call(100, -1, 2)}, st::ShortStraddle},
        {"long strangle", {Put(95, 1, 1), Call(105, 1, 1)}, st::LongStrangle},
        {"short strangle", {Put(95, -1, 1), Call(105, -1, 1)}, st::ShortStrangle},
        {"strangle legs swapped", {Call(95, 1, 1), Put(105, 1, 1)}, st::NotRecognised},
        {"call calendar", {Call(100, -1, 2), Call(100, 1, 3, Far)}, st::CallCalendarSpread},
        {"put calendar", {Put(100, -1, 2), Put(100, 1, 3, Far)}, st::PutCalendarSpread},
        {"bull call diagonal", {Call(100, -1, 2), Call(95, 1, 3, Far)}, st::BullCallDiagonal},
        {"bear call diagonal", {Call(100, -1, 2), Call(105, 1, 3, Far)}, st::BearCallDiagonal},
        {"bull put diagonal", {Put(100, -1, 2), Put(95, 1, 3, Far)}, st::BullPutDiagonal},
        {"bear put diagonal", {Put(100, -1, 2), Put(105, 1, 3, Far)}, st::BearPutDiagonal},
        {"long calendar sold far", {Call(100, 1, 2), Call(100, -1, 3, Far)}, st::NotRecognised},
        {"long butterfly", {Call(100, 1, 6), Call(105, -2, 3), Call(110.005, 1, 1)}, st::LongButterfly},
        {"butterfly wings too far apart",
         {Call(100, 1, 6), Call(105, -2, 3), Call(110.02, 1, 1)},
         st::NotRecognised},
        {"short butterfly", {Call(100, -2, 6), Call(105, 4, 3), Call(110, -2, 1)}, st::ShortButterfly},
        {"long put butterfly", {Put(100, 1, 1), Put(105, -2, 3), Put(110, 1, 6)}, st::LongPutButterfly},
        {"short put butterfly", {Put(100, -1, 1), Put(105, 2, 3), Put(110, -1, 6)}, st::ShortPutButterfly},
        {"mixed butterfly", {Put(100, 1, 1), Call(105, -2, 3), Put(110, 1, 6)}, st::NotRecognised},
        {"call ratio backspread", {Call(100, -1, 5), Call(110, 2, 1)}, st::CallRatioBackspread},
        {"call ratio backspread 3", {Call(100, -2, 5), Call(110, 6, 1)}, st::CallRatioBackspread},
        {"put ratio backspread", {Put(90, 3, 1), Put(100, -1, 5)}, st::PutRatioBackspread},
        {"call ratio spread", {Call(100, 1, 5), Call(110, -2, 1)}, st::CallRatioSpread},
        {"call ratio of 4", {Call(100, 1, 5), Call(110, -4, 1)}, st::NotRecognised},
        {"put ratio spread", {Put(90, -2, 1), Put(100, 1, 5)}, st::PutRatioSpread},
        {"long iron condor",
         {Put(90, -1, 1), Put(95, 1, 2), Call(105, 1, 2), Call(110, -1, 1)},
         st::LongIronCondor},
        {"short iron condor",
         {Put(90, 2, 1), Put(95, -2, 2), Call(105, -2, 2), Call(110, 2, 1)},
         st::ShortIronCondor},
        {"iron condor uneven wings",
         {Put(90, 1, 1), Put(95, -1, 2), Call(105, -1, 2), Call(115, 1, 1)},
         st::NotRecognised},
        {"long call condor",
         {Call(90, 1, 12), Call(95, -1, 8), Call(105, -1, 3), Call(110, 1, 1)},
         st::LongCallCondor},
        {"short call condor",
         {Call(90, -1, 12), Call(95, 1, 8), Call(105, 1, 3), Call(110, -1, 1)},
         st::ShortCallCondor},
        {"long put condor",
         {Put(90, 1, 1), Put(95, -1, 2), Put(105, -1, 6), Put(110, 1, 11)},
         st::LongPutCondor},
        {"short put condor",
         {Put(90, -1, 1), Put(95, 1, 2), Put(105, 1, 6), Put(110, -1, 11)},
         st::ShortPutCondor},
        {"condor across dates",
         {Call(90, 1, 12), Call(95, -1, 8), Call(105, -1, 3, Far), Call(110, 1, 1, Far)},
         st::LongCallCondor},
        {"long iron butterfly",
         {Put(95, -1, 1), Call(100, 1, 3), Put(100, 1, 3), Call(105, -1, 1)},
         st::LongIronButterfly},
        {"short iron butterfly",
         {Put(95, 1, 1), Call(100, -1, 3), Put(100, -1, 3), Call(105, 1, 1)},
         st::ShortIronButterfly},
        {"synthetic short", {Call(100, -1, 3), Put(100, 1, 3)}, st::SyntheticShortStock},
        {"synthetic long", {Call(100, 1, 3), Put(100, -1, 3)}, st::SyntheticLongStock},
        {"long strap", {Call(100, 2, 3), Put(100, 1, 3)}, st::LongStrap},
        {"long strip", {Call(100, 1, 3), Put(100, 2, 3)}, st::LongStrip},
        {"short strap", {Call(100, -2, 3), Put(100, -1, 3)}, st::ShortStrap},
        {"short strip", {Call(100, -1, 3), Put(100, -2, 3)}, st::ShortStrip},
        {"covered call", {Call(105, -2, 1), Stock(200, 50)}, st::CoveredCall},
        {"covered call short of shares", {Stock(100, 50), Call(105, -2, 1)}, st::NotRecognised},
        {"married put", {Stock(100, 50), Put(95, 1, 1)}, st::MarriedPut},
        {"collar", {Stock(100, 50), Put(95, 1, 1), Call(105, -1, 1)}, st::Collar},
        {"collar put above call", {Stock(100, 50), Put(105, 1, 1), Call(95, -1, 1)}, st::NotRecognised},
        {"stock and straddle", {Stock(100, 50), Put(100, 1, 1), Call(100, 1, 1)}, st::NotRecognised},
        {"two stocks", {Stock(100, 50), Stock(100, 20, "ABC")}, st::NotRecognised},
        {"five legs",
         {Call(90, 1, 1), Call(95, 1, 1), Call(100, 1, 1), Call(105, 1, 1), Call(110, 1, 1)},
         st::NotRecognised},
    };
}

TEST(ClassifyStrategy, RuleTable)
{
    for (const ClassifyCase& c : Cases())
    {
        // A new spread for each row keeps the state of one row out of the next.
        OptionSpread spread;
        spread.legs = c.legs;
        spread.strategyType = st::LongStock; // ignored: the legs decide
        EXPECT_EQ(ClassifyStrategy(spread), c.expected) << c.name;
    }
}

// Being recognised and having a name are separate: the same legs give LongPutButterfly in the rule
// table, but the catalogue lookup falls back to Unknown. Code that shows the name must therefore
// not take Unknown to mean that the legs were not recognised.
TEST(ClassifyStrategy, PutButterflyHasNoCatalogueName)
{
    OptionSpread spread;
    spread.legs = {Put(100, 1, 1), Put(105, -2, 3), Put(110, 1, 6)};
    EXPECT_EQ(StrategyCatalog::GetDisplayName(ClassifyStrategy(spread)), "Unknown");
}
} // namespace classificationtest
