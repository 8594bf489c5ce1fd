/*
 * Checks what windows show by drawing into them and reading the pixels back, and when they are
 * asked to paint. Most tests take an image with PrintWindowToImage, which also serves a paint that
 * is still pending. Paint counts are therefore read only after such a first image, so that later
 * changes come from the step being tested. Some tests draw directly through a client DC instead,
 * to see which pixels survive resizing, showing or the end of a window.
 */
#include "platform/window/Wnd.h"

#include "platform/window/WndDc.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace wndpaint_tests
{
using wndtest::CreateChild;
using wndtest::CreateTopLevel;
using wndtest::CRecordingWnd;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// Paints a red square on white and remembers how often and for which area it was asked to paint.
// The square covers 5 to 14 on both axes, as it starts at 5 and is 10 pixels wide and high.
class CRedSquareWnd : public CRecordingWnd
{
public:
    int m_paints = 0;
    CRect m_lastPaintRect;

protected:
    // Fills the whole client area and returns TRUE to say that the background is done.
    BOOL OnEraseBkgnd(CDC* dc) override
    {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, RGB(255, 255, 255));
        return TRUE;
    }
    void OnPaint() override
    {
        CPaintDC dc(this);
        ++m_paints;
        // The area that had to be painted, which shows whether a partial invalidation stayed
        // partial.
        m_lastPaintRect = dc.m_ps.rcPaint;
        dc.FillSolidRect(5, 5, 10, 10, kRed);
    }
};

TEST(WndPaint, OnPaintDrawsWhatTheWindowShows)
{
    CRecordingWnd top;
    CRedSquareWnd w;
    ASSERT_TRUE(CreateTopLevel(top, CRect(100, 100, 200, 200)));
    ASSERT_TRUE(CreateChild(w, top, 1, CRect(10, 10, 60, 60)));
    const uitest::WindowImage image = uitest::PrintWindowToImage(&w);
    ASSERT_EQ(image.width, 50);
    // The first and last red pixels of the square's diagonal; the two checks after them are the
    // neighbours just outside it.
    EXPECT_EQ(image.Pixel(5, 5), kRed);
    EXPECT_EQ(image.Pixel(14, 14), kRed);
    EXPECT_EQ(image.Pixel(15, 15), RGB(255, 255, 255));
    EXPECT_EQ(image.Pixel(4, 4), RGB(255, 255, 255));
    // The parent's image holds the child at its place.
    const uitest::WindowImage whole = uitest::PrintWindowToImage(&top);
    // The child sits at (10,10), so its last red pixel (14,14) is (24,24) here, and (25,25) is
    // already its white.
    EXPECT_EQ(whole.Pixel(24, 24), kRed);
    EXPECT_EQ(whole.Pixel(25, 25), RGB(255, 255, 255));
}

// A back buffer's pixels copied onto a window (whose pixels carry no alpha) arrive exact and
// opaque at every run length and start, and nothing past the run changes.
TEST(WndPaint, BackBufferBlitsOntoAWindowExactlyAndOpaque)
{
    CRecordingWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 64, 48), WS_POPUP | WS_VISIBLE));
    // Serves the first paint now, so that it cannot draw over the pixels copied below.
    uitest::PrintWindowToImage(&w);
    constexpr int kWidth = 48;
    CClientDC window(&w);
    CDC memory;
    memory.CreateCompatibleDC(&window);
    CBitmap buffer;
    void* bits = nullptr;
    ASSERT_TRUE(buffer.CreateBitmap32(kWidth, 1, &bits));
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // Gives each pixel its own colour, so that a shift by even one pixel shows. No channel leaves
    // its byte: at x = 47 they are 235, 208 and 141.
    for (int x = 0; x < kWidth; ++x)
        pixels[x] = (static_cast<std::uint32_t>(x * 5) << 16) | (static_cast<std::uint32_t>(255 - x) << 8) |
                    static_cast<std::uint32_t>(x * 3); // alpha 0: only a window-bound copy makes it opaque
    memory.SelectObject(&buffer);
    CDC back;
    back.CreateCompatibleDC(&window);
    CBitmap readBack;
    // Two pixels wider than the source, for one untouched pixel on each side of the longest run.
    ASSERT_TRUE(readBack.CreateBitmap32(kWidth + 2, 1));
    back.SelectObject(&readBack);
    constexpr COLORREF kPaper = RGB(1, 2, 3);
    // Tries every length that fits behind each start: 48, 47 and 45 runs, 140 in all.
    for (int start : {0, 1, 3})
        for (int count = 1; count <= kWidth - start; ++count)
        {
            SCOPED_TRACE("start " + std::to_string(start) + ", " + std::to_string(count) + " pixels");
            // Resets the whole row, or pixels of the run before could pass for those of this one.
            window.FillSolidRect(0, 0, kWidth + 2, 1, kPaper);
            // Lands at x = 1, so column 0 and column count + 1 must keep the paper colour. The
            // longest run fills 1 to 48 and leaves 49.
            ASSERT_TRUE(window.BitBlt(1, 0, count, 1, &memory, start, 0, SRCCOPY));
            ASSERT_TRUE(back.BitBlt(0, 0, kWidth + 2, 1, &window, 0, 0, SRCCOPY));
            std::vector<std::uint32_t> row(kWidth + 2);
            ASSERT_EQ(readBack.GetBitmapBits(static_cast<DWORD>(row.size() * 4), row.data()), row.size() * 4);
            // The paper colour as a 32-bit pixel: opaque alpha, then red 1, green 2 and blue 3
            // from high to low. A COLORREF holds red in its lowest byte instead.
            const std::uint32_t paper = 0xFF010203u;
            EXPECT_EQ(row[0], paper);
            for (int x = 0; x < count; ++x)
                ASSERT_EQ(row[static_cast<std::size_t>(x + 1)], pixels[start + x] | 0xFF000000u)
                    << "at " << x;
            EXPECT_EQ(row[static_cast<std::size_t>(count + 1)], paper);
        }
}

