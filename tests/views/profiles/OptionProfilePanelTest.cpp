#include "views/profiles/OptionProfileSummaryPanel.h"

#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "ui/theme/VisualManager.h"
#include "views/profiles/ScopedSaveDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace profilepaneltest
{
constexpr std::int32_t kExpiry = 1800000000;
constexpr std::int32_t kDay = 1799000000 / 86400 * 86400;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The bars are shaded across their width: blue for calls, red for puts.
bool IsBarColour(COLORREF p, bool calls)
{
    const int strong = calls ? GetBValue(p) : GetRValue(p);
    const int other = calls ? std::max(GetRValue(p), GetGValue(p)) : std::max(GetGValue(p), GetBValue(p));
    return strong > 150 && other < 150;
}

// A panel painted into a memory bitmap of the given size, in the light scheme unless told.
struct PaintedPanel
{
    PaintedPanel(int width, int height, int scheme = kSchemeLight)
        : rect(0, 0, width, height), previousScheme(GetMXVisualManager()->GetSchemeIndex())
    {
        EnsureGuiApplication();
        GetMXVisualManager()->SetColorScheme(scheme);
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, width, height);
        dc.SelectObject(&bitmap);
    }
    ~PaintedPanel()
    {
        GetMXVisualManager()->SetColorScheme(previousScheme);
        CMXVisualManager::UseSchemeColors();
    }
    void Paint() { panel.Paint(&dc, rect); }
    COLORREF Pixel(int x, int y) const { return dc.GetPixel(x, y); }
    // Pixels of the bar colour (blue calls, red puts) in a rectangle.
    int CountBarPixels(const CRect& area, bool calls) const
    {
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (IsBarColour(dc.GetPixel(x, y), calls))
                    ++count;
        return count;
    }

    CRect rect;
    int previousScheme;
    CDC dc;
    CBitmap bitmap;
    OptionProfileSummaryPanel panel;
};

// One call and one put at strike 100, `days` days, the given trades in the first call cell.
std::shared_ptr<OptionProfileModel> Model(int days, const std::vector<double>& trades, bool loaded)
{
    auto model = std::make_shared<OptionProfileModel>();
    static const CTimeSales* const callEntry = reinterpret_cast<const CTimeSales*>(0x10);
    static const CTimeSales* const putEntry = reinterpret_cast<const CTimeSales*>(0x20);
    for (int d = 0; d < days; ++d)
    {
        model->AddRecord(kExpiry, true, 100.0, callEntry, kDay + d * 86400);
        model->AddRecord(kExpiry, false, 100.0, putEntry, kDay + d * 86400);
    }
    int second = 0;
    for (const double size : trades)
        model->AddSample(callEntry, kDay + 3600 + second++, size);
    model->SetEntryLoaded(callEntry, loaded);
    return model;
}

OptionProfileCriteria Criteria(bool histogram, bool calls = true, bool puts = true)
{
    OptionProfileCriteria criteria;
    criteria.expirations = {kExpiry};
    criteria.histogram = histogram;
    criteria.calls = calls;
    criteria.puts = puts;
    return criteria;
}
} // namespace profilepaneltest

TEST(OptionProfileLayout, SideWidthsAreaEdgesAndRowsFollowTheClient)
{
    struct Case
    {
        bool calls;
        bool puts;
        int sideWidth;
        int strikeLeft;
        int strikeRight;
    };
    const Case cases[] = {
        {true, true, 170, 210, 290},
        {true, false, 380, 420, 500},
        {false, true, 380, 0, 80},
    };
    for (const Case& c : cases)
    {
        const OptionProfileLayout layout =
            ComputeOptionProfileLayout(CRect(0, 0, 500, 318), c.calls, c.puts, 3, 5);
        EXPECT_EQ(layout.sideWidth, c.sideWidth);
        EXPECT_EQ(layout.columnWidth, c.sideWidth / 3);
        EXPECT_EQ(layout.rowHeight, 60);
        EXPECT_EQ(layout.footerHeight, 18);
        EXPECT_EQ(layout.strikeColumn.left, c.strikeLeft);
        EXPECT_EQ(layout.strikeColumn.right, c.strikeRight);
    }
    // Lower than the footer: rows of no height, never negative ones.
    EXPECT_EQ(ComputeOptionProfileLayout(CRect(0, 0, 500, 10), true, true, 3, 5).rowHeight, 0);
}

