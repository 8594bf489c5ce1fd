/*
 * Joins a study dialog with its settings in one object: the values come in through
 * CVolaRangeProperties, and the overrides move them to and from the controls. The ids tie those
 * overrides to the dialog template, and the control members serve the pens and colours.
 */
#pragma once
// The property dialog of the volatility range study: level and type of the
// volatility, look-back period, historic length (only for historic
// volatility), smoothing, the signal line and the percentage bands.

#include "chart/ColorComboBox.h"
#include "studies/classic/VolaRange.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropVolaRange : public CStudyDialog, public CVolaRangeProperties
{
public:
    // The ids below must match the controls in this template.
    static constexpr UINT kTemplateId = 1572;
    static constexpr int kLineId = 1016;
    static constexpr int kSignalLineId = 1017;
    static constexpr int kShowBandsId = 1020;
    static constexpr int kKindId = 1032;
    static constexpr int kShowSignalId = 1038;
    // A number has one id for its edit field and another for its spin; here both are enabled or
    // disabled together, following the kind combo.
    static constexpr int kHistLengthId = 1067;
    static constexpr int kHistLengthSpinId = 1068;
    static constexpr int kSmoothLengthId = 1069;
    static constexpr int kSmoothSpinId = 1070;
    static constexpr int kSignalLengthId = 1076;
    static constexpr int kSignalSpinId = 1077;
    static constexpr int kLookBackSpinId = 1596;
    static constexpr int kUpperSpinId = 1597;
    static constexpr int kLowerSpinId = 1598;
    static constexpr int kLookBackId = 1654;
    static constexpr int kUpperId = 1656;
    static constexpr int kLowerId = 1657;
    static constexpr int kRangeColorId = 1659;
    static constexpr int kUpperColorId = 1662;
    static constexpr int kLowerColorId = 1665;
    static constexpr int kSolidBandsId = 1668;
    static constexpr int kLevelId = 1675;
    static constexpr int kSmoothingId = 1676;

    explicit CDlgPropVolaRange(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnBlockReloaded() override;

private:
    // Attached in OnInitDialog and bound to linePen and signalPen, unlike the colour combos, which
    // are passed to DoDataExchange's DDX calls.
    CLineEdit m_line;
    CLineEdit m_signalLine;
    CColorComboBox m_rangeColor;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
};
