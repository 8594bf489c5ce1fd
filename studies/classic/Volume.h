#pragma once
// The traded volume or the open interest of the chart's bars as a histogram
// in a study pane of its own, each bar coloured by whether the close fell,
// with an optional simple average of the same column. One class serves both
// columns; the input column decides the command, the names and the title.
// UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CVolumeProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagDisplayAverage = 128;
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagDownColor = 199;
    static constexpr std::int32_t kTagUpColor = 213;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CVolumeProperties() { CVolumeProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length = 20;
    COLORREF upColor = RGB(51, 204, 51);
    COLORREF downColor = RGB(204, 51, 51);
    CPenStyle pen;
    int displayAverage = 1;
};

class CVolume : public CStudy, public CVolumeProperties
{
public:
    enum Output
    {
        kValue = 0,
        kAverage = 1,
    };
    // The price study's columns this study can show.
    static constexpr int kVolumeColumn = 6;
    static constexpr int kOpenInterestColumn = 7;
    // The close, which decides a bar's colour.
    static constexpr int kCloseColumn = 3;
    static constexpr int kDisplayFormat = 4000;

    CVolume(CStudy* source, CChartInfo* chart, int instanceId, int inputColumn);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Volume" or "Open Interest".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    bool ShowsOpenInterest() const { return input.outputIndex == kOpenInterestColumn; }
};

// The factory's makers of the two variants.
template <int Column>
std::unique_ptr<CStudy> MakeVolumeStudy(CStudy* source, CChartInfo* chart, int instanceId)
{
    return std::make_unique<CVolume>(source, chart, instanceId, Column);
}
