/*
 * Checks which points a skew record selects from an option chain, how default lines are rebuilt,
 * and which home ranges the axes get. Most tests go through SkewChain: Add fills the table, Build
 * derives the index, the skew table and the choices from it, and Select runs a record against the
 * result. Build has to run again after a change of table or price, because Select uses what the
 * last Build left. Expirations are counted from a fixed time, so results do not depend on the
 * clock. The home range test skips the chain and puts points straight into a SkewIndex.
 */
#include "views/optionskew/SkewPointSelection.h"
#include "core/data/OptionTable.h"
#include "core/util/NumberText.h"
#include "options/lists/OptionListIndexed.h"
#include "views/optionskew/SkewIndex.h"
#include "views/optionskew/SkewSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace skewselectiontest
{
constexpr std::int32_t kDay = 86400;
constexpr std::int32_t kNow = 1718409600; // a fixed local time; expirations are days after it

// A chain of "XYZ" built into a table and its index, as the view holds them.
class SkewChain
{
public:
    // The weekly flag applies to all contracts of one call, so a chain that mixes weeklies with
    // other expirations needs a separate Add for each kind. Returning the chain itself lets calls
    // be strung together.
    SkewChain& Add(std::int32_t expiry, const std::vector<double>& strikes, bool calls = true,
                   bool puts = true, bool weekly = false)
    {
        for (const double strike : strikes)
        {
            for (const bool call : {true, false})
            {
                if ((call && !calls) || (!call && !puts))
                    continue;
                // Expiration, side letter and strike together keep the symbols of different
                // contracts apart.
                const std::string symbol =
                    "XYZ/" + std::to_string(expiry) + (call ? "C" : "P") + NumberToText(strike, 2);
                table.Insert(OptionDescriptor(symbol, symbol, call, strike, expiry, weekly, false));
            }
        }
        return *this;
    }
    // May be called repeatedly: the table keeps its contracts, the index is replaced, and the same
    // skewTable is handed in again, so BuildSkewChain has to cope with one that is already filled.
    SkewChain& Build()
    {
        table.underlying = "XYZ";
        indexed = std::make_unique<OptionListIndexed>(table);
        choices = BuildSkewChain(table, *indexed, price, kNow, skewTable);
        return *this;
    }
    // Needs an earlier Build, since indexed is null until then. The points are copied out because
    // the selected set is local to this call.
    std::vector<SkewPoint> Select(const DlgStrikeSkewData& record) const
    {
        const SkewPointSet points =
            SelectSkewPoints(record, record.ExpandLines(), skewTable, *indexed, price, kNow);
        return {points.GetSequence().begin(), points.GetSequence().end()};
    }

    double price = 100;
    COptionTable table;
    std::unique_ptr<OptionListIndexed> indexed;
    SkewOptionTable skewTable;
    SkewChainChoices choices;
};

// Both ends are included in steps of one, so 80 to 120 gives 41 strikes. Whole numbers of this
// size are exact in a double, which makes the end test reliable.
std::vector<double> StrikesFrom(double from, double to)
{
    std::vector<double> strikes;
    for (double strike = from; strike <= to; strike += 1)
        strikes.push_back(strike);
    return strikes;
}

// A multiset keeps duplicates, so a strike selected twice fails the comparison instead of
// vanishing as it would in a set.
std::multiset<double> StrikesOf(const std::vector<SkewPoint>& points, std::int32_t expiry, bool call)
{
    std::multiset<double> strikes;
    for (const SkewPoint& point : points)
    {
        if (point.expiry == expiry && point.call == call)
            strikes.insert(point.strike);
    }
    return strikes;
}

std::multiset<double> Range(double from, double to)
{
    const auto strikes = StrikesFrom(from, to);
    return {strikes.begin(), strikes.end()};
}

// Side 0 selects calls, 1 puts and 2 both. Each value becomes an enabled line with colour 0; for a
// strike skew the value is an expiration.
DlgStrikeSkewData StrikeRecord(int count, int side, std::vector<SkewLineValue> values)
{
    DlgStrikeSkewData record;
    record.type = common_definitions::skewStrike;
    record.count = count;
    record.side = side;
    for (const SkewLineValue& value : values)
        record.lines.emplace_back(true, 0, value);
    return record;
}

// Types 0 and 2 give n = 2 * count + 1, so 5 gives 11. Type 1 takes the count itself but at least
// 3, so 0 and 2 both give 3 while 6 stays 6. In each row half is n / 2 rounded up.
TEST(SkewPointCountTest, CountsPerSkewType)
{
    struct Case
    {
        int type, count, n, half;
    } cases[] = {{0, 5, 11, 6}, {0, 1, 3, 2}, {2, 5, 11, 6}, {1, 2, 3, 2}, {1, 6, 6, 3}, {1, 0, 3, 2}};
    for (const Case& c : cases)
    {
        const SkewPointCount count = GetSkewPointCount(c.type, c.count);
        EXPECT_EQ(count.n, c.n) << c.type << "/" << c.count;
        EXPECT_EQ(count.half, c.half) << c.type << "/" << c.count;
    }
}

// One more strike is taken above the money than below. At 100.2 with count 5 that is 95 to 99,
// then 100, then 101 to 106: twelve strikes. Puts at 100.9 centre on 101 instead, which shifts the
// range to 96 to 107. At the ends of the chain the missing strikes are not made up on the other
// side: 118.2 gives only 113 to 120.
TEST(SkewPointSelectionTest, StrikeSkewTakesStrikesAroundTheMoney)
{
    const std::int32_t expiry = kNow + 30 * kDay;
    SkewChain chain;
    chain.Add(expiry, StrikesFrom(80, 120));
    struct Case
    {
        const char* name;
        int count;
        double price;
        bool call;
        std::multiset<double> strikes;
    } cases[] = {
        {"count 5 calls: 5 below, at, 6 above", 5, 100.2, true, Range(95, 106)},
        {"count 5 puts near the upper strike take it", 5, 100.9, false, Range(96, 107)},
        {"count 5 puts far from the upper strike take the lower", 5, 100.2, false, Range(95, 106)},
        {"count 1: 1 below, at, 2 above", 1, 100.2, true, Range(99, 102)},
        {"near the top: what exists above, all below", 5, 118.2, true, Range(113, 120)},
        {"near the bottom: all above, what exists below", 5, 81.2, true, Range(80, 87)},
    };
    for (const Case& c : cases)
    {
        chain.price = c.price;
        chain.Build();
        const auto points = chain.Select(StrikeRecord(c.count, c.call ? 0 : 1, {expiry}));
        EXPECT_EQ(StrikesOf(points, expiry, c.call), c.strikes) << c.name;
        // StrikesOf filters by expiration and side, so the total is what reveals stray points of
        // another one.
        EXPECT_EQ(points.size(), c.strikes.size()) << c.name;
        for (const SkewPoint& point : points)
        {
            // A freshly selected point has no result yet: its value is NaN, which never compares
            // equal to anything, hence isnan.
            EXPECT_TRUE(std::isnan(point.value)) << c.name;
            EXPECT_EQ(point.stamp, 0u) << c.name;
        }
    }
}

TEST(SkewPointSelectionTest, BothSidesGiveSeparateCallAndPutPoints)
{
    const std::int32_t expiry = kNow + 30 * kDay;
    SkewChain chain;
    chain.Add(expiry, StrikesFrom(90, 110)).Build();
    const auto points = chain.Select(StrikeRecord(1, 2, {expiry}));
    EXPECT_EQ(StrikesOf(points, expiry, true), Range(99, 102));
    EXPECT_EQ(StrikesOf(points, expiry, false), Range(99, 102));
}

TEST(SkewPointSelectionTest, LinesOutsideTheChainGiveNoPoints)
{
    const std::int32_t expiry = kNow + 30 * kDay;
    SkewChain chain;
    chain.Add(expiry, StrikesFrom(90, 110), true, false).Build();
    // The day after the only expiration has no contracts, so the line is dropped rather than moved
    // to the nearest date.
    EXPECT_TRUE(chain.Select(StrikeRecord(5, 0, {expiry + kDay})).empty());
    EXPECT_TRUE(chain.Select(StrikeRecord(5, 1, {expiry})).empty()) << "no puts at that expiration";
}

TEST(SkewPointSelectionTest, TimeSkewTakesTheNearestExpirationsOfTheStrike)
{
    SkewChain chain;
    for (int week = 1; week <= 8; ++week)
        chain.Add(kNow + week * 7 * kDay, {95, 100, 105});
    chain.Build();
    // Count 2 is raised to the minimum of 3, 6 is taken as it is, and 10 is cut to the 8
    // expirations that exist.
    struct Case
    {
        int count;
        std::size_t taken;
    } cases[] = {{2, 3}, {6, 6}, {10, 8}};
    for (const Case& c : cases)
    {
        DlgStrikeSkewData record;
        record.type = common_definitions::skewTime;
        record.count = c.count;
        // The value must be a double here: a line holds either a strike as double or an expiration
        // as int32, and an integer would mean the latter.
        record.lines = {DlgStrikeSkewData::Line(true, 0, 100.0)};
        const auto points = chain.Select(record);
        ASSERT_EQ(points.size(), c.taken) << c.count;
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_EQ(points[i].strike, 100.0);
            EXPECT_EQ(points[i].expiry, kNow + static_cast<std::int32_t>(i + 1) * 7 * kDay)
                << "earliest first";
        }
    }
}

