#pragma once
// A menu button that shows a date ("mm/dd/yy") and lets the user pick
// another in the pop-up calendar, which opens below it on a press. A changed
// date goes to the owner (else the parent) as WM_NOTIFY DTN_DATETIMECHANGE
// from the button; receivers read the new date from the button. Dates are
// local seconds of a day start (-1: none / no limit). UI thread only.

#include "ui/controls/Button.h"

#include <cstdint>

class CMXDatePickerButton : public CMXMenuButton
{
public:
    CMXDatePickerButton();

    // -1 means today.
    void SetDate(std::int32_t date);
    std::int32_t GetDate() const { return m_date; }

    // Set by the owner before the user opens the calendar; -1: no limit.
    std::int32_t m_earliestDate = -1;
    std::int32_t m_latestDate = -1;

    // Opens the calendar below the button and takes a changed day; what a press does.
    void PickDate();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The calendar's answer: IDOK with the chosen OLE date, else IDCANCEL.
    // Tests replace it to stand in for the user.
    virtual int RunCalendar(double& chosen, double earliest, double latest, CPoint screen);

private:
    void ShowDate();
    void NotifyOwner();

    std::int32_t m_date = -1;
};
