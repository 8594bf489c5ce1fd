#pragma once
// The commodity channel index of one price field of the source study, in a
// study pane of its own: a line or a histogram with a zero line, optional
// level lines and level shading or level-coloured bars. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CCCIProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagDisplayType = 142;
    static constexpr std::int32_t kTagUpperLevel = 143;
    static constexpr std::int32_t kTagLowerLevel = 144;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;
    static constexpr std::int32_t kTagHistogram = 149;
    static constexpr std::int32_t kTagZeroColor = 193;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    // Display types.
    static constexpr int kLine = 0;
    static constexpr int kLineWithBands = 1;
    static constexpr int kLineWithBandsAndShading = 2;
    static constexpr int kLineWithShading = 3;

    CCCIProperties() { CCCIProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length = 21;
    int source = 5; // the source study's output: "(H + L + C) / 3"
    CPenStyle pen;
    int histogram = 0;
    int displayType = kLineWithBandsAndShading;
    int upperLevel = 100;
    int lowerLevel = -100;
    COLORREF upperColor = RGB(51, 204, 51);
    COLORREF lowerColor = RGB(204, 51, 51);
    COLORREF zeroColor = RGB(51, 102, 204);
};

class CCCI : public CStudy, public CCCIProperties
{
public:
    enum Output
    {
        kCCI = 0,
        kAverage = 1,
    };
    static constexpr int kDefaultInputIndex = 5;

    CCCI(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Source only picks another output of the same source study: no re-linking.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "CCI(21,(H + L + C) / 3)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    // The source study's output the index is computed on, or null.
    const CField* GetSourceSeries() const;
};