TEST(SkewPointSelectionTest, WindowTakesElevenStrikesPerGroupUnderAYear)
{
    // These two expirations lie one second apart, on either side of the window's limit.
    const std::int32_t inside = kNow + kSkewWindowSeconds - 1;
    const std::int32_t edge = kNow + kSkewWindowSeconds;
    SkewChain chain;
    chain.Add(kNow + 30 * kDay, StrikesFrom(80, 120)).Add(inside, StrikesFrom(80, 120));
    chain.Add(edge, StrikesFrom(80, 120)).Build();
    DlgStrikeSkewData record;
    record.type = common_definitions::skewWindow;
    record.count = 5;
    record.side = 0;
    // The price changes after the first Build, so the chain is built again before selecting.
    chain.price = 100.2;
    chain.Build();
    const auto points = chain.Select(record);
    EXPECT_EQ(StrikesOf(points, kNow + 30 * kDay, true), Range(95, 105));
    EXPECT_EQ(StrikesOf(points, inside, true), Range(95, 105)) << "one second inside the year";
    EXPECT_TRUE(StrikesOf(points, edge, true).empty()) << "exactly a year ahead is out";
    // Two expirations of eleven calls each. The window is symmetric, 95 to 105, without the extra
    // upper strike of a strike skew.
    EXPECT_EQ(points.size(), 22u);
}

