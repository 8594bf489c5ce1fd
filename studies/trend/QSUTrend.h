#pragma once
// V Trend: a volatility trailing stop in a pane of its own. The line follows
// the closes a multiple of the average true range away, below them in a
// rising trend and above them in a falling one, and changes sides when a
// close crosses it; each side has its own pen, with optional markers where
// the side changes. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CQSUTrendProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagMarkerThickness = 111;
    static constexpr std::int32_t kTagShowMarkers = 128;
    static constexpr std::int32_t kTagAtrPeriod = 139;
    static constexpr std::int32_t kTagLookback = 147;
    static constexpr std::int32_t kTagMultiplier = 299;

    // Stored values beyond these are brought inside: outside bytes must not
    // ask for windows longer than any chart or markers larger than the pane.
    static constexpr int kMinPeriod = 1;
    static constexpr int kMaxPeriod = 1000;
    static constexpr int kMinThickness = 1;
    static constexpr int kMaxThickness = 100;
    static constexpr double kMaxMultiplier = 1000.0;

    CQSUTrendProperties() { CQSUTrendProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // The up pen, then the down pen.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int atrPeriod = 66;
    int lookback = 10;
    double multiplier = 2.625;
    CPenStyle upPen;
    CPenStyle downPen;
    int showMarkers = 1;
    int markerThickness = 11;
};

class CQSUTrend : public CStudy, public CQSUTrendProperties
{
public:
    enum Output
    {
        kLine = 0, // the stop
        kAtr = 1,  // "WVI"
        kPos = 2,  // +1 while the close is below the line, else -1
    };
    static constexpr int kDefaultInputIndex = 3;
    // Pen indexes of SignalAt.
    static constexpr int kDownSignal = 0;
    static constexpr int kUpSignal = 1;

    CQSUTrend(CStudy* source, CChartInfo* chart, int instanceId);

    // Nothing before the chart holds max(ATR period, lookback) bars; then the
    // stop from the last computed bar, which is worked again from the state
    // saved before it.
    void Calculate() override;
    // The markers where the line changes sides.
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    // Each side's run in its own pen; the runs are not joined.
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "V Trend".
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // The down pen (0) where "Pos" is exactly +1, else the up pen (1), also
    // for a bar without a value.
    int SignalAt(int bar) const override;

private:
    const CField* SourceOutput(int index) const;
    // The up pen's colour where the close is at or above the line, else the down pen's.
    COLORREF SideColor(int bar) const;

    // The trend (1 up, -1 down, 0 undecided) and both stops as they stood
    // before the last computed bar.
    int m_direction = 0;
    double m_downStop = 0.0;
    double m_upStop = 0.0;
};
