#pragma once
// "Options Volume Map": on a daily chart, right of the last bar, one block
// per option expiration with the strikes around the money as a ladder of
// call bars (left) and put bars (right) of premium volume, contract volume
// or open interest, a totals line, and a mini-chart of the day against the
// five days before it (OptionsVolumeMapBase.h). Dragging the date marker or
// Ctrl+clicking a bar looks at a past date.

#include "studies/optionsvolume/OptionsVolumeMapBase.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

class COptionsVolumeMap : public COptionsVolumeMapBase<COptionsVolumeMapProperties>
{
public:
    static constexpr int kCommandId = 33796;

    // Null feed: the process's feed.
    COptionsVolumeMap(CStudy* source, CChartInfo* chart, int instanceId, IDataFeed* feed = nullptr)
        : COptionsVolumeMapBase(source, chart, instanceId, kCommandId, feed)
    {
    }

    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Options Volume Map"; }

protected:
    const char* HeaderWord() const override;
    const char* ModelSuffix() const override;
    int NextModel(int current) const override
    {
        return current == kOvmContractVolume ? kOvmOpenInterest : kOvmContractVolume;
    }
    bool RebuildsOnNewBar() const override { return true; }
    bool DrawsTitle() const override { return true; }
};