TEST(WndPaint, ClassBackgroundErasesAndClientDcDrawingStays)
{
    ASSERT_TRUE(RegisterWindowClass("BlueBack", 0, nullptr, kBlue));
    CRecordingWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 40, 30), WS_POPUP | WS_VISIBLE, "BlueBack"));
    EXPECT_EQ(uitest::PrintWindowToImage(&w).Pixel(20, 20), kBlue);
    // Taken after the first image, so the first paint is already counted.
    const int paints = w.Count(WM_PAINT);
    {
        CClientDC dc(&w);
        dc.SetPixel(3, 4, kGreen);
    }
    uitest::Pump(20);
    const auto image = uitest::PrintWindowToImage(&w);
    EXPECT_EQ(image.Pixel(3, 4), kGreen); // not painted over: nothing was invalid
    EXPECT_EQ(w.Count(WM_PAINT), paints);
}

TEST(WndPaint, InvalidateFromAWorkerRepaintsOnTheUiThread)
{
    CRedSquareWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 80, 60)));
    uitest::PrintWindowToImage(&w); // serves the first paint
    uitest::Pump(50);
    // The first paint is over by now, so a higher count must come from the worker's invalidation.
    const int before = w.m_paints;
    std::thread worker(
        [&w]
        {
            const CRect r(10, 20, 30, 40);
            w.InvalidateRect(&r, FALSE);
        });
    worker.join();
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.m_paints > before; }));
    // The rectangle reaches OnPaint unchanged and does not grow to the whole client area.
    EXPECT_EQ(w.m_lastPaintRect, CRect(10, 20, 30, 40));
}

TEST(WndPaint, UpdateWindowPaintsNowAndOnlyWhenInvalid)
{
    CRedSquareWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 80, 60)));
    uitest::PrintWindowToImage(&w);
    uitest::Pump(50);
    const int before = w.m_paints;
    w.UpdateWindow();
    // Nothing is invalid, so UpdateWindow sends no paint.
    EXPECT_EQ(w.m_paints, before);
    w.Invalidate();
    CRect pending;
    EXPECT_TRUE(w.GetUpdateRect(&pending));
    // Invalidate without a rectangle marks the whole 80 by 60 client area.
    EXPECT_EQ(pending, CRect(0, 0, 80, 60));
    w.UpdateWindow();
    EXPECT_EQ(w.m_paints, before + 1);
    // Painting has cleared the update area, so nothing is left to report.
    EXPECT_FALSE(w.GetUpdateRect(nullptr));
}
} // namespace wndpaint_tests

namespace wndpaint_tests
{
TEST(WndPaint, RedrawWindowWithAllChildrenPaintsTheTreeNow)
{
    CRedSquareWnd top, child;
    ASSERT_TRUE(CreateTopLevel(top, CRect(0, 0, 80, 60)));
    ASSERT_TRUE(CreateChild(child, top, 1, CRect(40, 10, 70, 50)));
    uitest::PrintWindowToImage(&top);
    uitest::Pump(50);
    const int topBefore = top.m_paints;
    const int childBefore = child.m_paints;
    // The counts are compared without pumping in between, so the paint must happen inside this
    // call.
    top.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN);
    EXPECT_EQ(top.m_paints, topBefore + 1);
    EXPECT_EQ(child.m_paints, childBefore); // the children left out
    top.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(top.m_paints, topBefore + 2);
    EXPECT_EQ(child.m_paints, childBefore + 1);
}
} // namespace wndpaint_tests

