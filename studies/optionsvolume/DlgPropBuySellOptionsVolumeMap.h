#pragma once
// The property dialog of the buy/sell options volume map: expiration, strike
// window, split, offset, colours and the two opposite-share lines.

#include "studies/optionsvolume/BuySellOptionsVolumeMap.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropBuySellOptionsVolumeMap : public COptionsVolumeDialog, public CBuySellOptionsVolumeMapProperties
{
public:
    static constexpr UINT kTemplateId = 4513;
    static constexpr int kCallLineId = 1016;
    static constexpr int kPutLineId = 1017;
    static constexpr int kSellSideId = 1757;
    static constexpr int kSplitFactorId = 4680;
    static constexpr int kOffsetId = 1193;
    static constexpr int kOffsetSpinId = 1194;

    explicit CDlgPropBuySellOptionsVolumeMap(CWnd* parent) : COptionsVolumeDialog(kTemplateId, parent) {}

    int* StrikeCountField() override { return &strikeCount; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_callLine;
    CLineEdit m_putLine;
};
