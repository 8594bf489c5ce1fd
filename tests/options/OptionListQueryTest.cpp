/*
 * Checks the queries of COptionList, and the free strike and expiration functions, against small
 * chains with known answers. The fixture loads one shared chain afresh for each of its tests; the
 * unloaded, at-the-money and strike-set tests build their own input. Queries hand results back
 * through output arguments, which several tests seed with junk to show that old content is
 * replaced. The shared chain is uneven: some strikes and dates exist on one side only, so a query
 * that mixes up calls and puts gives a different answer.
 */
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "tests/options/OptionChainFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>
#include <vector>

namespace optionlistquerytest
{
using optionchainfixture::ChainEntry;
using optionchainfixture::Day;

const std::int32_t MAR8 = Day(2024, 3, 8);     // a weekly Friday
const std::int32_t MAR15 = Day(2024, 3, 15);   // the third Friday (the 1st is a Friday)
const std::int32_t MAR20 = Day(2024, 3, 20);   // a Wednesday weekly, puts only
const std::int32_t APR19 = Day(2024, 4, 19);   // the third Friday
const std::int32_t JAN2026 = Day(2026, 1, 16); // a January monthly more than a year ahead

// Mar 15 is the only expiration with several strikes: calls at 95, 100 and 105, puts at 90, 95 and
// 100. The others have strike 100 alone, and Mar 20 has no call. The expected values below depend
// on these gaps.
class OptionListQueryTest : public optionchainfixture::FixedClockTest
{
protected:
    void SetUp() override
    {
        // The clock fixture is set up before the chain is filled; whether JAN2026 counts as
        // long-dated depends on the current time.
        FixedClockTest::SetUp();
        // Deliberately out of order: loading sorts by expiry, then strike.
        optionchainfixture::FillChain(list, {
                                                {true, 100, 2026, 1, 16},
                                                {false, 100, 2026, 1, 16},
                                                {true, 105, 2024, 3, 15},
                                                {true, 100, 2024, 3, 15},
                                                {true, 95, 2024, 3, 15},
                                                {false, 100, 2024, 3, 15},
                                                {false, 90, 2024, 3, 15},
                                                {false, 95, 2024, 3, 15},
                                                {true, 100, 2024, 3, 8},
                                                {false, 100, 2024, 3, 8},
                                                {false, 100, 2024, 3, 20},
                                                {true, 100, 2024, 4, 19},
                                                {false, 100, 2024, 4, 19},
                                            });
    }

