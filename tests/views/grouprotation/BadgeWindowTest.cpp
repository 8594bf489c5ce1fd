/*
 * Checks the badge grid at three depths: the size and colour arithmetic of the parts, the layout
 * and hit test of a grid with no window, and a real popup window that is scrolled, dragged,
 * clicked and painted. In the window tests the fixture holds the badge list; the grid gets a count
 * and fetches badges through badgeSource, while clicks and chart requests come back into vectors
 * that the tests compare. Layout, hit points and sampled pixels rest on a 138 x 164 badge with 5
 * pixels between neighbours, so changing those sizes moves all of them together. Open must come
 * before Show in a window test.
 */
#include "views/grouprotation/BadgeWindow.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/grouprotation/GroupRotationTestSupport.h"

#include "platform/base/UiThread.h"
#include "platform/menus/Menu.h"
#include "platform/window/NonClient.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace badgewindow_test
{
using grouprotation_test::Badge;

bool Near(COLORREF a, COLORREF b, int tolerance)
{
    // The channels are bytes that promote to int, so a difference can go negative before abs. Each
    // channel is judged by itself: with a tolerance of 40, a pixel that is 40 off in all three
    // still matches.
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

bool HasColorIn(const uitest::WindowImage& image, const CRect& rect, COLORREF color, int tolerance = 0)
{
    // Right and bottom are exclusive, so CRect(80, 60, 90, 96) reads x 80..89 and y 60..95. An
    // empty rectangle gives false, which would let an EXPECT_FALSE pass without reading a pixel.
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (Near(image.Pixel(x, y), color, tolerance))
                return true;
    return false;
}

TEST(BadgePainterTest, SizesFollowTheParametersAlone)
{
    // The widths fit days * (10 + spacing) + 28 with a floor of 114: ten days at spacing 1 give
    // 110 + 28 = 138, twenty at spacing 2 give 240 + 28 = 268, and five would give 83 but stay at
    // 114. Setting longTrend adds 128 to the height and nothing to the width.
    const struct
    {
        int days, longTrend, spacing;
        int badgeWidth, badgeHeight;
    } cases[] = {
        {10, 0, 1, 138, 164}, {10, 1, 1, 138, 292}, {10, 0, 3, 158, 164}, // cells of 13: row 144, content 152
        {5, 0, 1, 114, 164},                        // a narrow row still leaves the header its 100 pixels
        {1, 0, 1, 114, 164},  {20, 0, 2, 268, 164}, // cells of 12: row 254, content 262
    };
    for (const auto& c : cases)
    {
        GridOfBadgesWE grid;
        grid.ApplySettings(badgesettings::BadgeWESettings{c.days, c.longTrend, c.spacing, 1});
        const CSize badge = grid.GetParts().MeasureBadge();
        EXPECT_EQ(badge, CSize(c.badgeWidth, c.badgeHeight))
            << c.days << "/" << c.longTrend << "/" << c.spacing;
        // A tail is a badge plus the 5-pixel spacer before it, so it is also the step from one
        // badge to the next in a band: 138 + 5 = 143.
        EXPECT_EQ(grid.GetParts().MeasureTail(), CSize(c.badgeWidth + 5, c.badgeHeight));
    }
}

TEST(BadgePainterTest, BarsScaleToSixAndTakeTheirColourBySign)
{
    const CMXColorScheme& scheme = GetSchemeRecord(kSchemeLight);
    // The lengths fit 62 pixels for a magnitude of 6, cut to whole pixels: 2.0 gives 20.67 and
    // reads 20, 0.05 gives 0.5 and reads 0. Larger values such as 9.5 are held at 62. Each sign
    // has a weak and a strong shade, and a bar of length 0 still gets a colour.
    const struct
    {
        double value;
        int length;
        COLORREF color;
    } cases[] = {
        {1.0, 10, RGB(155, 189, 222)}, {2.0, 20, RGB(0, 0, 155)},      {9.5, 62, RGB(0, 0, 155)},
        {-3.0, 31, RGB(141, 0, 0)},    {-1.0, 10, RGB(222, 165, 155)}, {0.05, 0, RGB(155, 189, 222)},
        {-6.0, 62, RGB(141, 0, 0)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(badgeparts::BarLength(c.value), c.length) << c.value;
        EXPECT_EQ(badgeparts::BarColor(c.value, scheme), c.color) << c.value;
    }
}

TEST(BadgePainterTest, LabelsReadByKindAndStandOutAboveTheListedLevel)
{
    const CMXColorScheme& scheme = GetSchemeRecord(kSchemeLight);
    badgeparts parts;
    // In these rows a label takes the accent colour when its kind is below the level: kind 2
    // stands out on level 3 but reads plainly on level 2. Kind 8 has no prefix before the name.
    const struct
    {
        int kind;
        int level;
        const char* text;
        COLORREF color;
    } cases[] = {
        // Group page (level 3): the market, sector and group badges above the stocks stand out.
        {0, 3, "Market: N", RGB(216, 120, 58)},
        {2, 3, "Group: N", RGB(216, 120, 58)},
        {3, 3, "S: N", RGB(0, 0, 0)},
        // Sector page (level 2): the groups listed read plainly, the sector stands out.
        {2, 2, "Group: N", RGB(0, 0, 0)},
        {1, 2, "Sector: N", RGB(216, 120, 58)},
        {1, 1, "Sector: N", RGB(0, 0, 0)},
        {8, 1, "N", RGB(0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        // The level is state of the parts object and must be set before LabelColor is asked.
        // LabelText is called without an object, so the level cannot change the text.
        parts.labelLevel = c.level;
        const strength_badge_s badge = Badge("S", c.kind, "N");
        EXPECT_EQ(badgeparts::LabelText(badge), c.text);
        EXPECT_EQ(parts.LabelColor(badge, scheme), c.color) << c.kind << " on level " << c.level;
    }
}

// Holds one BadgeScrollWnd whose handlers all lead back into the fixture. Members die in reverse
// order, the lists before wnd, so TearDown destroys the window while the lists its handlers use
// still exist.
class BadgeWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The visual manager is shared by the whole test process, so the scheme found here is put
        // back in TearDown; otherwise the painting test would leave its last scheme to the tests
        // after it.
        scheme = GetMXVisualManager()->GetSchemeIndex();
        GridOfBadgesWE& grid = wnd.GetGrid();
        // Hands out a fresh copy on each call and a null pointer for an index outside the list, so
        // the grid gets no pointer into badges and Show may replace the vector at any time.
        grid.badgeSource = [this](int index) -> boost::shared_ptr<strength_badge_s>
        {
            if (index < 0 || index >= static_cast<int>(badges.size()))
                return {};
            return boost::make_shared<strength_badge_s>(badges[index]);
        };
        grid.relayoutHandler = [this] { wnd.Relayout(); };
        wnd.clickHandler = [this](int index, bool twice) { clicks.emplace_back(index, twice); };
        wnd.openChartHandler = [this](int index) { charts.push_back(index); };
        wnd.menuFilter = [this](int index) { return badges[index].kind == strength_badge_s::kindStock; };
    }
    void TearDown() override
    {
        if (wnd.GetSafeHwnd() != nullptr)
            wnd.DestroyWindow();
        GetMXVisualManager()->SetColorScheme(scheme);
    }
    void Open(int width, int height)
    {
        // A failed ASSERT leaves only Open, not the test that called it.
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Badges", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height),
                                 nullptr, 0));
    }
    void Show(std::vector<strength_badge_s> list)
    {
        // The list is replaced before the count is announced, because the grid may fetch badges
        // through badgeSource as soon as it has the count.
        badges = std::move(list);
        wnd.GetGrid().SetBadgeCount(static_cast<int>(badges.size()), GroupStrengthCriteria::pageGroup);
    }
    static std::vector<strength_badge_s> Stocks(int count)
    {
        std::vector<strength_badge_s> list;
        for (int i = 0; i < count; ++i)
            list.push_back(Badge("S" + std::to_string(i), strength_badge_s::kindStock, "Name", {1, -1, 2}));
        return list;
    }

    BadgeScrollWnd wnd;
    std::vector<strength_badge_s> badges;
    std::vector<std::pair<int, bool>> clicks;
    std::vector<int> charts;
    int scheme = 0;
};

TEST_F(BadgeWindowTest, BandsHoldWhatTheWidthTakesAndTheSizeFollows)
{
    // A band of n badges needs 143 * n - 5 pixels, since the last one has no spacer after it: 281
    // for two, 424 for three, 567 for four, so 566 still holds three. The required width is that
    // of the widest band, not the width offered, and m bands need 169 * m - 5 in height.
    const struct
    {
        int width;
        int count;
        std::vector<int> bandSizes;
        CSize required;
    } cases[] = {
        {100, 2, {1, 1}, CSize(138, 2 * 164 + 5)}, // narrower than a badge: one per band, clipped
        {280, 2, {1, 1}, CSize(138, 2 * 164 + 5)},
        {281, 3, {2, 1}, CSize(281, 2 * 164 + 5)},
        {424, 7, {3, 3, 1}, CSize(424, 3 * 164 + 2 * 5)},
        {566, 7, {3, 3, 1}, CSize(424, 3 * 164 + 2 * 5)},
        {600, 0, {}, CSize(0, 0)},
    };
    for (const auto& c : cases)
    {
        GridOfBadgesWE grid;
        grid.SetBadgeCount(c.count, GroupStrengthCriteria::pageGroup);
        EXPECT_EQ(grid.GetRequiredSize(CSize(c.width, 300)), c.required) << c.width;
        grid.SetRect(0, 0, c.width, 300);
        std::vector<int> sizes;
        for (const GridOfBadgesWE::Band& band : grid.GetBands())
            sizes.push_back(static_cast<int>(band.elements.size()));
        EXPECT_EQ(sizes, c.bandSizes) << c.width;
    }
    GridOfBadgesWE grid;
    EXPECT_EQ(grid.BandCapacity(1 << 30), GridOfBadgesWE::kMaxBandCapacity) << "computed, never counted out";
}

TEST_F(BadgeWindowTest, HitTestGivesTheSpacerToTheBadgeOnItsRight)
{
    GridOfBadgesWE grid;
    grid.SetBadgeCount(4, GroupStrengthCriteria::pageGroup);
    grid.SetRect(0, 0, 424, 600);
    // Badge 0 covers x 0..137 and the spacer 138..142 already belongs to badge 1, which starts at
    // 143. The gap between bands belongs to no badge, so y 164 gives -1 while y 169 is the top of
    // the second band. That band holds only badge 3, which is why (200, 200) gives -1.
    const struct
    {
        int x, y, index;
    } cases[] = {
        {0, 0, 0},    {137, 163, 0}, {138, 10, 1}, {142, 10, 1},   {143, 10, 1},
        {281, 10, 2}, {10, 164, -1}, {10, 169, 3}, {200, 200, -1}, {500, 10, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid.HitTest(c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST_F(BadgeWindowTest, AResizeKeepingTheCapacityRebuildsNothingAndClampsTheScroll)
{
    Open(460, 300);
    Show(Stocks(7)); // three bands: 502 pixels of content
    ASSERT_EQ(wnd.GetContentRect().Height(), 502);
    const int rebuilds = wnd.GetGrid().GetRebuildCount();
    wnd.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    ASSERT_GT(wnd.GetScrollPosition(), 0);
    // Widths 460 and 470 both hold three badges per band, which need 424 pixels, so only the
    // scroll range changes. At 700 a fourth fits, needing 567, while a fifth would need 710.
    wnd.MoveWindow(0, 0, 470, 450);
    CRect client;
    wnd.GetClientRect(&client);
    EXPECT_EQ(wnd.GetGrid().GetRebuildCount(), rebuilds) << "same badges per band";
    EXPECT_EQ(wnd.GetScrollPosition(), 502 - client.Height()) << "clamped to the new maximum";
    wnd.MoveWindow(0, 0, 700, 450);
    EXPECT_EQ(wnd.GetGrid().GetRebuildCount(), rebuilds + 1) << "four per band now";
    // The count is the same as before, yet setting it again still counts as a new list and resets
    // the scroll.
    Show(Stocks(7));
    EXPECT_EQ(wnd.GetScrollPosition(), 0) << "a new list scrolls back to the top";
}

TEST_F(BadgeWindowTest, ScrollStepsAreATenthOfTheRangeAndAPage)
{
    Open(460, 300);
    Show(Stocks(7));
    CRect client;
    wnd.GetClientRect(&client);
    // The largest position is content height less visible height. With 300 pixels visible it is
    // 202, so a line step is 20 and one page down from the top is cut from 300 to 202.
    const int max = 502 - client.Height();
    const struct
    {
        UINT code;
        int from;
        int to;
    } cases[] = {
        {SB_LINEDOWN, 0, max / 10},
        {SB_LINEUP, max / 10, 0},
        {SB_PAGEDOWN, 0, std::min(client.Height(), max)},
        {SB_PAGEDOWN, max - 1, max},
        {SB_PAGEUP, 5, 0},
        {SB_LINEUP, 0, 0},
        {SB_LINEDOWN, max, max},
        {SB_ENDSCROLL, 7, 7},
    };
    for (const auto& c : cases)
    {
        // The thumb message puts the window at a known start, so each row stands alone. The
        // position travels in the high word of wParam, which is wide enough for these small
        // ranges.
        wnd.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.from));
        ASSERT_EQ(wnd.GetScrollPosition(), c.from);
        wnd.SendMessage(WM_VSCROLL, c.code);
        EXPECT_EQ(wnd.GetScrollPosition(), c.to) << "code " << c.code << " from " << c.from;
    }
    // A range under ten pixels: lines move by nothing, a page still reaches the end.
    wnd.MoveWindow(0, 0, 460, 502 + (300 - client.Height()) - 6);
    wnd.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0));
    wnd.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(wnd.GetScrollPosition(), 0);
    wnd.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(wnd.GetScrollPosition(), 6);
}

// 2,000 badges in a 1000 x 600 window run to 56,441 pixels, past the 16 bits a scroll
// message holds: a drag past 32,767 scrolls there, not to a negative position.
TEST_F(BadgeWindowTest, AThumbDragPastSixteenBitsScrollsWhereTheThumbIs)
{
    Open(1000, 600);
    Show(Stocks(2000));
    // 2,000 badges at six per band make 334 bands, and 334 * 169 - 5 = 56441.
    ASSERT_EQ(wnd.GetContentRect().Height(), 56441);
    CRect client;
    wnd.GetClientRect(&client);
    const CMXScrollBars& bars = wnd.GetScrollBars();
    const auto drag = [&](int dy)
    {
        // The thumb is looked up on each drag, because the one before has moved it and a press
        // must land on it.
        const CPoint from = bars.GetThumbRect(true).CenterPoint();
        wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x, from.y + dy));
        wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(from.x, from.y + dy));
    };
    // The thumb's track is the bar without its two arrow buttons.
    const int track = bars.GetBar(true).rect.Height() - 2 * GetSystemMetrics(SM_CYVSCROLL);
    // Turns a target of about 40,000 content pixels into thumb travel, far enough beyond 32,767
    // that rounding to whole track pixels cannot bring it back under.
    drag(40000 * track / 56441);
    EXPECT_GT(wnd.GetScrollPosition(), 32767);
    EXPECT_EQ(wnd.GetScrollPosition(), bars.GetBar(true).trackPos);
    EXPECT_EQ(bars.GetScrollPos(true), wnd.GetScrollPosition());
    // Far more travel than the track has, yet still small enough for the signed 16-bit y of a
    // mouse message.
    drag(10000);
    EXPECT_EQ(wnd.GetScrollPosition(), 56441 - client.Height()) << "the end, not past it";
}

