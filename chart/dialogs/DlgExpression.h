#pragma once
// The symbol bar at the upper left corner of every chart view: a symbol box
// with completion, the symbol-lookup button, a period box, a button that shows
// or hides the chart's tool bars, and a "Load" button that shows only while
// the user is entering something (the bar is then wider). The user types a
// symbol (or a compound "=" expression) and a period and confirms; the bar
// hands both to its owner through one handler. Whenever the chart announces a
// new symbol or interval, the bar shows them. A modeless child of the view.

#include "ui/controls/Button.h"
#include "ui/controls/ComboCompletion.h"
#include "ui/controls/ThemedDialog.h"

#include <functional>
#include <memory>
#include <string>

class CChartInfo;
class DlgSymbolLookup;

// What a chart view announces after its symbol or interval changed.
struct ChartCriteria
{
    std::string symbol;
    int interval = 0;
};

// The period box: interval texts, free text allowed.
class CPeriodComboBox : public CMXComboBox
{
};

class CDlgExpression : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 131;
    static constexpr int kSymbolId = 1002;
    static constexpr int kLookupId = 1581;
    static constexpr int kPeriodId = 1003;
    static constexpr int kToolBarId = 34606;
    // Sent to the parent by the tool-bar button.
    static constexpr UINT kToggleToolBarsCommand = 34607;

    using SymbolHandler = std::function<void(const std::string& symbol, int period)>;

    CDlgExpression();
    ~CDlgExpression() override;

    BOOL Create(CWnd* parent);

    // Set by the owner: gets every confirmed symbol and period.
    SymbolHandler m_symbolHandler;

    // The chart's announcements.
    void OnCriteria(const ChartCriteria& criteria);
    void OnChartInfo(CChartInfo& chart);

    // Starts an entry from the keyboard of the chart: the bar expands and
    // takes the focus.
    void BeginSymbolEntry(const std::string& text);
    void BeginPeriodEntry(int period, bool exact);

    void SetToolBarButton(bool toolBarsShown);
    void ApplyColors();

    void Expand();
    void Collapse();
    bool IsExpanded() const { return m_expanded; }
    // The size the owner lays the bar out with.
    CSize GetCurrentSize() const { return m_expanded ? m_expandedSize : m_compactSize; }

    const std::string& GetSymbol() const { return m_symbol; }
    int GetPeriod() const { return m_period; }
    bool IsLookupOpen() const { return m_lookup != nullptr; }
    DlgSymbolLookup* GetLookup() const { return m_lookup.get(); }
    CComboCompletion& GetSymbolBox() { return m_symbolBox; }
    CPeriodComboBox& GetPeriodBox() { return m_periodBox; }
    CMXGlyphButton& GetToolBarButton() { return m_toolBarButton; }

    BOOL OnInitDialog() override;
    // Enter and "Load": confirm the entry. The bar never ends itself.
    void OnOK() override;
    // Escape: back to what the chart announced last.
    void OnCancel() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnColorSchemeChanged() override { ApplyColors(); }

private:
    class Suppress;

    void OnPeriodChosen();
    void OnLookup();
    void OnLookupResult(const std::string& symbol);
    std::string GetBoxText(CWnd& box) const;
    void ShowPeriod(int period);
    void Hand(const std::string& symbol, int period);

    CComboCompletion m_symbolBox;
    CPeriodComboBox m_periodBox;
    CMXGlyphButton m_lookupButton;
    CMXGlyphButton m_toolBarButton;
    CMXButton m_loadButton;
    std::shared_ptr<DlgSymbolLookup> m_lookup;
    std::string m_symbol;
    int m_period = 0;
    bool m_suppress = false;
    bool m_expanded = true;
    CSize m_compactSize;
    CSize m_expandedSize;
};
