// Month calendar ("SysMonthCal32") and date-time picker ("SysDateTimePick32"):
// toolkit date widgets inside the window. Their keys reach the window first
// (as with the edit control): arrows move the calendar's selection, Enter
// chooses (MCN_SELECT); the picker steps its field with Up/Down.

#include "platform/controls/CommonControls.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/window/detail/WndWidget.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPointer>

#include <array>
#include <optional>
#include <utility>

namespace ctl_detail
{
namespace
{
QDate ToQDate(const SYSTEMTIME& t)
{
    return QDate(t.wYear, t.wMonth, t.wDay);
}

QDateTime ToQDateTime(const SYSTEMTIME& t)
{
    return QDateTime(ToQDate(t), QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds));
}

SYSTEMTIME FromQDateTime(const QDateTime& value)
{
    SYSTEMTIME t;
    const QDate d = value.date();
    const QTime time = value.time();
    t.wYear = static_cast<WORD>(d.year());
    t.wMonth = static_cast<WORD>(d.month());
    t.wDay = static_cast<WORD>(d.day());
    t.wDayOfWeek = static_cast<WORD>(d.dayOfWeek() % 7); // Sunday is 0
    t.wHour = static_cast<WORD>(time.hour());
    t.wMinute = static_cast<WORD>(time.minute());
    t.wSecond = static_cast<WORD>(time.second());
    t.wMilliseconds = static_cast<WORD>(time.msec());
    return t;
}

SYSTEMTIME FromQDate(const QDate& d)
{
    return FromQDateTime(QDateTime(d, QTime(0, 0)));
}

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The bounds a range message asks for, each one it leaves out (by `flags`) at
// `lowest` or `highest`; empty when they make no valid range.
template <class Value>
std::optional<std::pair<Value, Value>> RequestedRange(DWORD flags, const SYSTEMTIME* limits,
                                                      Value (*convert)(const SYSTEMTIME&),
                                                      const Value& lowest, const Value& highest)
{
    const Value low = (flags & GDTR_MIN) && limits != nullptr ? convert(limits[0]) : lowest;
    const Value high = (flags & GDTR_MAX) && limits != nullptr ? convert(limits[1]) : highest;
    if (!low.isValid() || !high.isValid() || high < low)
        return std::nullopt;
    return std::pair(low, high);
}

// Answers a range query: the bounds `flags` holds, zeroed where it holds none.
LRESULT ReportRange(DWORD flags, const SYSTEMTIME& low, const SYSTEMTIME& high, SYSTEMTIME* limits)
{
    if (limits != nullptr)
    {
        limits[0] = (flags & GDTR_MIN) ? low : SYSTEMTIME{};
        limits[1] = (flags & GDTR_MAX) ? high : SYSTEMTIME{};
    }
    return static_cast<LRESULT>(flags);
}

// Hands the widget's keys and focus to the window.
class DateKeyFilter final : public QObject
{
public:
    explicit DateKeyFilter(HWND handle) : m_handle(handle) {}
    bool replaying = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CWnd* wnd = wnd_detail::LookupWnd(m_handle);
        if (wnd == nullptr || replaying)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        {
            event->accept();
            wnd_detail::DeliverKeyEvent(wnd, static_cast<QKeyEvent*>(event),
                                        event->type() == QEvent::KeyPress);
            return true;
        }
        if (event->type() == QEvent::FocusIn)
            wnd_detail::SetFocusFromToolkit(*wnd);
        return false;
    }

private:
    HWND m_handle;
};

void Embed(CWnd& wnd, QWidget* widget, DateKeyFilter* filter)
{
    QWidget* host = CWndAccess::Widget(&wnd);
    filter->setParent(host);
    widget->installEventFilter(filter);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(filter);
    widget->setFont(ToQFont(nullptr));
    widget->setGeometry(QRect(QPoint(0, 0), host->size()));
    widget->show();
}

