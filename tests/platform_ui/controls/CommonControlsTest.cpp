// Trackbar, progress bar, month calendar, date-time picker, tooltip and tab control.

#include "platform/controls/CommonControls.h"
#include "platform/paint/Dc.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace commoncontrolstest
{
// Records notifications; answers TTN_NEEDTEXT (narrow for tool 1, wide for
// tool 2) and refuses tab changes while `m_lockTabs` is set.
class CParentWnd : public wndtest::CRecordingWnd
{
public:
    // Every code is noted on arrival, before any answer is given, so the order here is the order
    // of sending.
    std::vector<UINT> m_notices;
    std::vector<std::pair<UINT, UINT>> m_scrolls; // code, position
    bool m_lockTabs = false;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        m_notices.push_back(header->code);
        // The narrow answer is copied into the buffer inside the structure. The wide one hands
        // over a pointer instead, which works because a string literal lives as long as the
        // program.
        if (header->code == TTN_NEEDTEXT && header->idFrom == 1)
            std::strcpy(reinterpret_cast<NMTTDISPINFO*>(lParam)->szText, "Narrow tip");
        if (header->code == TTN_NEEDTEXTW && header->idFrom == 2)
            reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = const_cast<wchar_t*>(L"Wide \u00e9");
        // For this code a TRUE in the result forbids the change. The method itself returns TRUE in
        // both cases to say that the result is set.
        if (header->code == TCN_SELCHANGING)
        {
            *result = m_lockTabs ? TRUE : FALSE;
            return TRUE;
        }
        return CWnd::OnNotify(wParam, lParam, result);
    }
    void OnHScroll(UINT code, UINT pos, CWnd*) override { m_scrolls.emplace_back(code, pos); }
};

class CommonControlsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(wndtest::CreateTopLevel(m_parent, CRect(50, 50, 550, 450))); }

    int Notices(UINT code) const
    {
        return static_cast<int>(std::count(m_parent.m_notices.begin(), m_parent.m_notices.end(), code));
    }

    CParentWnd m_parent;
};

TEST_F(CommonControlsTest, TrackbarReportsItsMovesWithTbCodes)
{
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_VISIBLE | TBS_AUTOTICKS, CRect(5, 5, 215, 35), &m_parent, 70));
    char name[32] = {};
    GetClassName(slider.GetSafeHwnd(), name, sizeof(name));
    EXPECT_STREQ(name, "msctls_trackbar32");
    slider.SetRange(0, 20);
    slider.SetLineSize(2);
    slider.SetPageSize(5);
    slider.SetPos(50);
    EXPECT_EQ(slider.GetPos(), 20); // clamped to the range
    slider.SetPos(10);
    slider.SetTicFreq(5);
    EXPECT_EQ(slider.GetNumTics(), 5u); // 5, 10, 15 and the two ends
    // The indexed ticks leave out the two ends, so index 0 is the tick at 5 and not the one at 0.
    EXPECT_EQ(slider.GetTic(0), 5);

    slider.SetFocus();
    // Right adds the line size, 10 to 12, and Page Down the page size, 12 to 17. Home goes to the
    // start of the range.
    uitest::SendKey(&slider, VK_RIGHT);
    EXPECT_EQ(slider.GetPos(), 12);
    uitest::SendKey(&slider, VK_NEXT);
    EXPECT_EQ(slider.GetPos(), 17);
    uitest::SendKey(&slider, VK_HOME);
    EXPECT_EQ(slider.GetPos(), 0);
    // Each key gives its own code followed by TB_ENDTRACK. The position is 0 in all of them, since
    // only the two thumb codes carry one.
    const std::vector<std::pair<UINT, UINT>> keys{{TB_LINEDOWN, 0}, {TB_ENDTRACK, 0}, {TB_PAGEDOWN, 0},
                                                  {TB_ENDTRACK, 0}, {TB_TOP, 0},      {TB_ENDTRACK, 0}};
    EXPECT_EQ(m_parent.m_scrolls, keys);

    // Dragging the thumb tracks, then reports the final position.
    m_parent.m_scrolls.clear();
    CRect client;
    slider.GetClientRect(&client);
    // After Home the thumb sits at the left end, so a press 8 pixels in takes hold of it. The drag
    // ends as far from the right edge, which means position 20.
    uitest::SendMouseDown(&slider, MK_LBUTTON, CPoint(8, client.Height() / 2));
    uitest::SendMouseMove(&slider, CPoint(client.right - 8, client.Height() / 2), MK_LBUTTON);
    uitest::SendMouseUp(&slider, MK_LBUTTON, CPoint(client.right - 8, client.Height() / 2));
    EXPECT_EQ(slider.GetPos(), 20);
    ASSERT_EQ(m_parent.m_scrolls.size(), 3u);
    EXPECT_EQ(m_parent.m_scrolls[0], std::make_pair(TB_THUMBTRACK, 20u));
    EXPECT_EQ(m_parent.m_scrolls[1], std::make_pair(TB_THUMBPOSITION, 20u));
    EXPECT_EQ(m_parent.m_scrolls[2].first, TB_ENDTRACK);
}

