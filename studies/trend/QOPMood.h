#pragma once
// The "Mood Gauge": a study in its own pane that classifies every bar by
// where the close stands against an exponential average of the price,
// measures the distance from it in average true ranges, and keeps standard
// deviations over the runs of bars that stay on one side. It draws one thin
// bar per bar (blue above, red below, grey on a crossing), a dot on the zero
// line sized by whether the directional movement agrees with the side, and a
// summary of the run statistics in the pane's bottom-right corner.
//
// The classification and the run statistics are plain functions over series,
// so they are checked without a chart. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"

#include <cstdint>
#include <string>
#include <vector>

// Bar colours of the gauge.
inline constexpr COLORREF kMoodUpColor = RGB(0x33, 0x66, 0xCC);
inline constexpr COLORREF kMoodDownColor = RGB(0xCC, 0x33, 0x33);
inline constexpr COLORREF kMoodCrossColor = RGB(0x80, 0x80, 0x80);

// One bar's classification.
struct MoodCase
{
    enum Kind
    {
        kUnclassified = -1, // or the previous close equal to the previous average
        kAbove = 1,         // stayed above the average
        kBelow = 2,         // stayed below
        kCrossDown = 3,     // crossed from above to below
        kCrossUp = 4,       // crossed from below to above
    };
    int kind = kUnclassified;
    // In average true ranges, measured away from the previous side.
    double distance = 0.0;
    COLORREF barColor = 0;
    COLORREF dotColor = 0;
    // 0.75 the directional indicators agree with the previous side, 0.5 they
    // disagree, 0 they are equal.
    double dotWeight = 0.0;
};

// The runs of bars on one side of the average and their spreads.
struct MoodRunStats
{
    // The run still open after the last bar: 0 none, 1 up, 2 down.
    int runCase = 0;
    int runLength = 0;
    double runMaxDistance = 0.0;
    // The open run's range in percent, when it is long enough to count.
    double runRangePercent = 0.0;
    // Sample deviations over the last 500 runs of each side.
    int upLengthSD = 0;
    int downLengthSD = 0;
    double upDistance2SD = 0.0;
    double downDistance2SD = 0.0;
    double upRangeSD = 0.0;
    double downRangeSD = 0.0;
};

// Classifies the bars from `start` (0 for all) to the close's last bar into
// `cases` (resized to the close's count). Bars before `start` must hold the
// earlier result; the previous close and average are then the last bar
// before `start` that has both, so a resumed call gives a full call's result.
void ClassifyMoodCases(const COperator& close, const COperator& average, const COperator& plusDI,
                       const COperator& minusDI, const COperator& atr, int start,
                       std::vector<MoodCase>& cases);

// The run statistics over every case. A run's distance and range only count
// when it is at least `minRunLength` bars long.
MoodRunStats ComputeMoodRunStats(const std::vector<MoodCase>& cases, const COperator& high,
                                 const COperator& low, const COperator& close, int minRunLength);

class CQOPMoodProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagEmaPeriod = 139;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagDIPeriod = 147;
    static constexpr std::int32_t kTagADXPeriod = 156;
    static constexpr std::int32_t kTagATRPeriod = 409;
    static constexpr std::int32_t kTagShowMaxDistance = 438;
    static constexpr std::int32_t kTagShowMaxRange = 439;
    static constexpr std::int32_t kTagMinRunLength = 159;

    static constexpr int kMinPeriod = 1;
    static constexpr int kMaxPeriod = 1000;
    static constexpr int kMinRunLength = 1;
    static constexpr int kMaxRunLength = 100;
    // "Open" .. "(H + L + C) / 3".
    static constexpr int kSourceCount = 6;

    CQOPMoodProperties() { CQOPMoodProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    int emaPeriod = 9;
    int source = 3;
    int diPeriod = 14;
    int adxPeriod = 14;
    int atrPeriod = 14;
    int showMaxDistance = 1;
    int showMaxRange = 0;
    int minRunLength = 3;
};

class CQOPMood : public CStudy, public CQOPMoodProperties
{
public:
    enum Output
    {
        kMA = 0,
        kPlusDI,
        kMinusDI,
        kADX,
        kATR,
    };

    CQOPMood(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Mood Gauge(9, 14, 14)": the average, ADX and DI periods.
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    const std::vector<MoodCase>& GetCases() const { return m_cases; }
    const MoodRunStats& GetRunStats() const { return m_stats; }

private:
    // The bar study's output, or null.
    const CField* PriceOutput(int index) const;
    void DrawSummary(CDC* dc, const CRect& plot) const;

    std::vector<MoodCase> m_cases;
    MoodRunStats m_stats;
    // The directional movement's smoothed sums before the last bar.
    double m_trueRangeSum = 0.0;
    double m_plusSum = 0.0;
    double m_minusSum = 0.0;
};
