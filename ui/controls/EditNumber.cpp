#include "ui/controls/EditNumber.h"

#include "core/util/DisplayFormat.h"
#include "core/util/TextUtils.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/FieldRefusal.h"
#include "platform/system/Clipboard.h"
#include "platform/system/Shell.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace
{
bool IsFractionFormat(int code)
{
    return code >= 5001 && code <= 5999;
}

// A number never needs more characters than this.
constexpr std::size_t kMostNumberChars = 32;

bool IsNumberDigit(unsigned c)
{
    return c >= '0' && c <= '9';
}

// Whether `text` holds one of `chars` outside [start, end).
bool HoldsOutside(std::string_view text, int start, int end, std::string_view chars)
{
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
    {
        if (i >= start && i < end)
            continue;
        if (chars.find(text[static_cast<size_t>(i)]) != std::string_view::npos)
            return true;
    }
    return false;
}

// Whether `text` holds one of `chars` at or after `from`.
bool HoldsFrom(std::string_view text, int from, std::string_view chars)
{
    for (int i = from; i < static_cast<int>(text.size()); ++i)
        if (chars.find(text[static_cast<size_t>(i)]) != std::string_view::npos)
            return true;
    return false;
}

// The decimals limit: the text after typing must not carry more than `code`
// characters after its first point.
bool WithinDecimals(std::string_view text, int start, int end, unsigned c, int code)
{
    std::string result(text.substr(0, static_cast<size_t>(start)));
    result += static_cast<char>(c);
    result += text.substr(static_cast<size_t>(end));
    const size_t point = result.find('.');
    return point == std::string::npos || static_cast<int>(result.size() - point - 1) <= code;
}
} // namespace

bool NumberCharAccepted(std::string_view text, int start, int end, unsigned c, int formatCode,
                        bool allowNegative)
{
    if (c == 8 || c == 9 || c == 13 || c == 27)
        return true;
    // Select all (Ctrl+A), copy, paste, cut, redo and undo type nothing; a paste is
    // checked as a whole when it arrives.
    if (c == 1 || c == 3 || c == 22 || c == 24 || c == 25 || c == 26)
        return true;
    const bool fraction = IsFractionFormat(formatCode);
    if (c == '.' && formatCode == 0)
        return false;
    if (c == '-' && !allowNegative)
        return false;
    if (!fraction && (c == ' ' || c == '/'))
        return false;
    const int length = static_cast<int>(text.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    if (start == 0)
    {
        if (IsNumberDigit(c))
            return true;
        if (c == '-')
            return !HoldsFrom(text, end, "-");
        if (c == '.')
            return !HoldsFrom(text, end, ". ");
        return false;
    }
    if (c == '.')
    {
        if (HoldsOutside(text, start, end, ". "))
            return false;
    }
    else if (c == ' ')
    {
        if (HoldsOutside(text, start, end, " ."))
            return false;
    }
    else if (c == '/')
    {
        if (HoldsOutside(text, start, end, "/."))
            return false;
    }
    else if (!IsNumberDigit(c))
        return false;
    if (fraction || formatCode == 0)
        return true;
    return WithinDecimals(text, start, end, c, formatCode);
}

bool NumberPasteAccepted(std::string_view text, int start, int end, std::string_view pasted, int formatCode,
                         bool allowNegative)
{
    const size_t first = pasted.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return false;
    pasted = pasted.substr(first, pasted.find_last_not_of(" \t\r\n") - first + 1);
    const int length = static_cast<int>(text.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    // Typed one character after another, each over the caret the last one left.
    std::string result(text);
    int caret = start;
    int selectionEnd = end;
    for (char c : pasted)
    {
        if (!NumberCharAccepted(result, caret, selectionEnd, static_cast<unsigned char>(c), formatCode,
                                allowNegative) ||
            static_cast<unsigned char>(c) < 0x20)
            return false;
        result.replace(static_cast<size_t>(caret), static_cast<size_t>(selectionEnd - caret), 1, c);
        selectionEnd = ++caret;
    }
    return result.size() <= kMostNumberChars;
}

CEditNumber::CEditNumber(int formatCode, bool allowNegative) : m_allowNegative(allowNegative)
{
    SetNumberFormat(formatCode);
}

void CEditNumber::SetNumberFormat(int code)
{
    m_formatCode = code;
    m_fractionMode = IsFractionFormat(code);
}

void CEditNumber::SelectAllAndShow()
{
    SetSel(0, -1);
}

void CEditNumber::ForgetRefusalWhenEmpty()
{
    if (m_refusedTyping && GetWindowTextLength() == 0)
        m_refusedTyping = false;
}

BOOL CEditNumber::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_SYSCHAR)
        return TRUE;
    if (msg->message == WM_LBUTTONDOWN && !m_clicked)
    {
        SetFocus();
        SelectAllAndShow();
        m_clicked = true;
        return TRUE;
    }
    return CMXEdit::PreTranslateMessage(msg);
}

