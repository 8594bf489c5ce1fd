#pragma once
// The property dialog of the Bollinger bands: length, deviations, the input
// among the price fields, the three lines and whether the basis shows. It
// edits its own copy of the settings; its default source is the chosen input.

#include "studies/classic/BollingerBand.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropBB : public CStudyDialog, public CBollingerBandProperties
{
public:
    static constexpr UINT kTemplateId = 216;
    static constexpr int kSourceId = 1066;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kStdDevId = 1019;
    static constexpr int kUpperLineId = 1017;
    static constexpr int kLowerLineId = 1018;
    static constexpr int kBasisShownId = 1020;
    static constexpr int kBasisLineId = 1021;

    explicit CDlgPropBB(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_upper;
    CLineEdit m_lower;
    CLineEdit m_basis;
};
