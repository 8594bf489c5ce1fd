// Buffered windows: painting through the one shared back buffer, which only grows.
#include "UiTestSupport.h"

#include "platform/window/WndDc.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/window/BufferedFrameWnd.h"
#include "ui/window/BufferedWnd.h"

namespace ui_tests
{
namespace
{
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Left half in its colour, right half white, a black line along the top row.
class CHalfWnd : public CBufferedWnd
{
public:
    explicit CHalfWnd(COLORREF color) : m_color(color) {}
    void DrawPane(CDC* dc) override
    {
        ++paints;
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(0, 0, client.Width() / 2, client.Height(), m_color);
        // Subtracting the left half gives an odd column to the right: a width of 15 makes 7 and 8,
        // and no column stays unpainted.
        dc->FillSolidRect(client.Width() / 2, 0, client.Width() - client.Width() / 2, client.Height(),
                          kWhite);
        dc->FillSolidRect(0, 0, client.Width(), 1, RGB(0, 0, 0));
        dc->SetTextColor(m_color); // left behind on purpose: the base restores the DC
    }
    // Counts the DrawPane calls, which lets a test tell a message that painted from one that was
    // merely answered.
    int paints = 0;

private:
    COLORREF m_color;
};

class BufferedWndTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureGuiApplication(); }
    // A popup without a border has a client area as large as its window, so width and height are
    // also the size that DrawPane sees.
    static BOOL Create(CWnd& wnd, int width, int height)
    {
        return wnd.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(50, 50, 50 + width, 50 + height),
                            nullptr, 0);
    }
};

TEST_F(BufferedWndTest, WindowShowsExactlyWhatItsDrawPanePainted)
{
    CHalfWnd red(kRed);
    CHalfWnd blue(kBlue);
    ASSERT_TRUE(Create(red, 80, 40));
    ASSERT_TRUE(Create(blue, 60, 30));
    ASSERT_NE(GetSharedBackBuffer(), nullptr) << "sizing a buffered window makes the buffer";

    // Both paint through the same bitmap; the second one must not show the first one's pixels.
    for (CHalfWnd* wnd : {&red, &blue})
    {
        wnd->Invalidate();
        wnd->UpdateWindow();
    }
    // The images are taken after both windows have painted, so each has had the chance to pick up
    // the other's pixels.
    const uitest::WindowImage redImage = uitest::PrintWindowToImage(&red);
    const uitest::WindowImage blueImage = uitest::PrintWindowToImage(&blue);
    EXPECT_EQ(redImage.Pixel(0, 0), RGB(0, 0, 0));
    // The halves meet at 80 / 2 = 40 in the red window and at 60 / 2 = 30 in the blue one.
    // Checking the pixels on both sides of the seam catches a shift by a single column.
    EXPECT_EQ(redImage.Pixel(39, 20), kRed);
    EXPECT_EQ(redImage.Pixel(40, 20), kWhite);
    EXPECT_EQ(redImage.Pixel(79, 39), kWhite);
    EXPECT_EQ(blueImage.Pixel(29, 29), kBlue);
    EXPECT_EQ(blueImage.Pixel(30, 29), kWhite);
    EXPECT_EQ(blueImage.Pixel(59, 1), kWhite);
    EXPECT_GT(red.paints, 0);
}

TEST_F(BufferedWndTest, TheSharedBufferOnlyGrows)
{
    CHalfWnd wnd(kRed);
    ASSERT_TRUE(Create(wnd, 20, 20));
    // The buffer is shared beyond this test and may already be larger than 20 by 20, so the
    // expectations are relative to this size. Starting from 80 by 40, the moves below give 120 by
    // 40, then 120 by 70, and the last one changes nothing.
    const CSize before = GetSharedBackBufferSize();

    wnd.MoveWindow(50, 50, before.cx + 40, 10);
    EXPECT_EQ(GetSharedBackBufferSize(), CSize(before.cx + 40, before.cy)) << "the height seen before stays";

    wnd.MoveWindow(50, 50, 10, before.cy + 30);
    EXPECT_EQ(GetSharedBackBufferSize(), CSize(before.cx + 40, before.cy + 30)) << "the widest width stays";

    wnd.MoveWindow(50, 50, 15, 15);
    EXPECT_EQ(GetSharedBackBufferSize(), CSize(before.cx + 40, before.cy + 30))
        << "shrinking keeps the bitmap";
}

TEST_F(BufferedWndTest, TakingOverAControlSizesTheBufferByItsClientArea)
{
    CWnd parent;
    ASSERT_TRUE(Create(parent, 40, 40));
    const CSize before = GetSharedBackBufferSize();
    CWnd plain;
    ASSERT_TRUE(
        plain.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, before.cx + 25, 20), &parent, 7));
    EXPECT_EQ(GetSharedBackBufferSize(), before) << "a plain window does not touch the buffer";
    // Detaching keeps the window alive and returns its handle, so another object can take it over
    // at its present size.
    const HWND handle = plain.UnsubclassWindow();

    CHalfWnd taken(kRed);
    // Subclassing does not resize the window, so no WM_SIZE can be relied on here: the buffer has
    // to be sized from the client area at the takeover. The child is wider than its parent, but
    // clipping does not reduce its client rectangle.
    ASSERT_TRUE(taken.SubclassWindow(handle));
    EXPECT_EQ(GetSharedBackBufferSize().cx, before.cx + 25);
}