TEST(SkewPointSelectionTest, WindowSkipsFrontExpirationsAndWeeklies)
{
    SkewChain chain;
    for (int week = 1; week <= 6; ++week)
        chain.Add(kNow + week * 7 * kDay, {95, 100, 105}, true, true, week == 2);
    chain.Build();
    DlgStrikeSkewData record;
    record.type = common_definitions::skewWindow;
    record.count = 1;
    record.side = 0;
    record.front = 1;
    record.back = 1;
    record.skipWeeklies = true;
    // Eligible: weeks 1, 3, 4, 5, 6 (B = 5); skip 1, take max(5 - 2, 2) = 3: weeks 3, 4, 5.
    const auto points = chain.Select(record);
    // Each expiration contributes several strikes; the set reduces them to the distinct dates.
    std::set<std::int32_t> expiries;
    for (const SkewPoint& point : points)
        expiries.insert(point.expiry);
    EXPECT_EQ(expiries, (std::set<std::int32_t>{kNow + 21 * kDay, kNow + 28 * kDay, kNow + 35 * kDay}));
}

TEST(SkewDefaultLinesTest, TimeSkewLinesFollowTheirSetStrikesOrTheNearPriceStrikes)
{
    SkewChain chain;
    chain.Add(kNow + 30 * kDay, {95, 100, 105, 110}).Build();
    // Makes eight lines, with only the first two in play. The different colours show whether a
    // colour stays with its position or moves with its strike.
    const auto record = [](double first, bool firstOn, double second)
    {
        DlgStrikeSkewData data;
        data.type = common_definitions::skewTime;
        data.lines.emplace_back(firstOn, 11, first);
        data.lines.emplace_back(true, 22, second);
        for (int i = 2; i < 8; ++i)
            data.lines.emplace_back(false, 33, 0.0);
        return data;
    };

    // Both strikes exist in the chain, so they are kept but sorted: 105, 100 becomes 100, 105.
    // Colours stay with their positions, and the first line ends up enabled although it came in
    // switched off.
    DlgStrikeSkewData kept = record(105, false, 100);
    ApplyDefaultStrikeLines(kept, chain.choices);
    EXPECT_EQ(kept.lines[0], DlgStrikeSkewData::Line(true, 11, 100.0));
    EXPECT_EQ(kept.lines[1], DlgStrikeSkewData::Line(true, 22, 105.0));
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(kept.lines[static_cast<std::size_t>(i)], DlgStrikeSkewData::Line(false, 33, 0.0));

    // A strike gone from the chain: the near-price strikes at 103 are 100 (calls) and 105 (puts).
    chain.price = 103;
    // The choices are only refreshed by Build, so the new price has no effect on the default lines
    // before this call.
    chain.Build();
    DlgStrikeSkewData gone = record(101, true, 100);
    ApplyDefaultStrikeLines(gone, chain.choices);
    ASSERT_EQ(chain.choices.nearPriceStrikes, (std::set<double>{100, 105}));
    EXPECT_EQ(gone.lines[0], DlgStrikeSkewData::Line(true, 11, 100.0));
    EXPECT_EQ(gone.lines[1], DlgStrikeSkewData::Line(true, 22, 105.0));
    EXPECT_FALSE(gone.lines[2].enabled);
}

