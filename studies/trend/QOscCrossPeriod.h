#pragma once
// The QOsc crossover on another bar period: the QOsc line computed on the
// chart symbol's bars of another period (optionally filtered by a third,
// higher period) whose zero crossings become price levels over the chart's
// own bars: a downward crossing a Long level at the low, an upward one a
// Short level at the high, with continuations, early warnings, arrows and
// sounds. An overlay that leaves the price scale alone.
//
// Threads: Calculate and everything else run on the UI thread; the two data
// sets' callbacks run on feed threads and only queue a recalculation.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <string>
#include <vector>

class CQOscCrossPeriodProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagPeriod = 103;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagType = 142;
    static constexpr std::int32_t kTagLength1 = 139;
    static constexpr std::int32_t kTagLength2 = 147;
    static constexpr std::int32_t kTagStdDevLength = 397;
    static constexpr std::int32_t kTagCompletedBarsOnly = 477;
    static constexpr std::int32_t kTagQualified = 405;
    static constexpr std::int32_t kTagQualificationLevel = 152;
    static constexpr std::int32_t kTagAudibleAlert = 298;
    static constexpr std::int32_t kTagUpSound = 799;
    static constexpr std::int32_t kTagDownSound = 815;
    static constexpr std::int32_t kTagEarlyWarning = 817;
    static constexpr std::int32_t kTagEarlyLevel = 818;
    static constexpr std::int32_t kTagDisplayLines = 312;
    static constexpr std::int32_t kTagExtendLine = 231;
    static constexpr std::int32_t kTagDrawArrow = 402;
    static constexpr std::int32_t kTagArrowStyle = 403;
    static constexpr std::int32_t kTagArrowThickness = 111;
    static constexpr std::int32_t kTagArrowHeight = 336;
    static constexpr std::int32_t kTagArrowOffset = 140;
    static constexpr std::int32_t kTagHigherTimeFrame = 493;
    static constexpr std::int32_t kTagHigherPeriod = 494;
    static constexpr std::int32_t kTagHigherLength1 = 472;
    static constexpr std::int32_t kTagHigherLength2 = 473;
    static constexpr std::int32_t kTagStdDevsAbove = 495;
    static constexpr std::int32_t kTagStdDevsBelow = 496;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CQOscCrossPeriodProperties() { CQOscCrossPeriodProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // The line pen, then the early-warning marker.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int period = 5; // interval code
    int source = 3; // 0 open, 1 high, 2 low, 3 close
    int type = 0;
    int length1 = 5;
    int length2 = 35;
    int stdDevLength = 100;
    int completedBarsOnly = 0;
    int qualified = 0;
    double qualificationLevel = 2.0;
    int audibleAlert = 0;
    std::string upSound; // wave file; empty: the system sound
    std::string downSound;
    int earlyWarning = 0;
    double earlyLevel = 0.25;
    int higherTimeFrame = 0;
    int higherPeriod = 10;
    int higherLength1 = 5;
    int higherLength2 = 35;
    double stdDevsAbove = 1.0;
    double stdDevsBelow = 1.0;
    int displayLines = 1;
    int extendLine = 3;
    CPenStyle linePen;
    int drawArrow = 1;
    int arrowStyle = 1; // 0 open head, 1 filled head
    int arrowThickness = 3;
    int arrowHeight = 32;
    int arrowOffset = 8;
    CPenStyle earlyMarker;
};

class CDataSet;
class IDataFeed;

class CQOscCrossPeriod : public CStudy, public CQOscCrossPeriodProperties
{
public:
    // Chart-bar outputs.
    static constexpr int kLong = 0;
    static constexpr int kShort = 1;
    static constexpr int kLongCont = 2;
    static constexpr int kShortCont = 3;
    static constexpr int kEarlyLong = 4;
    static constexpr int kEarlyShort = 5;
    // Period-bar outputs.
    static constexpr int kQOsc = 6;
    static constexpr int kStdDev = 9;
    static constexpr int kXOver = 10;
    static constexpr int kEarly = 15;
    // Higher-period outputs.
    static constexpr int kHigherQOsc = 11;
    static constexpr int kHigherStdDev = 14;

    CQOscCrossPeriod(CStudy* source, CChartInfo* chart, int instanceId);
    // Gives both data sets back (waits for a callback that is running).
    ~CQOscCrossPeriod() override;

    // Takes the period sets for the chart's symbol when its set has bars.
    void OnDataSetBound(CDataSet* set) override;
    void Calculate() override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // An empty range: the price scale ignores the study.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "QOsc Crossover(Close,5,35,)(5)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // Nothing while the chart replays bars: the signals found stay.
    void Reset() override;
    void UpdateOutputNames() override {}

    CDataSet* GetPeriodSet() const { return m_period.set; }
    CDataSet* GetHigherSet() const { return m_higher.set; }
    // The period bar of the last crossing seen, -1 for none.
    int GetLastCrossing() const { return m_lastCrossing; }

private:
    struct HeldSet
    {
        IDataFeed* feed = nullptr;
        CDataSet* set = nullptr;
        int start = 0; // where the next calculation on it resumes
    };
    void Hold(HeldSet& held, int interval);
    void Release(HeldSet& held);
    // The QOsc on the higher set's bars; its bar times into `times`.
    bool CalculateHigher(std::vector<std::int32_t>& times);
    // Long, Short and their companions from period bar `first` on.
    void WriteSignals(const CDataSet& periodSet, int first, const std::vector<std::int32_t>& chartTimes,
                      const std::vector<std::int32_t>& higherTimes);

    HeldSet m_period;
    HeldSet m_higher;
    int m_lastCrossing = -1;
};