// Replays a key the window did not use to the widget with focus inside `root`.
void Replay(QWidget* root, DateKeyFilter* filter, UINT vk)
{
    QWidget* target = root->focusWidget() != nullptr ? root->focusWidget() : root;
    QKeyEvent e(QEvent::KeyPress, CWndAccess::QtKeyFromVirtualKey(vk), Qt::NoModifier);
    // To that widget alone: a key it leaves would otherwise pass on to the window, come back
    // here as a new press and be replayed without end.
    filter->replaying = true;
    static_cast<QObject*>(target)->event(&e);
    filter->replaying = false;
}

class MonthCalProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_CREATE)
            return Create(wnd);
        if (!m_calendar)
            return false;
        switch (message)
        {
        case MCM_SETCURSEL:
            *result = lParam != 0 && SetSelection(ToQDate(*reinterpret_cast<const SYSTEMTIME*>(lParam)));
            return true;
        case MCM_GETCURSEL:
            if (lParam != 0)
                *reinterpret_cast<SYSTEMTIME*>(lParam) = FromQDate(m_calendar->selectedDate());
            *result = TRUE;
            return true;
        case MCM_SETRANGE:
            *result = SetRange(static_cast<DWORD>(wParam), reinterpret_cast<const SYSTEMTIME*>(lParam));
            return true;
        case MCM_GETRANGE:
            *result = GetRange(reinterpret_cast<SYSTEMTIME*>(lParam));
            return true;
        case MCM_SETCOLOR:
            *result = SetColor(static_cast<int>(wParam), static_cast<COLORREF>(lParam));
            return true;
        case MCM_GETCOLOR:
            *result = wParam < m_colors.size() ? static_cast<LRESULT>(m_colors[wParam]) : -1;
            return true;
        case MCM_SETTODAY:
            return true;
        case WM_SIZE:
            m_calendar->setGeometry(0, 0, LOWORD(static_cast<WPARAM>(lParam)),
                                    HIWORD(static_cast<WPARAM>(lParam)));
            return false;
        case WM_SETFOCUS:
            m_calendar->setFocus(Qt::OtherFocusReason);
            return true;
        case WM_KEYDOWN:
            Key(wnd, static_cast<UINT>(wParam));
            return true;
        case WM_GETDLGCODE:
            *result = DLGC_WANTARROWS;
            return true;
        default:
            return false;
        }
    }

