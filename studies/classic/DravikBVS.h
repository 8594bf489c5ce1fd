#pragma once
// Breakout setups over the price bars: a swing high that the price leaves
// alone for a minimum number of bars and then reaches within a maximum
// number of bars is a bullish setup (a swing low broken the same way a
// bearish one). Each setup gets two price targets, extensions of the swing's
// range, and is drawn as the swing level, a leg to the target zone, the zone
// and the target levels. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CDravikBVSProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagApplyMinPercent = 162;
    static constexpr std::int32_t kTagMinBars = 323;
    static constexpr std::int32_t kTagMaxBars = 324;
    static constexpr std::int32_t kTagShowTarget1 = 325;
    static constexpr std::int32_t kTagShowTarget2 = 326;
    static constexpr std::int32_t kTagShowUps = 327;
    static constexpr std::int32_t kTagShowDowns = 328;
    static constexpr std::int32_t kTagStrongTrend = 330;
    static constexpr std::int32_t kTagUseAllPivots = 331;
    static constexpr std::int32_t kTagOnlyRecent = 332;
    static constexpr std::int32_t kTagRecentCount = 333;

    // The spin ranges of the bar counts; stored values beyond them are brought inside.
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 1000;

    CDravikBVSProperties() { CDravikBVSProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // The up pen, then the down pen.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int minBars = 20;
    int maxBars = 55;
    int recentCount = 3;
    int showUps = 1;
    int showDowns = 1;
    int showTarget1 = 1;
    int showTarget2 = 1;
    int strongTrend = 0;
    int useAllPivots = 0;
    int onlyRecent = 0;
    int applyMinPercent = 0;
    // Only width and colour are used: the lines are always solid.
    CPenStyle upPen;
    CPenStyle downPen;
};

class CDravikBVS : public CStudy, public CDravikBVSProperties
{
public:
    enum Output
    {
        // At a setup's swing bar: the bar of its target zone.
        kTargetBar = 0,
        kTarget1 = 1,
        kTarget2 = 2,
    };
    static constexpr int kDefaultInputIndex = 3;
    // The target zone stands this many bars before the breakout.
    static constexpr int kZoneLead = 5;

    CDravikBVS(CStudy* source, CChartInfo* chart, int instanceId);

    // The whole history on every pass; outputs hold only the setups found now.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // The visible targets.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int, DataWindowRows&) override {}
    // Takes every field (the dialog has no "Apply").
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Dravik Bullish Vertical Spreads"; }
    COLORREF GetColor() const override { return 0; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    // The extension factors of the two targets.
    double Factor1() const { return strongTrend ? 1.38 : 1.25; }
    double Factor2() const { return strongTrend ? 1.62 : 1.38; }

private:
    const CField* SourceOutput(int index) const;
    // Setups of one swing column (the swing highs when `upper`).
    void ProjectTargets(const CField& swings, bool upper, const COperator& high, const COperator& low);
    // The first bar of from..to (capped at the last bar) whose high reaches
    // p (upper) or whose low falls below it; -1 when none.
    int FindBreakout(double p, bool upper, int from, int to, const COperator& high,
                     const COperator& low) const;
    void KeepOnlyRecent();

    CField m_upperPivots{"UpperPivots"};
    CField m_lowerPivots{"LowerPivots"};
};
