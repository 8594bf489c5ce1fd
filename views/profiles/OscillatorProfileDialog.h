#pragma once
// "Oscillator Profile": the crossover settings every chart of the oscillator profile uses,
// edited as one set. The highlight count is refused outside 1 to 100.

#include "chart/ColorComboBox.h"
#include "ui/controls/ThemedDialog.h"
#include "views/profiles/OscillatorProfileChart.h"

class CDlgPropOscProfile : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4498;
    static constexpr int kCompletedBarsId = 1022;
    static constexpr int kQualifiedId = 4549;
    static constexpr int kLevelId = 1019;
    static constexpr int kAudibleAlertId = 1652;
    static constexpr int kCrossUpColorId = 1646;
    static constexpr int kCrossDownColorId = 1647;
    static constexpr int kHighlightBarsId = 1265;
    static constexpr int kHighlightSpinId = 1558;

    CDlgPropOscProfile(const OscProfileCrossoverSettings& settings, CWnd* parent);

    // The edited values; after OK they are the ones accepted.
    const OscProfileCrossoverSettings& GetSettings() const { return m_settings; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    OscProfileCrossoverSettings m_settings;
    CColorComboBox m_crossUpColor;
    CColorComboBox m_crossDownColor;
};
