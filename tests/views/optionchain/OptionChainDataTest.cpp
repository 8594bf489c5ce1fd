// What the chain shows without any window: strikes around the money and the anchors with
// their gap rows, days and titles, the choice of expirations, the per-option probabilities
// and valuation values, and the selection's page record.
#include "views/optionchain/OptionChainData.h"

#include "core/data/OptionList.h"
#include "core/data/OptionTable.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "options/lists/OptionListIndexed.h"
#include "tests/options/OptionChainFixture.h"
#include "views/optionchain/OptionChainTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace optionchaindatatest
{
using optionchainfixture::ChainEntry;
using optionchainfixture::Day;

// Strikes 90 to 110 by 5 on both sides of one expiration.
void FillFiveStrikes(COptionList& list, int year, int month, int day)
{
    // Five strikes with a call and a put each, ten options in all. The step of 5 is exact in
    // floating point, so 110 is reached.
    std::vector<ChainEntry> entries;
    for (double strike = 90; strike <= 110; strike += 5)
        for (bool call : {true, false})
            entries.push_back({call, strike, year, month, day});
    optionchainfixture::FillChain(list, entries);
}

struct StrikeCase
{
    const char* name;
    double price;
    // Rows on each side of the money: 0 shows the at-the-money strike alone, -1 shows every
    // strike.
    int perSide;
    // A 0 in this set stands for the money itself; other values are strikes to keep on show
    // wherever the price goes.
    std::set<double> anchors;
    std::vector<double> rows; // 0 for a gap row
    double callAtm;
    double putAtm;
    std::set<double> anchored;
};

TEST(OptionChainStrikes, RowsAroundTheMoneyAndTheAnchors)
{
    COptionList list("XYZ");
    list.symbol = "XYZ";
    FillFiveStrikes(list, 2030, 3, 15);
    const std::int32_t expiry = Day(2030, 3, 15);
    std::set<double> strikes;
    list.CollectStrikes(strikes, expiry);
    // At 99 both sides take 100 as the money, and one strike either way gives 95 to 105. At 97 the
    // call takes 95 and the put 100, so the rows run from 90 to 105. Anchor 110 skips 105, hence
    // the gap row. The unlisted anchor 107 brings in its neighbours 105 and 110, neither marked as
    // anchored.
    const StrikeCase cases[] = {
        {"price 99", 99, 1, {0}, {95, 100, 105}, 100, 100, {}},
        {"price 97", 97, 1, {0}, {90, 95, 100, 105}, 95, 100, {}},
        {"anchor 110", 99, 0, {0, 110}, {100, 0, 110}, 100, 100, {110}},
        {"all strikes", 99, -1, {0, 110}, {90, 95, 100, 105, 110}, 100, 100, {}},
        {"anchor off the list", 92, 1, {0, 107}, {90, 95, 100, 105, 110}, 90, 95, {}},
    };
    for (const StrikeCase& c : cases)
    {
        // The inputs hold only a pointer to the criteria, so these must live until the group is
        // built.
        OptionChainCriteria criteria;
        criteria.strikesPerSide = c.perSide;
        criteria.anchorStrikes = c.anchors;
        ChainGroupInputs inputs;
        inputs.underlying = "XYZ";
        inputs.price = c.price;
        inputs.reference = Day(2030, 3, 1);
        inputs.criteria = &criteria;
        auto group = BuildChainExpiration(list, expiry, strikes, inputs);
        ASSERT_NE(group, nullptr) << c.name;
        EXPECT_EQ(group->callAtTheMoney, c.callAtm) << c.name;
        EXPECT_EQ(group->putAtTheMoney, c.putAtm) << c.name;
        std::vector<double> rows;
        // The map is ordered by key, so the rows come out from low to high with the gap in its
        // place, and a gap row reports strike 0.
        for (const auto& [key, row] : group->rows)
        {
            rows.push_back(row->strike);
            if (row->IsGap())
            {
                EXPECT_EQ(row->call, nullptr) << c.name;
                continue;
            }
            // Call and put are flagged separately because their at-the-money strikes can differ,
            // as at price 97.
            EXPECT_EQ(row->call->atTheMoney, row->strike == c.callAtm) << c.name << " " << row->strike;
            EXPECT_EQ(row->put->atTheMoney, row->strike == c.putAtm) << c.name << " " << row->strike;
            EXPECT_EQ(row->call->anchored, c.anchored.count(row->strike) != 0) << c.name << " " << row->strike;
            EXPECT_EQ(row->put->anchored, row->call->anchored) << c.name;
            EXPECT_EQ(row->call->descriptor.symbol,
                      optionchainfixture::OptionSymbolText("XYZ", {true, row->strike, 2030, 3, 15}));
            // DBL_MIN marks a value not known yet. A real delta may be 0, so 0 could not serve as
            // the mark.
            EXPECT_EQ(row->put->delta, DBL_MIN);
        }
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

TEST(OptionChainStrikes, MissingOptionGetsAMadeSymbolAndLiveKeys)
{
    COptionList list("XYZ");
    list.symbol = "XYZ";
    // Only calls: the puts of the shown strikes are not listed.
    optionchainfixture::FillChain(list, {{true, 100, 2030, 3, 15}});
    const std::int32_t expiry = Day(2030, 3, 15);
    OptionChainCriteria criteria;
    criteria.anchorStrikes = {0};
    ChainGroupInputs inputs;
    inputs.underlying = "XYZ";
    inputs.price = 100;
    inputs.reference = Day(2030, 3, 1);
    inputs.criteria = &criteria;
    auto group = BuildChainExpiration(list, expiry, {100}, inputs);
    ASSERT_NE(group, nullptr);
    const OptionChainStrikeRow& row = *group->rows.at(100);
    // The put isn't listed, yet its cell gets a symbol built from the strike, date and side, so
    // the row stays complete.
    EXPECT_FALSE(row.put->descriptor.symbol.empty());
    EXPECT_NE(row.put->descriptor.symbol, row.call->descriptor.symbol);
    EXPECT_EQ(row.call->descriptor.key.rfind("O:XYZ ", 0), 0u) << "live chains key by the feed's option key";
    // For a historical chain the key is the plain option symbol instead of the feed's "O:" form;
    // the same inputs are reused to show that the flag alone decides.
    inputs.historical = true;
    group = BuildChainExpiration(list, expiry, {100}, inputs);
    EXPECT_EQ(group->rows.at(100)->call->descriptor.key, group->rows.at(100)->call->descriptor.symbol);
    EXPECT_TRUE(group->historical);
}

TEST(OptionChainStrikes, DaysAndTitles)
{
    const std::int32_t today = Day(2030, 3, 1);
    EXPECT_EQ(ChainDaysToExpiration(today, today), 0);
    // Dates are in seconds, so this is yesterday; past expirations count as 0 days, not as a
    // negative number.
    EXPECT_EQ(ChainDaysToExpiration(today - 86400, today), 0);
    EXPECT_EQ(ChainDaysToExpiration(Day(2030, 3, 2), today), 1);
    // One day takes the singular, and the last argument adds the word "Weekly".
    EXPECT_EQ(ChainExpirationTitle(Day(2030, 3, 2), 1, false), "Mar 02, 2030 (1 day till expiration)");
    EXPECT_EQ(ChainExpirationTitle(Day(2030, 3, 8), 7, true), "Mar 08, 2030 Weekly (7 days till expiration)");
}

class OptionChainExpirationChoice : public testing::Test
{
protected:
    // Monthlies in March, April and May 2030, a weekly on March 8.
    void SetUp() override
    {
        list.symbol = "XYZ";
        std::vector<ChainEntry> entries;
        for (const auto& [m, d] : std::vector<std::pair<int, int>>{{3, 8}, {3, 15}, {4, 19}, {5, 17}})
            for (bool call : {true, false})
                entries.push_back({call, 100, 2030, m, d});
        optionchainfixture::FillChain(list, entries);
        // The steps depend on each other: the list fills the table, and the index is built from
        // the table. The table is declared before the index, so it also outlives it.
        list.CopyToTable(table);
        indexed = std::make_unique<OptionListIndexed>(table);
    }
    COptionList list{"XYZ"};
    COptionTable table;
    std::unique_ptr<OptionListIndexed> indexed;
};

TEST_F(OptionChainExpirationChoice, WantedDefaultsAndNone)
{
    bool defaults = false;
    const std::int32_t reference = Day(2030, 3, 1);
    // April 19 is listed and kept, June 21 is not. One match is enough to hold back the defaults.
    EXPECT_EQ(ChooseChainExpirations(*indexed, {Day(2030, 4, 19), Day(2030, 6, 21)}, reference, true, defaults),
              std::vector<std::int32_t>{Day(2030, 4, 19)})
        << "an expiration no longer listed is dropped";
    EXPECT_FALSE(defaults);
    // Seen from March 1, the weekly of March 8 is passed over, March 15 comes first and April 19
    // follows 35 days later; May is not needed.
    EXPECT_EQ(ChooseChainExpirations(*indexed, {}, reference, true, defaults),
              (std::vector<std::int32_t>{Day(2030, 3, 15), Day(2030, 4, 19)}))
        << "two monthlies at least 11 days apart, the weekly skipped";
    EXPECT_TRUE(defaults);
    EXPECT_EQ(ChooseChainExpirations(*indexed, {}, Day(2030, 5, 1), true, defaults),
              std::vector<std::int32_t>{Day(2030, 5, 17)})
        << "without a second, only the earliest available one";
    // With the fourth argument false, an empty result stays empty instead of being replaced by the
    // defaults.
    EXPECT_TRUE(ChooseChainExpirations(*indexed, {Day(2030, 6, 21)}, reference, false, defaults).empty());
    EXPECT_TRUE(ChooseChainExpirations(*indexed, {Day(2030, 3, 8)}, Day(2030, 3, 9), false, defaults).empty())
        << "an expiration before the reference day is not shown";
}

TEST(OptionChainValues, BreakEvenPriceFallsBackSideBySide)
{
    // With both quotes present the price is their middle, (2.0 + 2.2) / 2 = 2.1. One missing quote
    // leaves the other, and the third argument counts only when both are missing.
    EXPECT_EQ(COptionChainStrikeData::PriceOf(2.0, 2.2, 1.0), 2.1);
    EXPECT_EQ(COptionChainStrikeData::PriceOf(2.0, DBL_MIN, 1.0), 2.0);
    EXPECT_EQ(COptionChainStrikeData::PriceOf(DBL_MIN, 2.4, 1.0), 2.4);
    EXPECT_EQ(COptionChainStrikeData::PriceOf(DBL_MIN, DBL_MIN, 1.0), 1.0);
    EXPECT_EQ(COptionChainStrikeData::PriceOf(DBL_MIN, DBL_MIN, DBL_MIN), DBL_MIN);

    COptionChainStrikeData call;
    call.strike = 100;
    call.days = 30;
    // With strike 100 and an option price of 2 the call breaks even at 102, which is harder to
    // reach than 100, hence the lower probability below.
    call.UpdateProbabilities(100, 0.3, 0.02, 2.0);
    ASSERT_NE(call.breakEvenProbability, DBL_MIN);
    EXPECT_LT(call.breakEvenProbability, call.itmProbability) << "the break-even lies above the strike";
    const double before = call.breakEvenProbability;
    call.UpdateProbabilities(100, 0.3, 0.02, DBL_MIN);
    EXPECT_EQ(call.breakEvenProbability, before) << "no option price leaves the break-even";
}

TEST(OptionChainValues, ProvisionalDeltaUntilTheValuationAndNoGamma)
{
    struct Case
    {
        double price;
        bool isCall;
        double delta;
    };
    // Far from the strike the probability is beyond 99.9% or below 0.1%: 1 or 0.
    const Case cases[] = {{200, true, 1}, {200, false, -0.0}, {50, true, 0}, {50, false, -1}};
    for (const Case& c : cases)
    {
        COptionChainStrikeData data;
        data.strike = 100;
        data.isCall = c.isCall;
        data.days = 30;
        data.UpdateProbabilities(c.price, 0.3, 0.0, DBL_MIN);
        // The put's delta is the call's minus 1, so 200 gives 1 and -0.0, and 50 gives 0 and -1.
        // Negative zero compares equal to zero.
        EXPECT_EQ(data.delta, c.delta) << c.price << (c.isCall ? " call" : " put");
        EXPECT_EQ(data.gamma, DBL_MIN) << "a probability is no gamma";
    }
    // No volatility yet: nothing is known, rather than a certain 0 or 100%.
    for (const Case& c : cases)
    {
        COptionChainStrikeData data;
        data.strike = 100;
        data.isCall = c.isCall;
        data.days = 30;
        // An option price of 2.0 is passed here, so the missing volatility alone is what keeps all
        // three values unknown.
        data.UpdateProbabilities(c.price, 0.0, 0.0, 2.0);
        EXPECT_EQ(data.delta, DBL_MIN) << c.price << (c.isCall ? " call" : " put");
        EXPECT_EQ(data.itmProbability, DBL_MIN);
        EXPECT_EQ(data.breakEvenProbability, DBL_MIN);
        EXPECT_EQ(COptionParserGreek::ValueText(data.delta, 4), "-");
    }
    COptionChainStrikeData data;
    data.strike = 100;
    data.days = 30;
    data.UpdateProbabilities(100, 0.3, 0.0, DBL_MIN);
    // The probability is held in percent and the delta as a fraction, so 50 would become 0.5.
    EXPECT_NEAR(data.delta, data.itmProbability / 100, 1e-12);
    EXPECT_EQ(data.gamma, DBL_MIN);

    const double inf = std::numeric_limits<double>::infinity();
    // Each value is judged on its own: delta and gamma are refused, while the last one, the
    // volatility 0.31, is accepted and stored as 31 percent.
    data.SetGreeks({0.0, inf, 0.01, 0.2, -0.05, 0.31});
    EXPECT_NEAR(data.delta, data.itmProbability / 100, 1e-12) << "delta 0 is no result";
    EXPECT_EQ(data.gamma, DBL_MIN) << "unlimited gamma is no result";
    EXPECT_DOUBLE_EQ(data.impliedVolatility, 31.0);
    data.SetGreeks({0.55, 0.04, 0.01, 0.2, -0.05, 0.31});
    EXPECT_EQ(data.delta, 0.55);
    EXPECT_EQ(data.gamma, 0.04);
    // The price move changes the probabilities, but a delta that came from a valuation outranks
    // the provisional one.
    data.UpdateProbabilities(120, 0.3, 0.0, DBL_MIN);
    EXPECT_EQ(data.delta, 0.55) << "a valued delta is not replaced";
}

class OptionChainCriteriaRecord : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array, not a pointer to a literal.
        char folderTemplate[] = "/tmp/chaincriteriaXXXXXX";
        ASSERT_NE(mkdtemp(folderTemplate), nullptr);
        folder = folderTemplate;
        path = folder + "/page";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes one group through `write`, adds a marker record behind it, then loads the group as a
    // page of the given version. Reading the marker shows that Load and EndGroup stop exactly at
    // the group's end, whatever the group holds.
    template <typename Writer> OptionChainCriteria RoundTrip(Writer write, int version)
    {
        {
            CFlexiStore store;
            EXPECT_TRUE(store.Open(path, CFlexiStore::modeWrite));
            store.BeginGroup();
            write(store);
            store.EndGroup();
            store.WriteInt(999, 7);
            store.Close();
        }
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
        // Set after opening, so the same bytes can be read as if they came from an older page.
        store.formatVersion = version;
        OptionChainCriteria read;
        // Cleared so that any anchor found afterwards was put there by Load and is not a default.
        read.anchorStrikes.clear();
        store.BeginGroup();
        read.Load(store);
        store.EndGroup();
        const FlexiRecord* after = store.ReadNext();
        EXPECT_TRUE(after != nullptr && after->tag == 999) << "the record after the group stays readable";
        return read;
    }

    std::string folder;
    std::string path;
};

TEST_F(OptionChainCriteriaRecord, RoundTripOldPagesAndShortLists)
{
    OptionChainCriteria saved;
    saved.asOfDate = Day(2030, 2, 1);
    saved.strikesPerSide = 2;
    saved.anchorStrikes = {0.0, 105.0};
    saved.expirations = {Day(2030, 3, 15), Day(2030, 4, 19)};
    EXPECT_EQ(RoundTrip([&](CFlexiStore& s) { saved.Save(s); }, 104), saved);

    // The bytes still contain the anchor 105, but version 103 ignores it and falls back to the
    // money alone; the expirations written with it are still read.
    OptionChainCriteria old = RoundTrip([&](CFlexiStore& s) { saved.Save(s); }, 103);
    EXPECT_EQ(old.anchorStrikes, std::set<double>{0.0}) << "pages before 104 hold no anchor list";
    EXPECT_EQ(old.expirations, saved.expirations);

    // Counts larger than what follows stop at the group's end.
    const OptionChainCriteria shortLists = RoundTrip(
        [&](CFlexiStore& s)
        {
            s.WriteInt(OptionChainCriteria::kTagStrikesPerSide, 4);
            s.WriteInt(OptionChainCriteria::kTagAnchorCount, 1);
            s.WriteDouble(OptionChainCriteria::kTagAnchor, 95.0);
            // Announces 1000 expirations while only one follows, so the loop has to end with the
            // group and not with the count.
            s.WriteInt(OptionChainCriteria::kTagExpirationCount, 1000);
            s.WriteInt(OptionChainCriteria::kTagExpiration, Day(2030, 3, 15));
        },
        104);
    EXPECT_EQ(shortLists.strikesPerSide, 4);
    EXPECT_EQ(shortLists.anchorStrikes, std::set<double>{95.0});
    EXPECT_EQ(shortLists.expirations, std::vector<std::int32_t>{Day(2030, 3, 15)});
}
} // namespace optionchaindatatest
