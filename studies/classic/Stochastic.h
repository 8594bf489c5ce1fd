#pragma once
// The stochastic oscillator: the raw stochastic of the input against the
// source's highest High and lowest Low over the %K length, smoothed into %K
// over the speed, and %D, the average of %K; in a study pane of its own on a
// fixed 0..100 scale with optional level lines and shading. UI thread only.

#include "studies/classic/OscillatorBands.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CStochasticProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagDisplayType = 142;
    static constexpr std::int32_t kTagUpperLevel = 143;
    static constexpr std::int32_t kTagLowerLevel = 144;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;
    static constexpr std::int32_t kTagKLength = 153;
    static constexpr std::int32_t kTagSpeed = 154;
    static constexpr std::int32_t kTagDLength = 155;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CStochasticProperties() { CStochasticProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    OscillatorBands Bands() const;

    int kLength = 21;
    int speed = 3;
    int dLength = 3;
    int displayType = oscillator_display::kLineWithBands;
    CPenStyle kPen;
    CPenStyle dPen;
    double upperLevel = 80.0;
    double lowerLevel = 20.0;
    COLORREF upperColor = RGB(37, 153, 37);
    COLORREF lowerColor = RGB(153, 38, 38);
};

class CStochastic : public CStudy, public CStochasticProperties
{
public:
    enum Output
    {
        kRaw = 0,
        kK = 1,
        kD = 2,
    };
    static constexpr int kDefaultInputIndex = 3;

    CStochastic(CStudy* source, CChartInfo* chart, int instanceId);

    // Nothing is computed without a source that has High and Low (its outputs 1 and 2).
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Stoch(21,3,3)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // "%K(21,3)" and "%D(3)".
    void UpdateOutputNames() override;

    // Bars needed before anything is computed.
    int WarmUp() const { return kLength + speed + dLength - 2; }
};
