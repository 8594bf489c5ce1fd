#include "platform/dialogs/DataExchange.h"

#include "platform/base/ControlMessages.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/window/Wnd.h"

#include <QMessageBox>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace dlg_detail
{
namespace
{
DataExchangeMessageHook& Hook()
{
    static DataExchangeMessageHook hook;
    return hook;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string ControlText(CDataExchange* dx, int id)
{
    std::string text;
    dx->PrepareEditCtrl(id)->GetWindowText(text);
    return text;
}

bool ParseLong(const std::string& text, long long* value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoll(t.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

std::string FormatDouble(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.15g", value);
    return buffer;
}

bool IsRadio(CWnd& wnd)
{
    return ctl_detail::ClassNameOf(wnd) == WC_BUTTON &&
           (wnd.SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON) != 0;
}
} // namespace
} // namespace dlg_detail

void SetDataExchangeMessageHook(DataExchangeMessageHook hook)
{
    dlg_detail::Hook() = std::move(hook);
}

void ShowDataExchangeMessage(const std::string& message)
{
    if (dlg_detail::Hook())
        dlg_detail::Hook()(message);
    else
        QMessageBox::warning(nullptr, QString(), QString::fromStdString(message));
}

CDataExchange::CDataExchange(CWnd* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog)
{
}

CWnd* CDataExchange::PrepareCtrl(int id)
{
    CWnd* control = m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr)
        throw CUserException(); // a dialog without the control it exchanges: a programming fault
    m_idLastControl = id;
    m_bEditLastControl = FALSE;
    return control;
}

CWnd* CDataExchange::PrepareEditCtrl(int id)
{
    CWnd* control = PrepareCtrl(id);
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail()
{
    if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl))
    {
        control->SetFocus();
        if (m_bEditLastControl)
            control->SendMessage(EM_SETSEL, 0, -1);
    }
    throw CUserException();
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    if (!dx->m_bSaveAndValidate)
    {
        dx->PrepareEditCtrl(id)->SetWindowText(std::to_string(value));
        return;
    }
    long long parsed = 0;
    if (!dlg_detail::ParseLong(dlg_detail::ControlText(dx, id), &parsed) || parsed < INT32_MIN ||
        parsed > INT32_MAX)
    {
        ShowDataExchangeMessage("Please enter an integer.");
        dx->Fail();
    }
    value = static_cast<int>(parsed);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
    if (!dx->m_bSaveAndValidate)
    {
        dx->PrepareEditCtrl(id)->SetWindowText(std::to_string(value));
        return;
    }
    long long parsed = 0;
    if (!dlg_detail::ParseLong(dlg_detail::ControlText(dx, id), &parsed) || parsed < 0 || parsed > UINT32_MAX)
    {
        ShowDataExchangeMessage("Please enter a positive integer.");
        dx->Fail();
    }
    value = static_cast<UINT>(parsed);
}

void DDX_Text(CDataExchange* dx, int id, double& value)
{
    if (!dx->m_bSaveAndValidate)
    {
        dx->PrepareEditCtrl(id)->SetWindowText(dlg_detail::FormatDouble(value));
        return;
    }
    const std::string text = dlg_detail::Trimmed(dlg_detail::ControlText(dx, id));
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which no field of the program can hold.
    if (text.empty() || errno == ERANGE || end == nullptr || *end != '\0' || !std::isfinite(parsed))
    {
        ShowDataExchangeMessage("Please enter a number.");
        dx->Fail();
    }
    value = parsed;
}

void DDX_Text(CDataExchange* dx, int id, std::string& value)
{
    CWnd* control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        control->GetWindowText(value);
    else
        control->SetWindowText(value);
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    CWnd* control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(control->SendMessage(BM_GETCHECK));
    else
        control->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
}

void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    CWnd* first = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    bool started = false;
    for (CWnd* control : ctl_detail::GroupOf(*first))
    {
        started = started || control == first; // the group starts at `first`
        if (!started || !dlg_detail::IsRadio(*control))
            continue;
        if (dx->m_bSaveAndValidate)
        {
            if (control->SendMessage(BM_GETCHECK) == BST_CHECKED && value == -1)
                value = index;
        }
        else
            control->SendMessage(BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
        ++index;
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    CWnd* control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(control->SendMessage(CB_GETCURSEL));
    else
        control->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

void DDX_CBString(CDataExchange* dx, int id, std::string& value)
{
    CWnd* control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
    {
        control->GetWindowText(value);
        return;
    }
    // Select the first item starting with the text; a drop-down combo shows the text anyway.
    const LRESULT found = control->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(value.c_str()));
    if (found == CB_ERR && (control->GetStyle() & 0x3) != CBS_DROPDOWNLIST)
        control->SetWindowText(value);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index)
{
    CWnd* control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(control->SendMessage(LB_GETCURSEL));
    else
        control->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (control.GetSafeHwnd() != nullptr)
        return;
    CWnd* item = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(item->GetSafeHwnd()))
        throw CUserException(); // already wrapped by another object of the program
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum)
{
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum))
        return;
    char message[128];
    std::snprintf(message, sizeof(message), "Please enter an integer between %d and %d.", minimum, maximum);
    ShowDataExchangeMessage(message);
    dx->Fail();
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minimum, UINT maximum)
{
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum))
        return;
    char message[128];
    std::snprintf(message, sizeof(message), "Please enter an integer between %u and %u.", minimum, maximum);
    ShowDataExchangeMessage(message);
    dx->Fail();
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum)
{
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum))
        return;
    ShowDataExchangeMessage("Please enter a number between " + dlg_detail::FormatDouble(minimum) + " and " +
                            dlg_detail::FormatDouble(maximum) + ".");
    dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int maxChars)
{
    if (!dx->m_bSaveAndValidate)
    {
        if (CWnd* control = dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl))
            control->SendMessage(EM_SETLIMITTEXT, static_cast<WPARAM>(maxChars));
        return;
    }
    if (static_cast<int>(value.size()) <= maxChars)
        return;
    ShowDataExchangeMessage("Please enter no more than " + std::to_string(maxChars) + " characters.");
    dx->Fail();
}
