/*
 * Writes decay settings records to a temporary store, reads them back and compares, then picks
 * options from chains built by hand. Write and Read share one path, so a Read sees what the last
 * Write left there. Reading starts from settings the caller passes in, so a value missing from the
 * record shows up as the caller's own. The chain tests place options at day offsets from a fixed
 * date and check which expiration and strike is chosen.
 */
#include "core/data/OptionList.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "views/decay/DecayOptionChoice.h"
#include "views/decay/DecayViewSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace decay_settings_test
{
using DecayCommon::OptionModel;
using DecayCommon::SelectedOption;

class DecayRecordFixture : public testing::Test
{
protected:
    // An ASSERT here returns from Write alone, so the test still goes on to its Read after a
    // failed open. The store is closed before returning because Read opens the same path.
    void Write(const std::function<void(CFlexiStore&)>& write)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        write(store);
        store.Close();
    }
    // The settings passed in are the state the record is laid over. The default channel of 4
    // differs from the 2 saved by the round trip, so a 2 afterwards must come from the record.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    DecayViewSettings Read(DecayViewSettings settings = DecayViewSettings(4))
    {
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
        ReadDecaySettings(settings, store);
        EXPECT_FALSE(store.HasError());
        return settings;
    }

    flexi_test::TempFolder folder;
    // Initialised through folder, so folder has to stay declared above it.
    std::string path = folder.File("decay.kvp");
};

TEST_F(DecayRecordFixture, SettingsRoundTrip)
{
    // A Friday, so the shift of Saturday expirations leaves it alone and the lists compare equal.
    const std::int32_t friday = MakeLocalTime(2026, 12, 18, 0, 0, 0);
    DecayViewSettings saved(2);
    saved.symbol = "IBM";
    saved.userModels = true;
    saved.sweetSpot = DecayCommon::Early;
    // These shares already add up to 1, so loading has nothing to rescale.
    saved.panes = {{DecayCommon::Gamma, 0.5}, {DecayCommon::Rho, 0.3}, {DecayCommon::OptionValue, 0.2}};
    saved.currentOption = 1;
    saved.selectedOptions = {{friday, 105.5, true, RGB(1, 2, 3)}, {friday, 95.0, false, RGB(4, 5, 6)}};
    saved.models = {{false, -2.5, 0.05, RGB(7, 8, 9)}, {true, 10.0, -0.1, RGB(10, 11, 12)}};
    Write([&](CFlexiStore& store) { WriteDecaySettings(saved, store); });

    const DecayViewSettings loaded = Read();
    EXPECT_EQ(loaded.symbol, "IBM");
    EXPECT_EQ(loaded.linkChannel, 2);
    EXPECT_TRUE(loaded.userModels);
    EXPECT_EQ(loaded.sweetSpot, DecayCommon::Early);
    EXPECT_EQ(loaded.panes, saved.panes);
    EXPECT_EQ(loaded.currentOption, 1u);
    EXPECT_EQ(loaded.selectedOptions, saved.selectedOptions);
    EXPECT_EQ(loaded.models, saved.models);
}

TEST_F(DecayRecordFixture, SaturdayExpirationsLoadAsFriday)
{
    const std::int32_t saturday = MakeLocalTime(2026, 12, 19, 0, 0, 0);
    DecayViewSettings saved;
    saved.selectedOptions = {{saturday, 50.0, true, 1}};
    Write([&](CFlexiStore& store) { WriteDecaySettings(saved, store); });
    EXPECT_EQ(Read().selectedOptions.at(0).expiration, MakeLocalTime(2026, 12, 18, 0, 0, 0));
}

