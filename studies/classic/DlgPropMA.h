#pragma once
// The property dialog of a moving average: length, offset, type, source and
// the line. It edits its own copy of the study's settings (its second base).

#include "studies/classic/MovingAverage.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropMA : public CStudyDialog, public CMovingAverageProperties
{
public:
    static constexpr UINT kTemplateId = 189;
    static constexpr int kSourceId = 1066;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kOffsetId = 1069;
    static constexpr int kOffsetSpinId = 1070;
    static constexpr int kTypeId = 1080;
    static constexpr int kLineId = 1016;

    explicit CDlgPropMA(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
