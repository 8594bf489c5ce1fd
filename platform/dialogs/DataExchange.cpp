/*
 * Moves values between a dialog's controls and its variables and checks them on saving. Each DDX
 * function takes its direction from m_bSaveAndValidate and fetches its control through PrepareCtrl
 * or PrepareEditCtrl, which record the id. The DDV functions receive no id and act on that record,
 * so a check must come straight after the DDX call of its own field. On a refusal DDV_Fail names
 * the field, shows the message and calls Fail, whose CUserException skips the rest of the
 * exchange; variables stored before it keep their new values.
 */
#include "platform/dialogs/DataExchange.h"

#include "platform/base/ControlMessages.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/dialogs/FieldRefusal.h"
#include "platform/window/Wnd.h"

#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace dlg_detail
{
namespace
{
// A local static, so it exists at the first call, even one made while other statics are being
// initialised. An empty function means the plain message box.
DataExchangeMessageHook& Hook()
{
    static DataExchangeMessageHook hook;
    return hook;
}

// Strips blanks and tabs only, not line breaks; text made of nothing else gives an empty string.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Reads through PrepareEditCtrl, so the id is recorded before the caller parses and Fail can
// return to this control.
std::string ControlText(CDataExchange* dx, int id)
{
    std::string text;
    dx->PrepareEditCtrl(id)->GetWindowText(text);
    return text;
}

// The whole text must be a decimal number: for "12a" `end` stops at the 'a' and the text is
// refused. The range of the target type is left to the caller.
bool ParseLong(const std::string& text, long long* value)
{
    const std::string t = Trimmed(text);
    // strtoll would leave `end` on the terminator of an empty text, and it would pass as 0.
    if (t.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would refuse a good
    // number.
    errno = 0;
    *value = std::strtoll(t.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

// Fifteen significant digits in plain decimal notation: what the edit shows
// must read back, and typed exponents are refused.
std::string FormatDouble(double value)
{
    // Infinity and NaN have no form the user could type back, so the edit stays empty.
    if (!std::isfinite(value))
        return {};
    char buffer[400];
    const std::to_chars_result general =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 15);
    // Fifteen digits hide binary noise: 0.1 + 0.2 shows as 0.3. Very large or small values come
    // out with an exponent here and go on to the fixed form.
    if (general.ec == std::errc() && std::find(buffer, general.ptr, 'e') == general.ptr)
        return std::string(buffer, general.ptr);
    // Without a precision to_chars writes the shortest digits that read back as the same value:
    // 1e15 becomes 1000000000000000 and 0.00001 stays 0.00001. The buffer holds the more than 300
    // digits of the largest double.
    const std::to_chars_result fixed =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    return fixed.ec == std::errc() ? std::string(buffer, fixed.ptr) : std::string();
}

// A static's text as a field name: no mnemonic marks, no trailing colon.
std::string LabelText(CWnd& label)
{
    std::string text;
    label.GetWindowText(text);
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    text = Trimmed(text);
    while (!text.empty() && (text.back() == ':' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The label a user reads for the control: the static text just before it in
// the dialog's order (spin buttons and hidden labels passed over); else a
// static just left of it on its line; else the nearest one above it in its
// column (a table's header). Empty when there is none.
std::string FieldLabel(CDataExchange* dx)
{
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl);
    if (control == nullptr)
        return {};
    for (CWnd* w = control->GetWindow(GW_HWNDPREV); w != nullptr; w = w->GetWindow(GW_HWNDPREV))
    {
        const std::string name = ctl_detail::ClassNameOf(*w);
        const bool hidden = (w->GetStyle() & WS_VISIBLE) == 0;
        if (name == UPDOWN_CLASS || (name == WC_STATIC && hidden))
            continue; // a spin button, or a label of controls that share the place
        if (name == WC_STATIC)
            if (std::string text = LabelText(*w); !text.empty())
                return text;
        // Any other window ends the walk, so a second edit in a row does not take the label that
        // belongs to the first.
        break;
    }
    // A label further to the left belongs to the row, not to this field.
    constexpr int kLabelGap = 24;
    CRect own;
    control->GetWindowRect(&own);
    std::string left;
    std::string above;
    int leftGap = INT_MAX;
    int aboveGap = INT_MAX;
    for (CWnd* child : dx->m_pDlgWnd->GetChildren())
    {
        if (child == control || (child->GetStyle() & WS_VISIBLE) == 0 ||
            ctl_detail::ClassNameOf(*child) != WC_STATIC)
            continue;
        const std::string text = LabelText(*child);
        if (text.empty())
            continue;
        CRect r;
        child->GetWindowRect(&r);
        const bool sameLine = r.top < own.bottom && r.bottom > own.top;
        const bool sameColumn = r.left < own.right && r.right > own.left;
        // An overlap of two pixels is tolerated. The first match must lie within kLabelGap, later
        // ones must be nearer: with own.left at 100, a label ending at 90 has gap 10 and is taken,
        // one ending at 70 has gap 30 and is not.
        if (sameLine && r.right <= own.left + 2 && own.left - r.right < std::min(leftGap, kLabelGap))
        {
            leftGap = own.left - r.right;
            left = text;
        }
        else if (sameColumn && r.bottom <= own.top + 2 && own.top - r.bottom < aboveGap)
        {
            // Upwards there is no distance limit, since a table's header may be many rows away;
            // the nearest one wins.
            aboveGap = own.top - r.bottom;
            above = text;
        }
    }
    return !left.empty() ? left : above;
}

// Group boxes, check boxes and push buttons share the class name, so the control's dialog code has
// to tell a radio button apart.
bool IsRadio(CWnd& wnd)
{
    return ctl_detail::ClassNameOf(wnd) == WC_BUTTON &&
           (wnd.SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON) != 0;
}
} // namespace
} // namespace dlg_detail

// Accepts one optional sign, digits and at most one point, whatever the locale: "+1.5", "-.5" and
// "5." pass; "1,5", "1e3" and "+-1" do not.
bool ParseTypedNumber(const std::string& text, double* value)
{
    std::string t = dlg_detail::Trimmed(text);
    const bool plus = !t.empty() && t[0] == '+';
    // from_chars does not accept a leading plus.
    if (plus)
        t.erase(0, 1);
    const size_t digitsFrom = (!plus && !t.empty() && t[0] == '-') ? 1 : 0;
    const std::string body = t.substr(digitsFrom);
    // from_chars would also take "inf", "nan" and exponents, so the characters are checked first.
    if (body.find_first_not_of("0123456789.") != std::string::npos ||
        body.find_first_of("0123456789") == std::string::npos || body.find('.') != body.rfind('.'))
        return false;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), *value);
    return error == std::errc() && end == t.data() + t.size() && std::isfinite(*value);
}

// Replaces the earlier hook; an empty one brings back the plain message box.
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
    // This throws in both directions and shows no message: UpdateData just returns FALSE.
    if (control == nullptr)
        throw CUserException(); // a dialog without the control it exchanges: a programming fault
    m_idLastControl = id;
    m_bEditLastControl = FALSE;
    return control;
}

CWnd* CDataExchange::PrepareEditCtrl(int id)
{
    CWnd* control = PrepareCtrl(id);
    // Set after PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail()
{
    if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl))
    {
        control->SetFocus();
        // The range 0 to -1 selects the whole text, so the next typing replaces it.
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
    // Parsing in a wider type lets 2147483648 be read and then refused by range, not wrapped.
    // DDV_Fail does not return, so a refused entry leaves `value` as it was.
    if (!dlg_detail::ParseLong(dlg_detail::ControlText(dx, id), &parsed) || parsed < INT32_MIN ||
        parsed > INT32_MAX)
    {
        DDV_Fail(dx, "Please enter an integer.");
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
    // Zero passes; -1 and 4294967296 are refused.
    if (!dlg_detail::ParseLong(dlg_detail::ControlText(dx, id), &parsed) || parsed < 0 || parsed > UINT32_MAX)
    {
        DDV_Fail(dx, "Please enter a positive integer.");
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
    double parsed = 0;
    if (!ParseTypedNumber(dlg_detail::ControlText(dx, id), &parsed))
        DDV_Fail(dx, "Please enter a number.");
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

// Carries the button state as it is, so a three-state box can also yield 2.
void DDX_Check(CDataExchange* dx, int id, int& value)
{
    CWnd* control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(control->SendMessage(BM_GETCHECK));
    else
        control->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
}

// Only radio buttons take an index; other controls in the group are skipped. With radios A, B, C
// and a static between A and B, a checked B gives 1. Loading -1 unchecks them all.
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

// The value -1 means no selection in both directions.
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
    // A drop-down list has no edit for free text, so an unmatched value is not written there.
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

// Works in either direction and does nothing once attached, so repeated UpdateData calls are
// harmless. It must run before `control` is used as a window.
void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (control.GetSafeHwnd() != nullptr)
        return;
    CWnd* item = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(item->GetSafeHwnd()))
        throw CUserException(); // already wrapped by another object of the program
}

// Builds texts such as "Width: Please enter an integer." The focus moves after the message has
// been shown, and Fail comes last because it throws.
void DDV_Fail(CDataExchange* dx, const std::string& message)
{
    const std::string label = dlg_detail::FieldLabel(dx);
    ShowDataExchangeMessage(label.empty() ? message : label + ": " + message);
    dx->Fail();
}

// Both bounds are allowed values. The check runs on saving only, after the DDX call has already
// stored the value.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum)
{
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum))
        return;
    DDV_Fail(dx, "Please enter an integer between " + std::to_string(minimum) + " and " +
                     std::to_string(maximum) + ".");
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minimum, UINT maximum)
{
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum))
        return;
    DDV_Fail(dx, "Please enter an integer between " + std::to_string(minimum) + " and " +
                     std::to_string(maximum) + ".");
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum)
{
    // NaN fails both comparisons and is therefore refused.
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum))
        return;
    DDV_Fail(dx, "Please enter a number between " + dlg_detail::FormatDouble(minimum) + " and " +
                     dlg_detail::FormatDouble(maximum) + ".");
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int maxChars)
{
    if (!dx->m_bSaveAndValidate)
    {
        // On loading, the limit goes to the control just prepared, so that typing stops there; the
        // check below still covers text that was not typed.
        if (CWnd* control = dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl))
            control->SendMessage(EM_SETLIMITTEXT, static_cast<WPARAM>(maxChars));
        return;
    }
    if (static_cast<int>(value.size()) <= maxChars)
        return;
    DDV_Fail(dx, "Please enter no more than " + std::to_string(maxChars) + " characters.");
}