LRESULT CEditNumber::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CHAR:
    {
        std::string text;
        GetWindowText(text);
        int start = 0;
        int end = 0;
        GetSel(start, end);
        const unsigned c = static_cast<unsigned>(wParam);
        // Past a number's length a typed character is refused like any other, so a long text
        // typed or committed at once stops at the box.
        const bool full =
            c >= 0x20 && text.size() - static_cast<std::size_t>(std::max(0, end - start)) >= kMostNumberChars;
        if (full || !NumberCharAccepted(text, start, end, c, m_formatCode, m_allowNegative))
        {
            MessageBeep(0xFFFFFFFF);
            // The digits typed after a refused letter would make another number ("1e308" would
            // read 1308): the entry is refused as a whole until it is typed afresh.
            if (c >= 0x20)
                m_refusedTyping = true;
            return 0;
        }
        if (c >= 0x20 && start == 0 && end == static_cast<int>(text.size()))
            m_refusedTyping = false; // typed over the whole text: a fresh entry
        const LRESULT result = CMXEdit::WindowProc(message, wParam, lParam);
        ForgetRefusalWhenEmpty();
        return result;
    }
    case WM_SETTEXT:
        m_refusedTyping = false;
        return CMXEdit::WindowProc(message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
    {
        const LRESULT result = CMXEdit::WindowProc(message, wParam, lParam);
        ForgetRefusalWhenEmpty();
        return result;
    }
    case WM_PASTE:
    {
        // A text that could not have been typed ("1e308", "-5" where no minus
        // is allowed) is refused whole, never pasted in part.
        std::string text;
        GetWindowText(text);
        int start = 0;
        int end = 0;
        GetSel(start, end);
        if ((GetStyle() & ES_READONLY) == 0 &&
            !NumberPasteAccepted(text, start, end, GetClipboardText(256), m_formatCode, m_allowNegative))
        {
            MessageBeep(0xFFFFFFFF);
            return 0;
        }
        if (start == 0 && end == static_cast<int>(text.size()))
            m_refusedTyping = false;
        return CMXEdit::WindowProc(message, wParam, lParam);
    }
    case WM_SETFOCUS:
    {
        const LRESULT result = CMXEdit::WindowProc(message, wParam, lParam);
        SelectAllAndShow();
        return result;
    }
    case WM_KILLFOCUS:
        m_clicked = false;
        return CMXEdit::WindowProc(message, wParam, lParam);
    default:
        return CMXEdit::WindowProc(message, wParam, lParam);
    }
}

double GetEditValue(CWnd* window)
{
    if (window == nullptr || window->GetSafeHwnd() == nullptr)
        return 0.0;
    std::string text;
    window->GetWindowText(text);
    // "inf", "nan" and numbers past a double's range hold no number a field can use.
    const double value = ParseFraction(text);
    return std::isfinite(value) ? value : 0.0;
}

void SetEditValue(CEditNumber* edit, double value)
{
    if (edit == nullptr || value == DBL_MIN)
        return;
    std::string text;
    FormatPrice(text, value, edit->GetNumberFormat());
    edit->SetWindowText(text.c_str());
}

bool ReadEditValue(CWnd* window, double& value)
{
    if (window == nullptr || window->GetSafeHwnd() == nullptr)
        return false;
    std::string text;
    window->GetWindowText(text);
    if (text.find_first_of("0123456789") == std::string::npos ||
        text.find_first_not_of("0123456789.-/ ") != std::string::npos)
        return false;
    const double parsed = ParseFraction(text);
    if (!std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

void DDX_EditNumber(CDataExchange* dx, CEditNumber& edit, double& value)
{
    if (!dx->m_bSaveAndValidate)
    {
        SetEditValue(&edit, value);
        return;
    }
    DDX_EditNumberSave(dx, edit.GetDlgCtrlID(), value);
    if (edit.HoldsRefusedTyping())
        DDV_Fail(dx, "Please enter a number.");
}

void DDX_EditNumberSave(CDataExchange* dx, int id, double& value)
{
    if (!dx->m_bSaveAndValidate)
        return;
    double read = 0;
    if (!ReadEditValue(dx->PrepareEditCtrl(id), read))
        DDV_Fail(dx, "Please enter a number.");
    value = read;
}
