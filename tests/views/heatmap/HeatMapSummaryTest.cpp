// The heat map's summary window: which days a history chart shows, labels
// pushed apart, the body's size per display, and bodies painted into a bitmap
// (bar colours by day, imbalance days without a ratio left out).
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "platform/window/Application.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/HeatMapCells.h"
#include "views/grouprotation/HeatMapSettings.h"
#include "views/grouprotation/HeatMapSummaryWnd.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <json/json.h>

namespace heatmap_summary_test
{
// Tests the summary window's arithmetic with plain tables and its painting by probing single
// pixels. The paint tests share a fixture whose SetUp makes a black bitmap and whose item sees
// later changes to the fixture's settings, so a test sets the mode and the days first and draws
// afterwards. Middle and BarX repeat the painter's own layout sums to find the pixels to probe; if
// the layout changes, they must change with it.
TEST(HeatMapSummaryTest, HistoryShowsTheLatestDayAndUpToTheChosenDaysBeforeIt)
{
    // The number of bars is the smaller of records and days + 1, the extra one being the latest
    // day: 20 records and 5 days give 14..19. With no records, last is -1, so a loop from first to
    // last does not run.
    const struct
    {
        int records, days, first, last, bars;
    } rows[] = {
        {0, 5, 0, -1, 0}, {1, 5, 0, 0, 1},    {5, 5, 0, 4, 5},     {6, 5, 0, 5, 6},
        {7, 5, 1, 6, 6},  {20, 5, 14, 19, 6}, {11, 10, 0, 10, 11}, {30, 10, 19, 29, 11},
    };
    for (const auto& row : rows)
    {
        const HeatMapHistoryRange range = GetHeatMapHistoryRange(row.records, row.days);
        EXPECT_EQ(range.first, row.first) << row.records << " " << row.days;
        EXPECT_EQ(range.last, row.last) << row.records << " " << row.days;
        EXPECT_EQ(range.bars, row.bars) << row.records << " " << row.days;
    }
}

TEST(HeatMapSummaryTest, LabelsCloserThanALineMoveApartByHalfTheShortfallEach)
{
    // 50 and 55 with a line of 16 are 11 short: the upper moves up by 5 and the lower down by 6,
    // so the odd pixel goes to the lower label. A gap of exactly one line, 50 and 66, is left
    // alone.
    const struct
    {
        int upper, lower, line, upperAfter, lowerAfter;
    } rows[] = {
        {50, 50, 16, 42, 58}, {50, 55, 16, 45, 61}, {50, 56, 16, 45, 61},
        {50, 66, 16, 50, 66}, {10, 90, 16, 10, 90},
    };
    for (const auto& row : rows)
    {
        // Copies, because the function moves both labels in place and the row's own values are
        // still needed for the messages.
        int upper = row.upper;
        int lower = row.lower;
        PushHeatMapLabelsApart(upper, lower, row.line);
        EXPECT_EQ(upper, row.upperAfter) << row.upper << "," << row.lower;
        EXPECT_EQ(lower, row.lowerAfter) << row.upper << "," << row.lower;
        EXPECT_GE(lower - upper, row.line);
    }
}

class HeatMapSummaryPaint : public testing::Test
{
protected:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 300;
    // Doubles as the mark for "nothing was drawn here", so the tests can look for untouched
    // pixels.
    static constexpr COLORREF kPaper = RGB(0, 0, 0);

    void SetUp() override
    {
        EnsureGuiApplication();
        if (GetPrivateFonts().font10.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        // Height 240, chart 160, value column 60, label column 120, marker 8. The widest body is
        // 160 + 2 x 60 + 120 = 400, which leaves free bitmap to the right of it and below.
        settings.metrics = {240, 160, 60, 120, 8};
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test paints into a
        // missing bitmap.
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, kWidth, kHeight, kPaper);
    }

    // Days of (call, put) volume; open interest the same.
    void SetDays(const std::vector<std::pair<double, double>>& days)
    {
        Json::Value node(Json::objectValue);
        int date = 20240102;
        for (const auto& [call, put] : days)
        {
            Json::Value record(Json::objectValue);
            record["Date"] = date++;
            record["CallVolume"] = call;
            record["PutVolume"] = put;
            record["CallOpenInterest"] = call;
            record["PutOpenInterest"] = put;
            // The first append turns the new, null "Values" member into an array; with no days the
            // member would not exist at all.
            node["Values"].append(record);
        }
        item.ParseValues(node);
    }

    // The middle of the volume chart and the x of the bar of charted day `position`.
    int Middle() const
    {
        // With a line height of 16, half is (240 - 16) / 2 = 112 and the middle is (1 + 112 - 2) /
        // 2 = 55. Calls are drawn above that row and puts below it.
        const int lineHeight = GetPrivateFonts().metrics10.tmHeight;
        const int half = (settings.metrics.height - lineHeight) / 2;
        return (1 + half - 2) / 2;
    }
    int BarX(int position, int bars) const
    {
        // The division drops the remainder: three bars give (160 - 8 - 4) / 3 = 49, so they are
        // probed at x = 4, 53 and 102. The position counts charted days, not records.
        const int step = (settings.metrics.chartWidth - settings.metrics.markerSize - 4) / bars;
        return 1 + 2 + position * step + 1;
    }

