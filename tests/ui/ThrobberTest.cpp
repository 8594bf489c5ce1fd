// The busy indicator: one timer however often it starts, pictures in a cycle, placement.
#include "UiTestSupport.h"

#include "ui/controls/Throbber.h"

namespace ui_tests
{
namespace
{
class ThrobberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        // Created without WS_VISIBLE, so the throbber is hidden until Start shows it.
        ASSERT_TRUE(
            throbber.Create(CMXThrobber::kClassName, "", WS_CHILD, CRect(10, 20, 30, 40), &parent, 2111));
    }
    // The throbber's rectangle in the parent's client coordinates, the same ones that were passed
    // to Create.
    CRect PlaceInParent()
    {
        CRect rect;
        throbber.GetWindowRect(&rect);
        parent.ScreenToClient(&rect);
        return rect;
    }
    CWnd parent;
    CMXThrobber throbber;
};

TEST_F(ThrobberTest, StartingTwiceKeepsOneTimerAndRestartsTheCycle)
{
    char name[32] = {};
    GetClassName(throbber.GetSafeHwnd(), name, sizeof name);
    EXPECT_STREQ(name, "MXThrobber");
    EXPECT_FALSE(throbber.IsWindowVisible());

    // The timer messages are sent directly, so the picture advances by exactly one per message and
    // no real time has to pass.
    throbber.Start();
    for (int i = 0; i < 3; ++i)
        throbber.SendMessage(WM_TIMER, CMXThrobber::kTimerId);
    EXPECT_EQ(throbber.GetPicture(), 3);
    throbber.Start();
    EXPECT_TRUE(throbber.IsRunning());
    EXPECT_TRUE(throbber.IsWindowVisible());
    EXPECT_EQ(throbber.GetPicture(), 0);
    EXPECT_EQ(PlaceInParent(), CRect(10, 20, 30, 40)) << "starting neither moves nor sizes it";

    // From picture 0, nine messages over eight pictures lead once round and on to picture 1.
    for (int i = 0; i < CMXThrobber::kPictureCount + 1; ++i)
        throbber.SendMessage(WM_TIMER, CMXThrobber::kTimerId);
    EXPECT_EQ(throbber.GetPicture(), 1) << "after the eighth picture comes the first";

    throbber.Stop();
    EXPECT_FALSE(throbber.IsRunning());
    EXPECT_FALSE(throbber.IsWindowVisible());
    // A second Stop must do no harm.
    throbber.Stop();
    EXPECT_FALSE(throbber.IsWindowVisible());
}

TEST_F(ThrobberTest, PlacementSizesToTheMetricKeepingTheCornerOrTheCentre)
{
    const int side = GetMXVisualManager()->GetMetrics().throbberSize;
    CSize size;
    // With the first flag set the call only reports the size; the second flag chooses the centre
    // over the top left corner as the fixed point.
    throbber.GetPlacement(size, true, false);
    EXPECT_EQ(size, CSize(side, side));
    EXPECT_EQ(PlaceInParent(), CRect(10, 20, 30, 40)) << "size only changes nothing";

    throbber.GetPlacement(size, false, false);
    EXPECT_EQ(PlaceInParent(), CRect(10, 20, 10 + side, 20 + side));

    throbber.MoveWindow(100, 100, 60, 60);
    throbber.GetPlacement(size, false, true);
    const CRect centred = PlaceInParent();
    EXPECT_EQ(centred.Size(), CSize(side, side));
    // Half of the size difference goes on each side: with a side of 32, (60 - 32) / 2 = 14 and the
    // left edge is at 114.
    EXPECT_EQ(centred.left, 100 + (60 - side) / 2);
    EXPECT_EQ(centred.top, 100 + (60 - side) / 2);
}
} // namespace
} // namespace ui_tests