TEST_F(BadgeWindowTest, ClicksDoubleClicksAndTheMenuReportTheBadge)
{
    Open(430, 400);
    std::vector<strength_badge_s> list = Stocks(3);
    list[0].kind = strength_badge_s::kindGroup;
    Show(list);
    uitest::SendClick(&wnd, MK_LBUTTON, CPoint(150, 20));
    EXPECT_EQ(clicks, (std::vector<std::pair<int, bool>>{{1, false}}));
    clicks.clear();
    // The double report comes between two single ones, so a click handler has to bear being called
    // again for the same badge.
    uitest::SendDoubleClick(&wnd, MK_LBUTTON, CPoint(300, 20));
    EXPECT_EQ(clicks, (std::vector<std::pair<int, bool>>{{2, false}, {2, true}, {2, false}}));
    clicks.clear();
    uitest::SendClick(&wnd, MK_LBUTTON, CPoint(20, 300));
    EXPECT_TRUE(clicks.empty()) << "below every badge";

    uitest::SendClick(&wnd, MK_RBUTTON, CPoint(20, 20));
    EXPECT_EQ(wnd.GetMenuBadgeIndex(), -1) << "no menu on a group badge";
    bool chosen = false;
    std::function<void()> choose;
    // Posted before the right click because the choice must happen while that click is still being
    // handled: chosen is tested straight after it with no pumping in between. Until a menu is open
    // the function posts itself again, and since it refers to itself by reference it must stay in
    // scope until it has run.
    choose = [&]
    {
        if (GetOpenMenu() != nullptr)
        {
            chosen = true;
            ChooseMenuItem(BadgeScrollWnd::kOpenChartCommand);
        }
        else
            PostToUiThread(choose);
    };
    PostToUiThread(choose);
    uitest::SendClick(&wnd, MK_RBUTTON, CPoint(300, 20));
    EXPECT_TRUE(chosen);
    EXPECT_EQ(wnd.GetMenuBadgeIndex(), 2);
    EXPECT_EQ(charts, std::vector<int>{2});
}

