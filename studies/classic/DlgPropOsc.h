#pragma once
// The property dialog of the price oscillator: the two lengths, the average
// type, the source, histogram display and the line. It edits its own copy
// of the settings.

#include "studies/classic/PriceOscillator.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropOsc : public CStudyDialog, public COscProperties
{
public:
    static constexpr UINT kTemplateId = 1554;
    static constexpr int kLineId = 1016;
    static constexpr int kSourceId = 1066;
    static constexpr int kLength1Id = 1072;
    static constexpr int kLength1SpinId = 1073;
    static constexpr int kLength2Id = 1074;
    static constexpr int kLength2SpinId = 1075;
    static constexpr int kTypeId = 1080;
    static constexpr int kHistogramId = 1137;

    explicit CDlgPropOsc(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
