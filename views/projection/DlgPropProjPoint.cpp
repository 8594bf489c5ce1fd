/*
 * Moves one point's date and value between the dialog's public fields and its two controls. The
 * caller sets the fields before the dialog runs; DoDataExchange then fills the controls from them
 * and, on saving, reads the controls back. The fields hold local seconds while the picker works in
 * SYSTEMTIME, so each passage goes through one of the two helpers.
 */
#include "views/projection/DlgPropProjPoint.h"

#include "core/util/DateTime.h"
#include "platform/dialogs/DataExchange.h"

namespace projection_dialog
{
SYSTEMTIME ToSystemTime(std::int32_t t)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(t, year, month, day, hour, minute, second);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    return st;
}

std::int32_t FromSystemTime(const SYSTEMTIME& st)
{
    return MakeLocalTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}
} // namespace projection_dialog

CDlgPropProjPoint::CDlgPropProjPoint(CWnd* parent) : CDialog(kTemplateId, parent) {}

void CDlgPropProjPoint::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kValueId, m_value);
    DDX_Text(dx, kValueId, value);
    // A price or a volatility in the line's display scale.
    DDV_MinMaxDouble(dx, value, -kValueLimit, kValueLimit);
    DDX_Control(dx, kDateId, m_date);
    if (dx->m_bSaveAndValidate)
    {
        SYSTEMTIME st{};
        // When the picker reports no valid time, date keeps its former value.
        if (m_date.GetTime(&st) == GDT_VALID)
            date = projection_dialog::FromSystemTime(st);
    }
    else if (date != 0)
    {
        const SYSTEMTIME st = projection_dialog::ToSystemTime(date);
        m_date.SetTime(&st);
    }
}

BOOL CDlgPropProjPoint::OnInitDialog()
{
    // Must come first: the base call runs the data exchange that attaches m_date to its window,
    // which EnableWindow and SetRange need.
    CDialog::OnInitDialog();
    if (dateDisabled)
    {
        m_date.EnableWindow(FALSE);
    }
    else
    {
        const SYSTEMTIME low = projection_dialog::ToSystemTime(earliest);
        const SYSTEMTIME high = projection_dialog::ToSystemTime(latest);
        // A null pointer leaves that side of the range open, so a zero bound means no limit.
        m_date.SetRange(earliest != 0 ? &low : nullptr, latest != 0 ? &high : nullptr);
    }
    return TRUE;
}
