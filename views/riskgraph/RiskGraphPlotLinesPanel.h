#pragma once
// The editor of the risk graph's four plot lines under the plot: a header band
// above four rows, the expiration line first. Each row edits one line's style,
// date, volatility source and values and interest rate; the panel hands every
// change to the view's setter and shows what the view echoes back. A row that
// is writing its own controls, or reporting its own change, ignores the echo.
// UI thread only.

#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "platform/controls/CommonControls.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/DatePickerButton.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/LineStyleComboBox.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "views/riskgraph/RiskGraphDialogSignals.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The panel's number rules, apart from any window.
namespace plotline_rules
{
constexpr double kLowestVolatility = 0.01;
constexpr double kHighestVolatility = 15.0;
constexpr double kHighestOffset = 15.0;
constexpr double kHighestRate = 0.2;
// Per-leg edits a row offers: the spread editors' limit. Further legs keep their values unshown.
constexpr int kMostLegEdits = 8;

// A typed volatility (percent) as a fraction within its bounds: [0.01, 15], or [-15, 15] for
// the offset; an empty text gives 0.01 (the offset 0).
double VolatilityFromText(const std::string& text, bool offset);
// A typed rate (percent) as a fraction within [0, 0.2]; an empty text gives `currentRate`.
double RateFromText(const std::string& text, double currentRate);
// The fraction in percent with two decimals, without the locale; "N/A" for a value that is
// not finite.
std::string PercentText(double fraction);
// The row's days-to-expiration text for a date (-1: today) and a spread's earliest expiration
// (0: no option legs).
std::string DaysText(std::int32_t expiration, std::int32_t date, std::int32_t today, bool expirationLine);
// "Exp n: mm/dd/yy", or "Exp n: N/A" without an expiration.
std::string ExpirationLabel(int number, std::int32_t expiration);
// The combo's captions by type; compare mode offers no per-leg or net-spread type.
std::vector<RiskGraphPlotLineData::VolatilityType> OfferedTypes(bool compareMode);
const char* TypeCaption(RiskGraphPlotLineData::VolatilityType type);
} // namespace plotline_rules

class RiskGraphPlotLine : public CWnd
{
public:
    using Type = RiskGraphPlotLineData::VolatilityType;
    struct Callbacks
    {
        std::function<void(bool styleOnly)> changed;
        std::function<void(Type, std::vector<double>)> firstLine;
        std::function<void(Type, std::vector<double>)> apply;
        std::function<bool(Type, std::vector<double>&)> request;
    };

    static constexpr UINT kEnableId = 3105;
    static constexpr UINT kStyleId = 2137;
    static constexpr UINT kDateCheckId = 3101;
    static constexpr UINT kDateId = 3076;
    static constexpr UINT kDateSliderId = 3071;
    static constexpr UINT kTypeId = 3061;
    static constexpr UINT kFirstValueId = 3081;
    static constexpr UINT kFirstSpinId = 3117;
    static constexpr UINT kVolatilitySliderId = 3089;
    static constexpr UINT kResetAllId = 3093;
    static constexpr UINT kRateCheckId = 3113;
    static constexpr UINT kRateId = 3109;
    static constexpr UINT kRateSpinId = 4213;

    RiskGraphPlotLine(bool expirationLine, Callbacks callbacks);
    ~RiskGraphPlotLine() override;

    // Shows the record; ignored while the row writes its own controls.
    void SetData(const RiskGraphPlotLineData& data);
    const RiskGraphPlotLineData& GetData() const { return m_data; }
    void SetSpreads(const std::vector<OptionSpreadData>& spreads, RiskGraphCommon::RiskGraphMode mode);
    void SetNetVolatility(double percent);
    void ApplySymbolHeader();
    // Takes the type and values from another row, without notifying; custom rows keep theirs.
    void ApplyVolatility(Type type, const std::vector<double>& volatilities);
    void RefreshLegVolatilities();
    void PlaceRateControls(int x);
    // The right edge of the volatility controls.
    int GetVolatilityRight() const { return m_volatilityRight; }
    // An edit being typed in gets its leaving handling.
    void CommitEdits();

