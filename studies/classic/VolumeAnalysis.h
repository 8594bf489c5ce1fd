#pragma once
// Volume analysis: each bar's volume split into buying and selling volume by
// where the bar stands against two pairs of standard-deviation bands of the
// close, accumulated per day (standard mode) or weighed by the close's
// location with a net sum (alternative mode). The user marks reset bars with
// Ctrl+click, at which the accumulation starts again. Reads the chart's data
// set directly. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CVolumeAnalysisProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagAccumVolume = 360;
    static constexpr std::int32_t kTagAccumDifference = 374;
    static constexpr std::int32_t kTagAccumMomentum = 151;
    static constexpr std::int32_t kTagPositiveVolume = 361;
    static constexpr std::int32_t kTagNegativeVolume = 362;
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagLookback = 147;
    static constexpr std::int32_t kTagK1 = 320;
    static constexpr std::int32_t kTagK2 = 321;
    static constexpr std::int32_t kTagW1 = 363;
    static constexpr std::int32_t kTagW2 = 364;
    static constexpr std::int32_t kTagPositiveColor = 186;
    static constexpr std::int32_t kTagNegativeColor = 187;
    static constexpr std::int32_t kTagAlternative = 438;
    static constexpr std::int32_t kTagMedianPeriod = 472;
    static constexpr std::int32_t kTagMedianShift = 474;
    static constexpr std::int32_t kTagAccumulate = 476;
    static constexpr std::int32_t kTagNetSumPeriod = 231;

    CVolumeAnalysisProperties() { CVolumeAnalysisProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // Positive-volume, negative-volume, difference, momentum.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int accumVolume = 1;
    int accumDifference = 1;
    int accumMomentum = 0;
    int positiveVolume = 0;
    int negativeVolume = 0;
    int length = 20;
    int lookback = 2;
    double k1 = 1.0;
    double k2 = 2.0;
    double w1 = 1.0;
    double w2 = 2.0;
    int alternative = 0;
    int medianPeriod = 5;
    int medianShift = 3;
    int accumulate = 0;
    int netSumPeriod = 3;
    COLORREF positiveColor = RGB(51, 204, 51);
    COLORREF negativeColor = RGB(204, 51, 51);
    CPenStyle differencePen;
    CPenStyle momentumPen;
    CPenStyle positivePen;
    CPenStyle negativePen;
    // A flag of the dialog only: empties the reset bars when applied.
    int clearResetBars = 0;
};

class CVolumeAnalysis : public CStudy, public CVolumeAnalysisProperties
{
public:
    enum Output
    {
        kAccumPos = 0,
        kAccumNeg,
        kAccumDiff,
        kAccumMom,
        kPos,
        kNeg,
        kUpperOne,
        kUpperTwo,
        kLowerOne,
        kLowerTwo,
        kAverage,
        kMedianAverage,
        kOutputCount
    };
    static constexpr int kDisplayFormat = 4000;

    CVolumeAnalysis(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    // No data set empties the reset bars, and so does another interval or symbol:
    // their bar indexes stand for other times or another market.
    void OnDataSetBound(CDataSet* set) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Volume Analysis", "Volume Analysis(Alt)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // Ctrl+click toggles the bar under the pointer as a reset bar.
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    // Ctrl+double click makes it the only reset bar.
    bool OnDoubleClick(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis, UINT keys, int x,
                       int y) override;

    const std::vector<int>& GetResetBars() const { return m_resetBars; }

private:
    // One series shown in the current mode, with its badge colour.
    struct Shown
    {
        int output;
        COLORREF color;
    };
    std::vector<Shown> ShownSeries() const;
    // The bar under x for a Ctrl gesture, or -1.
    int ResetBarAt(const CTimeScalePane* timeAxis, UINT keys, int x) const;
    // Clears, resets and queues a recalculation from bar 0.
    void RestartAccumulation();

    std::vector<int> m_resetBars;
    // The interval the reset bars belong to, once a data set was seen.
    std::optional<int> m_interval;
    // The symbol they belong to, likewise.
    std::optional<std::string> m_symbol;
};
