/*
 * Runs the cycle of editing and entering a symbol for the derived headers. Typing reaches
 * OnSymbolEdited, which shows Load; OnOK then commits the text to m_currentSymbol and notifies the
 * derived class, while OnCancel restores the box from m_currentSymbol. A completion or a lookup
 * result takes the same OK path. The derived class has to call BindSymbolEntry before the controls
 * are used.
 */
#include "options/headers/SymbolEntry.h"

#include "ui/theme/VisualManager.h"

CSymbolEntryDialog::CSymbolEntryDialog(UINT templateId, CWnd* parent)
    : CMXThemedDialog(templateId, parent),
      m_symbolBox([this](const std::string& text) { OnCompletionSelected(text); }), m_lookupButton('A')
{
    m_symbolBox.m_textChanged = [this] { OnSymbolEdited(); };
    m_symbolBox.m_escape = [this](CComboCompletion*, const std::string&) { OnCancel(); };
    m_symbolBox.m_candidateSource = [](std::set<std::string>& candidates)
    { FillFromSymbolHistory(candidates); };
}

void CSymbolEntryDialog::BindSymbolEntry()
{
    m_symbolBox.SubclassDlgItem(kSymbolBoxId, this);
    m_lookupButton.SubclassDlgItem(kLookupId, this);
    m_load.SubclassDlgItem(kLoadId, this);
}

void CSymbolEntryDialog::StyleLookupButton()
{
    m_lookupButton.m_nFlatStyle = CMFCButton::BUTTONSTYLE_NOBORDERS;
    m_lookupButton.SetTooltip("Symbol Lookup");
}

void CSymbolEntryDialog::OnColorSchemeChanged()
{
    if (m_load.GetSafeHwnd() != nullptr)
        m_load.SetFaceColor(GetColorScheme().actionButtonFace);
}

std::string CSymbolEntryDialog::BoxText() const
{
    std::string text;
    if (m_symbolBox.GetSafeHwnd() != nullptr)
        m_symbolBox.GetWindowText(text);
    return text;
}

// Returns early when nothing changes, so the derived class hears of each change once. It is told
// before m_loadShown is set, so IsLoadShown still gives the old state during that call.
void CSymbolEntryDialog::ShowLoad(bool show)
{
    if (m_loadShown == show)
        return;
    NotifyLoadButton(show);
    m_loadShown = show;
    if (m_load.GetSafeHwnd() != nullptr)
        m_load.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSymbolEntryDialog::OnSymbolEdited()
{
    if (m_busy || m_loadShown)
        return;
    ShowLoad(true);
}

void CSymbolEntryDialog::OnCompletionSelected(const std::string& text)
{
    m_symbolBox.SetText(text, false);
    OnOK();
}

// The base class's OnOK is not called, so entering a symbol does not close the dialog.
void CSymbolEntryDialog::OnOK()
{
    const std::string text = BoxText();
    if (text.empty())
        return;
    ShowLoad(false);
    m_currentSymbol = symbol_entry::Trimmed(text);
    // A copy is passed because the callee may alter its argument; m_currentSymbol stays as
    // entered.
    std::string entered = m_currentSymbol;
    NotifySymbolEntered(entered);
}

void CSymbolEntryDialog::OnCancel()
{
    m_symbolBox.SetText(m_currentSymbol, false);
    ShowLoad(false);
}

void CSymbolEntryDialog::OnSymbolLookup()
{
    OpenSymbolLookup(m_lookup, BoxText(), GetParent(),
                     [this](const std::string& symbol) { OnLookupResult(symbol); });
}

void CSymbolEntryDialog::OnLookupResult(const std::string& symbol)
{
    // Posted, so that the lookup has gone before the symbol loads.
    if (!symbol.empty())
    {
        m_symbolBox.SetText(symbol, false);
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    else
    {
        PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

bool CSymbolEntryDialog::TakeLookupKey(const MSG* msg)
{
    // GetKeyState is negative while a key is down, so 0 or more means Shift is up.
    if (msg == nullptr || msg->message != WM_KEYDOWN || msg->wParam != symbol_entry::kLookupKey ||
        GetKeyState(VK_SHIFT) >= 0)
        return false;
    SendMessage(WM_COMMAND, MAKEWPARAM(kLookupId, BN_CLICKED), 0);
    return true;
}

BOOL CSymbolEntryDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kLookupId && HIWORD(wParam) == BN_CLICKED)
    {
        OnSymbolLookup();
        return TRUE;
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}