    COptionList list{"IBM"};
};

TEST_F(OptionListQueryTest, ExpirationsWithAndWithoutWeeklies)
{
    // A query that appended would leave 1, 2 and 3 in front of the dates.
    std::vector<std::int32_t> expiries{1, 2, 3};
    list.GetExpirations(expiries, false);
    EXPECT_EQ(expiries, std::vector<std::int32_t>({MAR8, MAR15, MAR20, APR19, JAN2026}));
    list.GetExpirations(expiries, true);
    EXPECT_EQ(expiries, std::vector<std::int32_t>({MAR15, APR19, JAN2026}));
    // The first flag picks the side, the second drops weeklies. Mar 20 is missing although
    // weeklies are kept, because it has puts only.
    list.GetExpirationsOfSide(expiries, true, false);
    EXPECT_EQ(expiries, std::vector<std::int32_t>({MAR8, MAR15, APR19, JAN2026}));
    list.GetExpirationsOfSide(expiries, false, true);
    EXPECT_EQ(expiries, std::vector<std::int32_t>({MAR15, APR19, JAN2026}));

    std::vector<OptionExpirationText> texts;
    list.GetExpirationList(texts, false);
    std::vector<std::string> shown;
    for (const OptionExpirationText& entry : texts)
        shown.push_back(entry.text);
    EXPECT_EQ(shown, std::vector<std::string>({"Mar 08, 2024 w", "Mar 15, 2024", "Mar 20, 2024 w",
                                               "Apr 19, 2024", "Jan 16, 2026"}));
    EXPECT_EQ(texts[1].expiry, MAR15);
}

TEST_F(OptionListQueryTest, ExpirationsByKindLeaveOutLongDated)
{
    struct Case
    {
        bool monthly, weekly;
        std::vector<std::int32_t> expiries;
        // One entry per expected date, in the same order: 1 for a weekly, 0 for a monthly.
        std::vector<int> weeklyFlags;
    };
    // January 2026 is missing even from the first row, which asks for both kinds: a long-dated
    // date counts as neither here, whereas GetExpirations keeps it when it drops weeklies.
    const Case cases[] = {
        {true, true, {MAR8, MAR15, MAR20, APR19}, {1, 0, 1, 0}},
        {true, false, {MAR15, APR19}, {0, 0}},
        {false, true, {MAR8, MAR20}, {1, 1}},
        {false, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.monthly << c.weekly);
        std::vector<OptionExpirationKind> kinds;
        list.GetExpirationsByKind(kinds, c.monthly, c.weekly);
        std::vector<std::int32_t> expiries;
        std::vector<int> flags;
        for (const OptionExpirationKind& kind : kinds)
        {
            expiries.push_back(kind.expiry);
            flags.push_back(kind.weekly);
        }
        EXPECT_EQ(expiries, c.expiries);
        EXPECT_EQ(flags, c.weeklyFlags);
    }
}

TEST_F(OptionListQueryTest, ExpirationWindowsExcludeTheirLowerBound)
{
    const std::int32_t mar1 = Day(2024, 3, 1);
    struct Case
    {
        std::int32_t monthlyFrom, monthlyTo, weeklyFrom, weeklyTo;
        std::vector<std::int32_t> expected;
    };
    // A window takes dates after its lower bound, up to and including its upper one, and a date is
    // tested against the window of its own kind. In the first row Apr 19 sits on the monthly upper
    // bound and is kept, while Mar 20 is past the weekly limit of Mar 10; in the second Mar 15
    // sits on the lower bound and is dropped. The last row shows that long-dated dates go by the
    // monthly window.
    const Case cases[] = {
        {mar1, APR19, mar1, Day(2024, 3, 10), {MAR8, MAR15, APR19}},
        {MAR15, APR19, mar1, -1, {APR19}}, // a closed weekly window
        {mar1, -1, MAR8, MAR20, {MAR20}},  // a closed monthly window
        {mar1, JAN2026, 0, 0, {MAR15, APR19, JAN2026}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::int32_t> expiries;
        list.GetExpirationsInWindows(expiries, c.monthlyFrom, c.monthlyTo, c.weeklyFrom, c.weeklyTo);
        EXPECT_EQ(expiries, c.expected);
    }
}

TEST_F(OptionListQueryTest, StrikesOverAllAndOneExpiration)
{
    std::vector<double> strikes;
    // 90 comes from a put alone and 105 from a call alone, so the result needs both sides; 100
    // occurs at five expirations and appears once.
    list.GetStrikes(strikes, false);
    EXPECT_EQ(strikes, std::vector<double>({90, 95, 100, 105}));
    list.GetStrikesForExpiration(strikes, MAR15);
    EXPECT_EQ(strikes, std::vector<double>({90, 95, 100, 105}));
    list.GetStrikesOfSide(strikes, MAR15, true);
    EXPECT_EQ(strikes, std::vector<double>({95, 100, 105}));
    list.GetStrikesOfSide(strikes, MAR15, false);
    EXPECT_EQ(strikes, std::vector<double>({90, 95, 100}));
    // The 1.0 must be cleared even though Mar 20 has no call to put in its place.
    std::set<double> set{1.0};
    list.CollectStrikesOfSide(set, MAR20, true);
    EXPECT_TRUE(set.empty());
    list.CollectStrikes(set, MAR20);
    EXPECT_EQ(set, std::set<double>({100}));
}

// Only strikes listed on both sides are returned, so calls[i] and puts[i] share a strike: Mar 15
// gives 95 and 100, while the lone call at 105 and the lone put at 90 are left out.
TEST_F(OptionListQueryTest, CallsAndPutsOfOneExpirationArePairedByStrike)
{
    std::vector<COption*> calls, puts;
    list.GetOptionsForExpiration(MAR15, calls, puts);
    // Fatal checks, since the loop indexes both vectors by the size of calls.
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(puts.size(), 2u);
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i]->strike, puts[i]->strike);
        EXPECT_EQ(calls[i]->expiry, MAR15);
        EXPECT_EQ(puts[i]->expiry, MAR15);
    }
    EXPECT_EQ(calls[0]->strike, 95);
    // Mar 20 does have a put at 100, but without a call there is no pair, and the earlier results
    // are cleared.
    list.GetOptionsForExpiration(MAR20, calls, puts); // no call at that expiry
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(puts.empty());
}

