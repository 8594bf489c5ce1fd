#pragma once
// The comparative chart: another symbol's bars (or its close as a line) in a
// study pane of its own, on the chart's time axis. The other symbol's data
// set comes from the feed with the chart's interval and key and stays
// subscribed while the study lives. UI thread only, except for the feed's
// events, which only queue the study with its chart.

#include "studies/classic/CompareDataSet.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <string>

// The second symbol the comparison studies start with.
inline constexpr const char* DefaultCompareSymbol = "SPY";

class CCompareChartProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagSymbol = 102;
    static constexpr std::int32_t kTagDrawBars = 231;
    static constexpr std::int32_t kTagDrawLine = 312;

    CCompareChartProperties() { CCompareChartProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    std::string symbol = DefaultCompareSymbol;
    int drawBars = 1;
    int drawLine = 0;
    CPenStyle pen;
};

class CCompareChart : public CStudy, public CCompareChartProperties
{
public:
    // The order of the price study's outputs, so that output 3 is the close of either.
    enum Output
    {
        kOpen = 0,
        kHigh = 1,
        kLow = 2,
        kClose = 3,
        kMedian = 4,
        kTypical = 5,
        kVolume = 6,
        kOpenInterest = 7,
    };
    static constexpr int kDefaultInputIndex = 3;

    CCompareChart(CStudy* source, CChartInfo* chart, int instanceId);
    // Gives the other symbol's set back.
    ~CCompareChart() override;

    // Takes the other set first; compares once it has reported.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Comparative Chart (SPY)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // The other set is taken anew by the next calculation.
    void Reset() override;
    // "SPY : O" ... "SPY : OI".
    void UpdateOutputNames() override;

    const CCompareDataSet& GetCompareSet() const { return m_other; }

private:
    // The bars computed; 0 when either set has none.
    int Compare(const CDataSet& own, const CDataSet& other);

    CCompareDataSet m_other;
};
