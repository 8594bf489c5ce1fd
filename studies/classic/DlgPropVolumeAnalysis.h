/*
 * Combines the dialog and the settings it edits in one class, so the overrides exchange controls
 * directly with inherited members. The ids link those members to the template, and the private
 * controls handle the four pens and the two volume colours.
 */
#pragma once
// The property dialog of the volume analysis: the bands, the alternative
// mode, what is shown with its colours and pens, and clearing the reset bars.

#include "chart/ColorComboBox.h"
#include "studies/classic/VolumeAnalysis.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropVolumeAnalysis : public CStudyDialog, public CVolumeAnalysisProperties
{
public:
    // The ids below must match the controls in this template.
    static constexpr UINT kTemplateId = 4407;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kK1Id = 1964;
    static constexpr int kW1Id = 1965;
    static constexpr int kK2Id = 1966;
    static constexpr int kW2Id = 1967;
    static constexpr int kAlternativeId = 1871;
    // Numbers do not show which controls belong together: this field's spin is 1069, while 1071
    // and 1072 are the field and spin of the shift.
    static constexpr int kMedianPeriodId = 1972;
    static constexpr int kMedianPeriodSpinId = 1069;
    static constexpr int kMedianShiftId = 1071;
    static constexpr int kMedianShiftSpinId = 1072;
    static constexpr int kAccumulateId = 1619;
    static constexpr int kNetSumPeriodId = 1973;
    static constexpr int kNetSumPeriodSpinId = 4609;
    static constexpr int kAccumVolumeId = 1961;
    static constexpr int kPositiveColorId = 1085;
    static constexpr int kNegativeColorId = 1086;
    static constexpr int kAccumDifferenceId = 1968;
    static constexpr int kDifferenceLineId = 1969;
    static constexpr int kAccumMomentumId = 4051;
    static constexpr int kLookbackId = 1074;
    static constexpr int kLookbackSpinId = 1075;
    static constexpr int kMomentumLineId = 1046;
    static constexpr int kPositiveVolumeId = 1962;
    static constexpr int kPositiveLineId = 1959;
    static constexpr int kNegativeVolumeId = 1963;
    static constexpr int kNegativeLineId = 1960;
    static constexpr int kClearResetBarsId = 2142;

    explicit CDlgPropVolumeAnalysis(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    // Shared by opening and reloading, so a further line control needs its pen added in one place,
    // besides its subclassing, background and repaint.
    void BindLines();

    CLineEdit m_differenceLine;
    CLineEdit m_momentumLine;
    CLineEdit m_positiveLine;
    CLineEdit m_negativeLine;
    // These go through the DDX calls in DoDataExchange and, unlike the line controls, are not
    // subclassed in OnInitDialog.
    CColorComboBox m_positiveColor;
    CColorComboBox m_negativeColor;
};
