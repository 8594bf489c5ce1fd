#pragma once
// "KV Trend (Stock or Group)": the data service's medium- or long-term trend
// value of the chart symbol, or of its group or sector, bar by bar, drawn as
// a row of small gauges in a pane of its own (a coloured bar up or down from
// the zero line, a ring for a neutral value). The values come only from the
// group-strength reply; the study computes nothing itself.
//
// Threads: the reply arrives on a data-service worker, which only records it
// and queues the study on its chart; the symbol list and the group/sector
// directory signal their changes on the UI thread, where everything else runs.

#include "studies/classic/CivLevel.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"

#include <cstdint>
#include <memory>
#include <string>

class CStrengthStudyProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLevel = 305;
    static constexpr std::int32_t kTagDisplayedTrend = 308;
    static constexpr int kMediumTrend = 0;
    static constexpr int kLongTrend = 1;

    CStrengthStudyProperties() { CStrengthStudyProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // An empty group where other studies keep their input reference.
    void SaveTrailingPens(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    int trendLevel = 0; // 0 symbol, 1 group, 2 sector
    int displayedTrend = kMediumTrend;
};

// Paints one gauge of a given size in the active colour scheme's trend colours.
class StrengthGauge
{
public:
    // The strongest value drawn; larger ones draw as this.
    static constexpr double kFullScale = 6.0;

    StrengthGauge(int width, int height) : m_width(width), m_height(height) {}

    // The gauge whose left edge is x, on the zero line at row y.
    void Paint(CDC* dc, int x, int y, double value, COLORREF background) const;
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    void PaintRing(CDC* dc, int x, int y, COLORREF neutral, COLORREF background) const;

    int m_width;
    int m_height;
};

// The scheme colour of a trend value: strong up from 2, up above 0, neutral
// at 0, down below 0, strong down from -2.
COLORREF StrengthGaugeColor(double value);

class CStrengthStudy : public CStudy, public CStrengthStudyProperties
{
public:
    static constexpr int kFormat = 2;
    // The fields of the group-strength reply.
    static constexpr const char* kMediumField = "mtrend";
    static constexpr const char* kLongField = "ltrend";

    CStrengthStudy(CStudy* source, CChartInfo* chart, int instanceId);
    ~CStrengthStudy() override;

    // Works out the trend symbol for the level and asks for its values;
    // without one (the lists have not arrived) waits for either list to change.
    void OnDataSetBound(CDataSet* set) override;
    // Copies the reply's values once per reply: bars that arrive later stay
    // empty until the next reply.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // Always -6 .. 6.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "KV Trend(IBM, Medium)", or with the group's or sector's name.
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // "KV Trend(Group, Medium)", or "KV Trend(Long)" at the symbol's own level.
    void UpdateOutputNames() override;

    const std::string& GetTrendSymbol() const { return m_resolution.requestSymbol; }
    int GetEffectiveLevel() const { return m_effectiveLevel; }
    const std::string& GetDisplayName() const { return m_displayName; }
    bool IsWaitingForLists() const { return m_watch.IsWatching() && GetTrendSymbol().empty(); }
    const StrengthGauge* GetGauge() const { return m_gauge.get(); }

private:
    const char* Field() const { return displayedTrend == kLongTrend ? kLongField : kMediumField; }

    // The level's symbol is found as for the volatility studies, and asked
    // for through the same group-strength path.
    CivLevelResolution m_resolution;
    CCivDataPath m_path;
    CCivLevelWatch m_watch;
    int m_effectiveLevel = 4;
    std::string m_displayName;
    std::unique_ptr<StrengthGauge> m_gauge;
};
