// The criteria header's choices: day texts, range choices, the defaults once
// both chain and quote are there, a symbol switch, clamped strike counts and
// the target date following the selected expirations.
#include "views/spreadselect/StrikesExpirationsState.h"

#include "core/data/SnapshotCache.h"
#include "tests/options/StrategyChainFixture.h"
#include "views/spreadselect/SpreadSelectSettings.h"
#include "views/spreadselect/StrategyRanking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strikesexpirations_test
{
using strategychainfixture::Chain;
using strategychainfixture::E0;
using strategychainfixture::E1;
using strategychainfixture::E2;
using strategychainfixture::Strikes;

// Dates in these tests are counted in seconds, so every day offset is a multiple of this.
constexpr std::int32_t kDay = 86400;
// E1 is the first expiration at least 11 days after this day.
constexpr std::int32_t kToday = E0 - 5 * kDay;

// Drops the display texts so that a whole list of choices can be compared with plain numbers in
// one check.
std::vector<double> Values(const std::vector<RangeChoice>& choices)
{
    std::vector<double> values;
    for (const RangeChoice& choice : choices)
        values.push_back(choice.value);
    return values;
}

// Keeps the strikes in the given order, repeats included, because MakeRangeChoices is also tested
// with lists that are not sorted. The second member of each choice stays empty.
std::vector<StrikeChoice> StrikeList(const std::vector<double>& strikes)
{
    std::vector<StrikeChoice> list;
    for (double strike : strikes)
        list.push_back({strike, {}});
    return list;
}

// The state writes its target date and price into criteria through a pointer and sends its reports
// to the callback. Nothing reaches it by itself: a test sets up the quote or chain and then calls
// the matching handler.
class StrikesExpirationsStateTest : public ::testing::Test
{
protected:
    // Today is passed in as a fixed day, so the default expiration does not depend on the date on
    // which the tests run.
    StrikesExpirationsStateTest() : quote("XYZ"), handle(&quote), state(&criteria, [] { return kToday; })
    {
        // Each report is copied and kept, so a test can count them as well as look at the last
        // one.
        state.onChanged = [this](CStrikeExpirationsChangedInfo& info) { reports.push_back(info); };
    }

    // Changes only the snapshot. The state sees the new price when the test calls OnQuote, and it
    // takes the quote only once it is marked as loaded.
    void LoadQuote(double last)
    {
        quote.last = last;
        quote.state = SNAPSHOT_LOADED;
    }

    SpreadSelectSettings criteria{{}, -1};
    CSnapshotCache quote;
    CSnapshot handle;
    StrikesExpirationsState state;
    std::vector<CStrikeExpirationsChangedInfo> reports;
};

// Only a count of one uses the singular, and an expiration that has passed counts as zero days:
// three days ago gives "0 Days", not "-3 Days".
TEST(StrikesExpirationsTexts, DaysToExpiration)
{
    const struct
    {
        std::int32_t expiration;
        const char* ending;
    } cases[] = {
        {kToday + kDay, " (1 Day)"},
        {kToday, " (0 Days)"},
        {kToday - 3 * kDay, " (0 Days)"},
        {kToday + 12 * kDay, " (12 Days)"},
    };
    for (const auto& c : cases)
    {
        const std::string text = ExpirationChoiceText(c.expiration, false, kToday);
        EXPECT_TRUE(text.ends_with(c.ending)) << text;
    }
}

// The smallest gap between neighbouring strikes is the step, and its multiples run up to the whole
// span. 90, 95, 100, 102.5 has a smallest gap of 2.5 and a span of 12.5, which gives five choices.
// Without a positive gap (one strike, none, equal ones or a step back) the single choice 0
// remains.
TEST(StrikesExpirationsTexts, RangeChoices)
{
    const struct
    {
        std::vector<double> strikes;
        std::vector<double> values;
    } cases[] = {
        {{95, 100, 105}, {5, 10}},
        {{90, 95, 100, 102.5}, {2.5, 5, 7.5, 10, 12.5}},
        {{100}, {0}},
        {{}, {0}},
        {{100, 100}, {0}},
        {{100, 105, 95}, {0}}, // strikes repeated over several expirations step back
    };
    for (const auto& c : cases)
        EXPECT_EQ(Values(MakeRangeChoices(StrikeList(c.strikes))), c.values);
    EXPECT_EQ(MakeRangeChoices(StrikeList({95, 100, 105}))[1].text, "10.00");

    // One small gap beside a wide span (or one too small for an int count) is capped.
    for (const std::vector<double>& uneven :
         {std::vector<double>{100, 100.01, 1100}, std::vector<double>{50, 50 + 1e-9, 1e6}})
    {
        // 100, 100.01, 1100 would need about 100,000 steps of 0.01, and the second list about
        // 1e15, more than an int can count. The cap shortens the list but keeps the smallest gap
        // as the step.
        const std::vector<RangeChoice> capped = MakeRangeChoices(StrikeList(uneven));
        ASSERT_EQ(capped.size(), static_cast<std::size_t>(kMaxStrikeRangeChoices));
        EXPECT_DOUBLE_EQ(capped.back().value, kMaxStrikeRangeChoices * (uneven[1] - uneven[0]));
    }
}

// The chain arrives first here and gives no report, as there is no price yet. The quote then
// completes the pair, and exactly one report follows.
TEST_F(StrikesExpirationsStateTest, FillsOnceBothChainAndPriceAreThere)
{
    Chain chain;
    chain.Both(E0, Strikes(95, 105, 5)).Both(E1, Strikes(95, 105, 5)).Both(E2, Strikes(90, 110, 5));
    state.OnSymbolChanged("XYZ");
    EXPECT_FALSE(state.OnOptionChain(chain.Shared()));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(state.OnQuote(&handle)); // not loaded yet
    LoadQuote(102.5);
    EXPECT_TRUE(state.OnQuote(&handle));
    ASSERT_EQ(reports.size(), 1u);

    const CStrikeExpirationsChangedInfo& info = reports.back();
    // E0 is only five days away, so the default passes over it to E1, and the target date starts
    // on the same day.
    EXPECT_EQ(info.expirations, std::vector<std::int32_t>{E1});
    EXPECT_EQ(criteria.targetDate, E1);
    // The price of 102.5 lies between two strikes: the call anchor is the one below, 100, and the
    // put anchor the one above, 105.
    EXPECT_EQ(info.startingStrike, 100); // the call anchor, in the money
    EXPECT_EQ(state.callAnchorText, "100.00");
    EXPECT_EQ(state.putAnchorText, "105.00");
    EXPECT_EQ(info.minimumRange, 5);
    EXPECT_EQ(info.maximumRange, 10);
    EXPECT_FALSE(info.repaintOnly);
    ASSERT_EQ(state.allExpirations.size(), 3u);

    // Later quotes are ignored; a later chain refills and reports again.
    LoadQuote(150);
    // A price that moves after the fill must not shift the anchors under the user, so lastPrice
    // stays at 102.5 and not 150.
    EXPECT_FALSE(state.OnQuote(&handle));
    EXPECT_EQ(state.lastPrice, 102.5);
    EXPECT_TRUE(state.OnOptionChain(chain.Shared()));
    EXPECT_EQ(reports.size(), 2u);
}

// The quote comes before the chain here, so the fill works in either order.
TEST_F(StrikesExpirationsStateTest, DefaultExpirationFallsBack)
{
    LoadQuote(101);
    Chain near; // nothing 11 days out: the first listed one
    near.Both(E0, Strikes(95, 105, 5));
    state.OnSymbolChanged("XYZ");
    state.OnQuote(&handle);
    state.OnOptionChain(near.Shared());
    EXPECT_EQ(reports.back().expirations, std::vector<std::int32_t>{E0});
    EXPECT_EQ(criteria.targetDate, E0);

    Chain empty;
    state.OnSymbolChanged("ABC");
    // A symbol switch carries the selection over, so it is emptied by hand to make the state start
    // from no selection at all.
    state.selectedExpirations.clear();
    state.OnQuote(&handle);
    state.OnOptionChain(empty.Shared());
    EXPECT_TRUE(reports.back().expirations.empty());
    EXPECT_EQ(criteria.targetDate, 0);
    EXPECT_EQ(Values(state.rangeChoices), std::vector<double>{0});
    EXPECT_EQ(reports.back().maximumRange, 0); // the single choice is also the maximum
}

// The handlers take positions, not values: position 1 is E2 because this chain lists only E1 and
// E2. After the switch the expiration stays, as the new chain has it too, while strike and ranges
// start afresh from the new prices.
TEST_F(StrikesExpirationsStateTest, SymbolSwitchKeepsMatchingExpirations)
{
    LoadQuote(101);
    Chain first;
    first.Both(E1, Strikes(95, 105, 5)).Both(E2, Strikes(95, 105, 5));
    state.OnSymbolChanged("XYZ");
    state.OnQuote(&handle);
    state.OnOptionChain(first.Shared());
    state.OnExpirationsChecked({1});
    state.OnStrikeSelected(2);
    state.OnMaximumRange(0);
    ASSERT_EQ(reports.back().expirations, std::vector<std::int32_t>{E2});

    Chain second;
    second.Both(E1, Strikes(40, 60, 2)).Both(E2, Strikes(40, 60, 2));
    state.OnSymbolChanged("ABC");
    LoadQuote(51);
    state.OnQuote(&handle);
    state.OnOptionChain(second.Shared());
    EXPECT_EQ(reports.back().expirations, std::vector<std::int32_t>{E2});
    // Strikes 40 to 60 in steps of 2 with a price of 51 give the anchor 50. The range defaults are
    // the first two choices, 2 and 4, so the maximum picked for the old symbol is gone.
    EXPECT_EQ(reports.back().startingStrike, 50);
    EXPECT_EQ(reports.back().minimumRange, 2);
    EXPECT_EQ(reports.back().maximumRange, 4);
}

// The count is held to 0 through 99. The rewrite flag is set when a number had to be changed to
// fit; text that is no number counts as 0 without it.
TEST_F(StrikesExpirationsStateTest, StrikeCountIsClamped)
{
    const struct
    {
        const char* typed;
        int value;
        bool rewrite;
    } cases[] = {{"150", 99, true}, {"abc", 0, false}, {"-3", 0, true}, {"12", 12, false}};
    for (const auto& c : cases)
    {
        bool rewrite = false;
        const std::string text = state.OnStrikeCountText(c.typed, rewrite);
        EXPECT_EQ(state.numberOfStrikes, c.value) << c.typed;
        EXPECT_EQ(rewrite, c.rewrite) << c.typed;
        EXPECT_EQ(text, std::to_string(c.value));
    }
}

// The target date moves only when the earliest selected expiration falls before it. E2 alone
// leaves it at E1; adding E0 pulls it back to E0.
TEST_F(StrikesExpirationsStateTest, EarlierExpirationPullsTargetDateBack)
{
    LoadQuote(101);
    Chain chain;
    chain.Both(E0, Strikes(95, 105, 5)).Both(E1, Strikes(95, 105, 5)).Both(E2, Strikes(95, 105, 5));
    state.OnSymbolChanged("XYZ");
    state.OnQuote(&handle);
    state.OnOptionChain(chain.Shared());
    ASSERT_EQ(criteria.targetDate, E1);

    state.OnExpirationsChecked({2});
    EXPECT_EQ(criteria.targetDate, E1);
    state.OnExpirationsChecked({0, 2});
    EXPECT_EQ(criteria.targetDate, E0);
    EXPECT_EQ(reports.back().expirations, (std::vector<std::int32_t>{E0, E2}));
}

TEST_F(StrikesExpirationsStateTest, TargetAndRangeHandlers)
{
    state.OnTargetPriceText("123.5");
    EXPECT_EQ(criteria.targetPrice, 123.5);
    EXPECT_TRUE(reports.back().repaintOnly);
    state.OnTargetPriceText("abc");
    EXPECT_EQ(criteria.targetPrice, 0);
    for (const char* typed : {"1e308", "99999999999", "-5"})
    {
        // A valid price goes in first, so the 0 checked below must come from the rejected text and
        // not from an earlier round.
        state.OnTargetPriceText("123.5");
        state.OnTargetPriceText(typed);
        EXPECT_EQ(criteria.targetPrice, 0) << typed << ": no target outside a share price's range";
    }

    // No chain was loaded, so position 3 points at nothing. The handler returns false and sends no
    // report.
    const size_t before = reports.size();
    EXPECT_FALSE(state.OnMinimumRange(3)); // no choices yet: nothing at all
    EXPECT_EQ(reports.size(), before);
}
} // namespace strikesexpirations_test
