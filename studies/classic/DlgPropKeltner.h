#pragma once
// The property dialog of the Keltner channels: length, price field, the two
// multipliers of the average true range (spun in steps of 0.1) and the three
// lines. It edits its own copy of the settings.

#include "studies/classic/Keltner.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropKeltner : public CStudyDialog, public CKeltnerProperties
{
public:
    static constexpr UINT kTemplateId = 1573;
    static constexpr int kAverageLineId = 1016;
    static constexpr int kUpperLineId = 1017;
    static constexpr int kLowerLineId = 1018;
    static constexpr int kSourceId = 1066;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kUpperSpinId = 1684;
    static constexpr int kUpperId = 1685;
    static constexpr int kLowerId = 1686;
    static constexpr int kLowerSpinId = 1687;
    static constexpr double kFactorStep = 0.1;

    explicit CDlgPropKeltner(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The multiplier spins step the value by 0.1 onto the 0.1 grid.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnBlockReloaded() override;

private:
    // A whole multiplier keeps one decimal ("2.0") so that it reads as a multiplier.
    void ShowFactor(int editId, double value);

    CLineEdit m_averageLine;
    CLineEdit m_upperLine;
    CLineEdit m_lowerLine;
};
