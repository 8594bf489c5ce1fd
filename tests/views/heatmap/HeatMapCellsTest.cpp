// Heat-map cells: parsing a node's days, the ten metrics, the net filter,
// weighing a list of children (minimum share, ranks, 0 / 0), the colours by
// direction and rank, and the tip texts.
#include "views/grouprotation/HeatMapCells.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/HeatMapSettings.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace heatmap_cells_test
{
// Feeds hand-made days and volumes to heat-map items and compares the numbers, colours and texts
// that come back. A row of days becomes JSON in Node and reaches an item through ParseValues,
// while Family skips parsing and sets the latest volumes directly, so that weighing is tested
// alone. Family owns the settings, the parent and, through it, the children. WeighHeatMapChildren
// sorts those children and fills in rank, weights and relative value. GetColors depends on rank
// and relative value, so the colour tests, which do not weigh, set by hand what they need.
struct Day
{
    double call, put, callOi, putOi, open, close;
};

// DBL_MIN, the smallest positive normal double, marks a missing open or close: the key is then
// left out of the record instead of being written as a number.
Json::Value Node(const std::vector<Day>& days)
{
    Json::Value node(Json::objectValue);
    Json::Value values(Json::arrayValue);
    // Adding 1 to a yyyymmdd number gives a real date only within one month, so starting at 2
    // January leaves room for 30 days.
    int date = 20240102;
    for (const Day& day : days)
    {
        Json::Value record(Json::objectValue);
        record["Date"] = date++;
        record["CallVolume"] = day.call;
        record["PutVolume"] = day.put;
        record["CallOpenInterest"] = day.callOi;
        record["PutOpenInterest"] = day.putOi;
        if (day.open != DBL_MIN)
            record["Open"] = day.open;
        if (day.close != DBL_MIN)
            record["Close"] = day.close;
        values.append(record);
    }
    node["Values"] = values;
    return node;
}

// A parent with children of the given (call, put) volumes.
struct Family
{
    // Must stay above the parent, whose initialiser uses it. Members are built in declaration
    // order and destroyed in reverse, so the settings also outlive the items.
    HeatMapSettings settings;
    std::unique_ptr<CHeatMapItem> parent = std::make_unique<CHeatMapItem>(settings, CHeatMapItem::kSector);

    // The parent takes ownership of the child; the returned pointer is only borrowed. The total is
    // set here because no ParseValues call adds up the two sides.
    CHeatMapItem* Add(double call, double put, const std::string& name)
    {
        auto child = std::make_unique<CHeatMapItem>(settings, CHeatMapItem::kGroup);
        child->name = name;
        child->latestCallVolume = call;
        child->latestPutVolume = put;
        child->latestTotalVolume = call + put;
        return static_cast<CHeatMapItem*>(parent->AddChild(std::move(child)));
    }
    // The index is the child's present position: the order of adding at first, the rank order once
    // WeighHeatMapChildren has sorted the list.
    CHeatMapItem* Child(size_t index) const { return parent->ChildAt(index); }
};

TEST(HeatMapCellsTest, ParsingKeepsTheLatestDayAndAveragesTheDaysBeforeIt)
{
    HeatMapSettings settings;
    CHeatMapItem item(settings, CHeatMapItem::kSymbol);
    std::vector<Day> days;
    // Every figure grows with the day number n, so an average tells which days went into it. Day
    // 12 has 120 calls and 60 puts, hence the total of 180.
    for (int n = 1; n <= 12; ++n)
        days.push_back({10.0 * n, 5.0 * n, 100.0 * n, 50.0 * n, 20.0 + n, 21.0 + n});
    // The last day leaves the pattern so that the two net changes get opposite signs: 38 - 40 = -2
    // since the open, and 38 - 32 = 6 since day 11's close of 21 + 11.
    days.back().open = 40.0;
    days.back().close = 38.0;
    item.lastPrice = 7.0;
    item.ParseValues(Node(days));
    ASSERT_EQ(item.records.size(), 12u);
    EXPECT_EQ(item.latestDate, DateFromYyyymmdd(20240113));
    EXPECT_EQ(item.latestCallVolume, 120.0);
    EXPECT_EQ(item.latestTotalVolume, 180.0);
    EXPECT_EQ(item.latestTotalOpenInterest, 1800.0);
    // Days 7..11 and 2..11: the latest (12) never takes part.
    EXPECT_DOUBLE_EQ(item.callVolumeAverage5, 90.0);
    // The mean of 7..11 is 9, which gives 9 x 5 = 45 here and 90 for the calls. Had day 12 slipped
    // in for day 7, the mean would be 10.
    EXPECT_DOUBLE_EQ(item.putVolumeAverage5, 45.0);
    EXPECT_DOUBLE_EQ(item.callOpenInterestAverage5, 900.0);
    // The mean of 2..11 is 6.5, so calls average 65 and put open interest 6.5 x 50 = 325.
    EXPECT_DOUBLE_EQ(item.callVolumeAverage10, 65.0);
    EXPECT_DOUBLE_EQ(item.putOpenInterestAverage10, 325.0);
    EXPECT_EQ(item.lastPrice, 38.0) << "the latest close replaces the reply's price";
    EXPECT_EQ(item.netSinceOpen, -2.0);
    EXPECT_EQ(item.netSincePreviousClose, 38.0 - 32.0);

    // Three days: both averages take the two before the latest.
    CHeatMapItem few(settings, CHeatMapItem::kGroup);
    // (10 + 30) / 2 = 20; with the latest day's 99 included it would be about 46.
    few.ParseValues(Node({{10, 1, 0, 0, 1, 1}, {30, 3, 0, 0, 1, 1}, {99, 9, 0, 0, 1, 1}}));
    EXPECT_DOUBLE_EQ(few.callVolumeAverage5, 20.0);
    EXPECT_DOUBLE_EQ(few.callVolumeAverage10, 20.0);
}

TEST(HeatMapCellsTest, MissingDaysAndClosesLeaveNoValueBehind)
{
    HeatMapSettings settings;
    // One day: no average has days to take, so they are missing, never 0 / 0.
    CHeatMapItem single(settings, CHeatMapItem::kSymbol);
    single.ParseValues(Node({{200, 100, 10, 10, 5, 6}}));
    EXPECT_EQ(single.callVolumeAverage5, DBL_MIN);
    EXPECT_EQ(single.putOpenInterestAverage10, DBL_MIN);
    // Subtracting DBL_MIN from 200 calls would leave 200, so a result of 1 shows that a missing
    // average is recognised and not used as a number.
    EXPECT_EQ(single.GetMetric(9), 1.0);
    EXPECT_EQ(single.GetMetric(10), 1.0);
    EXPECT_EQ(single.netSincePreviousClose, 0.0);
    std::string title;
    std::string body;
    single.GetTipText(title, body);
    // The label is followed directly by the line break: without an average the percentage stays
    // blank.
    EXPECT_NE(body.find("Above 5 Day Avg: \n"), std::string::npos) << body;
    EXPECT_EQ(body.find("nan"), std::string::npos);
    EXPECT_EQ(body.find("inf"), std::string::npos);

    // No "Close": the reply's last price stays and the net changes stay 0.
    CHeatMapItem noClose(settings, CHeatMapItem::kSymbol);
    noClose.lastPrice = 17.5;
    noClose.ParseValues(Node({{1, 1, 1, 1, 5, DBL_MIN}, {1, 1, 1, 1, 5, DBL_MIN}}));
    EXPECT_EQ(noClose.lastPrice, 17.5);
    // Filters 1 to 4 ask for a strict rise or fall, so a net change of 0 fails all four, whereas
    // filter 0 lets every item through.
    for (int net = 1; net <= 4; ++net)
        EXPECT_FALSE(noClose.PassesNetFilter(net)) << net;
    EXPECT_TRUE(noClose.PassesNetFilter(0));

    // No "Values" at all: nothing is computed.
    CHeatMapItem empty(settings, CHeatMapItem::kGroup);
    empty.ParseValues(Json::Value(Json::objectValue));
    // JsonCpp rejects a member lookup on a string value, so ParseValues has to check the type
    // before it looks for "Values".
    empty.ParseValues(Json::Value("not an object"));
    EXPECT_TRUE(empty.records.empty());
    // Still the initial 0, not DBL_MIN: the missing mark is set only once there are days to work
    // on.
    EXPECT_EQ(empty.callVolumeAverage5, 0.0);
}

TEST(HeatMapCellsTest, MetricsAndNetFilters)
{
    HeatMapSettings settings;
    CHeatMapItem item(settings, CHeatMapItem::kSymbol);
    item.latestCallVolume = 300;
    item.latestPutVolume = 100;
    item.latestTotalVolume = 400;
    item.latestCallOpenInterest = 50;
    item.latestPutOpenInterest = 70;
    item.latestTotalOpenInterest = 120;
    item.callVolumeAverage5 = 200;
    item.putVolumeAverage5 = 150;
    // The index is the sort method. Methods 7 and 8 are call/put and put/call, 300 / 100 = 3 and a
    // floor of 1; 9 and 10 are volume less its 5-day average, 300 - 200 = 100 and, as 100 - 150 is
    // negative, again 1. Methods 0 and 11 lie outside the range and give 0.
    const double expected[] = {0, 400, 300, 100, 120, 50, 70, 3, 1, 100, 1, 0};
    for (int method = 0; method <= 11; ++method)
        EXPECT_DOUBLE_EQ(item.GetMetric(method), expected[method]) << method;

    // Imbalances without a smaller side count as 1.
    item.latestPutVolume = 0;
    EXPECT_EQ(item.GetMetric(7), 1.0);
    // With puts ahead, method 8 is 600 / 300 = 2 and method 10 is 600 - 150 = 450, so neither
    // falls to the floor.
    item.latestPutVolume = 600;
    EXPECT_EQ(item.GetMetric(8), 2.0);
    EXPECT_EQ(item.GetMetric(10), 450.0);

    // The position in passes is the filter number: 1 and 2 want a rise and a fall since the open,
    // 3 and 4 the same since the previous close. Filters 0 and 5 pass everything, even a change of
    // 0.
    const struct
    {
        double sinceOpen, sincePrevious;
        bool passes[6];
    } rows[] = {
        {1, -1, {true, true, false, false, true, true}},
        {-1, 1, {true, false, true, true, false, true}},
        {0, 0, {true, false, false, false, false, true}},
    };
    for (const auto& row : rows)
    {
        item.netSinceOpen = row.sinceOpen;
        item.netSincePreviousClose = row.sincePrevious;
        for (int net = 0; net <= 5; ++net)
            EXPECT_EQ(item.PassesNetFilter(net), row.passes[net]) << row.sinceOpen << " " << net;
    }
}

TEST(HeatMapCellsTest, WeighingGivesEveryChildHalfAnEqualShareAtLeast)
{
    Family family;
    // The volumes add up to 100, so each one reads as a percentage, and they are added out of
    // order so that the sorting shows.
    family.Add(30, 0, "b");
    family.Add(1, 0, "tiny");
    family.Add(40, 0, "a");
    family.Add(29, 0, "c");
    WeighHeatMapChildren(family.parent.get());
    const char* order[] = {"a", "b", "c", "tiny"};
    const double shares[] = {0.40, 0.30, 0.29, 0.01};
    for (size_t i = 0; i < 4; ++i)
    {
        const CHeatMapItem* child = family.Child(i);
        EXPECT_EQ(child->name, order[i]);
        EXPECT_EQ(child->rank, static_cast<int>(i));
        // secondWeight keeps the plain share, while weight holds the share after the minimum has
        // been applied. relativeValue compares the plain share with the largest one, 0.40.
        EXPECT_DOUBLE_EQ(child->secondWeight, shares[i]);
        EXPECT_DOUBLE_EQ(child->relativeValue, shares[i] / 0.40);
    }
    // The tiny one gets 12.5 %; the others give up 11.5 % in proportion to their shares.
    EXPECT_DOUBLE_EQ(family.Child(3)->weight, 0.125);
    // The minimum is half of 1/4, so 0.125 - 0.01 = 0.115 has to come from the others, whose
    // shares add up to 0.99. For "a" that is 0.40 - 0.40 / 0.99 x 0.115, about 0.3535.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(family.Child(i)->weight, shares[i] - shares[i] / 0.99 * 0.115, 1e-12) << i;
    double sum = 0.0;
    for (size_t i = 0; i < 4; ++i)
        sum += family.Child(i)->weight;
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(HeatMapCellsTest, WeighingListsWithoutASumGivesEqualSharesAndGreyCells)
{
    struct Case
    {
        const char* what;
        int sortMethod;
        std::vector<std::pair<double, double>> volumes;
        double relative;
    };
    // Method 2 takes calls alone, so the first list adds up to 0 and a plain division would be 0 /
    // 0. In the second, calls never exceed puts, so each ratio counts as 1 and each share is 1 of
    // 3. The relative value tells the two apart: 0 makes a cell grey.
    const Case cases[] = {
        {"every metric 0", 2, {{0, 50}, {0, 80}, {0, 10}}, 0.0},
        {"imbalance 1 everywhere", 7, {{10, 50}, {20, 80}, {5, 5}}, 1.0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        Family family;
        family.settings.sortMethod = row.sortMethod;
        for (const auto& [call, put] : row.volumes)
            family.Add(call, put, "x");
        WeighHeatMapChildren(family.parent.get());
        for (size_t i = 0; i < row.volumes.size(); ++i)
        {
            EXPECT_DOUBLE_EQ(family.Child(i)->secondWeight, 1.0 / 3.0);
            EXPECT_DOUBLE_EQ(family.Child(i)->weight, 1.0 / 3.0);
            EXPECT_EQ(family.Child(i)->relativeValue, row.relative);
        }
    }
    // With no children there is neither a sum nor an equal share to divide by; weighing must leave
    // the parent as it is.
    Family none;
    WeighHeatMapChildren(none.parent.get());
    EXPECT_FALSE(none.parent->HasChildren());
}

TEST(HeatMapCellsTest, ColoursFollowTheLeadingSideAndDarkenByRank)
{
    struct Case
    {
        double call, put;
        double relative;
        COLORREF top;
    };
    const COLORREF grey = RGB(127, 127, 127);
    // The lead is measured against the smaller side: 100 / 95 is about 5 % and stays grey, 100 /
    // 80 is 25 % and takes the calls' colour. A relative value of 0 overrides even 500 against 10.
    const Case cases[] = {
        {100, 95, 1.0, grey},              // calls lead by under 10 %
        {100, 80, 1.0, RGB(64, 127, 255)}, // calls lead
        {80, 100, 1.0, RGB(204, 51, 51)},  // puts lead
        {100, 100, 1.0, grey},             // even
        {0, 0, 1.0, grey},                 // nothing traded
        {500, 10, 0.0, grey},              // metric 0
    };
    HeatMapSettings settings;
    for (const Case& row : cases)
    {
        // This item has no parent and so no siblings to be ranked among, which is why the top
        // colour comes back undarkened.
        CHeatMapItem item(settings, CHeatMapItem::kGroup);
        item.latestCallVolume = row.call;
        item.latestPutVolume = row.put;
        item.relativeValue = row.relative;
        COLORREF top = 0, bottom = 0, text = 0;
        item.GetColors(top, bottom, text);
        EXPECT_EQ(top, row.top) << row.call << "/" << row.put;
        EXPECT_EQ(text, RGB(204, 204, 204));
    }

    // Third of four siblings: p = 50 / 4 x 2 = 25, the bottom 45; channels lose 63 and 114.
    Family family;
    for (int i = 0; i < 4; ++i)
        family.Add(100, 10, "x");
    CHeatMapItem* third = family.Child(2);
    third->relativeValue = 1.0;
    // Ranks count from 0, so 2 is the third. All four siblings are needed because their number
    // sets the darkening step.
    third->rank = 2;
    COLORREF top = 0, bottom = 0, text = 0;
    third->GetColors(top, bottom, text);
    // 25 % of 255 is 63 after truncation: 64 - 63 = 1, 127 - 63 = 64 and 255 - 63 = 192.
    EXPECT_EQ(top, RGB(1, 64, 192));
    EXPECT_EQ(bottom, RGB(0, 0, 90));
    // Darkening subtracts the same amount from each channel, here 40 % of 255 = 102, and stops at
    // 0: 10 becomes 0, 200 becomes 98, 255 becomes 153.
    EXPECT_EQ(DarkenByPercent(RGB(10, 200, 255), 40.0), RGB(0, 98, 153));
}

TEST(HeatMapCellsTest, RatioTextAndTextPlacement)
{
    // The larger side is divided by the smaller, whichever leads. Without a smaller side the
    // larger is printed as a plain count, and DBL_MIN counts as no value, so 70 does not turn into
    // a huge quotient.
    const struct
    {
        double call, put;
        const char* text;
    } ratios[] = {{300, 100, "3.0"}, {100, 400, "4.0"}, {2500, 0, "2,500"}, {0, 0, "0"}, {DBL_MIN, 70, "70"}};
    for (const auto& row : ratios)
        EXPECT_EQ(HeatMapRatioText(row.call, row.put), row.text) << row.call << "/" << row.put;

    const CRect cell(10, 0, 110, 50);
    // The cell is 100 wide and starts at 10: 10 + (100 - 40) / 2 = 40. A text of exactly 100 still
    // counts as fitting; one pixel more switches to the left margin.
    EXPECT_EQ(HeatMapTextX(cell, 40), 40) << "centred";
    EXPECT_EQ(HeatMapTextX(cell, 100), 10);
    EXPECT_EQ(HeatMapTextX(cell, 101), 10 + kHeatMapTextMargin) << "left-aligned";
}

// The ratio line of a cell whose calls lead: the cell is filled blue, so the ratio is not
// written in the calls' blue; open interest's green stands out from it and keeps its colour.
TEST(HeatMapCellsTest, TheRatioReadsOnTheCellsColour)
{
    EnsureGuiApplication();
    // The fonts are shared by the whole process, so they are loaded only if no earlier test has
    // done so.
    if (GetPrivateFonts().font10Bold.GetSafeHandle() == nullptr)
        GetPrivateFonts().Load();
    const int size = 200;
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, size, size));
    dc.SelectObject(&bitmap);
    const auto ratioPixels = [&](int display, COLORREF colour)
    {
        HeatMapSettings settings;
        settings.display = display;
        CHeatMapItem item(settings, CHeatMapItem::kGroup);
        item.name = "Semiconductors";
        // Volume and open interest get the same 3 : 1 lead, so both displays write the same ratio
        // and only its colour can differ.
        item.latestCallVolume = item.latestCallOpenInterest = 3000;
        item.latestPutVolume = item.latestPutOpenInterest = 1000;
        item.latestTotalVolume = 4000;
        // Left at 0, the cell would be grey and the test would say nothing about text on blue.
        item.relativeValue = 1.0;
        const CRect cell(0, 0, size, size);
        item.DrawCell(&dc, cell, GetColorScheme(), 16, false);
        // The ratio's line: one text height from three text heights and 16 pixels above the
        // cell's bottom; the bars lie under it.
        int count = 0;
        // With a text height of 16 this scans rows 136 to 151 of 200.
        for (int y = size - 3 * 16 - 16; y < size - 3 * 16; ++y)
            for (int x = 0; x < size; ++x)
                count += dc.GetPixel(x, y) == colour ? 1 : 0;
        return count;
    };
    EXPECT_EQ(ratioPixels(1, kHeatMapVolumeCall), 0) << "no blue text on the blue cell";
    // Only exact colour matches are counted, so the limits ask for a few pixels and not for the
    // full area of the digits.
    EXPECT_GT(ratioPixels(1, kHeatMapText), 10) << "the cell's text colour";
    EXPECT_GT(ratioPixels(3, kHeatMapOpenIntCall), 3) << "green stands out";
}

// A group's name too long for its cell takes the free second line, broken at a space; a name
// that fits, or one without a useful break, stays on one line.
TEST(HeatMapCellsTest, LongGroupNamesTakeASecondLine)
{
    // A fixed 7 pixels per character keeps the result independent of fonts: the full name of 25
    // characters measures 175.
    const auto measure = [](const std::string& text) { return static_cast<int>(text.size()) * 7; };
    const struct
    {
        const char* name;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Semiconductors & Hardware", 200, {"Semiconductors & Hardware"}},
        {"Semiconductors & Hardware", 130, {"Semiconductors &", "Hardware"}},
        {"Semiconductors & Hardware", 100, {"Semiconductors", "& Hardware"}},
        {"Pharmaceuticals", 70, {"Pharmaceuticals"}},
    };
    // The break goes to the last space whose first part still fits: "Semiconductors &" is 112 wide
    // and fits 130, but at 100 only "Semiconductors" with 98 does. The space at the break is
    // dropped.
    for (const auto& c : cases)
        EXPECT_EQ(HeatMapNameLines(c.name, c.width, measure), c.lines) << c.name << " in " << c.width;
}

TEST(HeatMapCellsTest, TipTextListsVolumesAndPercentAboveAverage)
{
    HeatMapSettings settings;
    CHeatMapItem item(settings, CHeatMapItem::kSymbol);
    item.name = "ABC - Abc Inc";
    item.latestCallVolume = 1500;
    item.callVolumeAverage5 = 1000;
    item.latestPutVolume = 500;
    // An average of 0 is treated like a missing one: no percentage is written, as there is nothing
    // to divide by.
    item.putVolumeAverage5 = 0;
    item.latestCallOpenInterest = 20000;
    item.latestPutOpenInterest = 12000;
    std::string title;
    std::string body;
    item.GetTipText(title, body);
    EXPECT_EQ(title, "ABC - Abc Inc");
    // 1500 against 1000 is 50 % above. Volumes are written out in full, while open interest is
    // shortened to thousands.
    EXPECT_EQ(body, "Call Volume: 1,500\nAbove 5 Day Avg: 50%\n\nPut Volume: 500\nAbove 5 Day Avg: \n"
                    "\nCall Open Interest: 20.0K\nPut Open Interest: 12.0K");
}
} // namespace heatmap_cells_test
