/*
 * Converts between calendar days and OLE dates by counting whole days, and runs the pop-up
 * calendar on those dates. OnInitDialog hands the limits and the chosen day to the control,
 * registers this calendar as the open one and starts the mouse watch. A pick, a cancel, lost
 * activation and an outside press all end in CloseWith. Release undoes the registration and the
 * watch; it can run more than once for the same calendar, so repeated calls must do no harm.
 */
#include "ui/controls/DlgMonthCalendar.h"

#include "core/util/PopupPlacement.h"
#include "platform/window/MousePressWatch.h"
#include "ui/theme/VisualManager.h"

#include <cmath>

namespace
{
CDlgMonthCalendar* g_openCalendar = nullptr;

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years, or 146097 days. The adjustment makes the division round down for
    // negative years: -1 gives era -1 and year 399 within it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 1 March gives 0 and 1 April gives (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0. Day 304 gives month 9, December, and day 304 - 275 + 1 = 30.
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

// This is -25569, so 1970-01-01 has the OLE date 25569.
const std::int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

bool IsValidDay(int year, int month, int day)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    int y = 0;
    int m = 0;
    int d = 0;
    // The round trip catches days that the month lacks: 31 February 2023 comes back as 3 March and
    // is refused.
    CivilFromDays(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)), y, m, d);
    return y == year && m == month && d == day;
}

SYSTEMTIME SystemTimeOf(double date)
{
    // A year left at 0 tells OnInitDialog that there is no date.
    SYSTEMTIME t{};
    int year = 0;
    int month = 0;
    int day = 0;
    if (DayFromOleDate(date, year, month, day))
    {
        t.wYear = static_cast<WORD>(year);
        t.wMonth = static_cast<WORD>(month);
        t.wDay = static_cast<WORD>(day);
    }
    return t;
}
} // namespace

double OleDateFromDay(int year, int month, int day)
{
    if (!IsValidDay(year, month, day))
        return 0;
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               kOleEpoch);
}

bool DayFromOleDate(double date, int& year, int& month, int& day)
{
    // The bound keeps the cast to an integer in range; the year check below sets the exact limits.
    if (date == 0 || !std::isfinite(date) || std::fabs(date) > 3e6)
        return false;
    CivilFromDays(static_cast<std::int64_t>(std::floor(date)) + kOleEpoch, year, month, day);
    return year >= 100 && year <= 9999;
}

CDlgMonthCalendar::CDlgMonthCalendar(int x, int y, CWnd* parent)
    : CMXThemedDialog(kTemplateId, parent), m_x(x), m_y(y)
{
}

CDlgMonthCalendar::~CDlgMonthCalendar()
{
    Release();
}

CDlgMonthCalendar* CDlgMonthCalendar::GetOpenCalendar()
{
    return g_openCalendar;
}

BOOL CDlgMonthCalendar::OnInitDialog()
{
    m_closed = false;
    CMXThemedDialog::OnInitDialog();
    if (m_calendar.GetSafeHwnd() == nullptr)
        m_calendar.SubclassDlgItem(kCalendarId, this);
    const SYSTEMTIME earliest = SystemTimeOf(m_earliestDate);
    const SYSTEMTIME latest = SystemTimeOf(m_latestDate);
    // A null pointer leaves that side without a limit.
    m_calendar.SetRange(earliest.wYear != 0 ? &earliest : nullptr, latest.wYear != 0 ? &latest : nullptr);
    const SYSTEMTIME chosen = SystemTimeOf(m_chosenDate);
    if (chosen.wYear != 0)
        m_calendar.SetCurSel(chosen);
    // A month calendar drawn with visual styles ignores SetColor, so they are turned off before
    // the colours are set.
    CMXVisualManager::DisableVisualStyles(&m_calendar);
    ApplyColors();
    SetWindowPos(nullptr, m_x, m_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FitRectToMonitor(this);
    // A press anywhere else in the program closes the calendar; the previous
    // open calendar (there is at most one) lets go first.
    if (g_openCalendar != nullptr && g_openCalendar != this)
        g_openCalendar->Release();
    g_openCalendar = this;
    const HWND self = GetSafeHwnd();
    // The window handle is captured by value and tested first, so a press reported after the
    // window has gone does not reach the dialog.
    m_watch = AddMousePressWatch([this, self](HWND target, UINT, CPoint)
                                 { return ::IsWindow(self) && OnProgramPress(target); });
    return TRUE;
}

void CDlgMonthCalendar::OnOK()
{
    // A day picked with the mouse, or Enter on the highlighted day.
    SYSTEMTIME t{};
    // If the control gives no selection, m_chosenDate keeps its earlier value and the result is
    // still IDOK.
    if (m_calendar.GetCurSel(t))
        m_chosenDate = OleDateFromDay(t.wYear, t.wMonth, t.wDay);
    CloseWith(IDOK);
}

void CDlgMonthCalendar::OnCancel()
{
    CloseWith(IDCANCEL);
}

void CDlgMonthCalendar::CloseWith(int result)
{
    // The first answer holds: losing the activation while the window is
    // destroyed must not turn a choice into a cancel.
    if (m_closed)
        return;
    m_closed = true;
    EndDialog(result);
}

void CDlgMonthCalendar::ApplyColors()
{
    const CMXColorScheme& scheme = GetColorScheme();
    m_calendar.SetColor(MCSC_BACKGROUND, scheme.band0);
    m_calendar.SetColor(MCSC_MONTHBK, scheme.band0);
    m_calendar.SetColor(MCSC_TITLETEXT, scheme.band0);
    m_calendar.SetColor(MCSC_TEXT, scheme.text);
    m_calendar.SetColor(MCSC_TITLEBK, scheme.calendarTitle);
    m_calendar.SetColor(MCSC_TRAILINGTEXT, scheme.disabledText);
}

bool CDlgMonthCalendar::OnProgramPress(HWND target)
{
    CWnd* wnd = CWnd::FromHandle(target);
    // A target that is null counts as outside and closes the calendar.
    if (wnd != nullptr && (target == GetSafeHwnd() || IsChild(wnd)))
        return false;
    CloseWith(IDCANCEL);
    return true;
}

void CDlgMonthCalendar::Release()
{
    if (m_watch != 0)
        RemoveMousePressWatch(std::exchange(m_watch, 0));
    // A calendar replaced by a newer one is released again when it is destroyed and must not clear
    // the newer one's entry.
    if (g_openCalendar == this)
        g_openCalendar = nullptr;
}

LRESULT CDlgMonthCalendar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // MCN_SELECT reports an explicit pick; moving through days or months with the keyboard
        // does not send it.
        if (header != nullptr && header->idFrom == static_cast<UINT_PTR>(kCalendarId) &&
            header->code == MCN_SELECT)
        {
            OnOK();
            return 0;
        }
        break;
    }
    case WM_ACTIVATE:
        // The program lost the focus to another application: close without a
        // choice. Activation moving inside the program (a window the toolkit
        // activates late) leaves it open; a click elsewhere closes it anyway.
        if (LOWORD(wParam) == WA_INACTIVE && lParam == 0)
            CloseWith(IDCANCEL);
        break;
    case WM_DESTROY:
        Release();
        break;
    default:
        break;
    }
    return CMXThemedDialog::WindowProc(message, wParam, lParam);
}