TEST_F(BufferedWndTest, EraseDoesNothingAndPrintClientNeedsTheClientFlag)
{
    CHalfWnd wnd(kRed);
    ASSERT_TRUE(Create(wnd, 20, 10));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 20, 10));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 20, 10, kBlue);

    // The messages carry a CDC pointer in wParam. Both this one and the non-client print are
    // answered with 1, while the unchanged count and the blue pixel prove that nothing was drawn.
    EXPECT_EQ(wnd.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc)), 1);
    const int paintsBefore = wnd.paints;
    EXPECT_EQ(wnd.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&dc), 0x2 /* non-client only */), 1);
    EXPECT_EQ(wnd.paints, paintsBefore);
    EXPECT_EQ(dc.GetPixel(5, 5), kBlue);

    // DrawPane leaves the text colour red. Setting an unusual colour first tells a true restore
    // from a reset to some default.
    const COLORREF textColor = dc.SetTextColor(RGB(1, 2, 3));
    EXPECT_EQ(wnd.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&dc), 0x4 /* client */), 1);
    // The pane is 20 wide, so its halves meet at column 10: column 5 is red and column 15 white.
    EXPECT_EQ(dc.GetPixel(5, 5), kRed);
    EXPECT_EQ(dc.GetPixel(15, 5), kWhite);
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3)) << "the DC's state is restored";
    dc.SetTextColor(textColor);
}

TEST_F(BufferedWndTest, WithoutABufferPaintingGoesStraightToTheScreenDc)
{
    CDC target;
    ASSERT_TRUE(target.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&target, 10, 10));
    target.SelectObject(&bitmap);
    target.FillSolidRect(0, 0, 10, 10, kWhite);

    CDC* drawnInto = nullptr;
    // With a null buffer the callback receives the target itself, and what it draws lands there
    // without a copy.
    PaintThroughBuffer(&target, nullptr, CSize(10, 10),
                       [&](CDC* dc)
                       {
                           drawnInto = dc;
                           dc->SetTextColor(kRed);
                           dc->FillSolidRect(0, 0, 4, 4, kRed);
                       });
    EXPECT_EQ(drawnInto, &target);
    EXPECT_EQ(target.GetPixel(3, 3), kRed);
    EXPECT_NE(target.GetTextColor(), kRed) << "the DC's state is restored";

    // Through a buffer only the client size is copied, from the buffer's corner.
    CBitmap buffer;
    ASSERT_TRUE(buffer.CreateCompatibleBitmap(&target, 30, 30));
    // The callback fills all 30 by 30 pixels of the buffer, but only rows and columns 0 to 5 reach
    // the target. Pixel (6, 6) lies outside both that copy and the earlier red square, so it keeps
    // its first white.
    PaintThroughBuffer(&target, &buffer, CSize(6, 6),
                       [&](CDC* dc)
                       {
                           drawnInto = dc;
                           dc->FillSolidRect(0, 0, 30, 30, kBlue);
                       });
    EXPECT_NE(drawnInto, &target);
    EXPECT_EQ(target.GetPixel(5, 5), kBlue);
    EXPECT_EQ(target.GetPixel(6, 6), kWhite);
}
// A frame window variant: the same buffer, DrawFrame in place of DrawPane.
class CStripedFrame : public CBufferedFrameWnd
{
public:
    explicit CStripedFrame(COLORREF color) : m_color(color) {}
    void DrawFrame(CDC* dc) override
    {
        ++paints;
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, kWhite);
        // Integer division gives an odd row to the white part: a height of 81 makes 40 coloured
        // rows and 41 white ones.
        dc->FillSolidRect(0, 0, client.Width(), client.Height() / 2, m_color);
    }
    int paints = 0;

private:
    COLORREF m_color;
};

TEST_F(BufferedWndTest, AFrameShowsWhatItsDrawFramePaintedAfterABiggerWindow)
{
    // A bigger window paints first, so the bitmap holds its pixels beyond the frame's.
    CHalfWnd big(kBlue);
    // Its blue half is 100 wide, as wide as the frame window below, so leftover pixels would
    // appear as blue where the frame expects red or white.
    ASSERT_TRUE(Create(big, 200, 150));
    big.Invalidate();
    big.UpdateWindow();

    CStripedFrame frame(kRed);
    ASSERT_TRUE(frame.Create(nullptr, "", WS_POPUP | WS_VISIBLE, CRect(60, 60, 160, 140)));
    CRect client;
    // The later coordinates come from the real client rectangle and not from the 100 by 80 window,
    // so they hold even if the frame has a border.
    frame.GetClientRect(&client);
    const CSize buffer = GetSharedBackBufferSize();
    EXPECT_GE(buffer.cx, client.Width());
    EXPECT_GE(buffer.cy, client.Height());

    frame.Invalidate();
    frame.UpdateWindow();
    const uitest::WindowImage image = uitest::PrintWindowToImage(&frame);
    EXPECT_GT(frame.paints, 0);
    EXPECT_EQ(image.Pixel(0, 0), kRed);
    // With a client height of 80, row 39 is the last red one and row 40 the first white one.
    EXPECT_EQ(image.Pixel(client.Width() - 1, client.Height() / 2 - 1), kRed);
    EXPECT_EQ(image.Pixel(client.Width() - 1, client.Height() / 2), kWhite);
    EXPECT_EQ(image.Pixel(client.Width() - 1, client.Height() - 1), kWhite);

    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height()));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, client.Width(), client.Height(), kBlue);
    // The frame must answer like a pane: erasing and non-client printing leave the blue fill
    // alone, and only the client flag makes it draw.
    EXPECT_EQ(frame.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc)), 1);
    EXPECT_EQ(frame.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&dc), 0x2 /* non-client only */), 1);
    EXPECT_EQ(dc.GetPixel(1, 1), kBlue);
    EXPECT_EQ(frame.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&dc), 0x4 /* client */), 1);
    EXPECT_EQ(dc.GetPixel(1, 1), kRed);
}
} // namespace
} // namespace ui_tests
