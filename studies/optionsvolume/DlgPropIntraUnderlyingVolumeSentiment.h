#pragma once
// The property dialog of the intraday underlying volume sentiment: buy/sell
// mode, basis, the day-start reset and the colours. It has no strike count.

#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

class CDlgPropIntraUnderlyingVolumeSentiment : public COptionsVolumeDialog,
                                               public CIntraUnderlyingVolumeSentimentProperties
{
public:
    static constexpr UINT kTemplateId = 4518;

    explicit CDlgPropIntraUnderlyingVolumeSentiment(CWnd* parent) : COptionsVolumeDialog(kTemplateId, parent)
    {
    }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
