/*
 * Turns a press on a volatility button into a call to onLineChosen with the line's code, its value
 * and a screen anchor, and fills the buttons from the records the owner pushes in. OnInitDialog
 * binds the controls the template has, after which the slots can write to them. OnSymbolChanged
 * blanks the figures until OnVolatilityRecord brings those of the symbol in the box. OnCommand
 * sorts the presses, and those on volatility buttons end in ChooseLine. The selected line is kept
 * apart from that path and changes through SetSelectedLine.
 */
#include "options/headers/DlgSymbolHeaderButtons.h"

#include "core/util/NumberText.h"
#include "ui/theme/VisualManager.h"

#include <utility>

// The order is tied to the values array in OnVolatilityRecord, which is paired with this table by
// index. Each label ends in two line breaks, which puts the figure on the third line, and
// OnHistoricalButton cuts the label off again to read the figure.
const DlgSymbolHeaderButtons::LineButton DlgSymbolHeaderButtons::kHistoricalButtons[5] = {
    {kHv5Id, lineHv5, "5 Day HV\n\n"},    {kHv20Id, lineHv20, "20 Day HV\n\n"},
    {kHv45Id, lineHv45, "45 Day HV\n\n"}, {kHv60Id, lineHv60, "60 Day HV\n\n"},
    {kHv90Id, lineHv90, "90 Day HV\n\n"},
};

DlgSymbolHeaderButtons::DlgSymbolHeaderButtons(CWnd* parent) : CSymbolEntryDialog(kTemplateId, parent) {}

