/*
 * Tests the stock and option panels as real child windows of a hidden host. Each test fills a
 * store, hands it to a panel with SetModel, then sends window messages or changes criteria and
 * checks the panel's state, sometimes also the pixels it paints. The stock panel updates its
 * buckets from new trades only, so one test compares them with a full rebuild after each of many
 * random steps. The others cover layout, scrolling, hovering, day selection and panels with
 * nothing to show.
 */
#include "views/profiles/TradeProfilePanel.h"

#include "platform/base/UiThread.h"
#include "platform/window/NonClient.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace tradeprofilepaneltest
{
constexpr std::int32_t kDay = 1700006400; // a whole day in seconds

TradeProfileTrade Trade(int dayIndex, int second, double volume, int code = 0)
{
    return {kDay + dayIndex * 86400 + second, 10.0, volume, code};
}

// Both panels are members, but a test creates only those it needs, so TearDown checks for a window
// before destroying one. The panels go before the host they are children of.
class TradeProfilePanelFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 1200, 900), nullptr, 0));
    }
    void TearDown() override
    {
        for (CWnd* panel : {static_cast<CWnd*>(&stock), static_cast<CWnd*>(&option)})
            if (panel->GetSafeHwnd())
                panel->DestroyWindow();
        host.DestroyWindow();
    }
    // A panel whose plot is `plotWidth` wide for `days` columns: the axes take 90 pixels.
    template <class Panel> void Create(Panel& panel, int plotWidth, int height = 700)
    {
        ASSERT_TRUE(panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, plotWidth + 90, height),
                                 &host, Panel::kControlId));
    }
    // Sends the command that a click on the expand button would send. It toggles, so a second call
    // collapses the panel again.
    void Expand(TradeProfilePanel& panel)
    {
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(TradeProfilePanel::kExpandCommand, BN_CLICKED),
                          reinterpret_cast<LPARAM>(panel.GetExpandButton().GetSafeHwnd()));
    }
    CWnd host;
    TradeProfileStockPanel stock;
    TradeProfileOptionPanel option;
};

