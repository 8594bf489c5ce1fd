/*
 * Edits and list choices reach OnChildNotify as notification codes: typing refills the list
 * through Complete, a list choice goes to Commit. Enter and Esc are caught earlier, in
 * PreTranslateMessage. These paths share m_completionOn, which is off while Complete works so that
 * the notifications it causes do not start another refill. They also share m_lastCommitted, the
 * text that comes back when the list closes without a choice.
 */
#include "ui/controls/ComboCompletion.h"

#include "core/data/SymbolHistory.h"
#include "core/data/SymbolText.h"

#include <algorithm>
#include <cctype>

void FillFromSymbolHistory(std::set<std::string>& candidates)
{
    if (SymbolHistory* history = SymbolHistory::Instance())
        candidates = history->GetRecentSet();
}

CComboCompletion::CComboCompletion(Selection selection)
    : m_selection(std::move(selection)), m_textLimit(kMaxSymbolLength)
{
}

void CComboCompletion::PreSubclassWindow()
{
    CMXComboBox::PreSubclassWindow();
    LimitText(m_textLimit);
}

void CComboCompletion::SetTextLimit(int limit)
{
    // Kept even without a window: PreSubclassWindow applies the stored limit once there is one.
    m_textLimit = limit;
    if (GetSafeHwnd() != nullptr)
        LimitText(limit);
}

std::set<std::string> CComboCompletion::FreshCandidates() const
{
    std::set<std::string> candidates;
    if (m_candidateSource)
        m_candidateSource(candidates);
    return candidates;
}

// The window shows the text as given while the committed copy is upper case: "ibm" shows "ibm" and
// commits "IBM". With `complete`, Complete then writes "IBM" into the window as well. Neither the
// history nor the selection callback hears of it.
void CComboCompletion::SetText(const std::string& text, bool complete)
{
    SetWindowText(text.c_str());
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    m_lastCommitted = upper;
    if (complete)
        Complete(upper);
}

void CComboCompletion::Complete(const std::string& text)
{
    if (!m_completionOn || GetSafeHwnd() == nullptr)
        return;
    ResetContent();
    const DWORD selection = GetEditSel();
    bool any = false;
    if (m_candidateSource)
    {
        for (const std::string& candidate : FreshCandidates())
        {
            // For "IB" this keeps "IBM" and skips "AIB" and the shorter "I". An empty text matches
            // every candidate that is not empty.
            if (candidate.empty() || candidate.compare(0, text.size(), text) != 0)
                continue;
            AddString(candidate.c_str());
            any = true;
        }
    }
    // Refilling the list must not run the completion again.
    m_completionOn = false;
    ShowDropDown(any ? TRUE : FALSE);
    // Clearing the selection also clears the edit field, so the text must be written back after
    // it.
    SetCurSel(-1);
    SetWindowText(text.c_str());
    SetEditSel(LOWORD(selection), HIWORD(selection));
    // Called while completion is off, so a callback that calls Complete gets an immediate return.
    if (m_textChanged)
        m_textChanged();
    m_completionOn = true;
}

void CComboCompletion::FillAll()
{
    ResetContent();
    for (const std::string& candidate : FreshCandidates())
        AddString(candidate.c_str());
    // The cursor stays visible over the dropped list.
    SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void CComboCompletion::Commit(const std::string& text)
{
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(text);
    if (m_selection)
    {
        // Set before the callback runs, so GetLastCommitted already gives the new text inside it.
        m_lastCommitted = text;
        m_selection(text);
    }
}

void CComboCompletion::OnSelEndOk()
{
    std::string text;
    // The edit field does not hold the chosen item yet at this notification, so the text is read
    // from the list.
    const int index = GetCurSel();
    if (index >= 0 && index < GetCount())
        GetLBText(index, text);
    else
        GetWindowText(text);
    Commit(text);
}

void CComboCompletion::OnCloseUp()
{
    std::string text;
    GetWindowText(text);
    // With "IBM" committed and "MS" typed, closing the list brings "IBM" back. Complete and the
    // Enter key therefore write their text again after ShowDropDown.
    if (!m_lastCommitted.empty() && m_lastCommitted != text)
        SetWindowText(m_lastCommitted.c_str());
}

BOOL CComboCompletion::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN)
    {
        m_completionOn = true;
        if (msg->wParam == VK_RETURN)
        {
            std::string text;
            GetWindowText(text);
            // The selection callback may destroy the combo, so the handle is copied first and no
            // member is touched once the window is gone.
            const HWND handle = GetSafeHwnd();
            Commit(text);
            if (!::IsWindow(handle))
                return TRUE;
            ShowDropDown(FALSE);
            SetWindowText(text.c_str());
            SetEditSel(0, -1);
            return TRUE;
        }
        if (msg->wParam == VK_ESCAPE)
        {
            ShowDropDown(FALSE);
            if (m_escape)
            {
                // A copy, so the callback's argument stays valid if it commits another text or
                // destroys the combo.
                const std::string last = m_lastCommitted;
                m_escape(this, last);
                return TRUE;
            }
        }
    }
    return CMXComboBox::PreTranslateMessage(msg);
}

BOOL CComboCompletion::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_COMMAND)
        return CMXComboBox::OnChildNotify(message, wParam, lParam, result);
    switch (HIWORD(wParam))
    {
    case CBN_EDITCHANGE:
    {
        std::string text;
        GetWindowText(text);
        Complete(text);
        return TRUE;
    }
    case CBN_DROPDOWN:
        // Off means that Complete is dropping its filtered list, which FillAll would replace with
        // all candidates.
        if (m_completionOn)
            FillAll();
        return TRUE;
    case CBN_SELENDOK:
        OnSelEndOk();
        return TRUE;
    case CBN_CLOSEUP:
        OnCloseUp();
        return TRUE;
    case CBN_EDITUPDATE:
    case CBN_SELCHANGE:
    case CBN_KILLFOCUS:
        return TRUE;
    default:
        return CMXComboBox::OnChildNotify(message, wParam, lParam, result);
    }
}
