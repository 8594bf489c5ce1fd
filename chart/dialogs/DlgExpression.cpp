/*
 * Joins a symbol box and a period box into one entry bar with a compact and an expanded size.
 * Typing in either box expands it, while confirming, cancelling or an announcement from the chart
 * collapses it again. OK and a pick from the period list both pass through Hand, which remembers
 * the pair and calls the owner's handler, and a lookup result comes back as a posted OK or Cancel.
 * m_suppress marks the bar's own changes to its boxes so that they aren't taken for typing.
 */
#include "chart/dialogs/DlgExpression.h"

#include "chart/dialogs/ChartDialogs.h"
#include "core/data/Interval.h"
#include "core/data/SymbolText.h"
#include "platform/dialogs/DataExchange.h"
#include "ui/controls/DlgSymbolLookup.h"
#include "ui/theme/VisualManager.h"

// Changes the bar makes to its own boxes are not the user's entries.
class CDlgExpression::Suppress
{
public:
    // The earlier value is kept and put back, rather than false, so a guard inside another one
    // doesn't lift the outer one early.
    explicit Suppress(CDlgExpression& bar) : m_bar(bar), m_was(bar.m_suppress) { bar.m_suppress = true; }
    ~Suppress() { m_bar.m_suppress = m_was; }
    Suppress(const Suppress&) = delete;
    Suppress& operator=(const Suppress&) = delete;

private:
    CDlgExpression& m_bar;
    bool m_was;
};

CDlgExpression::CDlgExpression()
    : CMXThemedDialog(kTemplateId), m_symbolBox([this](const std::string&) { OnOK(); })
{
    m_symbolBox.m_candidateSource = FillFromSymbolHistory;
    m_symbolBox.SetTextLimit(kMaxSymbolExpressionLength);
    // A text change from code expands the bar too, unless a Suppress is alive at that moment.
    m_symbolBox.m_textChanged = [this]
    {
        if (!m_suppress)
            Expand();
    };
    m_symbolBox.m_escape = [this](CComboCompletion*, const std::string&) { OnCancel(); };
}

CDlgExpression::~CDlgExpression()
{
    // An open lookup must not answer a bar that is gone.
    if (std::shared_ptr<DlgSymbolLookup> lookup = std::move(m_lookup))
    {
        // The callback captures this bar, so it is cleared before the window is destroyed, which
        // could otherwise still call it.
        lookup->onSymbolChosen = nullptr;
        if (lookup->GetSafeHwnd() != nullptr)
            lookup->DestroyWindow();
    }
}

BOOL CDlgExpression::Create(CWnd* parent)
{
    return CMXThemedDialog::Create(kTemplateId, parent);
}

void CDlgExpression::DoDataExchange(CDataExchange* dx)
{
    CMXThemedDialog::DoDataExchange(dx);
    DDX_Control(dx, kSymbolId, m_symbolBox);
    DDX_Control(dx, kPeriodId, m_periodBox);
    DDX_Control(dx, kLookupId, m_lookupButton);
    DDX_Control(dx, kToolBarId, m_toolBarButton);
    DDX_Control(dx, IDOK, m_loadButton);
}

BOOL CDlgExpression::OnInitDialog()
{
    const BOOL result = CMXThemedDialog::OnInitDialog();
    {
        Suppress quiet(*this);
        FillIntervalCombo(m_periodBox);
    }
    // The template is laid out at the expanded size. The compact bar keeps the height and ends at
    // the left edge of the Load button: with the window at x = 100 and the button at x = 340, it
    // is 240 wide.
    CRect window;
    GetWindowRect(&window);
    m_expandedSize = window.Size();
    CRect load;
    m_loadButton.GetWindowRect(&load);
    m_compactSize = CSize(load.left - window.left, window.Height());

    m_lookupButton.SetGlyph('A');
    m_lookupButton.SetTooltip("Symbol Lookup");
    SetToolBarButton(true);
    ApplyColors();
    // Collapse returns at once unless this flag is set, and the sizes it uses have to be measured
    // by now.
    m_expanded = true;
    Collapse();
    return result;
}

void CDlgExpression::ApplyColors()
{
    if (m_loadButton.GetSafeHwnd() != nullptr)
        m_loadButton.SetFaceColor(GetMXVisualManager()->GetScheme().band0); // the scheme's button face
}

void CDlgExpression::SetToolBarButton(bool toolBarsShown)
{
    if (m_toolBarButton.GetSafeHwnd() == nullptr)
        return;
    m_toolBarButton.SetGlyph(toolBarsShown ? 'F' : 'G');
    m_toolBarButton.SetTooltip(toolBarsShown ? "Hide Tool Bar" : "Show Tool Bar");
    m_toolBarButton.Invalidate();
}

