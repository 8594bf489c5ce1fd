/*
 * Checks the calculations behind the badges without opening a view: the rotation score, the
 * parsing of replies, the price filter, sorting and prefilling, and then the criteria with their
 * page choice and stored record. The badge's kind, which runs from market through sector and group
 * to stock, is what the filter, the sort and the prefill go by. The tests are mostly tables of
 * inputs and expected results, with a small sample directory and symbol list from MarketTables
 * where names or levels are needed.
 */
#include "tests/views/grouprotation/GroupRotationTestSupport.h"
#include "views/grouprotation/GroupRotationCriteria.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace strengthbadge_test
{
using grouprotation_test::Badge;
using grouprotation_test::MarketTables;
using grouprotation_test::ReplyElement;
using grouprotation_test::Symbols;

// Makes one point for each value and keeps their order, so the last value is the latest day. Only
// the rotation is set, as the score depends on nothing else.
std::vector<strength_point_s> Rotations(const std::vector<double>& values)
{
    std::vector<strength_point_s> points;
    for (double value : values)
    {
        strength_point_s point;
        point.mrotate = value;
        points.push_back(point);
    }
    return points;
}

// The score is the distance back to the deciding rotation, counted from 1 at the latest day, set
// off against 10000000: an upward rotation n back gives 10000000 - n, a downward one n - 10000000.
// Sorted by it, the most recent turns lie at the two ends, and 0 in the middle means no rotation.
TEST(StrengthBadgeTest, RotationScoreCountsBackToTheLatestNonZeroRotation)
{
    const struct
    {
        std::vector<double> rotations; // latest last
        int score;
    } cases[] = {
        {{0.0, 0.7, -1.2, 0.4}, 2 - 10000000}, // 0.4 truncates to 0, so -1.2 two back decides
        {{3.0}, 9999999},
        {{-1.0, 0.0, 0.0}, 3 - 10000000},
        {{2.0, -0.99}, 10000000 - 2},
        {{0.0, 0.9, -0.9}, 0},
        {{}, 0},
        {{DBL_MIN, 1.0, DBL_MIN}, 10000000 - 2}, // a missing value counts as no rotation
        // Replies out of any integer's range keep their sign; a non-number counts as none.
        {{1e300}, 9999999},
        {{-1e300, 0.5}, 2 - 10000000},
        {{-1.0, INFINITY}, 9999999},
        {{2.0, NAN}, 10000000 - 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeRotationScore(Rotations(c.rotations)), c.score) << c.rotations.size() << " points";
}

TEST(StrengthBadgeTest, ParsingNamesTheBadgeFromTheDirectoryOrTheSymbolList)
{
    MarketTables tables;
    tables.LoadAll();
    // A variable because ReplyElement takes the price by address, which lets a caller leave it
    // out.
    const double last = 12.5;
    const struct
    {
        const char* symbol;
        int kind;
        // Only market, sector and group carry a directory id. A stock from the symbol list has -1,
        // and a symbol found in neither table has 0.
        int dirId;
        const char* name;
    } cases[] = {
        {"$MKT", strength_badge_s::kindMarket, 20000, "All Markets"},
        {"$SEC11", strength_badge_s::kindSector, 11, "Technology"},
        {"$GRP101", strength_badge_s::kindGroup, 101, "Software & Services"},
        {"AAA", strength_badge_s::kindStock, -1, "Alpha Corp"},
        {"ZZZ", strength_badge_s::kindStock, 0, "Unknown"}, // known to neither: a stock
    };
    for (const auto& c : cases)
    {
        const strength_badge_s badge =
            ParseBadge(ReplyElement(c.symbol, {{1, 2, 0}}, &last), tables.directory, tables.symbols);
        EXPECT_EQ(badge.kind, c.kind) << c.symbol;
        EXPECT_EQ(badge.dir_id, c.dirId) << c.symbol;
        EXPECT_EQ(badge.name, c.name) << c.symbol;
    }
}

TEST(StrengthBadgeTest, ParsingReadsPointsInDateOrderAndTheAdditionalValues)
{
    MarketTables tables;
    tables.LoadAll();
    const double last = 7.25;
    // The three numbers of a day are mtrend, ltrend and mrotate, in that order, as the checks
    // below show for the second day.
    strength_badge_s badge = ParseBadge(ReplyElement("AAA", {{1.5, -2, 0}, {2.5, -3, 1.2}}, &last),
                                        tables.directory, tables.symbols);
    ASSERT_EQ(badge.points.size(), 2u);
    // The two days are numbered 45000 and 45001, and the earlier one must come first.
    EXPECT_EQ(badge.points[0].time, TimeFromVariantTime(45000));
    EXPECT_EQ(badge.points[1].time, TimeFromVariantTime(45001));
    EXPECT_EQ(badge.points[1].mtrend, 2.5);
    EXPECT_EQ(badge.points[1].ltrend, -3);
    // The latest rotation, 1.2, is cut to 1 and is not zero, so the distance is 1 and the score
    // 10000000 - 1.
    EXPECT_EQ(badge.rotation_score, 9999999);
    EXPECT_EQ(badge.last, 7.25);
    EXPECT_EQ(badge.civc90rng, 1.5);

    // Without "AdditionalData" the three values stay 0; with it but without "last", DBL_MIN.
    Json::Value element = ReplyElement("AAA", {});
    // An element without "Data" is not an error: it gives a badge with no points and a score of 0.
    element.removeMember("Data");
    badge = ParseBadge(element, tables.directory, tables.symbols);
    EXPECT_EQ(badge.last, 0);
    EXPECT_EQ(badge.civp90rng, 0);
    EXPECT_TRUE(badge.points.empty());
    EXPECT_EQ(badge.rotation_score, 0);
    // Writing through the missing key creates "AdditionalData", here with one of its three values.
    element["AdditionalData"]["civc90rng"] = 1.0;
    badge = ParseBadge(element, tables.directory, tables.symbols);
    EXPECT_EQ(badge.last, DBL_MIN);
    EXPECT_EQ(badge.civc90rng, 1.0);

    // The text key and the plain number must lead to the same day; a key that is no date gives -1.
    EXPECT_EQ(BadgeDayFromKey("20240102"), DateFromYyyymmdd(20240102));
    EXPECT_EQ(BadgeDayFromKey("x1"), -1);
}

TEST(StrengthBadgeTest, MinimumPriceHidesCheapStocksOnly)
{
    strength_badge_s cheap = Badge("CHEAP", strength_badge_s::kindStock);
    cheap.last = 4.99;
    strength_badge_s even = Badge("EVEN", strength_badge_s::kindStock);
    even.last = 5.0;
    // DBL_MIN marks a missing price. It is just above 0, so the stock passes a minimum of 0 but
    // fails any ordinary one, with no special case for it.
    strength_badge_s missing = Badge("NOLAST", strength_badge_s::kindStock);
    missing.last = DBL_MIN;
    // Its price is never set and yet it is in each expected list, because the minimum applies to
    // stocks alone.
    strength_badge_s group = Badge("$GRP", strength_badge_s::kindGroup);
    const StrengthBadgeList full = {group, cheap, even, missing};
    const struct
    {
        // A price equal to the minimum stays: 5.0 keeps EVEN, and 4.99 keeps CHEAP, which costs
        // exactly that.
        double minPrice;
        std::vector<std::string> shown;
    } cases[] = {
        {5.0, {"$GRP", "EVEN"}},
        {0.0, {"$GRP", "CHEAP", "EVEN", "NOLAST"}},
        {4.99, {"$GRP", "CHEAP", "EVEN"}},
    };
    for (const auto& c : cases)
    {
        StrengthBadgeList shown;
        FilterBadges(full, shown, c.minPrice, "EVEN");
        EXPECT_EQ(Symbols(shown), c.shown) << c.minPrice;
        // The mark is set during filtering and must be false for the other badges, not just true
        // for the one asked for.
        for (const strength_badge_s& badge : shown)
            EXPECT_EQ(badge.highlighted, badge.symbol == "EVEN") << badge.symbol;
    }
}

TEST(StrengthBadgeTest, SortingPutsKindsFirstThenTheColumnAndTheSymbol)
{
    // The last number is the latest mtrend. The final badge is the placeholder: its symbol is
    // empty, so Symbols gives its text instead, and it stays at the end in each row below.
    const StrengthBadgeList list = {
        Badge("S2", 3, "Beta", {1, 5}),  Badge("G1", 2, "Zeta", {0, 9}), Badge("S1", 3, "Beta", {2, 5}),
        Badge("S3", 3, "Alpha", {9, 4}), Badge("M", 0, "Market"),        Badge("", 8, kRequestingDataText),
    };
    // S1 and S2 get the same score so that the symbol has to decide between them, and S3 a recent
    // downward turn, which puts it first when ascending.
    StrengthBadgeList rotated = list;
    rotated[0].rotation_score = 9999998;
    rotated[2].rotation_score = 9999998;
    rotated[3].rotation_score = -9999999;
    const struct
    {
        const StrengthBadgeList* input;
        // Columns 1 to 4 are name, rotation, symbol and strength. Descending turns the tie-break
        // on the symbol round too, so the two stocks named Beta come as S2, S1, but the kinds keep
        // their order. With 0 or 5, which are no columns, the list stays as given, kinds included.
        int column;
        bool ascending;
        std::vector<std::string> order;
    } cases[] = {
        {&list, 1, true, {"M", "G1", "S3", "S1", "S2", kRequestingDataText}},
        {&list, 1, false, {"M", "G1", "S2", "S1", "S3", kRequestingDataText}},
        {&list, 3, true, {"M", "G1", "S1", "S2", "S3", kRequestingDataText}},
        // Strength: the latest mtrend first, the day before on a tie.
        {&list, 4, true, {"M", "G1", "S3", "S2", "S1", kRequestingDataText}},
        {&list, 4, false, {"M", "G1", "S1", "S2", "S3", kRequestingDataText}},
        {&rotated, 2, true, {"M", "G1", "S3", "S1", "S2", kRequestingDataText}},
        {&rotated, 2, false, {"M", "G1", "S2", "S1", "S3", kRequestingDataText}},
        {&list, 0, true, {"S2", "G1", "S1", "S3", "M", kRequestingDataText}},
        {&list, 5, true, {"S2", "G1", "S1", "S3", "M", kRequestingDataText}},
    };
    for (const auto& c : cases)
    {
        // A copy, because SortBadges works in place and the rows share their input lists.
        StrengthBadgeList sorted = *c.input;
        SortBadges(sorted, c.column, c.ascending);
        EXPECT_EQ(Symbols(sorted), c.order) << "column " << c.column << (c.ascending ? " up" : " down");
    }
    StrengthBadgeList one = {Badge("X", 3)};
    SortBadges(one, 1, false);
    EXPECT_EQ(Symbols(one), std::vector<std::string>{"X"});
}

TEST(StrengthBadgeTest, PrefillKeepsHigherLevelsOfTheRequestAndAddsThePlaceholder)
{
    StrengthBadgeList shown = {Badge("$MKT", 0), Badge("$SEC11", 1), Badge("$SEC12", 1), Badge("AAA", 3)};
    // For page 2 a badge stays if it lies above that level and is among the symbols asked for.
    // $SEC12 was not asked for, AAA is a stock, and $GRP101 is asked for but has no badge yet, so
    // only $MKT and $SEC11 are left ahead of the placeholder.
    PrefillBadges(shown, {"$MKT", "$SEC11", "$GRP101"}, 2, "$SEC11");
    EXPECT_EQ(Symbols(shown), (std::vector<std::string>{"$MKT", "$SEC11", kRequestingDataText}));
    EXPECT_TRUE(shown[1].highlighted);
    EXPECT_EQ(shown[2].kind, strength_badge_s::kindPlaceholder);

    // The list still ends in the placeholder of the call before. It must be dropped with the rest
    // and added once, not twice.
    PrefillBadges(shown, {}, 4, "");
    EXPECT_EQ(Symbols(shown), std::vector<std::string>{kRequestingDataText})
        << "a filter page asks no symbols";
}

TEST(StrengthBadgeTest, BadgeSettingsTakeTheLayoutKindFromThePage)
{
    // Market, sector and group pages have the layout of their own number. The filter pages 4, 6
    // and 7 list groups and use the sector layout 2, and numbers that are no page, 0 and 9, fall
    // back to 3.
    const struct
    {
        int page;
        int layoutKind;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 2}, {6, 2}, {7, 2}, {0, 3}, {9, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(badgesettings::BadgeWESettings::FromCriteria(10, true, 3, c.page).layoutKind, c.layoutKind)
            << c.page;
    // Days and spacing are passed through, and the long trend flag arrives as the number 1.
    const auto settings = badgesettings::BadgeWESettings::FromCriteria(12, true, 3, 1);
    EXPECT_EQ(settings.days, 12);
    EXPECT_EQ(settings.longTrend, 1);
    EXPECT_EQ(settings.spacing, 3);
}

TEST(GroupRotationCriteriaTest, DefaultsAreThoseOfANewView)
{
    // A new view sends its first request from these values, the 10 days for instance as
    // NumBars=10, so a changed default also changes that query.
    const GroupStrengthCriteria criteria;
    EXPECT_EQ(criteria.page, GroupStrengthCriteria::pageMarket);
    EXPECT_EQ(criteria.sortOrder, GroupStrengthCriteria::sortName);
    EXPECT_TRUE(criteria.ascending);
    EXPECT_EQ(criteria.marketId, 20000);
    EXPECT_EQ(criteria.days, 10);
    EXPECT_EQ(criteria.spacing, 1);
    EXPECT_EQ(criteria.minPrice, 5.0);
    EXPECT_EQ(criteria.asOfDate, -1);
    EXPECT_FALSE(criteria.longTrend);
}

TEST(GroupRotationCriteriaTest, PageFromIdFollowsTheDirectoryLevel)
{
    MarketTables tables;
    tables.LoadDirectory();
    const struct
    {
        int id;
        // The levels above the chosen one are filled from the directory and those below it are set
        // to -1: group 201 brings sector 12 and market 20000, while sector 12 leaves the group at
        // -1.
        int page, market, sector, group;
    } cases[] = {
        {20000, 1, 20000, -1, -1},
        {12, 2, 20000, 12, -1},
        {201, 3, 20000, 12, 201},
        {777, 1, 5, 6, 7}, // unknown: the market page, ids untouched
    };
    for (const auto& c : cases)
    {
        GroupStrengthCriteria criteria;
        // 5, 6 and 7 are no ids of the sample directory, so a level that was left alone can be
        // told from one that was set or cleared.
        criteria.marketId = 5;
        criteria.sectorId = 6;
        criteria.groupId = 7;
        criteria.SetPageFromId(c.id, tables.directory);
        EXPECT_EQ(criteria.page, c.page) << c.id;
        EXPECT_EQ(criteria.marketId, c.market) << c.id;
        EXPECT_EQ(criteria.sectorId, c.sector) << c.id;
        EXPECT_EQ(criteria.groupId, c.group) << c.id;
    }
    GroupStrengthCriteria criteria;
    const struct
    {
        int page;
        const char* text;
    } texts[] = {{1, "All Markets"},
                 {2, "Energy"},
                 {3, "Oil & Gas"},
                 {4, "Groups Rotating Up"},
                 {7, "Groups with Strength Down"},
                 {8, ""}};
    // Both ids are set once and stay; the page alone decides which of them gives the text. The
    // market's name comes from the default id 20000.
    criteria.sectorId = 12;
    criteria.groupId = 201;
    for (const auto& t : texts)
    {
        // The cast lets the table hold 8, which is no page and must give an empty text.
        criteria.page = static_cast<GroupStrengthCriteria::currentpage_t>(t.page);
        EXPECT_EQ(criteria.GetPageText(tables.directory), t.text) << t.page;
    }
}

TEST(GroupRotationCriteriaTest, PageRecordRoundTripsAndRecord105WinsForTheChannel)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("criteria.kvp");
    // The values below differ from the defaults, so a field that was not stored would show up as
    // its default after loading.
    GroupStrengthCriteria saved;
    saved.page = GroupStrengthCriteria::pageStrengthUp;
    saved.sortOrder = GroupStrengthCriteria::sortStrength;
    saved.ascending = false;
    saved.sectorId = 12;
    saved.groupId = 201;
    saved.selectedIndex = 4;
    saved.longTrend = true;
    saved.asOfDate = 1700000000;
    saved.days = 33;
    saved.spacing = 3;
    saved.minPrice = 2.5;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        // The group around the record is opened and closed by the caller, and the reading side has
        // to do the same before Load.
        store.BeginGroup();
        saved.Save(store, 3);
        store.EndGroup();
        store.Close();
    }
    GroupStrengthCriteria loaded;
    // Filled by Load. The -1 shows that the 3 expected below came from the record.
    int channel = -1;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        store.BeginGroup();
        loaded.Load(store, channel);
        store.EndGroup();
    }
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(loaded.page, saved.page);
    EXPECT_EQ(loaded.sortOrder, saved.sortOrder);
    EXPECT_EQ(loaded.ascending, saved.ascending);
    EXPECT_EQ(loaded.sectorId, 12);
    EXPECT_EQ(loaded.groupId, 201);
    EXPECT_EQ(loaded.selectedIndex, 4);
    EXPECT_TRUE(loaded.longTrend);
    EXPECT_EQ(loaded.asOfDate, 1700000000);
    EXPECT_EQ(loaded.days, 33);
    EXPECT_EQ(loaded.spacing, 3);
    EXPECT_EQ(loaded.minPrice, 2.5);

    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        store.BeginGroup();
        // The outer group is the caller's, as above; the inner one is where Load looks for its
        // records. It is written by hand here in order to hold nothing but the two channel
        // entries.
        store.BeginGroup();
        // Written before the other channel and with a different number, so the 2 expected below
        // shows that it wins by its tag and not by coming last.
        store.WriteInt(GroupStrengthCriteria::kTagLinkChannelOverride, 2);
        store.WriteInt(GroupStrengthCriteria::kTagLinkChannel, 4);
        store.EndGroup();
        store.EndGroup();
        store.Close();
    }
    GroupStrengthCriteria untouched;
    // 42 is not the default of 10, so the check can tell a field left alone from one that was
    // reset.
    untouched.days = 42;
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    store.BeginGroup();
    untouched.Load(store, channel);
    store.EndGroup();
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(untouched.days, 42) << "a missing record leaves its field";
}
} // namespace strengthbadge_test
