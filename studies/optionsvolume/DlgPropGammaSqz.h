#pragma once
// The property dialog of the gamma squeeze study: the expirations with their
// presets, the quantity shown, thresholds, copying, lines, zones and colours.

#include "studies/optionsvolume/GammaSqz.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"

class CDlgPropGammaSqz : public COptionsVolumeDialog, public CGammaSqzProperties
{
public:
    static constexpr UINT kTemplateId = 4520;
    static constexpr int kPresetsId = 4681;
    static constexpr UINT kFirstPresetCommand = 34641;
    static constexpr int kPresetCount = 4;

    explicit CDlgPropGammaSqz(CWnd* parent) : COptionsVolumeDialog(kTemplateId, parent) {}

    int* StrikeCountField() override { return &strikeCount; }
    // Writes a preset's four texts into the expiration edits (34641 .. 34644).
    void ApplyPreset(UINT command);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowPresets();
};
