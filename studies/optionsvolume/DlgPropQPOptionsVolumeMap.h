#pragma once
// The property dialog of the profile options volume map: model, strike
// window, expirations, labels, historic volume, geometry and colours.

#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

class CDlgPropQPOptionsVolumeMap : public COptionsVolumeDialog, public CQPOptionsVolumeMapProperties
{
public:
    static constexpr UINT kTemplateId = 4512;

    explicit CDlgPropQPOptionsVolumeMap(CWnd* parent) : COptionsVolumeDialog(kTemplateId, parent) {}

    int* StrikeCountField() override { return &strikeCount; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
