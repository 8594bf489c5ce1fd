#pragma once
// Where today's volatility stands within its recent range: a volatility
// line (the continuous implied volatility of the symbol, its group or its
// sector, or the historic volatility of the bars), optionally smoothed, the
// highest and lowest value of a look-back period shaded behind it, optional
// percentage lines inside that range and an optional signal line. UI thread
// only, except the reply (see CivDataPath.h).

#include "studies/classic/CivLevel.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

// The volatility pane of the options projection view, as the study sees it:
// a baseline volatility the pane derives from the study's line (0.0 until it
// has), and the refresh that derives it again and repaints the pane.
class IVolatilityProjectionPane
{
public:
    virtual ~IVolatilityProjectionPane() = default;
    virtual double GetBaselineVolatility() const = 0;
    virtual void RefreshBaseline() = 0;
};

class CVolaRangeProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagShowBands = 128;
    static constexpr std::int32_t kTagHistLength = 139;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;
    static constexpr std::int32_t kTagSignalLength = 148;
    static constexpr std::int32_t kTagSmoothLength = 156;
    static constexpr std::int32_t kTagRangeColor = 167;
    static constexpr std::int32_t kTagLookBack = 300;
    static constexpr std::int32_t kTagKind = 301;
    static constexpr std::int32_t kTagUpperPercent = 302;
    static constexpr std::int32_t kTagLowerPercent = 303;
    static constexpr std::int32_t kTagSolidBands = 304;
    static constexpr std::int32_t kTagLevel = 305;
    static constexpr std::int32_t kTagSmoothing = 307;
    static constexpr std::int32_t kTagShowSignal = 404;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;
    static constexpr int kMinAverage = 2;
    static constexpr int kMinPercent = 1;
    static constexpr int kMaxPercent = 99;
    static constexpr int kHistoricKind = 3;

    CVolaRangeProperties() { CVolaRangeProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int level = 0; // 0 symbol, 1 group, 2 sector
    int kind = 0;  // 0 CIV mean, 1 calls, 2 puts, 3 historic
    int histLength = 21;
    int lookBack = 90;
    int upperPercent = 80;
    int lowerPercent = 20;
    int smoothLength = 3;
    int signalLength = 3;
    int showBands = 1;
    int solidBands = 0;
    int smoothing = 1;
    int showSignal = 0;
    COLORREF rangeColor = RGB(127, 127, 127);
    COLORREF upperColor = RGB(204, 127, 51);
    COLORREF lowerColor = RGB(204, 127, 51);
    CPenStyle linePen;
    CPenStyle signalPen;
};

class CVolaRange : public CStudy, public CVolaRangeProperties
{
public:
    enum Output
    {
        kLine = 0,
        kSignal = 1,
        kHigh = 2,
        kLow = 3,
        kPctUpper = 4,
        kPctLower = 5,
        kRaw = 6,
        kLogDiff = 7,
    };
    // What a projection pane falls back to when the symbol has no implied volatility.
    static constexpr int kFallbackHistLength = 45;

    CVolaRange(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    // Resolves the level and asks for the chosen series; with no data set it
    // only reruns the resolution (the lists changed).
    void OnDataSetBound(CDataSet* set) override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    const CCivLevelRequest& GetLevelRequest() const { return m_civ; }

private:
    // On the UI thread after a reply landed: in a projection pane without a
    // baseline, a complete reply without any value for the symbol switches
    // the study to historic volatility; the pane then derives its baseline.
    IVolatilityProjectionPane* CheckProjectionPane(const CGroupStrengthRequest* reply, int count);

    CCivLevelRequest m_civ;
};
