#pragma once
// The property dialog of the rate of change: length, Momentum, source,
// display type, the line, the bands and the zero line's colour. It edits its
// own copy of the settings.

#include "chart/ColorComboBox.h"
#include "studies/classic/ROC.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropROC : public CStudyDialog, public CROCProperties
{
public:
    static constexpr UINT kTemplateId = 192;
    static constexpr int kLineId = 1016;
    static constexpr int kDisplayTypeId = 1032;
    static constexpr int kUpperColorId = 1034;
    static constexpr int kUpperId = 1035;
    static constexpr int kLowerId = 1036;
    static constexpr int kLowerColorId = 1037;
    static constexpr int kZeroColorId = 1048;
    static constexpr int kSourceId = 1066;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kMomentumId = 1199;

    explicit CDlgPropROC(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
    CColorComboBox m_zeroColor;
};
