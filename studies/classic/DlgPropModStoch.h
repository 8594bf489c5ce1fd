#pragma once
// The property dialog of the cycle stochastic: swing preset and pivot count
// (or all swings), speed, %D, display, the two lines and the bands. It edits
// its own copy of the settings; it has no "Apply".

#include "chart/ColorComboBox.h"
#include "studies/classic/ModStochastic.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropModStoch : public CStudyDialog, public CModStochasticProperties
{
public:
    static constexpr UINT kTemplateId = 1567;
    static constexpr int kKLineId = 1016;
    static constexpr int kDLineId = 1017;
    static constexpr int kDisplayTypeId = 1032;
    static constexpr int kSwingTypeId = 1033;
    static constexpr int kUpperColorId = 1034;
    static constexpr int kUpperId = 1035;
    static constexpr int kLowerId = 1036;
    static constexpr int kLowerColorId = 1037;
    static constexpr int kSpeedId = 1074;
    static constexpr int kSpeedSpinId = 1075;
    static constexpr int kDLengthId = 1076;
    static constexpr int kDLengthSpinId = 1077;
    static constexpr int kPivotsId = 1078;
    static constexpr int kPivotsSpinId = 1079;
    static constexpr int kUseAllId = 1570;

    explicit CDlgPropModStoch(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    // Pivots count only without "Use All".
    void EnablePivots();

    CLineEdit m_kLine;
    CLineEdit m_dLine;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
};
