#pragma once
// The property dialog of the intraday options volume map: expiration, strike
// window, calculation model, labels, map and panel geometry, the panel's
// series and every colour.

#include "studies/optionsvolume/IntraOptionsVolumeMap.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"

class CDlgPropIntraOptionsVolumeMap : public COptionsVolumeDialog, public CIntraOptionsVolumeMapProperties
{
public:
    static constexpr UINT kTemplateId = 4495;
    static constexpr int kModelComboId = 4050;
    static constexpr int kAutoReadjustId = 4540;
    static constexpr int kFontSizeId = 2113;
    static constexpr int kWidthFactorId = 1972;
    static constexpr int kWidthSpinId = 1069;
    static constexpr int kOffsetId = 1193;
    static constexpr int kOffsetSpinId = 1194;
    static constexpr int kPositionId = 1756;
    static constexpr int kHeightFactorId = 2143;
    static constexpr int kLabelKindId = 2150;
    static constexpr int kRatioKindId = 2153;
    static constexpr int kBuySellId = 1757;
    static constexpr int kBasisId = 4680;
    static constexpr int kMaxGammaId = 1810;

    explicit CDlgPropIntraOptionsVolumeMap(CWnd* parent) : COptionsVolumeDialog(kTemplateId, parent) {}

    int* StrikeCountField() override { return &strikeCount; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
