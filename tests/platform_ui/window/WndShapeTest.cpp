// Window shapes, the update lock and the pointer position.

#include "platform/base/ControlMessages.h"
#include "platform/paint/GdiObjects.h"
#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace wndshape_tests
{
using wndtest::CreateChild;
using wndtest::CreateTopLevel;
using wndtest::CRecordingWnd;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Fills its client area with one colour, so a single pixel of a printed image tells which of the
// overlapping windows is showing there.
class CFilledWnd : public CRecordingWnd
{
public:
    explicit CFilledWnd(COLORREF color) : m_color(color) {}

protected:
    // Reports the background as erased without painting it, so the colour seen comes from OnPaint
    // alone.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, m_color);
    }
    COLORREF m_color;
};

TEST(WndShape, OnlyTheRegionShowsAndTheSiblingBeneathShowsElsewhere)
{
    CFilledWnd top(RGB(255, 255, 255));
    CFilledWnd over(kRed); // created first: on top
    CFilledWnd under(kBlue);
    ASSERT_TRUE(CreateTopLevel(top, CRect(100, 100, 200, 200)));
    ASSERT_TRUE(CreateChild(over, top, 1, CRect(10, 10, 90, 90)));
    ASSERT_TRUE(CreateChild(under, top, 2, CRect(10, 10, 90, 90)));
    EXPECT_EQ(uitest::PrintWindowToImage(&top).Pixel(50, 50), kRed);

    CRgn ring;
    ring.CreateRectRgn(0, 0, 80, 80);
    CRgn hole;
    hole.CreateRectRgn(5, 5, 75, 75);
    // Region coordinates start at the window's own top-left corner. The child is 80 x 80, so
    // cutting out 5..75 leaves a band 5 pixels wide. Parent pixel (12, 12) is child point (2, 2),
    // in the band; parent pixel (50, 50) is child point (40, 40), in the hole.
    ring.CombineRgn(&ring, &hole, RGN_DIFF);
    EXPECT_EQ(over.SetWindowRgn(&ring, TRUE), 1);
    const uitest::WindowImage image = uitest::PrintWindowToImage(&top);
    EXPECT_EQ(image.Pixel(12, 12), kRed) << "the ring";
    EXPECT_EQ(image.Pixel(50, 50), kBlue) << "the window beneath shows through the hole";

    CRgn copy;
    EXPECT_EQ(over.GetWindowRgn(&copy), COMPLEXREGION);
    EXPECT_TRUE(copy.EqualRgn(&ring));

    EXPECT_EQ(over.SetWindowRgn(nullptr, TRUE), 1);
    // A window without a region answers RGN_ERROR, which shows that the null call removed the
    // shape.
    EXPECT_EQ(over.GetWindowRgn(&copy), RGN_ERROR);
    EXPECT_EQ(uitest::PrintWindowToImage(&top).Pixel(50, 50), kRed);
}

TEST(WndShape, OneWindowAtATimeIsLocked)
{
    CRecordingWnd a;
    CRecordingWnd b;
    ASSERT_TRUE(CreateTopLevel(a));
    ASSERT_TRUE(CreateTopLevel(b));
    EXPECT_TRUE(LockWindowUpdate(a.GetSafeHwnd()));
    EXPECT_FALSE(LockWindowUpdate(b.GetSafeHwnd()));
    // Null releases the lock, which is what lets b take it on the next line.
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    EXPECT_TRUE(LockWindowUpdate(b.GetSafeHwnd()));
    EXPECT_TRUE(LockWindowUpdate(nullptr));
}

TEST(WndShape, CursorPositionIsThatOfTheLatestMouseInput)
{
    CRecordingWnd top;
    ASSERT_TRUE(CreateTopLevel(top, CRect(100, 100, 300, 300)));
    uitest::SendMouseMove(&top, CPoint(20, 30));
    CPoint p;
    ASSERT_TRUE(GetCursorPos(&p));
    CPoint expected(20, 30);
    // The client origin is at (100, 100) on the screen, so (20, 30) becomes (120, 130).
    top.ClientToScreen(&expected);
    EXPECT_EQ(p, expected);
}
} // namespace wndshape_tests
