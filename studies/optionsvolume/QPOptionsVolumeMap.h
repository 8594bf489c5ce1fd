#pragma once
// "Quen's Profile Options Volume Map": the options volume map with two more
// models, "Volume Profile 5" and "Volume Profile 3", in which each strike
// shows a small column chart of its call and put volume for the day and the
// five (or three) days before it. An appended bar keeps the gathered days.

#include "studies/optionsvolume/OptionsVolumeMapBase.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

class CQPOptionsVolumeMap : public COptionsVolumeMapBase<CQPOptionsVolumeMapProperties>
{
public:
    static constexpr int kCommandId = 32860;

    // Null feed: the process's feed.
    CQPOptionsVolumeMap(CStudy* source, CChartInfo* chart, int instanceId, IDataFeed* feed = nullptr);

    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Quen's Profile Options Volume Map"; }

    // The profile columns of a model: 5, 3, or 0 for the bar models.
    int ProfileDays() const;
    // The hover of a profile column under x (empty title and text off the columns).
    void FormatProfileTip(const CTimeScalePane* timeAxis, int blockIndex, int x, const OptionsVolumeDay& day,
                          std::int32_t expiration, double strike, std::string& title,
                          std::string& text) const;

protected:
    const char* HeaderWord() const override;
    const char* ModelSuffix() const override;
    int NextModel(int current) const override
    {
        return current >= kOvmVolumeProfile3 || current < 0 ? 1 : current + 1;
    }
    bool RebuildsOnNewBar() const override { return false; }
    bool DrawsTitle() const override { return false; }
    void DrawEntry(CDC* dc, const CVerticalPriceScale& valueAxis, const Block& block,
                   const OptionsVolumeDay& display, const OptionsVolumeExpiry& row,
                   const OptionsVolumeStrike& entry, double quarter) override;
    void StrikeHoverText(const Block& block, const CTimeScalePane* timeAxis, int x,
                         const OptionsVolumeDay& day, const OptionsVolumeExpiry& row,
                         const OptionsVolumeStrike& entry, std::string& title,
                         std::string& text) const override;

private:
    void DrawStrikeProfile(CDC* dc, const CVerticalPriceScale& valueAxis, const Block& block,
                           const OptionsVolumeDay& display, std::int32_t expiration,
                           const OptionsVolumeStrike& entry, double halfInterval, int n);
};