TEST(OptionProfileLayout, TheAxisRoundsTheLargestValueUpToHundredsAndScalesToTheBand)
{
    struct Case
    {
        OptionProfileAxis range;
        double top;
    };
    const Case cases[] = {
        {{true, 0, 250}, 300}, {{true, 0, 300}, 300}, {{true, 5, 5}, 100},
        {{false, 0, 0}, 100},  {{true, 0, 0}, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionProfileAxisTop(c.range), c.top) << c.range.maximum;
    EXPECT_EQ(OptionProfileValueOffset(60, 0, 300), 0);
    EXPECT_EQ(OptionProfileValueOffset(60, 300, 300), 52);
    EXPECT_EQ(OptionProfileValueOffset(60, 150, 300), 26);
}

TEST(ScopedSaveDC, RestoresTheStateItSaved)
{
    EnsureGuiApplication();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SetTextColor(RGB(1, 2, 3));
    dc.SetBkMode(OPAQUE);
    {
        ScopedSaveDC guard(&dc);
        dc.SetTextColor(RGB(9, 9, 9));
        dc.SetBkMode(TRANSPARENT);
        {
            ScopedSaveDC inner(&dc);
            dc.SetTextColor(RGB(7, 7, 7));
        }
        EXPECT_EQ(dc.GetTextColor(), RGB(9, 9, 9));
    }
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    ScopedSaveDC none(nullptr); // nothing saved, nothing restored
}

TEST(OptionProfileSummaryPanel, StaysWhiteWithoutAnExpirationDaysOrStrikes)
{
    using namespace profilepaneltest;
    PaintedPanel painted(500, 300);
    painted.panel.SetModel(Model(3, {50}, true));
    painted.panel.SetCriteria(OptionProfileCriteria()); // no expiration yet
    painted.Paint();
    for (const CPoint p : {CPoint(10, 10), CPoint(250, 150), CPoint(490, 290)})
        EXPECT_EQ(painted.Pixel(p.x, p.y), kWhite);
    painted.panel.SetCriteria(Criteria(false));
    painted.panel.SetModel(std::make_shared<OptionProfileModel>());
    painted.Paint();
    EXPECT_EQ(painted.Pixel(250, 150), kWhite);
}

TEST(OptionProfileSummaryPanel, TotalModeDrawsOneBarPerCellAndOnlyShownSides)
{
    using namespace profilepaneltest;
    PaintedPanel painted(500, 118); // one strike: rows of 100 px
    painted.panel.SetModel(Model(3, {250}, true));
    painted.panel.SetCriteria(Criteria(false));
    EXPECT_EQ(OptionProfileAxisTop(painted.panel.GetTotalRange()), 300);
    painted.Paint();
    const OptionProfileLayout layout = ComputeOptionProfileLayout(painted.rect, true, true, 3, 1);
    // The first call cell (oldest day) holds the trade; the others and the puts none.
    const CRect firstCall(40, 0, 40 + layout.columnWidth, 100);
    EXPECT_GT(painted.CountBarPixels(firstCall, true), 0);
    EXPECT_EQ(painted.CountBarPixels(CRect(40 + layout.columnWidth, 0, 210, 100), true), 0);
    EXPECT_EQ(painted.CountBarPixels(layout.putsArea, false), 0);
    // The bar spans y(250) of the y(300) scale from the cell's bottom.
    const int barTop = 100 - OptionProfileValueOffset(100, 250, 300);
    const int middle = (firstCall.left + firstCall.right) / 2;
    EXPECT_NE(painted.Pixel(middle, barTop + 4), painted.Pixel(middle, barTop - 4));

    // Only calls shown: the strike column reaches the right edge, and no put grid is drawn.
    painted.panel.SetCriteria(Criteria(false, true, false));
    painted.Paint();
    EXPECT_EQ(painted.CountBarPixels(CRect(420, 0, 500, 100), false), 0);
    // The strike column's silver gradient reaches the right edge.
    const COLORREF edge = painted.Pixel(498, 50);
    EXPECT_TRUE(GetRValue(edge) == GetGValue(edge) && GetGValue(edge) == GetBValue(edge) &&
                GetRValue(edge) >= 190 && GetRValue(edge) <= 222)
        << std::hex << edge;
}

TEST(OptionProfileSummaryPanel, HistogramBarsFitTheirColumnOrOverflowWithAMark)
{
    using namespace profilepaneltest;
    struct Case
    {
        int width; // the panel width giving the column width below with three days
        int columnWidth;
        int barWidth;
        int drawn;         // bars drawn in the fullest cell
        bool overflowMark; // the triangle at the cell's left edge
    };
    // Both sides: S = (W - 160) / 2, cw = S / 3.
    const Case cases[] = {
        {220, 10, 1, 8, true},
        {1000, 140, 9, 12, false},
    };
    const std::vector<double> trades(12, 40.0);
    for (const Case& c : cases)
    {
        PaintedPanel painted(c.width, 118);
        painted.panel.SetModel(Model(3, trades, true));
        painted.panel.SetCriteria(Criteria(true));
        painted.Paint();
        const OptionProfileLayout layout = ComputeOptionProfileLayout(painted.rect, true, true, 3, 1);
        ASSERT_EQ(layout.columnWidth, c.columnWidth);
        EXPECT_EQ(painted.panel.GetCachedBarWidth(), c.barWidth);
        const CRect cell(40, 0, 40 + c.columnWidth, 100);
        // Count the bars along a row near the bottom, where every bar has its fill colour.
        const int y = 97;
        int bars = 0;
        bool inBar = false;
        int barPixels = 0;
        for (int x = cell.left; x < cell.right; ++x)
        {
            const bool bar = IsBarColour(painted.Pixel(x, y), true);
            if (bar)
                ++barPixels;
            if (bar && (!inBar || c.barWidth == 1))
                ++bars;
            inBar = bar;
        }
        EXPECT_EQ(bars, c.drawn) << c.width;
        EXPECT_EQ(barPixels, c.drawn * c.barWidth) << c.width;
        EXPECT_EQ(IsBarColour(painted.Pixel(cell.left + 3, 50), true), c.overflowMark) << c.width;
    }
}

TEST(OptionProfileSummaryPanel, CellsWithoutTheirTradesYetAreShadedDark)
{
    using namespace profilepaneltest;
    PaintedPanel painted(500, 118);
    painted.panel.SetModel(Model(3, {}, false));
    painted.panel.SetCriteria(Criteria(false));
    painted.Paint();
    // Not loaded: from light grey to RGB(140, 140, 140) near the bottom of a cell.
    const COLORREF low = painted.Pixel(60, 98);
    EXPECT_LT(GetRValue(low), 160);
    painted.panel.SetModel(Model(3, {}, true));
    painted.Paint();
    EXPECT_GT(GetRValue(painted.Pixel(60, 98)), 220);
}

// In the dark scheme the panel is dark like the views around it, its texts light; cells still
// waiting for their trades stand apart from loaded ones, and the bars keep their colours.
TEST(OptionProfileSummaryPanel, TheDarkSchemePaintsADarkPanel)
{
    using namespace profilepaneltest;
    PaintedPanel painted(500, 118, kSchemeDark);
    painted.panel.SetCriteria(OptionProfileCriteria());
    painted.Paint();
    EXPECT_LT(GetRValue(painted.Pixel(250, 60)), 64) << "no white panel";
    painted.panel.SetModel(Model(3, {250}, true));
    painted.panel.SetCriteria(Criteria(false));
    painted.Paint();
    const OptionProfileLayout layout = ComputeOptionProfileLayout(painted.rect, true, true, 3, 1);
    // The second call cell: loaded, without trades.
    const CPoint cell(40 + layout.columnWidth + 5, 70);
    const int loaded = GetRValue(painted.Pixel(cell.x, cell.y));
    EXPECT_LT(loaded, 64) << "a loaded cell";
    EXPECT_GT(painted.CountBarPixels(CRect(40, 0, 40 + layout.columnWidth, 100), true), 0);
    int light = 0; // the strike's text in the middle column
    for (int y = 0; y < 100; ++y)
        for (int x = layout.strikeColumn.left; x < layout.strikeColumn.right; ++x)
            light += GetRValue(painted.Pixel(x, y)) > 160 ? 1 : 0;
    EXPECT_GT(light, 10);
    painted.panel.SetModel(Model(3, {}, false));
    painted.Paint();
    EXPECT_GT(GetRValue(painted.Pixel(cell.x, cell.y)), loaded + 20) << "a cell waiting for its trades";
}

TEST(OptionProfileSummaryPanel, PanelsTooLowForBarsDrawNone)
{
    using namespace profilepaneltest;
    // Rows of 8 px leave no height for bars, and panels below the footer no rows at all: both
    // used to divide by zero or size images negatively.
    for (const int height : {26, 10})
    {
        PaintedPanel painted(500, height);
        painted.panel.SetModel(Model(3, {250}, true));
        painted.panel.SetCriteria(Criteria(false));
        painted.Paint();
        EXPECT_EQ(painted.CountBarPixels(painted.rect, true), 0) << height;
        painted.panel.SetCriteria(Criteria(true));
        painted.Paint();
        EXPECT_EQ(painted.CountBarPixels(painted.rect, true), 0) << height;
    }
}
