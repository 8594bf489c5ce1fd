#pragma once
// Roadblocks over the price bars: a bar whose high comes within a quarter of
// the recent true range of the upper band, or whose low comes that close to
// the lower band, the bands lying two average true ranges around a 21-bar
// average of the close. One touch gives one block; that side takes another
// only after the price moved more than 1.25 true ranges away from its band.
// A block is drawn filled when the next bars turned away from the band,
// hollow otherwise. A chart holds one roadblock study. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"

#include <cstdint>

class CRoadblockProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagHighColor = 296;
    static constexpr std::int32_t kTagLowColor = 297;
    static constexpr std::int32_t kTagAlert = 298;

    CRoadblockProperties() { CRoadblockProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    int alert = 0;
    COLORREF highColor = RGB(204, 51, 204);
    COLORREF lowColor = RGB(51, 204, 204);
};

class CRoadblock : public CStudy, public CRoadblockProperties
{
public:
    enum Output
    {
        kHighBlocks = 0,
        kLowBlocks = 1,
        kCloseMA = 2,
        kShiftATR = 3,
        kTestATR = 4,
    };
    static constexpr int kDefaultInputIndex = 3;
    static constexpr int kAveragePeriod = 21;
    static constexpr int kTestPeriod = 8;
    static constexpr double kBandWidth = 2.0;
    static constexpr double kTouch = 0.25;
    static constexpr double kRearm = 1.25;

    CRoadblock(CStudy* source, CChartInfo* chart, int instanceId);

    // From the last computed bar on (a resumed pass equals a whole one);
    // sounds the alert for a new set of blocks.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // The visible blocks only.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Roadblock"; }
    COLORREF GetColor() const override { return highColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    // Whether the block at the bar (on the high side or the low side) was
    // confirmed by the price turning away from the band in the next bars.
    bool IsConfirmed(int bar, bool highSide) const;

private:
    const CField* SourceOutput(int index) const;
    // What the block search carries from bar to bar: the arming of both sides
    // and the alert checksum of the blocks so far.
    struct BlockState
    {
        bool lowArmed = true;
        bool highArmed = true;
        double checksum = 0;
    };
    // The averages and the blocks of bars from..count - 1 in one pass over
    // the prices, starting in `state`; the checksum of the blocks before the
    // newest bar.
    double CalculateBars(const CField& high, const CField& low, const CField& close, int from, int count,
                         BlockState state);
    void SoundAlert(int count, double checksum);

    // The block checksum at which this study last sounded its alert: each
    // chart's study keeps its own, so two alerting charts do not wake each
    // other's sound on every tick.
    double m_alertChecksum = NO_VALUE;
    // The block search's state on reaching the newest bar, where the next
    // pass resumes.
    struct ResumePoint
    {
        int bar = -1;
        BlockState state;
    };
    ResumePoint m_resume;
};
