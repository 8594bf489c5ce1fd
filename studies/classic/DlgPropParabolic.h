#pragma once
// The property dialog of the parabolic stop and reverse: start, largest and
// step of the acceleration, and the marker. It edits its own copy.

#include "studies/classic/Parabolic.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropParabolic : public CStudyDialog, public CParabolicProperties
{
public:
    static constexpr UINT kTemplateId = 219;
    static constexpr int kMarkerId = 1016;
    static constexpr int kStartId = 1022;
    static constexpr int kMaxId = 1023;
    static constexpr int kIncrementId = 1024;

    explicit CDlgPropParabolic(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CMarkerEdit m_marker;
};