    // Has to be declared before the item, which is built from it.
    HeatMapSettings settings;
    CHeatMapItem item{settings, CHeatMapItem::kGroup};
    CDC dc;
    CBitmap bitmap;
};

TEST_F(HeatMapSummaryPaint, SizeIsAnsweredWithAndWithoutDays)
{
    for (int display = 0; display < 3; ++display)
    {
        settings.summaryDisplay = display;
        // No days are set in this test, so both values of the flag must return the full size
        // without painting anything.
        EXPECT_EQ(item.DrawTipBody(&dc, CRect(0, 0, kWidth, kHeight), true, "", GetColorScheme()),
                  settings.SummarySize());
        // No days: the body keeps its size and stays empty.
        EXPECT_EQ(item.DrawTipBody(&dc, CRect(0, 0, kWidth, kHeight), false, "", GetColorScheme()),
                  settings.SummarySize());
    }
    for (int x = 0; x < kWidth; x += 7)
        for (int y = 0; y < kHeight; y += 7)
            ASSERT_EQ(dc.GetPixel(x, y), kPaper) << x << "," << y;
}

TEST_F(HeatMapSummaryPaint, CallsAndPutsFadeTheEarlierDaysAndShowTheLatestInFull)
{
    // The first day leads with calls and the second with puts, so each faded colour is probed on a
    // long bar. The third is the latest and is checked on both sides.
    SetDays({{400, 100}, {100, 400}, {300, 200}});
    CHeatMapSummaryPainter(item).Draw(&dc, CRect(0, 0, kWidth, kHeight), false);
    const int middle = Middle();
    EXPECT_EQ(dc.GetPixel(BarX(0, 3), middle - 3), BlendColor(RGB(0, 0, 0), kHeatMapVolumeCall, 191));
    EXPECT_EQ(dc.GetPixel(BarX(1, 3), middle + 3), BlendColor(RGB(0, 0, 0), kHeatMapVolumePut, 191));
    EXPECT_EQ(dc.GetPixel(BarX(2, 3), middle - 3), kHeatMapVolumeCall);
    EXPECT_EQ(dc.GetPixel(BarX(2, 3), middle + 3), kHeatMapVolumePut);
    // The summary panel starts right of the history panel with its separator line.
    const int separatorX = settings.metrics.chartWidth + settings.metrics.valueWidth;
    // The chart of 160 and the value column of 60 put the line at x = 220.
    EXPECT_EQ(dc.GetPixel(separatorX, 5), kHeatMapAccent);
}

TEST_F(HeatMapSummaryPaint, ImbalanceLeavesOutDaysWithoutARatio)
{
    settings.historyMode = 2;
    // The second day is 200 / 100 = 2 for the puts and the fourth 300 / 100 = 3 for the calls. The
    // other two have a side of 0 and so no ratio, yet they keep their places: there are still four
    // bar positions.
    SetDays({{400, 0}, {100, 200}, {0, 0}, {300, 100}});
    CHeatMapSummaryPainter(item).Draw(&dc, CRect(0, 0, kWidth, kHeight), false);
    const int middle = Middle();
    // In this mode the latest day is faded too, unlike in the calls and puts chart, where it has
    // the full colour.
    const COLORREF fadedCall = BlendColor(RGB(0, 0, 0), kHeatMapVolumeCall, 191);
    const COLORREF fadedPut = BlendColor(RGB(0, 0, 0), kHeatMapVolumePut, 191);
    EXPECT_EQ(dc.GetPixel(BarX(0, 4), middle - 3), kPaper) << "400 / 0 has no bar";
    EXPECT_EQ(dc.GetPixel(BarX(0, 4), middle + 3), kPaper);
    EXPECT_EQ(dc.GetPixel(BarX(1, 4), middle + 3), fadedPut);
    EXPECT_EQ(dc.GetPixel(BarX(2, 4), middle - 3), kPaper) << "0 / 0 has no bar";
    EXPECT_EQ(dc.GetPixel(BarX(2, 4), middle + 3), kPaper);
    // The largest finite ratio (3) scales the chart: its bar reaches the top.
    EXPECT_EQ(dc.GetPixel(BarX(3, 4), 3), fadedCall);
}

TEST_F(HeatMapSummaryPaint, EveryDayWithoutARatioLeavesTheImbalanceChartEmpty)
{
    settings.historyMode = 2;
    settings.summaryDisplay = 1;
    // No day has both sides above 0, so there is no largest ratio to scale by; the chart must cope
    // without one.
    SetDays({{400, 0}, {0, 0}, {0, 50}});
    CHeatMapSummaryPainter(item).Draw(&dc, CRect(0, 0, kWidth, kHeight), false);
    const int middle = Middle();
    // The scan leaves out the middle row and the outermost two pixels, so it covers just the area
    // where bars would lie.
    for (int y = 2; y < 2 * middle - 2; ++y)
        for (int x = 2; x < settings.metrics.chartWidth - 2; ++x)
            if (y != middle)
            {
                ASSERT_EQ(dc.GetPixel(x, y), kPaper) << x << "," << y;
            }
}

TEST_F(HeatMapSummaryPaint, SummaryOnlyDrawsNoHistory)
{
    settings.summaryDisplay = 2;
    SetDays({{400, 100}, {300, 200}});
    CHeatMapSummaryPainter(item).Draw(&dc, CRect(0, 0, kWidth, kHeight), false);
    // The summary panel starts at the left edge: its separator runs across it.
    const int lineHeight = GetPrivateFonts().metrics10.tmHeight;
    // Half of the height left after one text line, 112 for a line height of 16. The probe at x =
    // 120 lies where the label column ends and the value column begins.
    const int separator = (settings.metrics.height - lineHeight) / 2;
    EXPECT_EQ(dc.GetPixel(settings.metrics.labelWidth, separator), kHeatMapAccent);
    // Nothing right of L + V.
    for (int x = settings.metrics.labelWidth + settings.metrics.valueWidth + 1; x < kWidth; x += 3)
        for (int y = 0; y < kHeight; y += 3)
            ASSERT_EQ(dc.GetPixel(x, y), kPaper) << x << "," << y;
}
} // namespace heatmap_summary_test
