/*
 * Tests moving a popup rectangle into a monitor's work area without changing its size. The first
 * test drives the plain rectangle function with fixed areas. The second creates a real window and
 * checks that the window itself is moved by the same rule.
 */
#include "core/util/PopupPlacement.h"

#include "platform/window/Application.h"
#include "platform/window/NonClient.h"
#include "platform/window/Wnd.h"

#include <gtest/gtest.h>

TEST(UtilPopupPlacementTest, FitRectToWorkArea)
{
    const CRect area(0, 0, 1920, 1040);
    // The size is kept and only the position shifts: 1800 to 2000 ends 80 past 1920 and becomes
    // 1720 to 1920. For a rectangle wider than the area the right edge wins, so its left edge
    // stays outside.
    const struct
    {
        CRect rect;
        CRect fitted;
        bool moved;
    } cases[] = {
        {{100, 100, 300, 250}, {100, 100, 300, 250}, false},
        {{1800, 100, 2000, 250}, {1720, 100, 1920, 250}, true},    // off the right edge
        {{-50, 100, 150, 250}, {0, 100, 200, 250}, true},          // off the left edge
        {{100, 1000, 300, 1150}, {100, 890, 300, 1040}, true},     // off the bottom
        {{100, -20, 300, 130}, {100, 0, 300, 150}, true},          // off the top
        {{1900, 1030, 2100, 1130}, {1720, 940, 1920, 1040}, true}, // both ways
        {{-100, 0, 2000, 100}, {-180, 0, 1920, 100}, true},        // wider than the area: flush right
        {{1920, 0, 2020, 100}, {1820, 0, 1920, 100}, true},        // right edge is exclusive
    };
    for (const auto& c : cases)
    {
        CRect rect = c.rect;
        EXPECT_EQ(FitRectToWorkArea(rect, area), c.moved) << c.rect.left << "," << c.rect.top;
        EXPECT_EQ(rect, c.fitted) << c.rect.left << "," << c.rect.top;
    }
    // Work areas of other monitors have their own origin.
    CRect rect(3800, 500, 4000, 600);
    // The right edge lies 160 past 3840, so the rectangle moves left by 160, from 3800 to 3640.
    EXPECT_TRUE(FitRectToWorkArea(rect, CRect(1920, 0, 3840, 1080)));
    EXPECT_EQ(rect, CRect(3640, 500, 3840, 600));
}

TEST(UtilPopupPlacementTest, FitRectToMonitorMovesAPopupIntoTheWorkArea)
{
    EnsureGuiApplication();
    const CRect area = GetWorkAreaOf(nullptr);
    CWnd popup;
    // Placed relative to the work area, so the test holds for any screen size. The popup is 200
    // wide and starts 50 before the right edge, so it has to move left by 150.
    ASSERT_TRUE(popup.CreateEx(0, nullptr, "popup", WS_POPUP,
                               CRect(area.right - 50, area.top + 10, area.right + 150, area.top + 110),
                               nullptr, 0));
    EXPECT_TRUE(FitRectToMonitor(&popup));
    CRect rect;
    popup.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(area.right - 200, area.top + 10, area.right, area.top + 110));
    EXPECT_FALSE(FitRectToMonitor(&popup)); // already inside: nothing happens
    EXPECT_FALSE(FitRectToMonitor(nullptr));
    popup.DestroyWindow();
}
