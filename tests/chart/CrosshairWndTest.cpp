// The crosshair window: columns that only grow, its size from the rows, its
// painting under the chart's data lock, and staying inside its parent.
#include "chart/CrosshairWnd.h"
#include "core/util/DateTime.h"
#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"
#include "platform/window/WndDc.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The three colours differ from each other and from the buffer's initial fill, so a single pixel
// tells which part of the painting reached it.
constexpr COLORREF kBackground = RGB(16, 32, 48);
constexpr COLORREF kInk = RGB(240, 240, 240);
constexpr COLORREF kRowColor = RGB(255, 0, 0);

class FakeSource : public ICrosshairSource
{
public:
    void LockData() override { ++locked; }
    void UnlockData() override { --locked; }
    COLORREF GetBackgroundColor() const override { return kBackground; }
    COLORREF GetTextColor() const override { return kInk; }
    // With no chart font, TextWidth() can measure with the DC's default font and still agree with
    // the window's own columns.
    CFont* GetChartFont() override { return nullptr; }
    int GetTextHeight() const override { return 14; }
    int GetTextMargin() const override { return 3; }
    std::int32_t GetCrosshairTime() const override { return 1700000000; }
    bool ShowsTimeRow() const override { return timeRow; }
    const std::vector<CrosshairRow>& GetRows() const override
    {
        rowsReadUnlocked |= locked == 0;
        return rows;
    }
    std::vector<CrosshairRow> rows;
    bool timeRow = false;
    int locked = 0;
    // Mutable because the const GetRows() has to record the violation.
    mutable bool rowsReadUnlocked = false;
};

class CrosshairWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
        ASSERT_TRUE(wnd.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 40), &parent, 5));
    }
    CSize Client()
    {
        CRect rect;
        wnd.GetClientRect(&rect);
        return rect.Size();
    }
    int TextWidth(const std::string& text)
    {
        CClientDC dc(&wnd);
        return dc.GetTextExtent(text).cx;
    }
    // The window keeps a pointer to the source, and members are destroyed in reverse order, so the
    // source and the parent both outlive it.
    FakeSource source;
    CWnd parent;
    CCrosshairWnd wnd{&source};
};

TEST_F(CrosshairWndTest, SizeFollowsTheRowsAndColumnsOnlyGrow)
{
    source.rows = {{"Close", 123.45, 2, kRowColor}, {"A much longer study name", 1.5, 2, kRowColor}};
    wnd.Layout();
    // The widest label plus the text margin of 3 on both sides.
    const int labelWidth = TextWidth("A much longer study name") + 6;
    EXPECT_EQ(wnd.GetLabelWidth(), labelWidth);
    // Two value rows under the date make three lines: 3 * 14 of text plus 2 separators is 44, or
    // 15 * 3 - 1. The extra 1 in the width is the line between the columns.
    EXPECT_EQ(Client(), CSize(labelWidth + wnd.GetValueWidth() + 1, 15 * 3 - 1));

    // Adding the time row while dropping one value keeps three lines, so the height stays the same
    // and only the column width is in question.
    source.timeRow = true;
    source.rows = {{"C", 1, 2, kRowColor}};
    wnd.Layout();
    EXPECT_EQ(wnd.GetLabelWidth(), labelWidth) << "narrower rows keep the column";
    EXPECT_EQ(Client().cy, 15 * 3 - 1) << "date, time and one value";

    // Layout() alone never narrows a column; forgetting the widths first lets it fit the short
    // label.
    wnd.ResetColumns();
    wnd.Layout();
    EXPECT_LT(wnd.GetLabelWidth(), labelWidth);
    // A zero count shows that each lock taken by Layout() was released.
    EXPECT_EQ(source.locked, 0);
    EXPECT_FALSE(source.rowsReadUnlocked);
}