    // Controls, for the panel's layout and tests.
    CEditNumber* GetValueEdit(int index) const;
    int GetValueEditCount() const { return static_cast<int>(m_values.size()); }
    CEditNumber& GetRateEdit() { return m_rate; }
    CMXComboBox& GetTypeCombo() { return m_type; }
    LineStyleComboBox& GetStyleCombo() { return m_style; }
    const std::string& GetDaysText(int index) const
    {
        return m_spreadDays.at(static_cast<std::size_t>(index));
    }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    // Sets the updating flag for a handler's run; false when it is set already.
    class Updating;

    void ShowData();
    void RebuildEdits(bool available);
    void ShowValues(bool available);
    void FillTypes();
    void SelectType();
    void ShowDate();
    void RecomputeDays();
    void Notify(bool styleOnly);
    void CheckEnable();
    bool IsPerLeg() const;
    bool IsSingleValueType() const;
    double FirstFiniteOr(double fallback) const;
    void OnTypeChosen(Type type);
    void OnValueTyped(int index);
    void OnRateTyped();
    void OnEditLeft(UINT id);
    void OnSpinStep(UINT spinId, int delta);
    std::int32_t Today() const;

    const bool m_expirationLine;
    Callbacks m_callbacks;
    RiskGraphPlotLineData m_data;
    bool m_updating = false;
    bool m_compareMode = false;
    std::vector<COLORREF> m_spreadColours;
    std::vector<std::string> m_spreadLabels;
    std::vector<std::string> m_spreadDays;
    std::vector<std::int32_t> m_spreadExpirations;
    int m_volatilityRight = 0;

    CMXCheckBox m_enable;
    LineStyleComboBox m_style;
    CMXCheckBox m_dateCheck;
    CMXDatePickerButton m_date;
    CSliderCtrl m_dateSlider;
    CMXComboBox m_type;
    std::vector<std::unique_ptr<CEditNumber>> m_values;
    std::vector<std::unique_ptr<CMXSpinButtonCtrl>> m_spins;
    CSliderCtrl m_volatilitySlider;
    CMXGlyphButton m_resetAll{'n'};
    CMXCheckBox m_rateCheck;
    CEditNumber m_rate{2, false};
    CMXSpinButtonCtrl m_rateSpin;
};

class RiskGraphPlotLinesPanel : public CWnd
{
public:
    static constexpr UINT kResetId = 3093;

    explicit RiskGraphPlotLinesPanel(RiskGraphDialogSignals& hub);
    ~RiskGraphPlotLinesPanel() override;

    void SetPlotLines(RiskGraphPlotLinesData& lines);
    void FirePlotLinesChanged(bool styleOnly);
    void ResetVolatilities();
    void CommitEdits();
    bool GetVolatilities(RiskGraphPlotLineData::VolatilityType type, std::vector<double>& out) const;
    void LayoutRows();
    int GetPreferredHeight() const;
    static int GetPreferredWidth() { return 2000; }

    RiskGraphPlotLine& GetRow(int index) { return *m_rows.at(static_cast<std::size_t>(index)); }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void OnSymbolHeader(const SymbolHeaderResponse& header);
    void ApplyVolatility(RiskGraphPlotLineData::VolatilityType type, const std::vector<double>& values);
    int RowHeight() const;

    std::function<void(RiskGraphPlotLinesData&, bool)> m_setPlotLines;
    std::function<double()> m_netVolatility;
    std::function<bool(std::vector<double>&)> m_legVolatilities;
    std::vector<boost::signals2::scoped_connection> m_connections;
    std::vector<std::unique_ptr<RiskGraphPlotLine>> m_rows;
    SymbolHeaderResponse m_header;
    bool m_headerApplied = false;
    CMXGlyphButton m_reset{'n'};
    int m_rateX = 0;
};
