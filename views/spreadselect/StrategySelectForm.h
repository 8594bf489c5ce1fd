#pragma once
// The strategy builder's criteria strip (dialog 560): target price and date, how the target date
// is found, results per type, "Max Risk", "Hide Losers", the P&L volatility, "Go" and "Update".
// Every control writes straight into the engine that owns the form; the engine refreshes the
// controls through the show operations. UI thread only.

#include "ui/controls/Button.h"
#include "ui/controls/ThemedDialog.h"

#include <string>
#include <vector>

class StrategySelectInfo;

class CStrategySelectForm : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 560;
    static constexpr int kGoId = IDOK;
    static constexpr int kUpdateId = 3;
    static constexpr int kTargetPriceId = 1808;
    static constexpr int kTargetDateId = 4546;
    static constexpr int kTargetDateModeId = 4049;
    static constexpr int kSelectDateLabelId = 4548;
    static constexpr int kDateButtonId = 1950;
    static constexpr int kVolatilityLabelId = 1586;
    static constexpr int kVolatilitySourceId = 1263;
    static constexpr int kCustomVolatilityLabelId = 1657;
    static constexpr int kLengthLabelId = 1583;
    static constexpr int kCustomVolatilityId = 1929;
    static constexpr int kHvLengthId = 1067;
    static constexpr int kHvLengthSpinId = 1068;
    static constexpr int kExpModeId = 4048;
    static constexpr int kMinStrikeRangeId = 1034;
    static constexpr int kResultCountId = 2154;
    static constexpr int kResultCountSpinId = 2155;
    static constexpr int kMoneynessId = 2073;
    static constexpr int kMaxRiskCheckId = 2171;
    static constexpr int kMaxRiskId = 1908;
    static constexpr int kHideLosersId = 2142;
    static constexpr int kPnlSourceId = 3061;
    static constexpr int kPnlVolatilityId = 3081;
    static constexpr int kHideRiskGraphId = 2162;

    CStrategySelectForm(StrategySelectInfo* owner, CWnd* parent);
    ~CStrategySelectForm() override;

    // Creates the child window under the view.
    BOOL CreateForm(CWnd* parent);
    int GetFormHeight() const { return m_height; }

    // Show operations.
    void EnableControls(bool enable);
    void ShowTargetPrice();
    void ShowPickedDate();
    void ShowTargetDate();
    void ShowResultCount();
    void ShowMaxRiskCheck();
    void ShowMaxRisk();
    void ShowHideLosers();
    void ShowVolatility();
    void ShowPnlVolatility();
    void ShowExpirationMode();
    void FillMinStrikeRanges(const std::vector<double>& choices);
    void SelectMinStrikeRange();
    void UpdateTargetDateMode();
    void UpdateVolatilityFields();
    void EnableUpdate(bool enable);

    // Read operations (0 for a form without a window).
    double GetTargetPrice() const;
    int GetHvLength() const;
    double GetCustomVolatility() const;
    double GetPnlVolatility() const;

    // The handlers of the message map, by control and notification.
    void OnControl(int id, int notification);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override {}

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // "Go" reads the criteria first: the target price and each shown number must be in range,
    // else the field is named and no search starts.
    void DoDataExchange(CDataExchange* dx) override;
    void OnColorSchemeChanged() override;

private:
    bool HasWindow() const { return GetSafeHwnd() != nullptr; }
    void SetText(int id, const std::string& text);
    std::string GetText(int id) const;
    double ReadDouble(int id) const;
    void Show(int id, bool show);
    void SelectItem(int id, int index);
    int GetSelection(int id) const;
    void ApplyButtonColors();

    StrategySelectInfo* m_owner;
    int m_height = 0;
    bool m_updating = false;
    CMXButton m_goButton;
    CMXButton m_updateButton;
};

// "%02d/%02d/%02d" of a local date; empty for -1.
std::string FormatStrategyDate(std::int32_t date);