// A COLORREF holds red in its lowest byte, then green, then blue.
int Red(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
int Green(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
// The bar gradients are far from the greys of the backgrounds and shades.
bool Bluish(COLORREF c)
{
    return Blue(c) - Red(c) > 60 && Blue(c) - Green(c) > 60;
}
// Overlaps with Bluish: red 120, green 50, blue 200 passes both. A pixel that passes here is
// therefore not shown to be outside the blue range.
bool Purple(COLORREF c)
{
    return Blue(c) - Green(c) > 60 && Red(c) - Green(c) > 30;
}
bool Greenish(COLORREF c)
{
    return Green(c) - Red(c) > 60 && Green(c) - Blue(c) > 60;
}
// Reads the window's own style bit. IsWindowVisible would also ask the parents, and the host is
// never shown, so it would answer no throughout.
bool Visible(CWnd& wnd)
{
    return wnd.GetSafeHwnd() && (wnd.GetStyle() & WS_VISIBLE) != 0;
}
void Move(CWnd& wnd, CPoint point)
{
    wnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
}
// Sends only the release of the button, which is the message the panel selects a day on.
void Click(CWnd& wnd, CPoint point)
{
    wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
}

// One bucket map built whole from the store, for comparing with the incremental one.
std::map<std::int32_t, DayTradeVolumes> FullBuckets(const TradeProfileStockModel& store, double threshold)
{
    // A day without trades still gets an empty bucket, so the panel must also keep one for it or
    // the maps differ.
    std::map<std::int32_t, DayTradeVolumes> buckets;
    for (const std::int32_t day : store.Days())
        AddToTradeBucket(buckets[day], StockTradeTypes(), store.GetTradesOfDay(day), threshold);
    return buckets;
}

TEST_F(TradeProfilePanelFixture, IncrementalStockBucketsEqualAFullRebuild)
{
    Create(stock, 600);
    auto store = std::make_shared<TradeProfileStockModel>();
    stock.SetModel(store, true);
    // The fixed seed repeats the same steps on each run of a build, so a failing step number can
    // be found again.
    std::mt19937 random(7);
    TradeProfileStockCriteria criteria;
    const int codes[] = {0, '&', '7', '$', 168, '"', 'x'};
    for (int step = 0; step < 400; ++step)
    {
        // Seven of ten steps add trades, and the other three are the changes that could leave old
        // counts behind. Thresholds run up to 299 and volumes up to 499, so trades can fall on
        // both sides.
        switch (random() % 10)
        {
        case 0: // the days window changes: the store is refilled without a rebuild flag
            store->Reset();
            for (int d = 0; d < static_cast<int>(random() % 4); ++d)
                store->AddDay(kDay + d * 86400);
            criteria.days = static_cast<int>(random() % 5);
            stock.SetModel(store, false);
            stock.SetCriteria(criteria);
            break;
        case 1: // a new threshold
            criteria.largeTradeVolume = static_cast<int>(random() % 300);
            stock.SetCriteria(criteria);
            break;
        case 2: // a tab switch clears the lists
            store->ClearTrades();
            stock.SetModel(store, false);
            break;
        default:
            for (int t = 0; t < static_cast<int>(random() % 6); ++t)
                store->AddTrade(Trade(static_cast<int>(random() % 4), static_cast<int>(random() % 80000),
                                      static_cast<double>(random() % 500), codes[random() % 7]));
            stock.SetModel(store, false);
        }
        // Checked after each step, so the first operation that lets the two drift apart is the one
        // named in the message.
        ASSERT_EQ(stock.GetBuckets(), FullBuckets(*store, criteria.largeTradeVolume)) << "step " << step;
        ASSERT_EQ(stock.ShownTradeCount(), CountShownTrades(store->GetTradesOfDay(stock.GetSelectedDay()),
                                                            false, criteria.largeTradeVolume))
            << "step " << step;
    }
}

TEST_F(TradeProfilePanelFixture, OnlyAThresholdChangeRebuildsTheStockBuckets)
{
    Create(stock, 600);
    auto store = std::make_shared<TradeProfileStockModel>();
    store->AddTrade(Trade(0, 1, 20000));
    stock.SetModel(store, true);
    // Taking the first model may count as a rebuild too, so only the difference from here on is
    // checked.
    const int rebuilds = stock.rebuildCount;
    TradeProfileStockCriteria criteria = stock.GetCriteria();
    criteria.days = 4;
    stock.SetCriteria(criteria);
    EXPECT_EQ(stock.rebuildCount, rebuilds);
    // Taking the store again without new trades adds nothing.
    stock.SetModel(store, false);
    // A second count of the same trade would show up here as 40000.
    EXPECT_EQ(stock.GetBuckets().at(kDay).Total(), 20000);
    criteria.largeTradeVolume = 30000;
    stock.SetCriteria(criteria);
    EXPECT_EQ(stock.rebuildCount, rebuilds + 1);
    // The trade of 20000 is now below the threshold of 30000, so the large part must drop to 0;
    // adding new trades alone could never take it out.
    EXPECT_EQ(stock.GetBuckets().at(kDay).LargeTotal(), 0);
}

TEST_F(TradeProfilePanelFixture, AStoreWithoutDaysKeepsNoSelectionAndADefaultAxis)
{
    Create(option, 600);
    option.SetModel(std::make_shared<TradeProfileOptionModel>());
    // 0 stands for no selected day, and the axis falls back to 100. The day count is still 1, so
    // the layout has one column to place.
    EXPECT_EQ(option.GetSelectedDay(), 0);
    EXPECT_TRUE(option.GetBuckets().empty());
    EXPECT_EQ(option.GetDailyAxis().maximum, 100);
    EXPECT_EQ(option.GetDayCount(), 1);
    // Painting a panel with one undated column must work.
    const uitest::WindowImage image = uitest::PrintWindowToImage(&option);
    // 600 for the plot plus 90 for the axes.
    EXPECT_EQ(image.width, 690);
}

TEST_F(TradeProfilePanelFixture, ColumnsAndBarsFollowTheWidth)
{
    // Two days in 200 pixels: columns of 100, bars of 20 with gaps of 20.
    Create(option, 200);
    auto store = std::make_shared<TradeProfileOptionModel>();
    store->AddTrade(Trade(0, 1, 150));
    store->AddTrade(Trade(1, 1, 10));
    option.SetModel(store);
    // With 100 pixels a column, three gaps of 20 and two bars of 20 fill it exactly. The samples
    // at + 30, + 50 and + 70 lie in the middle of the first bar, the gap and the second bar.
    EXPECT_EQ(option.GetColumnWidth(), 100);
    EXPECT_EQ(option.GetDailyAxis().maximum, 160);
    // Without a choice by the user the latest day is selected.
    EXPECT_EQ(option.GetSelectedDay(), kDay + 86400);

    const uitest::WindowImage image = uitest::PrintWindowToImage(&option);
    const CRect column = option.GetColumns(0)[0];
    // Overall bar of day 0 from column left + 20 to + 40, at the bottom of its chart area.
    const int y = column.bottom - 18 - 3;
    EXPECT_TRUE(Bluish(image.Pixel(column.left + 30, y)));
    // The large bar holds the 150 trade too (threshold 20), one bar to the right.
    EXPECT_TRUE(Purple(image.Pixel(column.left + 70, y)));
    // Between the two bars lies the gap.
    EXPECT_FALSE(Purple(image.Pixel(column.left + 50, y)));
    EXPECT_FALSE(Bluish(image.Pixel(column.left + 50, y)));
}

TEST_F(TradeProfilePanelFixture, FiveTradesAreCentredHundredPixelBars)
{
    Create(option, 1000);
    auto store = std::make_shared<TradeProfileOptionModel>();
    for (int i = 0; i < 5; ++i)
        store->AddTrade(Trade(0, 100 + i, 50));
    option.SetModel(store);
    Expand(option);
    EXPECT_EQ(option.GetSectionCount(), 3);
    EXPECT_FALSE(option.IsScrollBarNeeded());
    const CRect area = option.BreakdownArea();
    EXPECT_EQ(area.Width(), 1000);
    const uitest::WindowImage image = uitest::PrintWindowToImage(&option);
    const int y = area.bottom - 3;
    // Bars at left + 240 .. + 340, then every 105 pixels.
    EXPECT_TRUE(Greenish(image.Pixel(area.left + 290, y)));
    // 237 lies just left of the first bar, which starts at 240, and 342 in the 5 pixel gap after
    // its end at 340.
    EXPECT_FALSE(Greenish(image.Pixel(area.left + 237, y)));
    EXPECT_FALSE(Greenish(image.Pixel(area.left + 342, y)));
    // The last bar covers 660 to 760, so the sample at 710 is its middle.
    EXPECT_TRUE(Greenish(image.Pixel(area.left + 240 + 4 * 105 + 50, y)));
}

TEST_F(TradeProfilePanelFixture, ManyTradesScrollAcrossTheirContent)
{
    Create(option, 600);
    auto store = std::make_shared<TradeProfileOptionModel>();
    for (int i = 0; i < 300; ++i)
        store->AddTrade(Trade(0, 100 + i, 30 + i));
    option.SetModel(store);
    Expand(option);
    ASSERT_TRUE(option.IsScrollBarNeeded());
    EXPECT_TRUE(Visible(option.GetScrollBar()));
    EXPECT_EQ(option.GetPageWidth(), 600);
    const auto& bar = option.GetScrollBar().Bars().GetBar(false);
    // The range is the full content of 300 * 15 + 5 = 4505 pixels with a page of 600, so the
    // offset can reach 4505 - 600 = 3905 at most.
    EXPECT_EQ(bar.max, 4505);
    EXPECT_EQ(bar.page, 600u);

    const HWND scroll = option.GetScrollBar().GetSafeHwnd();
    option.SendMessage(WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(scroll));
    // A line step moves 10 pixels and a page step the plot width of 600, which gives 610 next.
    EXPECT_EQ(option.GetScrollOffset(), 10);
    option.SendMessage(WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(scroll));
    EXPECT_EQ(option.GetScrollOffset(), 610);
    option.SendMessage(WM_HSCROLL, SB_RIGHT, reinterpret_cast<LPARAM>(scroll));
    EXPECT_EQ(option.GetScrollOffset(), 3905);
    option.SendMessage(WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(scroll));
    // Already at the right end, so another step must not push the bars out of view.
    EXPECT_EQ(option.GetScrollOffset(), 3905);
    // The thumb position travels in the high word of wParam and is taken as the offset itself.
    option.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), reinterpret_cast<LPARAM>(scroll));
    EXPECT_EQ(option.GetScrollOffset(), 100);
    option.SendMessage(WM_HSCROLL, SB_PAGELEFT, reinterpret_cast<LPARAM>(scroll));
    // 100 - 600 would be negative, so the offset stops at 0.
    EXPECT_EQ(option.GetScrollOffset(), 0);
    // The axis follows the bars in view: at the right end the largest volumes show.
    option.SendMessage(WM_HSCROLL, SB_RIGHT, reinterpret_cast<LPARAM>(scroll));
    // The last trade has a volume of 30 + 299 = 329. At the left end only the first 40 or so bars
    // are in view, with volumes around 70 at most, so this maximum depends on the scroll offset.
    EXPECT_EQ(option.GetTradeAxis().maximum, 360);

    // Collapsing hides the check box and the scroll bar.
    Expand(option);
    EXPECT_FALSE(Visible(option.GetShowAllCheck()));
    EXPECT_FALSE(Visible(option.GetScrollBar()));
}