DlgSymbolHeaderButtons::~DlgSymbolHeaderButtons()
{
    m_menu.DestroyMenu();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL DlgSymbolHeaderButtons::OnInitDialog()
{
    // The two templates differ in the first line button: bind what exists.
    m_hasHv5 = GetDlgItem(kHv5Id) != nullptr;
    m_hasEstimate = GetDlgItem(kEstimateId) != nullptr;
    if (m_hasHv5)
        m_hv5.SubclassDlgItem(kHv5Id, this);
    if (m_hasEstimate)
        m_estimate.SubclassDlgItem(kEstimateId, this);
    m_hv20.SubclassDlgItem(kHv20Id, this);
    m_hv45.SubclassDlgItem(kHv45Id, this);
    m_hv60.SubclassDlgItem(kHv60Id, this);
    m_hv90.SubclassDlgItem(kHv90Id, this);
    m_civButton.SubclassDlgItem(kCivId, this);
    BindSymbolEntry();
    CSymbolEntryDialog::OnInitDialog();

    StyleLookupButton();
    for (const LineButton& button : kHistoricalButtons)
        SetDlgItemText(button.id, button.label);
    if (m_hasEstimate)
        SetDlgItemText(kEstimateId, "Estimate\nNet Spread\nVolatility");
    // The popup's handle still belongs to m_menu, so m_menu has to stay loaded as long as the
    // button can open it.
    if (m_menu.LoadMenu(kMenuId))
        m_civButton.m_hMenu = GetSubMenu(m_menu, 0);
    // A click on the face then counts as a press with menu result 0, which OnCivButton takes as
    // the current mode.
    m_civButton.m_bDefaultClick = TRUE;
    ShowCivText();
    OnColorSchemeChanged();
    return TRUE;
}

CMXButton* DlgSymbolHeaderButtons::LineButtonOf(int id)
{
    switch (id)
    {
    case kHv5Id:
        return m_hasHv5 ? &m_hv5 : nullptr;
    case kHv20Id:
        return &m_hv20;
    case kHv45Id:
        return &m_hv45;
    case kHv60Id:
        return &m_hv60;
    case kHv90Id:
        return &m_hv90;
    default:
        return nullptr;
    }
}

void DlgSymbolHeaderButtons::OnSymbolChanged(const std::string& symbol)
{
    // While m_busy is set, OnSymbolEdited ignores any change notice the box raises for the text
    // written here.
    m_busy = true;
    m_symbolBox.SetText(symbol, false);
    m_currentSymbol = symbol;
    SetDlgItemText(kNameId, "");
    SetDlgItemText(kLastId, "");
    for (const LineButton& button : kHistoricalButtons)
    {
        if (LineButtonOf(button.id) != nullptr)
            SetDlgItemText(button.id, button.label);
    }
    SetDlgItemText(kCivId, CivLabel(m_civMode));
    m_busy = false;
}

double DlgSymbolHeaderButtons::CivValue(int mode) const
{
    if (mode == lineCivCalls)
        return m_civCalls;
    if (mode == lineCivPuts)
        return m_civPuts;
    // With calls at 30 and puts at 34 the mean is 32.
    return (m_civCalls + m_civPuts) * 0.5;
}

const char* DlgSymbolHeaderButtons::CivLabel(int mode) const
{
    if (mode == lineCivCalls)
        return "Continuous\nIV Calls\n";
    if (mode == lineCivPuts)
        return "Continuous\nIV Puts\n";
    return "Continuous\nIV Mean\n";
}

void DlgSymbolHeaderButtons::ShowCivText()
{
    SetDlgItemText(kCivId,
                   (CivLabel(m_civMode) + FormatDoubleOrDefault(CivValue(m_civMode), 0.0, "")).c_str());
}

void DlgSymbolHeaderButtons::OnVolatilityRecord(const SymbolHeaderResponse& record)
{
    // A late record for a symbol the user has since left, or is typing over, is dropped.
    if (GetSafeHwnd() == nullptr || BoxText() != record.symbol)
        return;
    const double values[] = {record.hv5, record.hv20, record.hv45, record.hv60, record.hv90};
    for (int i = 0; i < 5; ++i)
    {
        const LineButton& button = kHistoricalButtons[i];
        if (LineButtonOf(button.id) != nullptr)
            SetDlgItemText(button.id,
                           (std::string(button.label) + FormatDoubleOrDefault(values[i], 0.0, "")).c_str());
    }
    m_civCalls = record.civCall;
    m_civPuts = record.civPut;
    ShowCivText();
}

// Checks one line's button and unchecks the others. lineNone is ignored, so a selection can be
// replaced but not cleared here. lineEstimate is remembered and unchecks the rest, but no button
// is checked for it. A continuous line also switches m_civMode and the menu button's text.
void DlgSymbolHeaderButtons::SetSelectedLine(defaulthvchangehint_t line)
{
    if (line == lineNone || line == m_selectedLine)
        return;
    m_selectedLine = line;
    for (const LineButton& button : kHistoricalButtons)
    {
        if (CMXButton* b = LineButtonOf(button.id))
            b->SetCheck(BST_UNCHECKED);
    }
    m_civButton.SetCheck(BST_UNCHECKED);
    for (const LineButton& button : kHistoricalButtons)
    {
        if (button.line == line)
        {
            if (CMXButton* b = LineButtonOf(button.id))
                b->SetCheck(BST_CHECKED);
            return;
        }
    }
    if (line == lineCivCalls || line == lineCivPuts || line == lineCivMean)
    {
        m_civMode = line;
        ShowCivText();
        m_civButton.SetCheck(BST_CHECKED);
    }
}

// Reports the choice without touching m_selectedLine or any check mark.
void DlgSymbolHeaderButtons::ChooseLine(int id, defaulthvchangehint_t line, double value)
{
    CRect rect;
    if (CWnd* button = GetDlgItem(id))
        button->GetWindowRect(&rect);
    const bool flag = false;
    const CPoint anchor(rect.left, rect.bottom);
    if (onLineChosen)
        onLineChosen(line, value, flag, anchor);
}

// Reads the value back from the button's own text: with 31.5 under the 20-day label, cutting the
// label leaves 31.5 to parse. A button without a figure passes 1.0 instead.
void DlgSymbolHeaderButtons::OnHistoricalButton(const LineButton& button)
{
    std::string text;
    GetDlgItemText(button.id, text);
    const std::string label = button.label;
    if (const auto at = text.find(label); at != std::string::npos)
        text = text.substr(at + label.size());
    const double value = text.empty() ? 1.0 : TextToNumber(text);
    ChooseLine(button.id, button.line, value);
}

void DlgSymbolHeaderButtons::OnCivButton()
{
    switch (m_civButton.m_nMenuResult)
    {
    case kCivCallsCommand:
        m_civMode = lineCivCalls;
        break;
    case kCivPutsCommand:
        m_civMode = lineCivPuts;
        break;
    case kCivMeanCommand:
        m_civMode = lineCivMean;
        break;
    default:
        break; // a click on the face: the current mode
    }
    if (m_civButton.m_nMenuResult != 0)
    {
        ShowCivText();
        m_civButton.SetCheck(BST_CHECKED);
    }
    ChooseLine(kCivId, m_civMode, CivValue(m_civMode));
}

void DlgSymbolHeaderButtons::NotifyLoadButton(bool shown)
{
    if (onLoadButton)
        onLoadButton(shown);
}

void DlgSymbolHeaderButtons::NotifySymbolEntered(std::string& symbol)
{
    if (onSymbolEntered)
        onSymbolEntered(symbol);
}

BOOL DlgSymbolHeaderButtons::PreTranslateMessage(MSG* msg)
{
    if (msg == nullptr)
        return FALSE;
    // The lookup key goes first, so it works whether or not Load is shown and before the parent
    // can take it.
    if (TakeLookupKey(msg))
        return TRUE;
    // During an edit Escape and Enter become Cancel and OK, and other messages skip the parent, so
    // its key handling cannot take what the user types.
    if (m_loadShown)
    {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        {
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return TRUE;
        }
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        {
            SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return TRUE;
        }
        return CSymbolEntryDialog::PreTranslateMessage(msg);
    }
    // The click position is relative to the window that was hit, so it is converted to screen
    // coordinates before the comparison with the box. The click that gives focus is swallowed;
    // m_boxFocused then lets further clicks through until CBN_KILLFOCUS clears it in OnCommand.
    if (msg->message == WM_LBUTTONDOWN && !m_boxFocused && m_symbolBox.GetSafeHwnd() != nullptr)
    {
        CPoint point(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
        CRect box;
        m_symbolBox.GetWindowRect(&box);
        if (CWnd* target = CWnd::FromHandle(msg->hwnd))
        {
            target->ClientToScreen(&point);
            if (box.PtInRect(point))
            {
                m_symbolBox.SetFocus();
                m_boxFocused = true;
                return TRUE;
            }
        }
    }
    if (CWnd* parent = GetParent(); parent != nullptr && parent->PreTranslateMessage(msg))
        return TRUE;
    return CSymbolEntryDialog::PreTranslateMessage(msg);
}

BOOL DlgSymbolHeaderButtons::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == CBN_KILLFOCUS && id == kSymbolBoxId)
        m_boxFocused = false;
    if (code == BN_CLICKED)
    {
        if (id == kEstimateId && m_hasEstimate)
        {
            // The estimate button has no figure to read, so a fixed 1.0 is passed.
            ChooseLine(kEstimateId, lineEstimate, 1.0);
            return TRUE;
        }
        if (id == kCivId)
        {
            OnCivButton();
            return TRUE;
        }
        for (const LineButton& button : kHistoricalButtons)
        {
            if (button.id == id && LineButtonOf(id) != nullptr)
            {
                OnHistoricalButton(button);
                return TRUE;
            }
        }
    }
    return CSymbolEntryDialog::OnCommand(wParam, lParam);
}
