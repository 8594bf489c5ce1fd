#pragma once
// Wilder's relative strength index of the study's input over a user length,
// in a study pane of its own on a fixed 0..100 scale, with optional level
// lines and level shading. UI thread only.

#include "studies/classic/OscillatorBands.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CRSIProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagDisplayType = 142;
    static constexpr std::int32_t kTagUpperLevel = 143;
    static constexpr std::int32_t kTagLowerLevel = 144;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CRSIProperties() { CRSIProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    OscillatorBands Bands() const;

    int length = 14;
    int displayType = oscillator_display::kLineWithBands;
    CPenStyle pen;
    double upperLevel = 70.0;
    double lowerLevel = 30.0;
    COLORREF upperColor = RGB(127, 127, 127);
    COLORREF lowerColor = RGB(127, 127, 127);
};

class CRSI : public CStudy, public CRSIProperties
{
public:
    static constexpr int kDefaultInputIndex = 3; // the price study's "Close"

    CRSI(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "RSI(14)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void UpdateOutputNames() override;
    void Reset() override;

private:
    // Wilder's running averages where the next pass resumes.
    double m_averageGain = 0;
    double m_averageLoss = 0;
};
