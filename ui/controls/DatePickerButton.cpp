/*
 * Keeps the date as local seconds and converts it to an OLE date for the calendar and back. A
 * press runs PickDate, which waits for the modal calendar, stores and shows the answer through
 * SetDate and then calls NotifyOwner. A cancel or an unchanged date ends this path early, and
 * SetDate alone notifies nobody.
 */
#include "ui/controls/DatePickerButton.h"

#include "core/util/DateTime.h"
#include "ui/controls/DlgMonthCalendar.h"

namespace
{
double OleDateOfLocal(std::int32_t t)
{
    if (t == -1)
        return 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    SplitLocalTime(t, year, month, day, hour, minute, second);
    return OleDateFromDay(year, month, day);
}
} // namespace

CMXDatePickerButton::CMXDatePickerButton() : CMXMenuButton(false) {}

void CMXDatePickerButton::SetDate(std::int32_t date)
{
    m_date = date == -1 ? TodayLocal() : date;
    ShowDate();
}

void CMXDatePickerButton::ShowDate()
{
    if (GetSafeHwnd() == nullptr)
        return;
    SetWindowText(FormatDate(m_date, false).c_str());
    Invalidate();
}

int CMXDatePickerButton::RunCalendar(double& chosen, double earliest, double latest, CPoint screen)
{
    CDlgMonthCalendar calendar(screen.x, screen.y, this);
    calendar.m_earliestDate = earliest;
    calendar.m_latestDate = latest;
    calendar.m_chosenDate = chosen;
    const int result = static_cast<int>(calendar.DoModal());
    if (result == IDOK)
        chosen = calendar.m_chosenDate;
    return result;
}

void CMXDatePickerButton::PickDate()
{
    CRect window;
    GetWindowRect(&window);
    // The button can be destroyed while the modal calendar runs, so its handle is kept to test
    // before any member is used again.
    const HWND self = GetSafeHwnd();
    double chosen = OleDateOfLocal(m_date);
    const int result = RunCalendar(chosen, m_earliestDate != -1 ? OleDateOfLocal(m_earliestDate) : 0,
                                   m_latestDate != -1 ? OleDateOfLocal(m_latestDate) : 0,
                                   CPoint(window.left, window.bottom));
    if (result != IDOK || !::IsWindow(self))
        return;
    int year = -1;
    int month = -1;
    int day = -1;
    if (!DayFromOleDate(chosen, year, month, day))
        year = month = day = -1;
    std::int32_t value = year == -1 ? -1 : MakeLocalTime(year, month, day, 0, 0, 0);
    // The picked value is midnight, so the same day compares equal only when m_date is a day start
    // too.
    if (value == m_date)
        return;
    SetDate(value);
    NotifyOwner();
}

void CMXDatePickerButton::NotifyOwner()
{
    CWnd* target = GetOwner();
    if (target == nullptr)
        target = GetParent();
    if (target == nullptr)
        return;
    NMDATETIMECHANGE change;
    change.nmhdr.hwndFrom = GetSafeHwnd();
    change.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    change.nmhdr.code = DTN_DATETIMECHANGE;
    change.dwFlags = GDT_VALID;
    // SendMessage returns after the receiver is done, so the structure can live on the stack.
    // SetDate has already run, so GetDate gives the new day to the receiver.
    target->SendMessage(WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

LRESULT CMXDatePickerButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A quick second press arrives as a double click; like any button's, it is a press.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
    {
        // The press ends here; the base class does not see it.
        PickDate();
        return 0;
    }
    return CMXMenuButton::WindowProc(message, wParam, lParam);
}
