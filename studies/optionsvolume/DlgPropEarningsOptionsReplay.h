#pragma once
// The property dialog of the earnings options replay: the replay dialog's
// controls, plus how many days before each report a replay starts, whether
// only the most recent reports are replayed and how many, and whether the
// report days are drawn as lines.

#include "studies/optionsvolume/DlgPropOptionsReplay.h"
#include "studies/optionsvolume/EarningsOptionsReplay.h"

class CDlgPropEarningsOptionsReplay : public CReplayStudyDialog, public CEarningsOptionsReplayProperties
{
public:
    static constexpr UINT kTemplateId = 4439;
    static constexpr int kDaysBeforeId = 1067;
    static constexpr int kDaysBeforeSpinId = 1068;
    static constexpr int kUseOnlyRecentId = 1814;
    static constexpr int kRecentCountSpinId = 1816;
    static constexpr int kRecentCountId = 1817;
    static constexpr int kDrawEarningsLineId = 1020;

    explicit CDlgPropEarningsOptionsReplay(CWnd* parent) : CReplayStudyDialog(kTemplateId, parent) {}

protected:
    CReplayCommonProperties& Look() override { return *this; }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
