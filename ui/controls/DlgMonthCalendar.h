#pragma once
// A borderless pop-up month calendar (dialog 410) shown at a screen point: a
// day picked ends it with IDOK and the chosen date; Esc, the program losing
// the focus, or a click anywhere else in the program ends it with IDCANCEL.
// The click that closes it is taken by the closing (it would otherwise land
// on a window the modal calendar keeps disabled, or reopen the calendar from
// the button that opened it); other applications' input is never watched.
// One calendar is open at a time. Dates are OLE dates (days since
// 1899-12-30), 0 meaning none. UI thread only.

#include "platform/controls/CommonControls.h"
#include "ui/controls/ThemedDialog.h"

#include <cstdint>

// The OLE date of a calendar day at 00:00; 0 for an invalid day.
double OleDateFromDay(int year, int month, int day);
// The calendar day of an OLE date (its time of day ignored); false for 0 or out of range.
bool DayFromOleDate(double date, int& year, int& month, int& day);

class CDlgMonthCalendar : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 410;
    static constexpr int kCalendarId = 2101;

    // (x, y): the screen point of the pop-up's top-left corner.
    CDlgMonthCalendar(int x, int y, CWnd* parent);
    ~CDlgMonthCalendar() override;

    // Set by the owner before DoModal; the chosen date is written on IDOK.
    double m_chosenDate = 0;
    double m_earliestDate = 0;
    double m_latestDate = 0;

    // The calendar that is open now, or null.
    static CDlgMonthCalendar* GetOpenCalendar();
    CMonthCalCtrl& GetCalendar() { return m_calendar; }

    BOOL OnInitDialog() override;
    // The calendar's selection becomes the chosen date.
    void OnOK() override;
    void OnCancel() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyColors();
    // Closes the calendar for a press outside it; false lets the press through.
    bool OnProgramPress(HWND target);
    void Release();
    void CloseWith(int result);

    int m_x;
    int m_y;
    CMonthCalCtrl m_calendar;
    UINT_PTR m_watch = 0;
    bool m_closed = false;
};
