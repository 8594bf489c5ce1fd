/*
 * Exercises OLE date conversion, the pop-up month calendar and the button that opens it. Showing
 * the calendar blocks in a modal loop, so a test first queues its input with WhenOpen and only
 * then opens the calendar. The queued step runs inside that loop, drives the open calendar and
 * ends by closing it, after which the test checks the result. The date picker fixture builds on
 * the calendar fixture and has an owner window that counts change notifications.
 */
#include "ControlTestSupport.h"

#include "core/util/DateTime.h"
#include "ui/controls/DatePickerButton.h"
#include "ui/controls/DlgMonthCalendar.h"

#include <functional>

namespace ui_tests
{
namespace
{
// Runs `step` with the open calendar once its modal loop runs.
void WhenOpen(std::function<void(CDlgMonthCalendar&)> step)
{
    // The step is moved into the posted closure because it runs after this function has returned.
    // Steps may capture a test's locals by reference, since the modal call that runs them is made
    // while those locals still exist. The step must close the calendar, or that call keeps
    // waiting.
    PostToUiThread(
        [step = std::move(step)]
        {
            if (CDlgMonthCalendar* open = CDlgMonthCalendar::GetOpenCalendar())
                step(*open);
            else
                ADD_FAILURE() << "no calendar is open";
        });
}
} // namespace

TEST(OleDates, DaysRoundTripAndInvalidDaysAreNone)
{
    // Day 0 is 30 December 1899, so 1 January 1900 is two days later and gives 2.0.
    EXPECT_EQ(OleDateFromDay(1899, 12, 30), 0.0);
    EXPECT_EQ(OleDateFromDay(1900, 1, 1), 2.0);
    EXPECT_EQ(OleDateFromDay(2026, 3, 10), 46091.0);
    // 30 February does not exist and gives 0.0, the same number as the base day. This is why
    // DayFromOleDate below refuses 0 as no date.
    EXPECT_EQ(OleDateFromDay(2026, 2, 30), 0.0);
    int y = 0;
    int m = 0;
    int d = 0;
    // The fraction is the time of day, here 18:00. It is dropped and not rounded up, so the day
    // stays 10 March.
    ASSERT_TRUE(DayFromOleDate(46091.75, y, m, d));
    // Packs the three parts into one number so a single comparison checks them: 20260000 + 300 +
    // 10.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20260310);
    EXPECT_FALSE(DayFromOleDate(0, y, m, d));
}

class CalendarTest : public ControlTest
{
protected:
    // The second window belongs to the same program but is not a child of the parent, so it can
    // show what the calendar does with input meant for another window.
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP | WS_VISIBLE, CRect(500, 100, 700, 300),
                                   nullptr, 0));
    }
    wndtest::CRecordingWnd other{"other"};
};

