#pragma once
// The property dialog of the intraday options volume sentiment: expiration,
// model, strike window, buy/sell mode, rotation lengths, the rotation alert
// with its two sounds, and the colours.

#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

#include <string>

// The name a sound path shows: its file name with the extension, "[System]" when empty.
std::string SoundDisplayName(const std::string& path);

class CDlgPropIntraOptionsVolumeSentiment : public COptionsVolumeDialog,
                                            public CIntraOptionsVolumeSentimentProperties
{
public:
    static constexpr UINT kTemplateId = 4515;
    static constexpr int kCallsSoundNameId = 4547;
    static constexpr int kPutsSoundNameId = 4548;
    static constexpr int kCallsBrowseId = 4679;
    static constexpr int kPutsBrowseId = 4685;
    static constexpr int kCallsSystemId = 4686;
    static constexpr int kPutsSystemId = 4687;

    explicit CDlgPropIntraOptionsVolumeSentiment(CWnd* parent) : COptionsVolumeDialog(kTemplateId, parent) {}

    int* StrikeCountField() override { return &strikeCount; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnBlockReloaded() override { ShowSoundNames(); }

private:
    void ShowSoundNames();
    void Browse(std::string& path);
};