TEST_F(CommonControlsTest, ProgressBarClampsAndStepsRound)
{
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_VISIBLE, CRect(5, 40, 205, 60), &m_parent, 71));
    progress.SetRange32(0, 50);
    // Returns the former position, 0, while the new one is cut from 80 to the upper limit.
    EXPECT_EQ(progress.SetPos(80), 0);
    EXPECT_EQ(progress.GetPos(), 50);
    progress.SetPos(45);
    EXPECT_EQ(progress.SetStep(10), 10);
    // 45 plus 10 is 55, which is 5 past the end of 50, so the bar goes on from 5.
    progress.StepIt();
    EXPECT_EQ(progress.GetPos(), 5); // past the end starts over
    int low = -1;
    int high = -1;
    progress.GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 50);
    progress.SetBarColor(RGB(0, 128, 0));
    // A full bar guarantees that the pixel in the middle, read below, has the bar's colour.
    progress.SetPos(50);
    const uitest::WindowImage image = uitest::PrintWindowToImage(&progress);
    EXPECT_EQ(image.Pixel(100, 10), RGB(0, 128, 0));
}

TEST_F(CommonControlsTest, MonthCalendarKeepsItsRangeAndReportsSelections)
{
    CMonthCalCtrl calendar;
    ASSERT_TRUE(calendar.Create(WS_VISIBLE, CRect(5, 70, 305, 270), &m_parent, 72));
    // The fields are year, month, weekday and day, so this is 10 January 2024. The weekday is left
    // at 0 in the input.
    SYSTEMTIME low{2024, 1, 0, 10};
    SYSTEMTIME high{2024, 1, 0, 20};
    ASSERT_TRUE(calendar.SetRange(&low, &high));
    SYSTEMTIME day{2024, 1, 0, 15};
    EXPECT_TRUE(calendar.SetCurSel(day));
    SYSTEMTIME outside{2024, 2, 0, 1};
    // A day out of range is refused and the former selection stays, as the read below shows.
    EXPECT_FALSE(calendar.SetCurSel(outside));
    SYSTEMTIME read;
    calendar.GetCurSel(read);
    EXPECT_EQ(read.wDay, 15);
    // The calendar works out the weekday itself: the date was set with 0.
    EXPECT_EQ(read.wDayOfWeek, 1); // a Monday
    EXPECT_EQ(Notices(MCN_SELCHANGE), 0);
    EXPECT_EQ(calendar.GetRange(&low, &high), GDTR_MIN | GDTR_MAX);

    calendar.SetFocus();
    // The arrow moves from the 15th to the 16th and reports a change; Return then confirms the day
    // with MCN_SELECT.
    uitest::SendKey(&calendar, VK_RIGHT);
    uitest::SendKey(&calendar, VK_RETURN);
    calendar.GetCurSel(read);
    EXPECT_EQ(read.wDay, 16);
    EXPECT_EQ(Notices(MCN_SELCHANGE), 1);
    EXPECT_EQ(Notices(MCN_SELECT), 1);
    // 16 plus 7 is the 23rd, past the upper limit of the 20th.
    uitest::SendKey(&calendar, VK_DOWN); // a week on is out of range
    calendar.GetCurSel(read);
    EXPECT_EQ(read.wDay, 16);
    // Returns the former colour, which is the default mark as long as none has been set.
    EXPECT_EQ(calendar.SetColor(MCSC_TITLEBK, RGB(1, 2, 3)), CLR_DEFAULT);
    EXPECT_EQ(calendar.GetColor(MCSC_TITLEBK), RGB(1, 2, 3));
}