TEST_F(OptionListQueryTest, LookUps)
{
    ASSERT_NE(list.FindOption(MAR15, 105, true), nullptr);
    EXPECT_EQ(list.FindOption(MAR15, 105, false), nullptr);
    EXPECT_EQ(list.FindOption(MAR15, 100.5, true), nullptr);

    // The pair holds the side, true for a call, and the option. A failed search also has false in
    // first, so second must be checked before first is read as a put. Matching is case-sensitive.
    const auto call = list.FindOptionBySymbol("IBM/240315C100");
    EXPECT_TRUE(call.first);
    ASSERT_NE(call.second, nullptr);
    EXPECT_EQ(call.second, list.FindOption(MAR15, 100, true));
    const auto put = list.FindOptionBySymbol("IBM/240315P90");
    EXPECT_FALSE(put.first);
    EXPECT_EQ(put.second, list.FindOption(MAR15, 90, false));
    const auto absent = list.FindOptionBySymbol("ibm/240315c100");
    EXPECT_FALSE(absent.first);
    EXPECT_EQ(absent.second, nullptr);

    EXPECT_EQ(list.GetExpirationType(MAR8), EXPIRATION_WEEKLY);
    EXPECT_EQ(list.GetExpirationType(JAN2026), EXPIRATION_LONG_DATED);
    // Monthly is also the answer when no call has the date.
    EXPECT_EQ(list.GetExpirationType(MAR20), EXPIRATION_MONTHLY); // puts are not searched
}

TEST_F(OptionListQueryTest, FirstExpirationAtLeastDaysAfterCountsWholeDays)
{
    const std::int32_t time = MakeLocalTime(2024, 3, 1, 10, 0, 0); // Mar 8 is 6 days 14 hours away
    // 6 days 14 hours satisfies a minimum of 6 but not of 7, which moves on to Mar 15. The last
    // flag skips weeklies, and -1 means that no date is far enough.
    EXPECT_EQ(list.FirstExpirationAtLeastDaysAfter(time, 6, false), MAR8);
    EXPECT_EQ(list.FirstExpirationAtLeastDaysAfter(time, 7, false), MAR15);
    EXPECT_EQ(list.FirstExpirationAtLeastDaysAfter(time, 0, true), MAR15);
    EXPECT_EQ(list.FirstExpirationAtLeastDaysAfter(time, 10000, false), -1);
}

TEST(OptionListUnloaded, EveryQueryIsEmpty)
{
    COptionList failed("NONE");
    failed.NotifyFailed();
    std::vector<std::int32_t> expiries{1};
    failed.GetExpirations(expiries, false);
    EXPECT_TRUE(expiries.empty());
    std::vector<double> strikes{1.0};
    failed.GetStrikes(strikes, false);
    EXPECT_TRUE(strikes.empty());
    // DBL_MIN marks "no strike". It is the smallest positive normal double, not a negative number,
    // so a check for zero or below does not catch it.
    EXPECT_EQ(failed.GetNearestStrike(0, 100.0, true), DBL_MIN);
    EXPECT_EQ(failed.FindOption(0, 100.0, true), nullptr);
    EXPECT_EQ(failed.FindOptionBySymbol("X").second, nullptr);
    EXPECT_EQ(failed.GetExpirationType(0), EXPIRATION_MONTHLY);
    EXPECT_EQ(failed.FirstExpirationAtLeastDaysAfter(0, 0, false), -1);
}

// Between 95 and 100 the at-the-money strike leans to the in-the-money one unless that is
// more than 2.8 times as far from the price as the other.
TEST(OptionListAtTheMoney, LeansInTheMoneyWithinTheRatio)
{
    struct Case
    {
        double price;
        double call, put;
    };
    // In the money means below the price for a call and above it for a put. At 97 the call takes
    // 95 (2 away against 3) and the put 100 (3 against 2). At 99 the call's 95 is 4 away against
    // 1, beyond 2.8, so 100 wins. The call changes over near 98.68, the put near 96.32.
    const Case cases[] = {
        {99.0, 100, 100},                     // calls: 95 is four times as far as 100
        {97.0, 95, 100},                      // ratios 2/3 and 1.5
        {95.5, 95, 95},                       // puts: 100 is nine times as far as 95
        {100.0, 100, 100}, {95.0, 95, 95},    // a listed strike
        {90.0, 95, 95},    {110.0, 100, 100}, // outside the strikes
    };
    COptionList list("IBM");
    optionchainfixture::FillChain(list, {{true, 95, 2024, 3, 15},
                                         {true, 100, 2024, 3, 15},
                                         {false, 95, 2024, 3, 15},
                                         {false, 100, 2024, 3, 15}});
    const std::set<double> strikes{95, 100};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(list.GetNearestStrike(MAR15, c.price, true), c.call);
        EXPECT_EQ(list.GetNearestStrike(MAR15, c.price, false), c.put);
        // Zero is not a listed strike, so an output left unwritten shows up.
        double call = 0, put = 0;
        NearestStrikesInSet(strikes, c.price, call, put);
        EXPECT_EQ(call, c.call);
        EXPECT_EQ(put, c.put);
    }
    // A loaded list without options at that date gives the same marker as an unloaded one.
    EXPECT_EQ(list.GetNearestStrike(APR19, 100.0, true), DBL_MIN);
}

