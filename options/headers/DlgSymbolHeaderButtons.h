#pragma once
// The option skew view's header: the symbol entry of the option views'
// symbol header (box, lookup, "Load", name and last price) with, in place of
// the volatility texts, one push-like button per volatility reference line
// (5, 20, 45, 60 and 90-day historical volatility, or an estimate button in
// the other template) and a menu button for the continuous implied
// volatility of calls, of puts or their mean. Pressing one tells the owner
// which line the user chose and its value.
//
// The header connects to nothing itself: its owner connects the slots to its
// own signals (on the UI thread) and fills the three functions.

#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "options/headers/DlgSymbolHeader.h"
#include "platform/menus/Menu.h"

#include <functional>
#include <memory>
#include <string>

// Reference line codes: which volatility line the owner draws.
using defaulthvchangehint_t = int;

class DlgSymbolHeaderButtons : public CSymbolEntryDialog
{
public:
    static constexpr UINT kTemplateId = 523;
    static constexpr UINT kSkewTemplateId = 536;
    static constexpr UINT kMenuId = 4171;
    static constexpr int kNameId = 2081;
    static constexpr int kLastId = 1856;
    static constexpr int kEstimateId = 4162;
    static constexpr int kHv5Id = 4160;
    static constexpr int kHv20Id = 4163;
    static constexpr int kHv45Id = 4168;
    static constexpr int kHv60Id = 4164;
    static constexpr int kHv90Id = 4165;
    static constexpr int kCivId = 4166;
    static constexpr int kCivCallsCommand = 4167;
    static constexpr int kCivPutsCommand = 4169;
    static constexpr int kCivMeanCommand = 4170;

    enum : defaulthvchangehint_t
    {
        lineNone = 0,
        lineEstimate = 1,
        lineHv20 = 2,
        lineHv60 = 3,
        lineHv90 = 4,
        lineCivCalls = 5,
        lineCivPuts = 6,
        lineCivMean = 7,
        lineHv5 = 8,
        lineHv45 = 9,
    };

    using LineChosenFunction =
        std::function<void(defaulthvchangehint_t line, double value, const bool& flag, const CPoint& anchor)>;

    explicit DlgSymbolHeaderButtons(CWnd* parent);
    ~DlgSymbolHeaderButtons() override;

    LoadButtonFunction onLoadButton;
    SymbolEnteredFunction onSymbolEntered;
    // The flag is always false; the anchor is the pressed button's lower-left corner on the screen.
    LineChosenFunction onLineChosen;

    // Slots for the owner's signals (UI thread).
    void OnSymbolChanged(const std::string& symbol);
    void OnVolatilityRecord(const SymbolHeaderResponse& record);
    void SetSelectedLine(defaulthvchangehint_t line);

    bool HasHv5Button() const { return m_hasHv5; }
    bool HasEstimateButton() const { return m_hasEstimate; }
    defaulthvchangehint_t GetSelectedLine() const { return m_selectedLine; }
    int GetCivMode() const { return m_civMode; }
    CMXMenuButton& GetCivButton() { return m_civButton; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void NotifyLoadButton(bool shown) override;
    void NotifySymbolEntered(std::string& symbol) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct LineButton
    {
        int id;
        defaulthvchangehint_t line;
        const char* label;
    };
    static const LineButton kHistoricalButtons[5];

    CMXButton* LineButtonOf(int id);
    void OnHistoricalButton(const LineButton& button);
    void OnCivButton();
    double CivValue(int mode) const;
    const char* CivLabel(int mode) const;
    void ShowCivText();
    void ChooseLine(int id, defaulthvchangehint_t line, double value);

    bool m_boxFocused = false;
    CMXButton m_estimate;
    CMXButton m_hv5;
    CMXButton m_hv20;
    CMXButton m_hv45;
    CMXButton m_hv60;
    CMXButton m_hv90;
    CMXMenuButton m_civButton;
    double m_civCalls = 0.0;
    double m_civPuts = 0.0;
    bool m_hasHv5 = false;
    bool m_hasEstimate = false;
    defaulthvchangehint_t m_selectedLine = lineNone;
    int m_civMode = lineCivMean;
    CMenu m_menu;
};
