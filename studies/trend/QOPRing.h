#pragma once
// "Zone Rings": an overlay on the price pane that finds price zones left
// behind when a run of indecision bars is followed by a decisive breakout
// bar, follows each zone as later prices touch its edges or break through
// it, shades the zones still intact, marks each with a ring and a price
// label right of the last bar, and reports which share of the touched
// zones reached their target before breaking.
//
// The zone search, the touch scan and the outcome statistics are plain
// functions over the price series, so they are checked without a chart.
// UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr COLORREF kRingBullColor = RGB(0x33, 0xCC, 0x33);
inline constexpr COLORREF kRingBearColor = RGB(0xCC, 0x33, 0x33);
inline constexpr COLORREF kRingStatsColor = RGB(0x33, 0x66, 0xCC);

// One bar's zone record; a bar without a zone keeps signal 0.
struct RingZone
{
    // No target, or an outcome not decided yet.
    static constexpr double kUndecided = -999.0;

    bool indecision = false;
    // The bar before the consolidation moved in the signal's direction.
    bool continuation = false;
    int gap = 0;       // 1 up, -1 down
    int direction = 0; // 1 up, -1 down
    int signal = 0;    // 1 bullish zone, -1 bearish zone
    int start = 0;     // first bar of the consolidation
    // Bullish: lowest low of the zone; bearish: highest high.
    double outer = NO_VALUE;
    // Bullish: highest high of the consolidation; bearish: its lowest low.
    double inner = NO_VALUE;
    // The consolidation's body edge nearer to (farther from) the breakout.
    double nearBody = NO_VALUE;
    double farBody = NO_VALUE;
    // The first later bar reaching each level (0 none).
    int innerTouch = 0;
    int nearTouch = 0;
    int farTouch = 0;
    // The first later bar beyond the outer level (0 none).
    int breakBar = 0;
    // From the inner level to the nearest opposing zone intact at the inner
    // touch, in zone heights.
    double target = kUndecided;
    // The farthest move away from the zone between the inner touch and the
    // break, in zone heights; -1 a failure.
    double excursion = kUndecided;
    double close = NO_VALUE;
};

// The zone search over bars `start` (0 for all) to `last`. `zones` must hold
// one element per bar; elements before `start` hold the earlier result. A
// bar is an indecision bar when its body is at most `calibration` of its
// range, both counted in ticks of 1 / `tickScale`.
void SearchRingZones(const COperator& open, const COperator& high, const COperator& low,
                     const COperator& close, const COperator& atr, int start, int last, int atrPeriod,
                     double calibration, double tickScale, std::vector<RingZone>& zones);

// Sets each zone's touches and break not found yet to the first later bar
// up to the series' last bar that meets its level.
void ScanRingTouches(const COperator& high, const COperator& low, std::vector<RingZone>& zones);

// Targets and excursions of the touched zones; answers the success
// percentage of the decided zones, NO_VALUE when none is decided.
double ScoreRingOutcomes(const COperator& high, const COperator& low, std::vector<RingZone>& zones);

// Whether a zone is still drawn: not broken, its signal bar closed beyond
// the inner level, both levels known, and (with hideHit) its near body
// level not reached.
bool IsRingZoneShown(const RingZone& zone, bool hideHit);

// The shading's alpha: paler the further the zone has been tested.
int RingZoneAlpha(const RingZone& zone);

class CQOPRingProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagCalibration = 406;
    static constexpr std::int32_t kTagATRPeriod = 409;
    static constexpr std::int32_t kTagShowStats = 438;
    static constexpr std::int32_t kTagShowBands = 440;
    static constexpr std::int32_t kTagShowLabels = 441;
    static constexpr std::int32_t kTagHideHit = 442;
    static constexpr std::int32_t kTagOffset = 115;

    static constexpr int kMinPeriod = 1;
    static constexpr int kMaxPeriod = 1000;
    static constexpr int kMinOffset = 0;
    static constexpr int kMaxOffset = 100;

    CQOPRingProperties() { CQOPRingProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    double calibration = 0.5;
    int atrPeriod = 13;
    int showStats = 0;
    int showBands = 1;
    int showLabels = 1;
    int hideHit = 1;
    int offset = 25;
};

class CQOPRing : public CStudy, public CQOPRingProperties
{
public:
    CQOPRing(CStudy* source, CChartInfo* chart, int instanceId);

    // Remembers whether the chart opened before the session started.
    void OnDataSetBound(CDataSet* set) override;
    void Calculate() override;
    // The shading of the intact zones.
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    // Outlines, rings, labels and the success percentage.
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // An empty range: the price scale ignores the study.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int, DataWindowRows&) override {}
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Zone Rings"; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // Every zone is searched again by the next calculation.
    void Reset() override;
    // The empty slots kept right of the last bar for the labels.
    int GetFutureBarsNeeded() const override { return offset; }

    const std::vector<RingZone>& GetZones() const { return m_zones; }
    // The success percentage, NO_VALUE when no zone is decided.
    double GetSuccessPercent() const { return m_successPercent; }
    bool IsBeforeSession() const { return m_beforeSession; }

    // The local clock the session test reads; tests set their own.
    std::int32_t (*clock)() = nullptr;

private:
    // The chart's data set, or the one bound last when there is no chart.
    CDataSet* DataSet() const;
    std::int32_t Now() const;
    // The price output of the bar study, or null.
    const CField* PriceOutput(int index) const;
    // The last bar the zone search may read.
    int LastSearchBar(int n);

    struct Geometry;
    bool GetGeometry(CDC* dc, const CTimeScalePane* timeAxis, Geometry& geometry) const;
    void DrawZone(CDC* dc, const CVerticalPriceScale& valueAxis, const Geometry& geometry,
                  const RingZone& zone) const;

    std::vector<RingZone> m_zones;
    double m_successPercent = NO_VALUE;
    bool m_beforeSession = false;
    CDataSet* m_boundSet = nullptr;
};
