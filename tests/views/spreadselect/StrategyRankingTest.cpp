// The strategy builder's arithmetic: scores, places per type, the searched expiration, the
// types a target suits and the strike-range choices.
#include "views/spreadselect/StrategyRanking.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace strategyranking_test
{
// Feeds hand-made numbers to the ranking functions and compares the results exactly, with no
// window, engine or feed involved. Candidates are brace-built entries of type, score, risk, index
// and display position, and the ranking answers with the indexes of those it keeps, best first
// within a type. The other tests call the scoring, expiration, type, strike-range and mid-price
// functions directly. Each test builds its own data, so they can run in any order.
constexpr std::int32_t kDay = 86400;

// The position in the scores becomes the entry's index, so a kept list of {1, 3, 2} reads as
// positions in the list passed in. Type, risk and display position are equal throughout, which
// leaves the score alone to decide.
std::vector<StrategyRankEntry> LongCalls(const std::vector<double>& scores, double risk = 100.0)
{
    std::vector<StrategyRankEntry> entries;
    for (std::size_t i = 0; i < scores.size(); ++i)
        entries.push_back({25, scores[i], risk, static_cast<std::int32_t>(i), 1});
    return entries;
}

TEST(StrategyRankingTest, EachTypeKeepsItsBestResultsAndHiddenLosersUseTheirPlaces)
{
    struct Case
    {
        const char* name;
        std::vector<double> scores;
        int resultCount;
        bool hideLosers;
        std::vector<std::int32_t> kept;
    };
    // Sorted, the first list is 5, 4, -1, -2, so three places go to indexes 1, 3 and 2. With
    // losers hidden, -1 still takes the third place and is then dropped, leaving two results. The
    // last case puts the border at zero: a score of 0.0 is dropped too.
    const Case cases[] = {
        {"three of four", {-2.0, 5.0, -1.0, 4.0}, 3, false, {1, 3, 2}},
        {"hidden losers", {-2.0, 5.0, -1.0, 4.0}, 3, true, {1, 3}},
        {"a place for each", {1.0, 2.0}, 5, false, {1, 0}},
        {"a zero score is a loser", {0.0, 2.0}, 5, true, {1}},
    };
    for (const Case& c : cases)
    {
        std::vector<StrategyRankEntry> entries = LongCalls(c.scores);
        RankLimits limits;
        limits.resultCount = c.resultCount;
        limits.hideLosers = c.hideLosers;
        EXPECT_EQ(KeepRankedCandidates(entries, limits), c.kept) << c.name;
    }
}

TEST(StrategyRankingTest, TheRiskLimitSkipsWithoutUsingAPlace)
{
    // With two places, index 1 takes the first and index 3 the second, although index 3 has the
    // lowest score. If the skipped entries used places, index 0 would take one and only index 1
    // would come back. A NaN risk compares false with the limit both ways, so a plain "greater
    // than" check would let index 2 through.
    std::vector<StrategyRankEntry> entries = {
        {25, 5.0, 2000.01, 0, 1}, {25, 4.0, 2000.0, 1, 1}, {25, 3.0, NAN, 2, 1}, {25, 2.0, 10.0, 3, 1}};
    RankLimits limits;
    limits.resultCount = 2;
    limits.maxRiskEnabled = true;
    limits.maxRisk = 2000.0;
    EXPECT_EQ(KeepRankedCandidates(entries, limits), (std::vector<std::int32_t>{1, 3}))
        << "over the limit by a cent and without a risk are skipped; at the limit counts";
}

TEST(StrategyRankingTest, UnscorableCandidatesRankLastInTheirType)
{
    EXPECT_EQ(ScoreStrategy(50.0, 100.0), 0.5);
    // Without a usable risk or profit the score is one fixed value instead of an infinity or NaN,
    // which keeps it comparable.
    EXPECT_EQ(ScoreStrategy(50.0, 0.0), kUnscoredStrategy);
    EXPECT_EQ(ScoreStrategy(NAN, 100.0), kUnscoredStrategy);
    EXPECT_EQ(ScoreStrategy(50.0, NAN), kUnscoredStrategy);

    // Types in their display positions, then the scores; a NaN score must not break the order.
    std::vector<StrategyRankEntry> entries = {{12, 9.0, 1.0, 0, 8}, {25, NAN, 1.0, 1, 1}, {25, -3.0, 1.0, 2, 1},
                                              {3, 1.0, 1.0, 3, 2},  {25, 2.0, 1.0, 4, 1}, {25, INFINITY, 1.0, 5, 1}};
    // Ten places for six entries, so nothing is cut and the full order shows. The type at position
    // 1 comes first with 2.0, then -3.0, then the NaN and the infinity in their incoming order.
    // The 9.0 comes last because its type has position 8.
    RankLimits limits;
    limits.resultCount = 10;
    EXPECT_EQ(KeepRankedCandidates(entries, limits), (std::vector<std::int32_t>{4, 2, 1, 5, 3, 0}));
    // A sort needs a strict order, in which an entry never ranks before itself.
    EXPECT_FALSE(CompareStrategyScores(entries[2], entries[2]));
}

TEST(StrategyRankingTest, TheSearchedExpirationIsFarEnoughAfterTheTarget)
{
    const std::int32_t target = 1'700'000'000;
    const std::vector<std::int32_t> expirations = {target - kDay, target + kDay / 2, target + 12 * kDay,
                                                   target + 40 * kDay};
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> expirations;
        int mode;
        std::int32_t expected;
    };
    // Auto passes over the expiration half a day after the target and takes the one at 12 days;
    // extended goes one further, to 40. When there is no further one it stays on the last, and
    // when none is ten days away the last is used as well, here at 3 days. An empty list gives -1.
    const Case cases[] = {
        {"nearest takes half a day after", expirations, EXPIRATION_NEAREST, target + kDay / 2},
        {"auto wants ten days", expirations, EXPIRATION_AUTO, target + 12 * kDay},
        {"extended one further", expirations, EXPIRATION_EXTENDED, target + 40 * kDay},
        {"extended on the last stays", {target + 40 * kDay}, EXPIRATION_EXTENDED, target + 40 * kDay},
        {"none far enough: the last", {target - kDay, target + 3 * kDay}, EXPIRATION_EXTENDED, target + 3 * kDay},
        {"none at all", {}, EXPIRATION_AUTO, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickSearchExpiration(c.expirations, target, c.mode), c.expected) << c.name;
}

TEST(StrategyRankingTest, TheTargetChoosesTheStrategyTypes)
{
    EXPECT_EQ(StrategyTypesForTarget(100.0, 110.0), (std::vector<StrategyType>{25, 3, 4, 6, 12}));
    EXPECT_EQ(StrategyTypesForTarget(100.0, 90.0), (std::vector<StrategyType>{28, 5, 11, 6, 12}));
    EXPECT_EQ(StrategyTypesForTarget(100.0, 100.0), (std::vector<StrategyType>{6, 12}));
}

TEST(StrategyRankingTest, StrikeRangeChoicesAreMultiplesOfTheSmallestGap)
{
    // The gaps are 1 and 5, so the choices step by 1. The last one, 40, is eight times the wider
    // gap. 2.5 is no multiple of 1, so the default falls to the smallest choice.
    const StrikeRangeChoices ones = BuildStrikeRangeChoices({90.0, 91.0, 96.0});
    ASSERT_EQ(ones.choices.size(), 40u);
    EXPECT_EQ(ones.choices.front(), 1.0);
    EXPECT_EQ(ones.choices.back(), 40.0);
    EXPECT_EQ(ones.defaultChoice, 1.0);

    // Steps of 0.5 reach 20, again eight times the wider gap of 2.5. Here 2.5 is one of the
    // multiples and becomes the default.
    const StrikeRangeChoices halves = BuildStrikeRangeChoices({95.0, 95.5, 98.0});
    ASSERT_EQ(halves.choices.size(), 40u);
    EXPECT_EQ(halves.choices.back(), 20.0);
    EXPECT_EQ(halves.defaultChoice, 2.5);

    // A tiny gap beside a wide one (or a gap far too small for an int count) is capped.
    for (const std::vector<double>& uneven :
         {std::vector<double>{50.0, 50.001, 100.0}, std::vector<double>{50.0, 50.0 + 1e-9, 1e6}})
    {
        // In the second list the wide gap is about 1e15 times the small one. The cap has to apply
        // before the count becomes an int, because converting a double outside the int range is
        // undefined.
        const StrikeRangeChoices capped = BuildStrikeRangeChoices(uneven);
        ASSERT_EQ(capped.choices.size(), static_cast<std::size_t>(kMaxStrikeRangeChoices));
        EXPECT_DOUBLE_EQ(capped.choices.back(), kMaxStrikeRangeChoices * (uneven[1] - uneven[0]));
    }

    for (const std::vector<double>& few : {std::vector<double>{}, std::vector<double>{100.0}})
    {
        // Fewer than two strikes have no gap to measure. The list then holds a single 0.0 rather
        // than being empty.
        const StrikeRangeChoices single = BuildStrikeRangeChoices(few);
        EXPECT_EQ(single.choices, std::vector<double>{0.0});
        EXPECT_EQ(single.defaultChoice, 0.0);
    }
}

TEST(StrategyRankingTest, TheMidPriceTakesWhatTheQuoteHas)
{
    // DBL_MIN marks a missing value. It is a tiny positive number, so a test for "greater than
    // zero" does not detect it. Both sides give their mean, (1 + 2) / 2 = 1.5; one side alone is
    // taken as it is, then the third value, and with nothing at all the marker itself comes back.
    EXPECT_EQ(LegMidPrice(1.0, 2.0, 5.0), 1.5);
    EXPECT_EQ(LegMidPrice(DBL_MIN, 2.0, 5.0), 2.0);
    EXPECT_EQ(LegMidPrice(1.0, DBL_MIN, 5.0), 1.0);
    EXPECT_EQ(LegMidPrice(DBL_MIN, DBL_MIN, 5.0), 5.0);
    EXPECT_EQ(LegMidPrice(DBL_MIN, DBL_MIN, DBL_MIN), DBL_MIN);
}
} // namespace strategyranking_test
