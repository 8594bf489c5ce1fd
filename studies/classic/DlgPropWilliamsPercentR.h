#pragma once
// The property dialog of Williams %R: length and line, display type and the
// two levels (-99..-1) with their colours. It edits its own copy of the settings.

#include "chart/ColorComboBox.h"
#include "studies/classic/WilliamsPercentR.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropWilliamsPercentR : public CStudyDialog, public CWilliamsPercentRProperties
{
public:
    static constexpr UINT kTemplateId = 1818;
    static constexpr int kLineId = 1016;
    static constexpr int kUpperSpinId = 1018;
    static constexpr int kUpperColorId = 1034;
    static constexpr int kLowerColorId = 1037;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kLengthId = 1584;
    static constexpr int kDisplayTypeId = 1590;
    static constexpr int kUpperId = 1592;
    static constexpr int kLowerId = 1595;
    static constexpr int kLowerSpinId = 1596;

    explicit CDlgPropWilliamsPercentR(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
};
