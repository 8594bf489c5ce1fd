#pragma once
// Williams %R of the source's highs and lows and the study's input over a
// length, in a study pane of its own on a fixed -100..0 scale with optional
// level lines and shading. UI thread only.

#include "studies/classic/OscillatorBands.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CWilliamsPercentRProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagDisplayType = 142;
    static constexpr std::int32_t kTagUpperLevel = 143;
    static constexpr std::int32_t kTagLowerLevel = 144;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;

    static constexpr int kMinLength = 2;
    static constexpr int kMaxLength = 1000;
    static constexpr int kMinLevel = -99;
    static constexpr int kMaxLevel = -1;

    CWilliamsPercentRProperties() { CWilliamsPercentRProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    OscillatorBands Bands() const;

    int length = 14;
    int upperLevel = -20;
    int lowerLevel = -80;
    int displayType = oscillator_display::kLineWithBands;
    COLORREF upperColor = RGB(51, 204, 51);
    COLORREF lowerColor = RGB(204, 51, 51);
    CPenStyle pen;
};

class CWilliamsPercentR : public CStudy, public CWilliamsPercentRProperties
{
public:
    static constexpr int kDefaultInputIndex = 3;

    CWilliamsPercentR(CStudy* source, CChartInfo* chart, int instanceId);

    // Nothing is computed without a source that has High and Low (its outputs 1 and 2).
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Williams Percent R(14)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
};