// Keys the calendar and the picker have no use for end with them: handed to their inner
// widgets, they never come back as new key presses.
TEST_F(CommonControlsTest, DateControlsTakeKeysTheirWidgetsLeave)
{
    CMonthCalCtrl calendar;
    ASSERT_TRUE(calendar.Create(WS_VISIBLE, CRect(5, 70, 305, 270), &m_parent, 72));
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_VISIBLE, CRect(310, 70, 460, 95), &m_parent, 73));
    SYSTEMTIME day{2024, 1, 0, 15};
    ASSERT_TRUE(calendar.SetCurSel(day));
    ASSERT_TRUE(picker.SetTime(&day));
    // Each key goes to both controls in turn while they have the focus. The dates are read
    // afterwards to show that the controls still work.
    for (CWnd* control : {static_cast<CWnd*>(&calendar), static_cast<CWnd*>(&picker)})
    {
        control->SetFocus();
        for (const UINT vk : {UINT{'Q'}, UINT{'7'}, VK_F5, VK_INSERT, VK_APPS})
            uitest::SendKey(control, vk);
    }
    SYSTEMTIME read;
    calendar.GetCurSel(read);
    EXPECT_EQ(read.wDay, 15);
    EXPECT_EQ(picker.GetTime(&read), GDT_VALID);
    EXPECT_EQ(read.wYear, 2024);
}

TEST_F(CommonControlsTest, DateTimePickerReportsUserChangesOnly)
{
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_VISIBLE | DTS_SHOWNONE, CRect(310, 70, 460, 95), &m_parent, 73));
    SYSTEMTIME time{2023, 6, 0, 30, 9, 30};
    ASSERT_TRUE(picker.SetTime(&time));
    SYSTEMTIME read;
    EXPECT_EQ(picker.GetTime(&read), GDT_VALID);
    EXPECT_EQ(read.wYear, 2023);
    EXPECT_EQ(read.wDay, 30);
    EXPECT_EQ(Notices(DTN_DATETIMECHANGE), 0);
    SYSTEMTIME maximum{2023, 12, 0, 31};
    // The lower limit equals the current time, so the key below has to move upwards to stay in
    // range.
    picker.SetRange(&time, &maximum);
    picker.SetFocus();
    uitest::SendKey(&picker, VK_UP);
    EXPECT_EQ(Notices(DTN_DATETIMECHANGE), 1);
    // Null means "no date", which the picker accepts because it was created with DTS_SHOWNONE.
    // GetTime then reports GDT_NONE.
    EXPECT_TRUE(picker.SetTime(nullptr));
    EXPECT_EQ(picker.GetTime(&read), GDT_NONE);
}

TEST_F(CommonControlsTest, TooltipAsksForTextShowsAndPops)
{
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&m_parent, TTS_ALWAYSTIP));
    const CRect first(0, 0, 100, 100);
    const CRect second(100, 0, 200, 100);
    // The callback mark in place of a text makes the tooltip ask its parent each time. The right
    // edge of a rectangle is exclusive, so the two tools do not overlap.
    ASSERT_TRUE(tip.AddTool(&m_parent, LPSTR_TEXTCALLBACK, &first, 1));
    ASSERT_TRUE(tip.AddTool(&m_parent, LPSTR_TEXTCALLBACK, &second, 2));
    EXPECT_EQ(tip.GetToolCount(), 2);
    tip.SetDelayTime(TTDT_INITIAL, 0);
    // Returns the former width, where -1 means that there was no limit.
    EXPECT_EQ(tip.SetMaxTipWidth(300), -1);
    tip.SetTitle(TTI_INFO, "Title");

    // The message is built by hand and relayed, so the test does not depend on where the real
    // mouse pointer is.
    MSG move;
    move.hwnd = m_parent.GetSafeHwnd();
    move.message = WM_MOUSEMOVE;
    move.lParam = MAKELPARAM(10, 10);
    tip.RelayEvent(&move);
    // Even without an initial delay the tip appears from the message loop, which has to run until
    // then.
    ASSERT_TRUE(uitest::PumpUntil([&] { return tip.IsWindowVisible() != FALSE; }));
    std::string text;
    tip.GetWindowText(text);
    EXPECT_EQ(text, "Narrow tip");
    EXPECT_EQ(Notices(TTN_NEEDTEXT), 1);
    EXPECT_EQ(Notices(TTN_SHOW), 1);

    move.lParam = MAKELPARAM(150, 10);
    // Moving from the first tool to the second hides the tip at once; the new one needs the loop
    // again.
    tip.RelayEvent(&move);
    EXPECT_EQ(Notices(TTN_POP), 1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return tip.IsWindowVisible() != FALSE; }));
    tip.GetWindowText(text);
    EXPECT_EQ(text, "Wide \xc3\xa9");    // the wide answer, as UTF-8
    EXPECT_EQ(Notices(TTN_NEEDTEXT), 2); // the narrow form is asked first
    EXPECT_EQ(Notices(TTN_NEEDTEXTW), 1);

    MSG click = move;
    click.message = WM_LBUTTONDOWN;
    // A mouse press hides the tip, which makes the second pop.
    tip.RelayEvent(&click);
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(Notices(TTN_POP), 2);
}