TEST(SkewDefaultLinesTest, StrikeSkewLinesOfAShortChainEnableOnlyTheAnchors)
{
    SkewChain chain;
    const std::int32_t weekly = kNow + 5 * kDay;
    const std::int32_t first = kNow + 20 * kDay;
    const std::int32_t second = kNow + 40 * kDay;
    const std::int32_t third = kNow + 60 * kDay;
    // The weekly expires first but is not an anchor: the anchors are the next two expirations, 20
    // and 40 days ahead.
    chain.Add(weekly, {100}, true, true, true).Add(first, {100}).Add(second, {100}).Add(third, {100}).Build();
    ASSERT_EQ(chain.choices.firstAnchor, first);
    ASSERT_EQ(chain.choices.secondAnchor, second);

    DlgStrikeSkewData record;
    for (int i = 0; i < 8; ++i)
        record.lines.emplace_back(true, static_cast<COLORREF>(i), std::int32_t{first});
    // This date is no expiration of the chain, which makes the lines due for a rebuild. The other
    // seven hold a valid one, yet they are given new values as well.
    record.lines[7].value = std::int32_t{12345};
    ApplyDefaultExpirationLines(record, chain.choices, kNow);
    const std::int32_t expected[] = {weekly, first, second, third};
    for (std::size_t i = 0; i < 8; ++i)
    {
        // Colours belong to the position and survive the rebuild.
        EXPECT_EQ(record.lines[i].colour, static_cast<COLORREF>(i));
        if (i < 4)
        {
            EXPECT_EQ(std::get<std::int32_t>(record.lines[i].value), expected[i]) << i;
            EXPECT_EQ(record.lines[i].enabled, i == 1 || i == 2) << i;
        }
        else
        {
            EXPECT_EQ(std::get<std::int32_t>(record.lines[i].value), kNow) << i;
            EXPECT_FALSE(record.lines[i].enabled) << i;
        }
    }
    // Lines past the chain hold `now`, which is no expiration: the next refresh rebuilds them again.
    record.lines[1].enabled = false;
    ApplyDefaultExpirationLines(record, chain.choices, kNow);
    EXPECT_TRUE(record.lines[1].enabled);
}

TEST(SkewHomeRangeTest, RangesFollowPointsPriceAndReference)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The points go directly into a display set, so no SetValue or Replace is needed and NaN or
    // infinity can be planted as a value.
    const auto pointAt = [](const char* symbol, double strike, std::int32_t expiry, double value)
    {
        SkewPoint point;
        point.symbol = symbol;
        point.strike = strike;
        point.expiry = expiry;
        point.value = value;
        return point;
    };
    {
        SkewIndex index;
        index.calls.Upsert(pointAt("A", 100, kNow + 3 * kDay, nan));
        index.calls.Upsert(pointAt("B", 100, kNow + 4 * kDay, inf));
        SkewHomeRanges ranges;
        ComputeSkewHomeRanges(ranges, 0, 0, 100, 0, index, kNow);
        EXPECT_TRUE(ranges.xValid);
        // Half the price is added on either side: 100 gives 50 to 150.
        EXPECT_EQ(ranges.xMin, 50);
        EXPECT_EQ(ranges.xMax, 150);
        EXPECT_FALSE(ranges.yValid) << "values that are not finite take no part";
        // With no finite value to measure, the range falls back to 0 to 100 and is marked as not
        // valid.
        EXPECT_EQ(ranges.yMin, 0);
        EXPECT_EQ(ranges.yMax, 100);
    }
    {
        SkewIndex index;
        index.puts.Upsert(pointAt("C", 90, kNow + 3600, 20));
        index.puts.Upsert(pointAt("D", 95, kNow - 3600, 30));
        SkewHomeRanges ranges;
        ComputeSkewHomeRanges(ranges, 1, 0, 100, 35, index, kNow);
        // On the time axis x is in days from now, rounded outwards: one hour either way is about
        // 0.04 of a day and becomes -1 and 1.
        EXPECT_EQ(ranges.xMin, -1);
        EXPECT_EQ(ranges.xMax, 1);
        // The values span 20 to 30, and the reference of 35 stretches the top.
        EXPECT_EQ(ranges.yMin, 20);
        EXPECT_EQ(ranges.yMax, 35);
    }
    {
        SkewIndex index;
        index.calls.Upsert(pointAt("E", 90, kNow, 0.5));
        SkewHomeRanges ranges;
        ComputeSkewHomeRanges(ranges, 0, 1, 0, 35, index, kNow);
        EXPECT_EQ(ranges.yMin, 0.25) << "one value spreads by half; the reference only counts for volatility";
        EXPECT_EQ(ranges.yMax, 0.75);
        // The price is 0 here, so the strike of the only point takes its place: 90 less and plus
        // half gives 45 to 135.
        EXPECT_EQ(ranges.xMin, 45);
        EXPECT_EQ(ranges.xMax, 135);
    }
}
} // namespace skewselectiontest