TEST(OptionListStrikeSets, WindowAroundARange)
{
    const std::set<double> strikes{80, 85, 90, 95, 100, 105, 110, 115, 120};
    struct Case
    {
        double low, high;
        int count;
        std::set<double> expected;
    };
    // Strikes from low to high inclusive are kept, plus up to count more on each side. For 96 to
    // 104 with count 1, 100 is inside and 95 and 105 are added; for 90 to 100 with count 0 both
    // bounds stay.
    const Case cases[] = {
        {100, 100, 2, {90, 95, 100, 105, 110}},
        {85, 85, 2, {80, 85, 90, 95}},  // cut at the first strike
        {120, 120, 2, {110, 115, 120}}, // cut at the last
        {96, 104, 1, {95, 100, 105}},
        {97, 99, 1, {95, 100}}, // nothing in range: one each side
        {90, 100, 0, {90, 95, 100}},
        {0, 1000, 3, strikes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " +" << c.count);
        std::set<double> out;
        StrikesAroundRange(out, strikes, c.low, c.high, c.count);
        EXPECT_EQ(out, c.expected);
    }
    std::set<double> untouched{1};
    // With no strikes the output is left as it was, unlike the list queries, which clear theirs.
    StrikesAroundRange(untouched, {}, 0, 100, 2);
    EXPECT_EQ(untouched, std::set<double>({1}));
}

TEST(OptionListStrikeSets, GapsBetweenListedNeighbours)
{
    // There is no gap only when both strikes are listed and next to each other; a strike between
    // them or an unlisted one, such as 101 or 90 below, counts as a gap.
    EXPECT_FALSE(IsStrikeGap({95, 100}, 95, 100));
    EXPECT_TRUE(IsStrikeGap({95, 97.5, 100}, 95, 100));
    EXPECT_TRUE(IsStrikeGap({95, 100}, 95, 101)); // not listed
    EXPECT_TRUE(IsStrikeGap({95, 100}, 90, 95));  // the first strike
}

TEST_F(OptionListQueryTest, ExpirationTypesFollowTheClock)
{
    struct Case
    {
        std::int32_t now;
        std::int32_t expiry;
        int type;
    };
    const std::int32_t monthlyJan2026 = Day(2026, 1, 16);
    // Long-dated means a January expiration more than 365 days ahead: Feb 20, 2026 is 401 days off
    // and still monthly. Jan 15, 2026, the day before the third Friday, is treated like that
    // Friday.
    const Case cases[] = {
        {MakeLocalTime(2025, 1, 15, 9, 30, 0), monthlyJan2026, EXPIRATION_LONG_DATED},   // 366 days
        {MakeLocalTime(2025, 1, 16, 9, 30, 0), monthlyJan2026, EXPIRATION_MONTHLY},      // 365 days
        {MakeLocalTime(2025, 1, 15, 9, 30, 0), Day(2026, 2, 20), EXPIRATION_MONTHLY},    // not January
        {MakeLocalTime(2025, 1, 10, 9, 30, 0), Day(2026, 1, 15), EXPIRATION_LONG_DATED}, // its Thursday
        {MakeLocalTime(2024, 3, 1, 0, 0, 0), Day(2024, 3, 19), EXPIRATION_WEEKLY},       // a Tuesday
    };
    for (const Case& c : cases)
    {
        Now() = c.now;
        EXPECT_EQ(ExpirationTypeOfDate(c.expiry), c.type);
    }
    // The value must be the start of the day: 16 hours later on the same third Friday no longer
    // counts as monthly.
    EXPECT_TRUE(IsNonMonthlyExpiration(MAR15 + 16 * 3600));
    EXPECT_FALSE(IsNonMonthlyExpiration(MAR15));
    EXPECT_TRUE(IsNonMonthlyExpiration(MAR8));
}
} // namespace optionlistquerytest
