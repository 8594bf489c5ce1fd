#pragma once
// The property dialog of the options volume map: model, strike window,
// expirations, labels, historic volume, geometry and colours.

#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

class CDlgPropOptionsVolumeMap : public COptionsVolumeDialog, public COptionsVolumeMapProperties
{
public:
    static constexpr UINT kTemplateId = 4427;

    explicit CDlgPropOptionsVolumeMap(CWnd* parent) : COptionsVolumeDialog(kTemplateId, parent) {}

    int* StrikeCountField() override { return &strikeCount; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