TEST_F(BadgeWindowTest, BadgesPaintInBothSchemes)
{
    Open(430, 200);
    strength_badge_s bars = Badge("AAA", strength_badge_s::kindStock, "Alpha");
    // Columns are 11 pixels apart, so from the right 2.0 starts at x 113, 0.0 at 102, -3.0 at 91
    // and 0.05 at 80. The x values sampled below lie inside these columns.
    for (double value : {0.05, -3.0, 0.0, 2.0}) // newest last: 2.0 in the rightmost column
    {
        strength_point_s point;
        point.mtrend = value;
        bars.points.push_back(point);
    }
    strength_badge_s highlighted = Badge("BBB", strength_badge_s::kindStock, "Beta");
    highlighted.highlighted = true;
    for (int index : {kSchemeLight, kSchemeDark})
    {
        GetMXVisualManager()->SetColorScheme(index);
        const CMXColorScheme& s = GetSchemeRecord(index);
        wnd.OnSettings(badgesettings::BadgeWESettings{10, 0, 1, 3});
        Show({bars, highlighted, MakePlaceholderBadge()});
        const uitest::WindowImage image = uitest::PrintWindowToImage(&wnd);
        EXPECT_EQ(image.Pixel(5, 190), s.badgeStripBackground) << index << ": below the badges";
        EXPECT_EQ(image.Pixel(125, 28), s.skewAccent) << index << ": header band";
        EXPECT_EQ(image.Pixel(10, 150), s.badgePen) << index << ": body";
        // 2.0 in the newest column: x 113..122, from the centre line 97 up 20 pixels.
        EXPECT_TRUE(Near(image.Pixel(117, 79), s.strengthStronglyUp, 40)) << index;
        // The tip is at 97 - 20 = 77, so y 79 above was still inside the bar and y 75 is past it.
        EXPECT_EQ(image.Pixel(117, 75), s.badgePen) << index << ": above the tip";
        // -3.0 three columns to the left: below the centre line, 31 pixels long.
        EXPECT_TRUE(Near(image.Pixel(95, 127), s.strengthStronglyDown, 40)) << index;
        // 0.0 between them: the grey ring around a dot of the body colour.
        EXPECT_TRUE(Near(image.Pixel(106, 94), s.strengthNeutral, 40)) << index;
        EXPECT_TRUE(Near(image.Pixel(106, 97), s.badgePen, 40)) << index;
        // 0.05 draws no bar of its own: only the strength lines cross its column.
        EXPECT_FALSE(HasColorIn(image, CRect(80, 60, 90, 96), s.strengthUp, 2)) << index;
        // The highlighted badge is framed in the accent colour, the others in the frame colour.
        EXPECT_TRUE(HasColorIn(image, CRect(143, 100, 146, 110), s.badgePartOn, 30)) << index;
        // Badge 0 has its left edge at x 0 and the highlighted badge at x 143. The strips are
        // three pixels wide and the match is loose, so the test does not depend on which pixel of
        // the edge carries the line.
        EXPECT_TRUE(HasColorIn(image, CRect(0, 100, 3, 110), s.badgePartOff, 30)) << index;
        // The placeholder: frame, header and label only.
        EXPECT_EQ(image.Pixel(286 + 60, 97), s.badgePen) << index;
    }
}
} // namespace badgewindow_test