TEST_F(CalendarTest, AClickOnItselfKeepsItOpenAndAClickElsewhereInTheProgramClosesIt)
{
    CDlgMonthCalendar calendar(120, 140, &parent);
    bool stillOpen = false;
    WhenOpen(
        [&](CDlgMonthCalendar& open)
        {
            uitest::SendClick(&open, MK_LBUTTON, CPoint(2, 2));
            uitest::SendClick(&open.GetCalendar(), MK_RBUTTON, CPoint(5, 5));
            // Recorded before the closing click, because GetOpenCalendar returns null by the time
            // DoModal is back.
            stillOpen = CDlgMonthCalendar::GetOpenCalendar() == &open;
            uitest::SendClick(&other, MK_LBUTTON, CPoint(10, 10));
        });
    EXPECT_EQ(calendar.DoModal(), IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(other.Count(WM_LBUTTONDOWN), 0) << "the press that closes the calendar is taken by it";
    // The release is withheld as well, so the other window does not get half a click.
    EXPECT_EQ(other.Count(WM_LBUTTONUP), 0);
    EXPECT_EQ(CDlgMonthCalendar::GetOpenCalendar(), nullptr);

    // Closed, it watches nothing any more.
    uitest::SendClick(&other, MK_LBUTTON, CPoint(10, 10));
    EXPECT_EQ(other.Count(WM_LBUTTONDOWN), 1);
}

TEST_F(CalendarTest, EscAndLosingTheFocusCloseItWithoutAChoice)
{
    CDlgMonthCalendar byKey(120, 140, &parent);
    // Set beforehand so the check after DoModal shows that cancelling leaves the caller's date as
    // it was.
    byKey.m_chosenDate = OleDateFromDay(2026, 3, 10);
    WhenOpen([](CDlgMonthCalendar& open) { uitest::SendKey(&open.GetCalendar(), VK_ESCAPE); });
    EXPECT_EQ(byKey.DoModal(), IDCANCEL);
    EXPECT_EQ(byKey.m_chosenDate, OleDateFromDay(2026, 3, 10));

    // Another window of the program becoming active keeps it; the program
    // losing the focus (no window of it active) closes it.
    CDlgMonthCalendar byFocus(120, 140, &parent);
    bool keptOnInnerActivation = false;
    WhenOpen(
        [&](CDlgMonthCalendar& open)
        {
            // The last parameter of WM_ACTIVATE is the window becoming active. A handle keeps the
            // calendar open, while the 0 sent below means no window of this program and closes it.
            open.SendMessage(WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(other.GetSafeHwnd()));
            keptOnInnerActivation = CDlgMonthCalendar::GetOpenCalendar() == &open;
            open.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
        });
    EXPECT_EQ(byFocus.DoModal(), IDCANCEL);
    EXPECT_TRUE(keptOnInnerActivation);
}

TEST_F(CalendarTest, APickedDayIsChosenWithinTheRange)
{
    CDlgMonthCalendar calendar(120, 140, &parent);
    calendar.m_chosenDate = OleDateFromDay(2026, 3, 10);
    calendar.m_latestDate = OleDateFromDay(2026, 3, 11);
    WhenOpen(
        [](CDlgMonthCalendar& open)
        {
            // Two days on, but the range ends after one.
            uitest::SendKey(&open.GetCalendar(), VK_RIGHT);
            uitest::SendKey(&open.GetCalendar(), VK_RIGHT);
            uitest::SendKey(&open.GetCalendar(), VK_RETURN);
        });
    // Enter ends the loop with IDOK, and the selected day is then in m_chosenDate, limited to 11
    // March although two steps from the 10th would reach the 12th.
    EXPECT_EQ(calendar.DoModal(), IDOK);
    EXPECT_EQ(calendar.m_chosenDate, OleDateFromDay(2026, 3, 11));
}

// Counts the date-change notifications it receives (their data lives only during the call).
class CDateChangeCounter : public CBandParent
{
public:
    HWND from = nullptr;
    int changes = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The cast is made for each message, but the pointer is followed only after the test for
        // WM_NOTIFY. For other messages lParam need not point to a header, so that test has to
        // stay first.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (message == WM_NOTIFY && header->code == DTN_DATETIMECHANGE && header->idFrom == wParam &&
            header->hwndFrom == from)
            ++changes;
        return CBandParent::WindowProc(message, wParam, lParam);
    }
};

class DatePickerTest : public CalendarTest
{
protected:
    void SetUp() override
    {
        CalendarTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(100, 400, 300, 500),
                                   nullptr, 0));
        ASSERT_TRUE(picker.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 34), &owner, 40));
        // Set before SetDate, so a notification sent by SetDate itself would be counted. The
        // expected counts of 0 and 1 therefore also show that setting the date in code reports
        // nothing.
        owner.from = picker.GetSafeHwnd();
        picker.SetDate(MakeLocalTime(2026, 3, 10, 0, 0, 0));
    }
    std::string Text()
    {
        std::string text;
        picker.GetWindowText(text);
        return text;
    }
    int DateChanges() const { return owner.changes; }
    // Queues the keys before the click because the click does not return until the calendar has
    // closed. The last key must be one that closes it, such as Enter or Escape.
    void PressThenInCalendar(std::vector<UINT> keys)
    {
        WhenOpen(
            [keys](CDlgMonthCalendar& open)
            {
                for (UINT key : keys)
                    uitest::SendKey(&open.GetCalendar(), key);
            });
        uitest::SendClick(&picker, MK_LBUTTON, CPoint(5, 5));
    }
    // Declared before the picker so that it is destroyed after it, as members go in reverse order.
    CDateChangeCounter owner;
    CMXDatePickerButton picker;
};

TEST_F(DatePickerTest, APickedDayBecomesTheDateAndIsReportedOnce)
{
    EXPECT_EQ(Text(), "03/10/26");
    PressThenInCalendar({VK_LEFT, VK_RETURN});
    EXPECT_EQ(picker.GetDate(), MakeLocalTime(2026, 3, 9, 0, 0, 0));
    EXPECT_EQ(Text(), "03/09/26");
    EXPECT_EQ(DateChanges(), 1);
}

TEST_F(DatePickerTest, CancelOrTheSameDaySendsNothing)
{
    PressThenInCalendar({VK_ESCAPE});
    // Enter without moving picks 10 March again, which is accepted but is no change and so is not
    // reported.
    PressThenInCalendar({VK_RETURN});
    EXPECT_EQ(picker.GetDate(), MakeLocalTime(2026, 3, 10, 0, 0, 0));
    EXPECT_EQ(DateChanges(), 0);

    // A date of -1 is replaced by today's date, in the stored value and in the text.
    picker.SetDate(-1);
    EXPECT_EQ(picker.GetDate(), TodayLocal());
    EXPECT_EQ(Text(), FormatDate(TodayLocal(), false));
}
} // namespace ui_tests