private:
    bool Create(CWnd& wnd)
    {
        m_calendar = new QCalendarWidget(CWndAccess::Widget(&wnd));
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_calendar->setMinimumDate(QDate(1601, 1, 1));
        m_minimum = m_calendar->minimumDate();
        m_maximum = m_calendar->maximumDate();
        m_filter = new DateKeyFilter(wnd.GetSafeHwnd());
        Embed(wnd, m_calendar, m_filter);
        const HWND handle = wnd.GetSafeHwnd();
        QObject::connect(m_calendar, &QCalendarWidget::selectionChanged, m_calendar,
                         [this, handle]
                         {
                             if (CWnd* w = wnd_detail::LookupWnd(handle); w != nullptr && !m_setting)
                                 Notify(*w, MCN_SELCHANGE);
                         });
        QObject::connect(m_calendar, &QCalendarWidget::clicked, m_calendar,
                         [this, handle]
                         {
                             if (CWnd* w = wnd_detail::LookupWnd(handle))
                                 Notify(*w, MCN_SELECT);
                         });
        return false;
    }

    void Notify(CWnd& wnd, UINT code)
    {
        NMSELCHANGE change;
        change.stSelStart = FromQDate(m_calendar->selectedDate());
        change.stSelEnd = change.stSelStart;
        NotifyParent(wnd, change.nmhdr, code);
    }

    bool SetSelection(const QDate& date)
    {
        if (!date.isValid() || date < m_calendar->minimumDate() || date > m_calendar->maximumDate())
            return false;
        m_setting = true;
        m_calendar->setSelectedDate(date);
        m_setting = false;
        return true;
    }

    LRESULT SetRange(DWORD flags, const SYSTEMTIME* limits)
    {
        const auto range = RequestedRange(flags, limits, ToQDate, QDate(1601, 1, 1), QDate(9999, 12, 31));
        if (!range)
            return FALSE;
        m_rangeFlags = flags & (GDTR_MIN | GDTR_MAX);
        m_setting = true;
        m_calendar->setDateRange(range->first, range->second);
        m_setting = false;
        return TRUE;
    }

    LRESULT GetRange(SYSTEMTIME* limits) const
    {
        return ReportRange(m_rangeFlags, FromQDate(m_calendar->minimumDate()),
                           FromQDate(m_calendar->maximumDate()), limits);
    }

    LRESULT SetColor(int part, COLORREF color)
    {
        if (part < 0 || part >= static_cast<int>(m_colors.size()))
            return -1;
        const COLORREF old = std::exchange(m_colors[static_cast<size_t>(part)], color);
        QPalette palette = m_calendar->palette();
        const QColor c = ToQColor(color);
        switch (part)
        {
        case MCSC_BACKGROUND:
        case MCSC_MONTHBK:
            palette.setColor(QPalette::Base, c);
            palette.setColor(QPalette::Window, c);
            break;
        case MCSC_TEXT:
            palette.setColor(QPalette::Text, c);
            break;
        case MCSC_TITLEBK:
            palette.setColor(QPalette::Highlight, c);
            palette.setColor(QPalette::Button, c);
            break;
        case MCSC_TITLETEXT:
            palette.setColor(QPalette::HighlightedText, c);
            palette.setColor(QPalette::ButtonText, c);
            break;
        default:
            break;
        }
        m_calendar->setPalette(palette);
        return static_cast<LRESULT>(old);
    }

    void Key(CWnd& wnd, UINT vk)
    {
        const QDate current = m_calendar->selectedDate();
        int days = 0;
        switch (vk)
        {
        case VK_LEFT:
            days = -1;
            break;
        case VK_RIGHT:
            days = 1;
            break;
        case VK_UP:
            days = -7;
            break;
        case VK_DOWN:
            days = 7;
            break;
        case VK_RETURN:
        case VK_SPACE:
            Notify(wnd, MCN_SELECT);
            return;
        default:
            Replay(m_calendar, m_filter, vk);
            return;
        }
        const QDate next = current.addDays(days);
        if (next >= m_calendar->minimumDate() && next <= m_calendar->maximumDate())
            m_calendar->setSelectedDate(next); // reports MCN_SELCHANGE
    }

    QPointer<QCalendarWidget> m_calendar;
    DateKeyFilter* m_filter = nullptr; // owned by the host widget
    QDate m_minimum;
    QDate m_maximum;
    DWORD m_rangeFlags = 0;
    std::array<COLORREF, 6> m_colors{CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT,
                                     CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT};
    bool m_setting = false;
};

class DateTimeProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_CREATE)
            return Create(wnd);
        if (!m_edit)
            return false;
        switch (message)
        {
        case DTM_GETSYSTEMTIME:
            if (m_none)
                *result = static_cast<LRESULT>(GDT_NONE);
            else
            {
                if (lParam != 0)
                    *reinterpret_cast<SYSTEMTIME*>(lParam) = FromQDateTime(m_edit->dateTime());
                *result = static_cast<LRESULT>(GDT_VALID);
            }
            return true;
        case DTM_SETSYSTEMTIME:
            *result = SetTime(wnd, static_cast<DWORD>(wParam), reinterpret_cast<const SYSTEMTIME*>(lParam));
            return true;
        case DTM_SETRANGE:
            *result = SetRange(static_cast<DWORD>(wParam), reinterpret_cast<const SYSTEMTIME*>(lParam));
            return true;
        case DTM_GETRANGE:
            *result =
                ReportRange(m_rangeFlags, FromQDateTime(m_edit->minimumDateTime()),
                            FromQDateTime(m_edit->maximumDateTime()), reinterpret_cast<SYSTEMTIME*>(lParam));
            return true;
        case DTM_SETFORMAT:
            if (lParam != 0)
                m_edit->setDisplayFormat(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
            *result = TRUE;
            return true;
        case WM_SIZE:
            m_edit->setGeometry(0, 0, LOWORD(static_cast<WPARAM>(lParam)),
                                HIWORD(static_cast<WPARAM>(lParam)));
            return false;
        case WM_SETFOCUS:
            m_edit->setFocus(Qt::OtherFocusReason);
            return true;
        case WM_KEYDOWN:
            if (wParam == VK_UP || wParam == VK_DOWN)
                m_edit->stepBy(wParam == VK_UP ? 1 : -1);
            else
                Replay(m_edit, m_filter, static_cast<UINT>(wParam));
            return true;
        case WM_GETDLGCODE:
            *result = DLGC_WANTARROWS | DLGC_WANTCHARS;
            return true;
        default:
            return false;
        }
    }

