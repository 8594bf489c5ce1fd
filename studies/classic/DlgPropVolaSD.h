#pragma once
// The property dialog of the volatility standard-deviation study: level and
// type of the volatility, the average's length, the width of the bands in
// standard deviations (stepped by 0.1), the historic length and four lines.

#include "studies/classic/VolaSD.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropVolaSD : public CStudyDialog, public CVolaSDProperties
{
public:
    static constexpr UINT kTemplateId = 299;
    static constexpr int kVolaLineId = 1021;
    static constexpr int kMaLineId = 1016;
    static constexpr int kUpperLineId = 1017;
    static constexpr int kLowerLineId = 1018;
    static constexpr int kKindId = 1032;
    static constexpr int kHistLengthId = 1069;
    static constexpr int kHistLengthSpinId = 1070;
    static constexpr int kStdDevSpinId = 1071;
    static constexpr int kStdDevsId = 1653;
    static constexpr int kLevelId = 1675;
    static constexpr int kMaLengthId = 1680;
    static constexpr int kMaLengthSpinId = 1681;

    explicit CDlgPropVolaSD(CWnd* parent);

    // The spin's step: the shown value moved by 0.1 per unit of `delta`
    // (up raises it), rounded to the nearest tenth and shown again.
    void StepStdDevs(int delta);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnBlockReloaded() override;

private:
    void ShowStdDevs(double value);

    CLineEdit m_volaLine;
    CLineEdit m_maLine;
    CLineEdit m_upperLine;
    CLineEdit m_lowerLine;
};
