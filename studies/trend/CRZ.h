#pragma once
// The cross reference zone: a fast and a slow price oscillator, each
// measured in its own recent standard deviations, turned into zone signals
// (+1 while strongly positive, -1 while strongly negative) and drawn as a
// four-row strip, full where both sets agree and pale where only one is
// active. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"

#include <cstdint>

class CCRZProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLongColor = 296;
    static constexpr std::int32_t kTagShortColor = 297;
    static constexpr std::int32_t kTagThreshold = 406;
    static constexpr std::int32_t kTagStop = 415;

    CCRZProperties() { CCRZProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    COLORREF longColor = RGB(51, 204, 51);
    COLORREF shortColor = RGB(204, 51, 51);
    double threshold = 2.0; // entry level in standard deviations
    double stop = 2.0;      // exit level in standard deviations
};

// One zone rule run: +1 from a ratio at or above the threshold while it stays
// at or above the stop, -1 mirrored below zero. The state is the one before
// `start`; every bar from `start` on is written (missing outside a zone), and
// `stateBeforeLast` receives the state before the input's last bar, where the
// next run over a changed last bar resumes.
void CalcZoneState(const COperator& ratio, CField& zone, int start, double threshold, double stop, int& state,
                   int& stateBeforeLast);

class CCRZ : public CStudy, public CCRZProperties
{
public:
    enum Output
    {
        kZone1 = 0,
        kZone2 = 1,
        kFastOsc = 2,
        kSlowOsc = 7,
    };
    // Offsets inside a set, from its oscillator.
    static constexpr int kMA1 = 1;
    static constexpr int kMA2 = 2;
    static constexpr int kStdDev = 3;
    static constexpr int kRatio = 4;
    static constexpr int kMinBars = 100;

    CCRZ(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // Always -2 .. +2.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void Reset() override;

private:
    struct ZoneSet
    {
        int firstOutput;
        int zoneOutput;
        int fastPeriod;
        int slowPeriod;
        int stateBeforeLast = 0;
    };
    void CalculateSet(const COperator& series, ZoneSet& set, int from);

    ZoneSet m_sets[2] = {{kFastOsc, kZone1, 8, 55}, {kSlowOsc, kZone2, 13, 90}};
};