TEST_F(DecayRecordFixture, AbsentTagsAndListsKeepWhatWasThere)
{
    // A record without the pane marker, with both channel tags, and an
    // option group holding only a colour and a strike.
    Write([](CFlexiStore& store) {
        // The outer group holds three: the channel tags, the options and an empty one. The 2 in
        // tag 105 is expected to win over the 5 in tag 357, although 357 is written later.
        store.BeginGroup();
        store.BeginGroup();
        store.WriteInt(105, 2);
        store.WriteInt(357, 5);
        store.EndGroup();
        store.BeginGroup();
        store.WriteInt(641, 0);
        store.BeginGroup();
        store.BeginGroup();
        store.WriteInt(643, 255);
        store.WriteDouble(645, 42.5);
        store.EndGroup();
        store.EndGroup();
        store.EndGroup();
        store.BeginGroup();
        store.EndGroup();
        store.EndGroup();
    });
    DecayViewSettings before(4);
    before.models = {{true, 1.0, 0.0, 3}};
    const DecayViewSettings loaded = Read(before);
    EXPECT_EQ(loaded.linkChannel, 2);
    EXPECT_EQ(loaded.panes, (std::vector<DecayPaneSetting>{{DecayCommon::Theta, 0.5}, {DecayCommon::OptionValue, 0.5}}));
    ASSERT_EQ(loaded.selectedOptions.size(), 1u);
    // Colour 255 and strike 42.5 come from the record; expiration 0 and the call side are what
    // fields absent from it end up as.
    EXPECT_EQ(loaded.selectedOptions[0], (SelectedOption{0, 42.5, true, 255}));
    EXPECT_EQ(loaded.models, before.models);
    EXPECT_FALSE(loaded.userModels);
    EXPECT_EQ(loaded.sweetSpot, DecayCommon::Normal);
}

// A page's pane list is held to what the view can lay out: at least one pane,
// at most kMaxDecayPanes, known types, and positive shares that sum to 1.
TEST_F(DecayRecordFixture, StoredPanesAreHeldToALayoutTheViewCanDraw)
{
    using DecayCommon::Delta;
    using DecayCommon::Theta;
    const std::vector<DecayPaneSetting> defaults = DecayViewSettings().panes;
    struct Case
    {
        const char* name;
        std::vector<DecayPaneSetting> stored;
        std::vector<DecayPaneSetting> loaded;
    };
    // One bad share evens out the whole list even where the sum is right: -0.5 and 1.5 add up to 1
    // yet load as 0.5 each. Usable shares are divided by their sum, so 2 and 6 become 2/8 and 6/8.
    // Unknown types turn into Theta.
    const Case cases[] = {
        {"nan", {{Theta, NAN}, {Delta, 0.5}}, {{Theta, 0.5}, {Delta, 0.5}}},
        {"huge", {{Theta, 1e300}, {Delta, 1e300}}, {{Theta, 0.5}, {Delta, 0.5}}},
        {"infinite", {{Theta, INFINITY}, {Delta, 1.0}}, {{Theta, 0.5}, {Delta, 0.5}}},
        {"negative", {{Theta, -0.5}, {Delta, 1.5}}, {{Theta, 0.5}, {Delta, 0.5}}},
        {"zero", {{Theta, 0.0}, {Delta, 1.0}}, {{Theta, 0.5}, {Delta, 0.5}}},
        {"not summing to one", {{Theta, 2.0}, {Delta, 6.0}}, {{Theta, 0.25}, {Delta, 0.75}}},
        {"unknown types", {{99, 0.5}, {-1, 0.5}}, {{Theta, 0.5}, {Theta, 0.5}}},
        {"empty", {}, defaults},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DecayViewSettings saved;
        saved.panes = c.stored;
        Write([&](CFlexiStore& store) { WriteDecaySettings(saved, store); });
        EXPECT_EQ(Read().panes, c.loaded);
    }

    DecayViewSettings many;
    // The shares add up to 1 as stored, but no longer once the list is cut to kMaxDecayPanes, so
    // the remaining ones must be scaled up again.
    many.panes.assign(100, {Delta, 0.01});
    Write([&](CFlexiStore& store) { WriteDecaySettings(many, store); });
    const std::vector<DecayPaneSetting> loaded = Read().panes;
    ASSERT_EQ(loaded.size(), kMaxDecayPanes);
    for (const DecayPaneSetting& pane : loaded)
        EXPECT_NEAR(pane.share, 1.0 / static_cast<double>(kMaxDecayPanes), 1e-12);
}

// A chain built by hand: options at the given expirations and strikes.
class DecayChainFixture : public testing::Test
{
protected:
    void Add(std::int32_t expiry, double strike, bool isCall, int type = EXPIRATION_MONTHLY)
    {
        chain.AddOption(new COption("X" + std::to_string(expiry) + (isCall ? "C" : "P") + std::to_string(strike), "X",
                                    strike, expiry, type),
                        isCall);
    }
    std::int32_t today = MakeLocalTime(2026, 12, 15, 0, 0, 0);
    std::int32_t Day(int n) const { return today + n * SECONDS_PER_DAY; }
    COptionList chain{"X"};
};