private:
    bool Create(CWnd& wnd)
    {
        const bool timeFormat = (wnd.GetStyle() & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
        m_edit = new QDateTimeEdit(QDateTime::currentDateTime(), CWndAccess::Widget(&wnd));
        m_edit->setDisplayFormat(timeFormat ? QStringLiteral("h:mm:ss AP") : QStringLiteral("M/d/yyyy"));
        m_edit->setCalendarPopup(!(wnd.GetStyle() & DTS_UPDOWN) && !timeFormat);
        m_edit->setMinimumDate(QDate(1601, 1, 1));
        m_filter = new DateKeyFilter(wnd.GetSafeHwnd());
        Embed(wnd, m_edit, m_filter);
        const HWND handle = wnd.GetSafeHwnd();
        QObject::connect(m_edit, &QDateTimeEdit::dateTimeChanged, m_edit,
                         [this, handle]
                         {
                             CWnd* w = wnd_detail::LookupWnd(handle);
                             if (w == nullptr || m_setting)
                                 return;
                             m_none = false;
                             NMDATETIMECHANGE change;
                             change.dwFlags = GDT_VALID;
                             change.st = FromQDateTime(m_edit->dateTime());
                             NotifyParent(*w, change.nmhdr, DTN_DATETIMECHANGE);
                         });
        return false;
    }

    LRESULT SetTime(CWnd& wnd, DWORD flag, const SYSTEMTIME* time)
    {
        if (flag == GDT_NONE)
        {
            if (!(wnd.GetStyle() & DTS_SHOWNONE))
                return FALSE;
            m_none = true;
            return TRUE;
        }
        if (time == nullptr || !ToQDateTime(*time).isValid())
            return FALSE;
        m_setting = true;
        m_edit->setDateTime(ToQDateTime(*time));
        m_setting = false;
        m_none = false;
        return TRUE;
    }

    LRESULT SetRange(DWORD flags, const SYSTEMTIME* limits)
    {
        const auto range =
            RequestedRange(flags, limits, ToQDateTime, QDateTime(QDate(1601, 1, 1), QTime(0, 0)),
                           QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
        if (!range)
            return FALSE;
        m_rangeFlags = flags & (GDTR_MIN | GDTR_MAX);
        m_setting = true;
        m_edit->setDateTimeRange(range->first, range->second);
        m_setting = false;
        return TRUE;
    }

    QPointer<QDateTimeEdit> m_edit;
    DateKeyFilter* m_filter = nullptr; // owned by the host widget
    DWORD m_rangeFlags = 0;
    bool m_setting = false;
    bool m_none = false;
};
} // namespace

std::shared_ptr<wnd_detail::ControlProc> MakeMonthCalProc()
{
    return std::make_shared<MonthCalProc>();
}

std::shared_ptr<wnd_detail::ControlProc> MakeDateTimeProc()
{
    return std::make_shared<DateTimeProc>();
}

