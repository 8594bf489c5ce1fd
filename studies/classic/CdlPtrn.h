#pragma once
// Candlestick patterns marked over the price bars: thirteen tests (six
// bullish, seven bearish) on the price study's candles and Heikin-Ashi
// candles; each pattern found is shaded, outlined and optionally labelled
// in its colour. The findings live in a map keyed by the bar at which each
// pattern completes. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// One row of the pattern table.
struct CandlePatternInfo
{
    const char* name;
    const char* label;
    COLORREF color;
    bool bullish;
};

constexpr int kCandlePatternCount = 13;
// In pattern index order.
const std::array<CandlePatternInfo, kCandlePatternCount>& GetCandlePatterns();

class CCdlPtrnProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagEnabled = 128;
    static constexpr std::int32_t kTagColors = 131;
    static constexpr std::int32_t kTagLabels = 191;
    static constexpr std::int32_t kTagOutline = 312;
    static constexpr std::int32_t kTagShade = 368;
    // 13 little-endian int32 values.
    static constexpr int kBlobSize = kCandlePatternCount * 4;

    CCdlPtrnProperties() { CCdlPtrnProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // A blob shorter than the 13 values is ignored: the settings stay.
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    int outline = 1;
    int shade = 1;
    int labels = 0;
    std::array<int, kCandlePatternCount> enabled{};
    std::array<COLORREF, kCandlePatternCount> colors{};
};

// A pattern found: bars first..last, the area high..low; the label sits at
// labelPrice (the high).
struct PatternHit
{
    int pattern = 0;
    int firstBar = 0;
    int lastBar = 0;
    double high = 0;
    double low = 0;
    double labelPrice = 0;
};

// Moves the label up until it meets none of the placed labels, as if it
// moved one pixel at a time.
void PlaceLabelAbove(const std::vector<CRect>& placed, CRect& label);

class CCdlPtrn : public CStudy, public CCdlPtrnProperties
{
public:
    using HitMap = std::map<int, std::vector<PatternHit>>;

    // The price study's columns the tests read.
    enum Column
    {
        kOpen = 0,
        kHigh = 1,
        kLow = 2,
        kClose = 3,
        kHAOpen = 8,
        kHAHigh = 9,
        kHALow = 10,
        kHAClose = 11,
    };
    static constexpr int kAveragePeriod = 14;

    CCdlPtrn(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // An empty range: the patterns never widen the price scale.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int, DataWindowRows&) override {}
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Candle Patterns(<first enabled> ...)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override { return 0; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void Reset() override;

    const HitMap& GetHits() const { return m_hits; }
    // The shading or outline rectangle of a hit on the given axes.
    CRect HitRect(const PatternHit& hit, const CVerticalPriceScale& valueAxis,
                  const ITimeScaleMapping* timeAxis) const;

protected:
    HitMap m_hits;

private:
    // Calls `paint` for every hit overlapping the visible bars, in bar order.
    template <class Paint> void ForVisibleHits(const ITimeScaleMapping* timeAxis, Paint paint) const;
    int BarWidth() const;
};