TEST_F(DecayChainFixture, DefaultOptionIsTheFirstMonthlyBeyondSixtyDaysNearTheMoney)
{
    for (double k : {95.0, 100.0, 102.0})
    {
        Add(Day(30), k, true);
        Add(Day(90), k, true);
    }
    // Beyond sixty days and earlier than day 90, it would win if weeklies counted.
    Add(Day(70), 100.0, true, EXPIRATION_WEEKLY);
    const auto chosen = ChooseDefaultDecayOption(chain, 101.0, today);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->expiration, Day(90));
    EXPECT_EQ(chosen->strike, 102.0); // 101 is as near to 100 as to 102
    EXPECT_TRUE(chosen->isCall);
}

TEST_F(DecayChainFixture, DefaultFallsBackToTheEarliestAndNeedsACall)
{
    Add(Day(20), 100.0, false);
    Add(Day(40), 100.0, true);
    Add(Day(40), 110.0, true);
    // No expiration lies beyond sixty days, so the earliest is taken; its missing call gives an
    // empty result, not a move on to day 40.
    EXPECT_FALSE(ChooseDefaultDecayOption(chain, 101.0, today)); // day 20 lists no call
    Add(Day(20), 105.0, true);
    const auto chosen = ChooseDefaultDecayOption(chain, 101.0, today);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->expiration, Day(20));
    // 100 is nearer to 101, but day 20 has it as a put only.
    EXPECT_EQ(chosen->strike, 105.0);
}

TEST(DecayNearestStrikeTest, TiesGoUpAndOutsidePricesTakeTheEnd)
{
    struct Case
    {
        std::vector<double> strikes;
        double price;
        double expected;
    };
    // In order: a tie, a price above the strikes, a price below them, an exact match, and 101
    // lying 1 from 100 but 4 from 105. The strikes are ascending throughout.
    const Case cases[] = {
        {{100, 102}, 101, 102}, {{95, 100}, 101, 100}, {{105, 110}, 101, 105}, {{95, 100, 105}, 100, 100},
        {{95, 100, 105}, 101, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestStrikeHigherOnTie(c.strikes, c.price), c.expected) << c.price;
    EXPECT_FALSE(NearestStrikeHigherOnTie({}, 1.0));
}

TEST_F(DecayChainFixture, NextOptionWalksOutOfTheMoneyThenToLaterExpirations)
{
    for (double k : {95.0, 100.0, 105.0})
        for (bool isCall : {true, false})
        {
            Add(Day(30), k, isCall);
            Add(Day(60), k, isCall);
        }
    std::vector<SelectedOption> selected{{Day(30), 100.0, true, 1}};
    // Out of the money is upward for a call, from 100 to 105, and downward for the put below, from
    // 100 to 95.
    DecayOptionChoice next = ChooseNextDecayOption(&chain, selected);
    EXPECT_EQ(next.expiration, Day(30));
    EXPECT_EQ(next.strike, 105.0);
    EXPECT_TRUE(next.isCall);

    selected = {{Day(30), 100.0, false, 1}};
    next = ChooseNextDecayOption(&chain, selected);
    EXPECT_EQ(next.strike, 95.0);
    EXPECT_FALSE(next.isCall);

    // All three day 30 calls are taken, so the choice moves to day 60 at 100, the strike of the
    // last entry.
    selected = {{Day(30), 95.0, true, 1}, {Day(30), 105.0, true, 2}, {Day(30), 100.0, true, 3}};
    next = ChooseNextDecayOption(&chain, selected);
    EXPECT_EQ(next.expiration, Day(60));
    EXPECT_EQ(next.strike, 100.0);

    next = ChooseNextDecayOption(nullptr, selected);
    EXPECT_EQ(next.expiration, 0);
    EXPECT_EQ(next.strike, 0.0);
}

TEST(DecayModelValuesTest, OffsetsMoveThePriceAndTheVolatility)
{
    // With the flag set, 10 is a percentage: 50 + 5 = 55. Without it the offset is an amount: 50 -
    // 2 = 48. Volatility offsets are simply added.
    EXPECT_DOUBLE_EQ(ModelUnderlyingPrice(50.0, {true, 10.0, 0.0, 0}), 55.0);
    EXPECT_DOUBLE_EQ(ModelUnderlyingPrice(50.0, {false, -2.0, 0.0, 0}), 48.0);
    EXPECT_DOUBLE_EQ(ModelVolatility(0.30, {false, 0.0, 0.05, 0}), 0.35);
}
} // namespace decay_settings_test
