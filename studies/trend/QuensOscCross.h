#pragma once
// The QOsc crossover study: the QOsc study with a signal at every bar where
// the QOsc line crosses zero (optionally only after the run before it
// reached a number of standard deviations), those bars shaded in its pane
// and an alert for each new crossing. UI thread only.

#include "studies/trend/QOscStudy.h"

#include <cstdint>

class CQuensOscCrossProperties : public CQuensOscProperties
{
public:
    static constexpr std::int32_t kTagDisplayCrossovers = 407;
    static constexpr std::int32_t kTagCompletedBarsOnly = 477;
    static constexpr std::int32_t kTagQualified = 405;
    static constexpr std::int32_t kTagQualificationLevel = 152;
    static constexpr std::int32_t kTagAudibleAlert = 298;
    static constexpr std::int32_t kTagCrossUpColor = 478;
    static constexpr std::int32_t kTagCrossDownColor = 479;

    static constexpr int kMinLevel = 1;
    static constexpr int kMaxLevel = 4;

    CQuensOscCrossProperties() { CQuensOscCrossProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    // The QOsc defaults with all four bands shown.
    void SetDefaults() override;

    int displayCrossovers = 1;
    int completedBarsOnly = 0;
    int qualified = 0;
    int qualificationLevel = 2; // standard deviations, 1..4
    int audibleAlert = 0;
    COLORREF crossUpColor = RGB(128, 0, 0);
    COLORREF crossDownColor = RGB(0, 51, 51);
};

class CQuensOscCross : public CQOscStudy, public CQuensOscCrossProperties
{
public:
    static constexpr int kXOver = 4;
    static constexpr int kFirstBand = 5;

    CQuensOscCross(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    // The crossing bars shaded, then the QOsc and its bands.
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;

    // The bar of the last crossing seen, -1 for none.
    int GetLastCrossing() const { return m_lastCrossing; }

protected:
    CQuensOscProperties& Settings() override { return *this; }
    const CQuensOscProperties& Settings() const override { return *this; }

private:
    int m_lastCrossing = -1;
};