TEST_F(CrosshairWndTest, PaintsUnderTheDataLock)
{
    CDC dc;
    CBitmap bitmap;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 400, 200));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 400, 200, RGB(1, 2, 3)); // what another window left in the buffer

    // Drawn before any rows exist: both corners must lose the leftover colour and carry no frame.
    wnd.DrawPane(&dc);
    const CSize empty = Client();
    EXPECT_EQ(dc.GetPixel(0, 0), kBackground) << "no rows: only the background";
    EXPECT_EQ(dc.GetPixel(empty.cx - 1, empty.cy - 1), kBackground);

    // One value row under the date: text fills y 0 to 13, the separator is at 14 and the value
    // starts at 15.
    source.rows = {{"Close", 123.45, 2, kRowColor}};
    wnd.Layout();
    wnd.DrawPane(&dc);
    const CSize size = Client();
    EXPECT_EQ(dc.GetPixel(0, 0), kInk) << "framed";
    EXPECT_EQ(dc.GetPixel(size.cx - 1, size.cy - 1), kInk);
    EXPECT_EQ(dc.GetPixel(wnd.GetLabelWidth(), size.cy / 2), kInk) << "column line";
    EXPECT_EQ(dc.GetPixel(size.cx / 2, 14), kInk) << "row separator";
    bool valueInRowColor = false;
    // The scan covers only the value cell, right of the column line, below the separator and
    // inside the frame, so the row colour found there must come from the value.
    for (int y = 15; y < size.cy - 1; ++y)
        for (int x = wnd.GetLabelWidth() + 1; x < size.cx - 1; ++x)
            valueInRowColor |= dc.GetPixel(x, y) == kRowColor;
    EXPECT_TRUE(valueInRowColor);
    EXPECT_EQ(source.locked, 0);
    EXPECT_FALSE(source.rowsReadUnlocked);
}

// A window beside the crosshair window that notes whether the chart's data was locked when it
// painted: another chart's pane, which takes its own data set's lock as it paints.
class CLockWitnessWnd : public CWnd
{
public:
    explicit CLockWitnessWnd(const FakeSource& source) : m_source(source) {}
    // CPaintDC also marks the area as painted; without it the window would go on being asked to
    // paint. The flag only ever turns true, so a later paint without the lock cannot hide an
    // earlier one under it.
    void OnPaint() override
    {
        CPaintDC dc(this);
        ++paints;
        paintedUnderLock |= m_source.locked != 0;
    }
    int paints = 0;
    bool paintedUnderLock = false;

private:
    const FakeSource& m_source;
};

// The chart refreshes its data window under its data lock: the window's new rows are painted
// later, so that no other window waiting for paint is painted while that lock is held.
TEST_F(CrosshairWndTest, ALayoutUnderTheDataLockPaintsNoOtherWindow)
{
    CLockWitnessWnd other(source);
    ASSERT_TRUE(other.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(200, 100, 300, 200), &parent, 6));
    // Waits out the window's first paint and then zeroes the counter, so that the paints counted
    // below come from the Invalidate() that follows.
    ASSERT_TRUE(uitest::PumpUntil([&] { return other.paints > 0; }, 5000));
    other.paints = 0;

    // Leaves a paint pending before the lock is taken. If Layout() ran pending paints, this window
    // would paint now and see the lock held.
    other.Invalidate(FALSE);
    source.rows = {{"Close", 123.45, 2, kRowColor}};
    source.LockData();
    wnd.Layout();
    source.UnlockData();
    EXPECT_FALSE(other.paintedUnderLock);
    EXPECT_TRUE(uitest::PumpUntil([&] { return other.paints > 0; }, 5000)) << "painted once the lock is free";
    EXPECT_FALSE(other.paintedUnderLock);
}

TEST_F(CrosshairWndTest, DraggedByAnyPointAndKeptInsideItsParent)
{
    // Reporting the title bar for a point in the window lets the system do the dragging.
    EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST, 0, 0), HTCAPTION);

    const CRect bounds(100, 100, 500, 400);
    struct Case
    {
        CRect proposed;
        CRect kept;
    };
    // The rectangle is shifted and keeps its size: 80, 90 moves by +20, +10 to the left and top
    // edges, and 530, 420 by -30, -20 to the right and bottom ones.
    const Case cases[] = {
        {CRect(150, 150, 200, 180), CRect(150, 150, 200, 180)}, // inside
        {CRect(80, 90, 130, 120), CRect(100, 100, 150, 130)},   // past the left and top
        {CRect(480, 390, 530, 420), CRect(450, 370, 500, 400)}, // past the right and bottom
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCrosshairWnd::KeepInside(c.proposed, bounds), c.kept);

    // WM_MOVING passes the proposed screen rectangle by pointer and the handler edits it in place.
    // Here it sticks out at the left and the bottom, so it moves by +20 and -20.
    CRect moving(80, 390, 130, 420);
    wnd.SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&moving));
    EXPECT_EQ(moving, CRect(100, 370, 150, 400));

    // Cleared first so that the flag seen afterwards can only come from MoveWindow(). A move made
    // from code counts as well.
    wnd.ClearMovedByUser();
    wnd.MoveWindow(20, 20, 50, 30);
    EXPECT_TRUE(wnd.WasMovedByUser());
}
} // namespace