void CDlgExpression::Expand()
{
    if (m_expanded || GetSafeHwnd() == nullptr)
        return;
    m_expanded = true;
    m_loadButton.ShowWindow(SW_SHOW);
    SetWindowPos(nullptr, 0, 0, m_expandedSize.cx, m_expandedSize.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
}

void CDlgExpression::Collapse()
{
    // An already compact bar returns here, so a chart announcement that arrives when nothing is
    // being entered doesn't move the focus to the parent.
    if (!m_expanded || GetSafeHwnd() == nullptr)
        return;
    m_expanded = false;
    m_loadButton.ShowWindow(SW_HIDE);
    SetWindowPos(nullptr, 0, 0, m_compactSize.cx, m_compactSize.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
    if (CWnd* parent = GetParent())
        parent->SetFocus();
}

std::string CDlgExpression::GetBoxText(CWnd& box) const
{
    std::string text;
    if (box.GetSafeHwnd() != nullptr)
        box.GetWindowText(text);
    return text;
}

void CDlgExpression::ShowPeriod(int period)
{
    SelectComboText(&m_periodBox, IntervalText(period));
}

void CDlgExpression::Hand(const std::string& symbol, int period)
{
    // Stored before the call, so a handler that asks GetSymbol or GetPeriod already gets the new
    // values.
    m_symbol = symbol;
    m_period = period;
    if (m_symbolHandler)
        m_symbolHandler(symbol, period);
}

void CDlgExpression::OnCriteria(const ChartCriteria& criteria)
{
    // Declared first so that it covers both box updates below; without it, showing the announced
    // symbol could expand the bar just collapsed.
    Suppress quiet(*this);
    Collapse();
    m_symbol = criteria.symbol;
    m_period = criteria.interval;
    if (m_symbolBox.GetSafeHwnd() == nullptr)
        return;
    m_symbolBox.SetText(criteria.symbol, false);
    ShowPeriod(criteria.interval);
}

void CDlgExpression::OnChartInfo(CChartInfo&)
{
    // A start of -1 removes the selection from the edit part of the combo box.
    if (m_periodBox.GetSafeHwnd() != nullptr)
        m_periodBox.SetEditSel(-1, -1);
    Invalidate();
}

void CDlgExpression::BeginSymbolEntry(const std::string& text)
{
    Expand();
    SetFocus();
    m_symbolBox.SetFocus();
    m_symbolBox.SetText(text, true);
    // The caret goes behind the given text, so typing continues it: after "A" it stands at 1, and
    // a following "B" makes "AB".
    const int end = static_cast<int>(text.size());
    m_symbolBox.SetEditSel(end, end);
}

void CDlgExpression::BeginPeriodEntry(int period, bool exact)
{
    Expand();
    SetFocus();
    m_periodBox.SetFocus();
    if (exact)
    {
        // With exact, the given period is shown and the caret stands behind its first character,
        // so the next key continues the entry. Otherwise the whole text is selected and the next
        // key replaces it.
        Suppress quiet(*this);
        ShowPeriod(period);
        m_periodBox.SetEditSel(1, 1);
    }
    else
        m_periodBox.SetEditSel(0, -1);
}

void CDlgExpression::OnOK()
{
    const std::string symbol = GetBoxText(m_symbolBox);
    // An empty symbol is not handed on, and the bar stays open for the entry.
    if (symbol.empty())
        return;
    Hand(symbol, ParseInterval(GetBoxText(m_periodBox)));
    Collapse();
}

void CDlgExpression::OnCancel()
{
    // Puts back the last pair stored by either OnCriteria or Hand, so a confirmed entry counts
    // even before the chart announces it.
    Suppress quiet(*this);
    if (m_symbolBox.GetSafeHwnd() != nullptr)
        m_symbolBox.SetText(m_symbol, false);
    if (m_periodBox.GetSafeHwnd() != nullptr)
        m_periodBox.SetWindowText(IntervalText(m_period).c_str());
    Collapse();
}

void CDlgExpression::OnPeriodChosen()
{
    // At CBN_SELCHANGE the edit part still holds the old text, so the period is read from the
    // chosen list item.
    const int index = m_periodBox.GetCurSel();
    if (index < 0)
        return;
    std::string period;
    m_periodBox.GetLBText(index, period);
    Hand(GetBoxText(m_symbolBox), ParseInterval(period));
    Collapse();
}

void CDlgExpression::OnLookup()
{
    if (m_lookup)
        return;
    OpenSymbolLookup(m_lookup, GetBoxText(m_symbolBox), GetParent(),
                     [this](const std::string& symbol) { OnLookupResult(symbol); });
}

void CDlgExpression::OnLookupResult(const std::string& symbol)
{
    if (GetSafeHwnd() == nullptr)
        return;
    if (!symbol.empty())
    {
        m_symbolBox.SetWindowText(symbol.c_str());
        // Posted rather than called, so the lookup's callback returns before OnOK runs. An empty
        // symbol means nothing was chosen and cancels the entry the same way.
        PostMessage(WM_COMMAND, IDOK);
    }
    else
        PostMessage(WM_COMMAND, IDCANCEL);
}

BOOL CDlgExpression::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kPeriodId)
    {
        if (code == CBN_SELCHANGE && !m_suppress)
            OnPeriodChosen();
        else if (code == CBN_EDITCHANGE && !m_suppress)
            Expand();
        return TRUE;
    }
    if (id == kLookupId && code == BN_CLICKED)
    {
        OnLookup();
        return TRUE;
    }
    if (id == kToolBarId && code == BN_CLICKED)
    {
        // The parent does the toggling; the glyph and tooltip change only through
        // SetToolBarButton.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, kToggleToolBarsCommand);
        return TRUE;
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}