namespace
{
// The wrappers' side of MCM_SETRANGE/DTM_SETRANGE: a null bound is left out.
BOOL SendDateRange(CWnd& control, UINT message, const SYSTEMTIME* minimum, const SYSTEMTIME* maximum)
{
    SYSTEMTIME limits[2];
    DWORD flags = 0;
    if (minimum != nullptr)
    {
        limits[0] = *minimum;
        flags |= GDTR_MIN;
    }
    if (maximum != nullptr)
    {
        limits[1] = *maximum;
        flags |= GDTR_MAX;
    }
    return static_cast<BOOL>(control.SendMessage(message, flags, reinterpret_cast<LPARAM>(limits)));
}

// The wrappers' side of MCM_GETRANGE/DTM_GETRANGE: the GDTR_* flags of the bounds set.
DWORD QueryDateRange(const CWnd& control, UINT message, SYSTEMTIME* minimum, SYSTEMTIME* maximum)
{
    SYSTEMTIME limits[2];
    const auto flags = static_cast<DWORD>(
        const_cast<CWnd&>(control).SendMessage(message, 0, reinterpret_cast<LPARAM>(limits)));
    if (minimum != nullptr)
        *minimum = limits[0];
    if (maximum != nullptr)
        *maximum = limits[1];
    return flags;
}
} // namespace
} // namespace ctl_detail

// ---------------------------------------------------------------------------
// Wrappers.

BOOL CMonthCalCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(MONTHCAL_CLASS, "", style | WS_CHILD, rect, parent, id);
}

BOOL CMonthCalCtrl::SetCurSel(const SYSTEMTIME& time)
{
    return static_cast<BOOL>(SendMessage(MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&time)));
}

BOOL CMonthCalCtrl::GetCurSel(SYSTEMTIME& time) const
{
    return static_cast<BOOL>(
        const_cast<CMonthCalCtrl*>(this)->SendMessage(MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&time)));
}

BOOL CMonthCalCtrl::SetRange(const SYSTEMTIME* minimum, const SYSTEMTIME* maximum)
{
    return ctl_detail::SendDateRange(*this, MCM_SETRANGE, minimum, maximum);
}

DWORD CMonthCalCtrl::GetRange(SYSTEMTIME* minimum, SYSTEMTIME* maximum) const
{
    return ctl_detail::QueryDateRange(*this, MCM_GETRANGE, minimum, maximum);
}

COLORREF CMonthCalCtrl::SetColor(int part, COLORREF color)
{
    return static_cast<COLORREF>(
        SendMessage(MCM_SETCOLOR, static_cast<WPARAM>(part), static_cast<LPARAM>(color)));
}

COLORREF CMonthCalCtrl::GetColor(int part) const
{
    return static_cast<COLORREF>(
        const_cast<CMonthCalCtrl*>(this)->SendMessage(MCM_GETCOLOR, static_cast<WPARAM>(part)));
}

void CMonthCalCtrl::SetToday(const SYSTEMTIME* time)
{
    SendMessage(MCM_SETTODAY, 0, reinterpret_cast<LPARAM>(time));
}

BOOL CDateTimeCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(DATETIMEPICK_CLASS, "", style | WS_CHILD, rect, parent, id);
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* time) const
{
    return static_cast<DWORD>(
        const_cast<CDateTimeCtrl*>(this)->SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* time)
{
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, time != nullptr ? GDT_VALID : GDT_NONE,
                                         reinterpret_cast<LPARAM>(time)));
}

BOOL CDateTimeCtrl::SetRange(const SYSTEMTIME* minimum, const SYSTEMTIME* maximum)
{
    return ctl_detail::SendDateRange(*this, DTM_SETRANGE, minimum, maximum);
}

DWORD CDateTimeCtrl::GetRange(SYSTEMTIME* minimum, SYSTEMTIME* maximum) const
{
    return ctl_detail::QueryDateRange(*this, DTM_GETRANGE, minimum, maximum);
}

BOOL CDateTimeCtrl::SetFormat(const char* format)
{
    return static_cast<BOOL>(SendMessage(DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(format)));
}