TEST_F(TradeProfilePanelFixture, HoverDescribesTheTradeUnderTheMouse)
{
    Create(option, 1000);
    auto store = std::make_shared<TradeProfileOptionModel>();
    for (int i = 0; i < 5; ++i)
        store->AddTrade(Trade(0, 3600 * 10 + i, 12345 + i, i == 2 ? 'n' : 0));
    option.SetModel(store);
    Expand(option);
    const CRect area = option.BreakdownArea();
    // Bars start at 240 and repeat every 105 pixels, so this is the middle of the third bar, i =
    // 2, the only one with code 'n'. Its volume of 12347 tells it apart from its neighbours.
    Move(option, CPoint(area.left + 240 + 2 * 105 + 50, area.bottom - 5));
    ASSERT_TRUE(option.GetHoveredTrade().has_value());
    EXPECT_EQ(option.GetHoveredTrade()->volume, 12347);
    const std::string text = option.HoveredTradeText();
    EXPECT_NE(text.find("Trade Volume: 12,347"), std::string::npos) << text;
    EXPECT_NE(text.find("Trade Type: Spread"), std::string::npos) << text;
    EXPECT_NE(text.find("Trade Price: $10.00"), std::string::npos) << text;
    // Left of the first bar is no bar.
    Move(option, CPoint(area.left + 100, area.bottom - 5));
    EXPECT_FALSE(option.GetHoveredTrade().has_value());
}

