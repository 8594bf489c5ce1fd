#pragma once
// Wilder's directional movement: the +DI and -DI indicators and the average
// directional index (ADX) of the source's highs, lows and the study's input,
// in a study pane of its own. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CDirectionalMovementProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagSmoothing = 156;
    static constexpr std::int32_t kTagShowDI = 157;
    static constexpr std::int32_t kTagShowADX = 158;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CDirectionalMovementProperties() { CDirectionalMovementProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // +DI, -DI, then ADX.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length = 14;
    int smoothing = 14;
    int showDI = 1;
    int showADX = 1;
    CPenStyle plusPen;
    CPenStyle minusPen;
    CPenStyle adxPen;
};

class CDirectionalMovement : public CStudy, public CDirectionalMovementProperties
{
public:
    enum Output
    {
        kPlusDI = 0,
        kMinusDI = 1,
        kADX = 2,
    };
    // The close; the high and low are the source's outputs 1 and 2.
    static constexpr int kDefaultInputIndex = 3;

    CDirectionalMovement(CStudy* source, CChartInfo* chart, int instanceId);

    // Needs length + smoothing - 1 bars of input.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // The range covers all three lines whether they are shown or not.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // " ADX(14)-DMI(14)" (with its leading blank), "DMI(14)", "ADX(14)" or "ADX-DMI".
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // "+DI(14)", "-DI(14)", "ADX(14)".
    void UpdateOutputNames() override;

private:
    const CField* SourceOutput(int index) const;

    // The kernel's smoothed sums before the last bar, where a resumed pass starts.
    double m_trueRangeSum = 0.0;
    double m_plusSum = 0.0;
    double m_minusSum = 0.0;
};
