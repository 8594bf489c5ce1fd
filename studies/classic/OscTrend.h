#pragma once
// Osc Trend marks trend turning points on the price chart: a price
// oscillator of one input, its spread, a signal and a confirmation CCI and
// two true-range averages feed the turning-point setup engine; each long and
// short setup is drawn as a marker with short level segments to its right.
// The study adds nothing to the price scale. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/framework/TurningPoints.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <vector>

class COscTrendProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagSource = 141;
    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    COscTrendProperties() { COscTrendProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length1 = 5;
    int length2 = 35;
    int type = 0; // simple, exponential, weighted
    int stdDevLength = 100;
    int signalLength = 21;
    int confirmLength = 35;
    double trigger = 1.0;
    double signalThreshold = 100.0;
    double oscConfirm = 0.0;
    double confirmThreshold = 0.0;
    double crossover = 0.0;
    int rePrime = 1;
    int backTrack = 1;
    int targetAtrLength = 14;
    double entry1 = 0.2;
    double entry2 = 0.3;
    double target1 = 0.62;
    double target2 = 4.25;
    int cancelAtrLength = 14;
    double multiplier = 1.5;
    int source = 5; // position in the input choices: "(H + L + C) / 3"
    int bars = 3;
    // Kept in the record with their values; they change nothing.
    int inert332 = 1;
    int inert333 = 3;
    int inert338 = 1;
    int inert339 = 1;
    int inert340 = 1;
    CPenStyle longMarker;
    // Edited and stored with the long style; the drawing uses the long one for both.
    CPenStyle shortMarker;
};

class COscTrend : public CStudy, public COscTrendProperties
{
public:
    enum Output
    {
        kOsc = 0,
        kMA1,
        kMA2,
        kStdDev,
        kCCISig,
        kCCISigMA,
        kCCIConfirm,
        kCCIConfirmMA,
        kATR,
        kATRStop,
    };
    static constexpr int kHighInput = 1;
    static constexpr int kLowInput = 2;
    static constexpr int kCloseInput = 3;

    COscTrend(CStudy* source, CChartInfo* chart, int instanceId);

    // Nothing is computed without High, Low and Close in the source.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // The price scale is left to the prices.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Re-links the input when the dialog's source differs.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Osc Trend(21, 35, 100, (H + L + C) / 3)".
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // Also forgets every setup.
    void Reset() override;

    const std::vector<TurningPointSetup>& LongSetups() const { return m_long; }
    const std::vector<TurningPointSetup>& ShortSetups() const { return m_short; }

private:
    std::vector<TurningPointSetup> m_long;
    std::vector<TurningPointSetup> m_short;
    TurningPointTracker m_tracker;
};
