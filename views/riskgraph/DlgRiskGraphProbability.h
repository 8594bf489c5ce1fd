#pragma once
// "Risk Graph Settings": edits a copy of the probability settings and the
// update delay. Typing a volatility picks "Custom", typing a rate unchecks
// "Use LIBOR"; with "Use LIBOR" checked the rate taken is the three-month
// rate whatever the edit shows. The caller reads `m_criteria` and
// `m_updateDelay` back after IDOK. UI thread only.

#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "ui/controls/ColorSwatch.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/LineEdit.h"
#include "ui/controls/ThemedDialog.h"
#include "views/riskgraph/RiskGraphProbabilityCriteria.h"

#include <cstdint>

class DlgRiskGraphProbability : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 394;
    static constexpr int kDisplayProbabilityId = 1947;
    static constexpr int kQuartersId = 1905;
    static constexpr int kShadeId = 1957;
    static constexpr int kProbabilityId = 1810;
    static constexpr int kColorId = 1846;
    static constexpr int kVolatilitySourceId = 1032;
    static constexpr int kVolatilityId = 4208;
    static constexpr int kRateId = 1948;
    static constexpr double kMaxProbabilityPercent = 99.9999;
    static constexpr double kMinVolatilityPercent = 0;
    static constexpr double kMaxVolatilityPercent = 1000;
    static constexpr double kMinRatePercent = -100;
    static constexpr double kMaxRatePercent = 100;
    static constexpr int kUseLiborId = 1951;
    static constexpr int kUpdateDelayId = 1950;
    static constexpr int kStrikeZoneId = 1033;
    static constexpr int kMarkersId = 2167;
    static constexpr int kMinUpdateDelay = 1;
    static constexpr int kMaxUpdateDelay = 60;

    DlgRiskGraphProbability(const RiskGraphProbabilityCriteria& criteria, const SymbolHeaderResponse& header,
                            CWnd* parent);

    BOOL OnInitDialog() override;

    RiskGraphProbabilityCriteria m_criteria;
    std::int32_t m_updateDelay = 2; // seconds

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void OnVolatilitySourceChanged();
    void ShowLiborRate();
    void WriteText(int id, const std::string& text);
    int SelectedSourceData() const;
    void CreateMarkerControl();

    SymbolHeaderResponse m_header;
    int m_customIndex = -1;
    CPenStyle m_pen;
    bool m_writing = false;
    CEditNumber m_probabilityEdit{4, false};
    CEditNumber m_rateEdit{4, false};
    ColorSwatch m_color;
    CMarkerEdit m_markers;
};
