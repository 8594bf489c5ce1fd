#pragma once
// The property dialog of the Donchian channels: length, the channel lines and
// the mean line with its switch. It edits its own copy of the settings.

#include "studies/classic/Donchian.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropDonchian : public CStudyDialog, public CDonchianProperties
{
public:
    static constexpr UINT kTemplateId = 297;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kChannelLineId = 1016;
    static constexpr int kShowMeanId = 1020;
    static constexpr int kMeanLineId = 1018;

    explicit CDlgPropDonchian(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_channel;
    CLineEdit m_mean;
};
