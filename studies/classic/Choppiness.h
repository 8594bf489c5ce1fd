#pragma once
// The choppiness index (0..100) of the source's highs, lows and the study's
// input over a length, in a study pane of its own with an upper and a lower
// band that can be drawn and shaded. UI thread only.

#include "studies/classic/OscillatorBands.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CChoppinessProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagDisplayType = 142;
    static constexpr std::int32_t kTagUpperBand = 143;
    static constexpr std::int32_t kTagLowerBand = 144;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CChoppinessProperties() { CChoppinessProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    OscillatorBands Bands() const;

    int length = 14;
    int displayType = oscillator_display::kLineWithBands;
    CPenStyle pen;
    double upperBand = 61.8;
    double lowerBand = 38.2;
    COLORREF upperColor = RGB(127, 127, 127);
    COLORREF lowerColor = RGB(127, 127, 127);
};

class CChoppiness : public CStudy, public CChoppinessProperties
{
public:
    enum Output
    {
        kChoppiness = 0,
        kTrueHigh = 1,
        kTrueLow = 2,
    };
    // The close; the high and low are the source's outputs 1 and 2.
    static constexpr int kDefaultInputIndex = 3;

    CChoppiness(CStudy* source, CChartInfo* chart, int instanceId);

    // Needs `length` bars of input; the index output takes the title as its name.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // The bands widen the range only where they are drawn.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Choppiness(14)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

private:
    const CField* SourceOutput(int index) const;
};