TEST_F(CommonControlsTest, TabControlAsksBeforeChangingAndReportsClicks)
{
    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE | TCS_FIXEDWIDTH, CRect(5, 280, 405, 380), &m_parent, 74));
    EXPECT_EQ(tabs.InsertItem(0, "One", 11), 0);
    EXPECT_EQ(tabs.InsertItem(1, "Two", 22), 1);
    // An index past the end appends, so the tab gets index 2 and not 5.
    EXPECT_EQ(tabs.InsertItem(5, "Three", 33), 2);
    EXPECT_EQ(tabs.GetCurSel(), 0);
    tabs.SetItemSize(CSize(60, 20));
    CRect second;
    ASSERT_TRUE(tabs.GetItemRect(1, &second));
    EXPECT_EQ(second.Width(), 60);
    TCITEM item;
    char buffer[16] = {};
    // The mask names the fields wanted, and the caller supplies the buffer and its size for the
    // text.
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    ASSERT_TRUE(tabs.GetItem(2, &item));
    EXPECT_STREQ(buffer, "Three");
    EXPECT_EQ(item.lParam, 33);

    uitest::SendClick(&tabs, MK_LBUTTON, second.CenterPoint());
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // The question comes before the change, and the click is reported last.
    const std::vector<UINT> expected{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK};
    EXPECT_EQ(m_parent.m_notices, expected);

    m_parent.m_lockTabs = true;
    CRect third;
    tabs.GetItemRect(2, &third);
    uitest::SendClick(&tabs, MK_LBUTTON, third.CenterPoint());
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // Returns the former selection, 1. The lock does not matter here, because a change by the
    // program is not put to the parent.
    EXPECT_EQ(tabs.SetCurSel(2), 1); // no notification
    EXPECT_EQ(Notices(TCN_SELCHANGE), 1);
    EXPECT_TRUE(tabs.DeleteItem(0));
    // "Three" was selected at index 2 and moves to 1 when the first tab goes.
    EXPECT_EQ(tabs.GetCurSel(), 1);
}

TEST_F(CommonControlsTest, OwnerDrawnTabsAreDrawnByTheOwner)
{
    struct COwnerTabs : CTabCtrl
    {
        int draws = 0;
        void DrawItem(LPDRAWITEMSTRUCT draw) override
        {
            ++draws;
            EXPECT_EQ(draw->CtlType, ODT_TAB);
            draw->hDC->FillSolidRect(&draw->rcItem, RGB(200, 0, 0));
        }
    } tabs;
    ASSERT_TRUE(
        tabs.Create(WS_VISIBLE | TCS_OWNERDRAWFIXED | TCS_BOTTOM, CRect(5, 280, 405, 380), &m_parent, 75));
    tabs.InsertItem(0, "A");
    tabs.SetItemSize(CSize(50, 20));
    const uitest::WindowImage image = uitest::PrintWindowToImage(&tabs);
    EXPECT_GE(tabs.draws, 1);
    // The control is 100 pixels high and the row 20, so the row covers 80 to 100 and the tab spans
    // the first 50 across. The point at height 10 below lies in the page area.
    EXPECT_EQ(image.Pixel(20, 90), RGB(200, 0, 0)); // the row is at the bottom
    EXPECT_NE(image.Pixel(20, 10), RGB(200, 0, 0));
}
} // namespace commoncontrolstest
