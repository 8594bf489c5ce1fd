#pragma once
// The property dialog of the stochastic: the %K length and speed with its
// line, the %D length with its line, display type and the two bands. "Apply"
// refuses a lower band at or above the upper one. It edits its own copy of
// the settings.

#include "chart/ColorComboBox.h"
#include "studies/classic/Stochastic.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropStoch : public CStudyDialog, public CStochasticProperties
{
public:
    static constexpr UINT kTemplateId = 217;
    static constexpr int kKLineId = 1016;
    static constexpr int kDLineId = 1017;
    static constexpr int kDisplayTypeId = 1032;
    static constexpr int kUpperColorId = 1034;
    static constexpr int kUpperId = 1035;
    static constexpr int kLowerId = 1036;
    static constexpr int kLowerColorId = 1037;
    static constexpr int kKLengthId = 1072;
    static constexpr int kKLengthSpinId = 1073;
    static constexpr int kSpeedId = 1074;
    static constexpr int kSpeedSpinId = 1075;
    static constexpr int kDLengthId = 1076;
    static constexpr int kDLengthSpinId = 1077;

    explicit CDlgPropStoch(CWnd* parent);

    void Validate(std::string& error) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_kLine;
    CLineEdit m_dLine;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
};