namespace wndpaint_tests
{
// A child made without WS_VISIBLE stays hidden when its parent shows later, until it is shown.
TEST(WndPaint, AChildCreatedHiddenStaysHiddenWhenItsParentShows)
{
    CRecordingWnd top;
    CRedSquareWnd hidden;
    CRedSquareWnd shown;
    ASSERT_TRUE(CreateTopLevel(top, CRect(100, 100, 200, 200), WS_POPUP));
    // Style 0 leaves out WS_VISIBLE, unlike the second child, which takes the helper's default.
    ASSERT_TRUE(CreateChild(hidden, top, 1, CRect(10, 10, 60, 60), 0));
    ASSERT_TRUE(CreateChild(shown, top, 2, CRect(40, 60, 90, 95)));
    top.ShowWindow(SW_SHOW);
    uitest::Pump(20);
    EXPECT_FALSE(hidden.IsWindowVisible());
    const uitest::WindowImage before = uitest::PrintWindowToImage(&top);
    EXPECT_NE(before.Pixel(20, 20), kRed) << "the hidden child is not drawn";
    // This is (10,10) inside the second child, well within its red square; the point (20,20)
    // checked before is the same spot in the hidden one.
    EXPECT_EQ(before.Pixel(50, 70), kRed) << "the visible one is";

    hidden.ShowWindow(SW_SHOW);
    EXPECT_EQ(uitest::PrintWindowToImage(&top).Pixel(20, 20), kRed);
    // Hiding the child itself must also last while its parent is hidden and shown again.
    hidden.ShowWindow(SW_HIDE);
    top.ShowWindow(SW_HIDE);
    top.ShowWindow(SW_SHOW);
    EXPECT_NE(uitest::PrintWindowToImage(&top).Pixel(20, 20), kRed);
}
} // namespace wndpaint_tests

namespace wndpaint_tests
{
// Sizes taken one after another before the window paints again: what every size covered
// keeps its pixels, what one of them cut off comes back in the window's fill, not as it was.
TEST(WndPaint, ResizesBeforeAPaintKeepOnlyWhatEverySizeCovered)
{
    CRecordingWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 40, 30)));
    // Serves the first paint, whose background fill would otherwise wipe out the two dots drawn
    // next.
    uitest::Pump(20);
    {
        CClientDC dc(&w);
        dc.SetPixel(3, 4, kGreen);
        dc.SetPixel(35, 25, kGreen);
    }
    // The 20 by 20 size cuts off (35,25) but keeps (3,4). The last size equals the first, so
    // comparing only those two would wrongly bring back the second dot.
    w.MoveWindow(0, 0, 20, 20);
    w.MoveWindow(0, 0, 60, 50);
    w.MoveWindow(0, 0, 40, 30);
    const uitest::WindowImage image = uitest::PrintWindowToImage(&w);
    ASSERT_EQ(image.width, 40);
    ASSERT_EQ(image.height, 30);
    EXPECT_EQ(image.Pixel(3, 4), kGreen);
    // White fill, although the area was covered both at the start and at the end.
    EXPECT_EQ(image.Pixel(35, 25), RGB(255, 255, 255));

    // Drawing between the sizes lands in the window as it is then.
    w.MoveWindow(0, 0, 50, 40);
    {
        CClientDC dc(&w);
        dc.SetPixel(45, 35, kRed);
    }
    // Still covers (45,35), so the dot drawn at the size before must survive.
    w.MoveWindow(0, 0, 48, 38);
    const uitest::WindowImage after = uitest::PrintWindowToImage(&w);
    ASSERT_EQ(after.width, 48);
    EXPECT_EQ(after.Pixel(45, 35), kRed);
    EXPECT_EQ(after.Pixel(3, 4), kGreen);
}
} // namespace wndpaint_tests

namespace wndpaint_tests
{
// Windows large enough that their pixel memory is kept for the next ones: a window made after
// another went away shows its own fill, never the pixels left behind.
TEST(WndPaint, ANewWindowNeverShowsThePixelsOfOneThatWentAway)
{
    const CRect place(0, 0, 640, 480);
    {
        CRecordingWnd gone;
        ASSERT_TRUE(CreateTopLevel(gone, place));
        // Declared after the window, so the DC is released before the window goes away.
        CClientDC dc(&gone);
        dc.FillSolidRect(0, 0, place.Width(), place.Height(), kRed);
    }
    for (int round = 0; round < 3; ++round)
    {
        CRecordingWnd next;
        ASSERT_TRUE(CreateTopLevel(next, place));
        const uitest::WindowImage image = uitest::PrintWindowToImage(&next);
        ASSERT_EQ(image.width, place.Width());
        // Two opposite corners and the centre, so that leftovers in only part of the window are
        // noticed too.
        for (const CPoint at : {CPoint(0, 0), CPoint(320, 240), CPoint(639, 479)})
            EXPECT_EQ(image.Pixel(at.x, at.y), RGB(255, 255, 255)) << "round " << round;
        CClientDC dc(&next);
        // Leaves red pixels behind for the window of the next round to come upon.
        dc.FillSolidRect(0, 0, place.Width(), place.Height(), kRed);
    }
}
} // namespace wndpaint_tests
