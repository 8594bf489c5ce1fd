#pragma once
// The property dialog of the KV gamma squeeze index: trading style, quantity,
// thresholds, lines and colours. The alternative threshold's check decides
// which threshold edits are open.

#include "studies/optionsvolume/KVGammaSqz.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"

class CDlgPropKVGammaSqz : public COptionsVolumeDialog, public CKVGammaSqzProperties
{
public:
    static constexpr UINT kTemplateId = 4516;
    static constexpr int kAltThresholdId = 2171;
    static constexpr int kThresholdId = 1895;
    static constexpr int kPositiveId = 1973;
    static constexpr int kNegativeId = 1974;

    explicit CDlgPropKVGammaSqz(CWnd* parent) : COptionsVolumeDialog(kTemplateId, parent) {}

    int* StrikeCountField() override { return &strikeCount; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyThresholdRule();
};
