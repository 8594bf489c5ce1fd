#pragma once
// Swing highs and lows of three strengths (weak, medium, strong) marked over
// the price bars as small triangles and the labels "Wp", "Mp" and "Sp". Each
// strength judges a bar with half its own length to the right, and the
// newest bars with the right window of the next weaker strength, so a
// stronger swing can show before its own right window exists: its label is
// then the weaker one with "*". UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"

#include <array>
#include <cstdint>

class CPivotsProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagApplyMinPercent = 162;
    static constexpr std::int32_t kTagMarkers = 128;
    static constexpr std::int32_t kTagLabels = 191;

    // What the dialog accepts; stored values beyond them are brought inside.
    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 100;
    static constexpr double kMinPercent = 0.0;
    static constexpr double kMaxPercent = 10000.0;

    enum Strength
    {
        kWeak = 0,
        kMedium = 1,
        kStrong = 2,
    };

    // One strength's settings and the record tags of its four fields.
    struct Level
    {
        int show = 1;
        int length = 5;
        double minPercent = 0.0;
        COLORREF color = 0;
    };
    struct LevelTags
    {
        std::int32_t show;
        std::int32_t length;
        std::int32_t minPercent;
        std::int32_t color;
    };
    static constexpr std::array<LevelTags, 3> kLevelTags = {
        {{226, 227, 228, 222}, {229, 217, 218, 223}, {219, 220, 221, 224}}};

    CPivotsProperties() { CPivotsProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    // The lengths and percents of the swing presets 0, 1 and 2.
    void SetDefaults() override;

    std::array<Level, 3> levels;
    int applyMinPercent = 0;
    int displayLabels = 1;
    int displayMarkers = 1;
};

class CPivots : public CStudy, public CPivotsProperties
{
public:
    enum Output
    {
        kWeakUp = 0,
        kWeakDown = 1,
        kMediumUp = 2,
        kMediumDown = 3,
        kStrongUp = 4,
        kStrongDown = 5,
    };
    // The close; the swings are found on the source's outputs 1 and 2.
    static constexpr int kDefaultInputIndex = 3;
    // The triangles' apex stands this far off the high or low.
    static constexpr int kMarkerOffset = 2;
    // Labels clear the triangles by this much when markers are shown.
    static constexpr int kLabelOffset = 7;

    CPivots(CStudy* source, CChartInfo* chart, int instanceId);

    // Each strength only when the data is longer than its length; resumes
    // at the last computed bar.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // An empty range: the pivots never change the bar pane's scale.
    void GetValueRange(int firstBar, int lastBar) override;
    // "PivUp" and "PivDn", the strongest shown swing of each side.
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Pivots"; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    int GetAxisExtraWidth() const override { return 7; }

    // The label of a bar: empty, or "Wp", "Mp", "Sp" with "*" appended when
    // a stronger swing at the bar is still provisional. `isHigh` tells
    // whether it belongs to the swing high; `strength` gives its colour.
    std::string LabelAt(int bar, bool& isHigh, int& strength) const;

private:
    const CField* SourceOutput(int index) const;
    void DrawLabels(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis) const;
};
