#pragma once
// The property dialog of the KV options volume sentiment: expiration, strike
// window, what is shown and the colours.

#include "studies/optionsvolume/KVOptionsVolumeSentiment.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"

class CDlgPropKVOptionsVolumeSentiment : public COptionsVolumeDialog,
                                         public CKVOptionsVolumeSentimentProperties
{
public:
    static constexpr UINT kTemplateId = 4517;
    static constexpr int kDisplayId = 1757;
    static constexpr int kSplitLabelsId = 4684;

    explicit CDlgPropKVOptionsVolumeSentiment(CWnd* parent) : COptionsVolumeDialog(kTemplateId, parent) {}

    int* StrikeCountField() override { return &strikeCount; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