TEST_F(TradeProfilePanelFixture, AClickSelectsTheDayUnderIt)
{
    Create(stock, 400);
    auto store = std::make_shared<TradeProfileStockModel>();
    for (int d = 0; d < 4; ++d)
        store->AddTrade(Trade(d, 1, 20000 + d));
    stock.SetModel(store, true);
    // The last of the four days is selected at first, so a click that works has to move the
    // selection away from it.
    EXPECT_EQ(stock.GetSelectedDay(), kDay + 3 * 86400);
    // Not expanded: clicks do nothing.
    Click(stock, stock.GetColumns(0)[1].CenterPoint());
    EXPECT_EQ(stock.GetSelectedDay(), kDay + 3 * 86400);
    Expand(stock);
    EXPECT_FALSE(stock.GetSelectionOutline().IsRectEmpty());
    // This click lands in the second section and still selects day 1, as the sections share the
    // same day columns.
    Click(stock, stock.GetColumns(1)[1].CenterPoint());
    EXPECT_EQ(stock.GetSelectedDay(), kDay + 86400);
    // Each day has one trade of 20000 or more, so the count of 1 shows that the breakdown now
    // holds only the chosen day.
    EXPECT_EQ(stock.ShownTradeCount(), 1);
    EXPECT_EQ(stock.GetSelectionOutline().left, stock.GetColumns(0)[1].left);
    // A click below the sections selects nothing new.
    Click(stock, CPoint(stock.GetColumns(0)[2].CenterPoint().x, stock.GetKeyStrip().top + 2));
    EXPECT_EQ(stock.GetSelectedDay(), kDay + 86400);
}

TEST_F(TradeProfilePanelFixture, NoShownTradesDrawNothingInTheBreakdown)
{
    Create(stock, 400);
    auto store = std::make_shared<TradeProfileStockModel>();
    store->AddTrade(Trade(0, 1, 5)); // below the threshold, and show-all is off
    stock.SetModel(store, true);
    Expand(stock);
    EXPECT_EQ(stock.ShownTradeCount(), 0);
    Move(stock, stock.BreakdownArea().CenterPoint());
    EXPECT_FALSE(stock.GetHoveredTrade().has_value());
    // With no bars there is nothing to scroll, so the step must leave the offset at 0.
    stock.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(stock.GetScrollOffset(), 0);
    const uitest::WindowImage image = uitest::PrintWindowToImage(&stock);
    EXPECT_EQ(image.width, 490);

    // The option panel draws its threshold line only.
    Create(option, 400);
    auto options = std::make_shared<TradeProfileOptionModel>();
    options->AddTrade(Trade(0, 1, 5));
    option.SetModel(options);
    // SetCheck changes the box without telling its parent, so the click command is sent by hand on
    // the next line. Otherwise the panel would not learn of the change.
    option.GetShowAllCheck().SetCheck(BST_UNCHECKED);
    option.SendMessage(WM_COMMAND, MAKEWPARAM(TradeProfilePanel::kShowAllCommand, BN_CLICKED), 0);
    Expand(option);
    EXPECT_EQ(option.ShownTradeCount(), 0);
    EXPECT_EQ(uitest::PrintWindowToImage(&option).width, 490);
}
} // namespace tradeprofilepaneltest
