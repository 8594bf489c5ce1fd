// The projection view's records: the volatility header's order ignores the
// loader's status texts, and a fresh view record's colours.
#include "views/projection/ProjectionRecords.h"

#include "dataservice/lookback/HistoricalVolatilityLoader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The order compares exactly, without a tolerance: adding 1e-12 to 25.0 is far more than the
// spacing of doubles there, so it makes a different header.
TEST(SymbolHeaderOrder, OnlyTheSymbolDateFifthTextAndVolatilitiesCount)
{
    // Two headers count as equal when neither sorts before the other, so both directions are
    // tried; one alone would miss a change that sorts the other way.
    const auto differs = [](const SymbolHeaderResponse& a, const SymbolHeaderResponse& b)
    { return a < b || b < a; };
    SymbolHeaderResponse base;
    base.symbol = "IBM";
    base.hv45 = 25.0;

    const struct
    {
        const char* name;
        std::function<void(SymbolHeaderResponse&)> change;
        bool expected;
    } cases[] = {
        {"status texts",
         [](SymbolHeaderResponse& r)
         {
             r.statusText = "1";
             r.secondText = "x";
             r.thirdText = "1";
             r.fourthText = "1";
         },
         false},
        {"fifth text", [](SymbolHeaderResponse& r) { r.fifthText = "1"; }, true},
        {"HV45 by a hair", [](SymbolHeaderResponse& r) { r.hv45 += 1e-12; }, true},
        {"symbol case", [](SymbolHeaderResponse& r) { r.symbol = "ibm"; }, true},
        {"date", [](SymbolHeaderResponse& r) { r.date = 5; }, true},
    };
    for (const auto& c : cases)
    {
        // Starting from a fresh copy keeps a case to its one change.
        SymbolHeaderResponse changed = base;
        c.change(changed);
        EXPECT_EQ(differs(base, changed), c.expected) << c.name;
    }
}

// The constructor's argument comes back as the link group. The spread starts in the first leg
// colour, and DBL_MIN stands for a last price not yet known.
TEST(ProjectionInfo, StartsWithTheEightLegColoursAndNoSpread)
{
    const ProjectionInfo info(3);
    ASSERT_EQ(info.legColours.size(), 8u);
    EXPECT_EQ(info.legColours.front(), RGB(102, 153, 255));
    EXPECT_EQ(info.legColours[5], RGB(37, 153, 37));
    EXPECT_EQ(info.legColours.back(), RGB(153, 38, 38));
    EXPECT_EQ(info.spread.color, info.legColours.front());
    EXPECT_TRUE(info.spread.spread.legs.empty());
    EXPECT_EQ(info.lastPrice, DBL_MIN);
    EXPECT_TRUE(info.expanded);
    EXPECT_EQ(info.linkGroup, 3);
}
