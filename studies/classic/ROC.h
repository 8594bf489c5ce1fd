#pragma once
// Rate of change: the percentage change of the study's input over a length,
// or with Momentum the plain difference, as a line with a zero line and
// optional level lines and shading in a study pane of its own. UI thread only.

#include "studies/classic/OscillatorBands.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CROCProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagDisplayType = 142;
    static constexpr std::int32_t kTagUpperLevel = 143;
    static constexpr std::int32_t kTagLowerLevel = 144;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;
    static constexpr std::int32_t kTagMomentum = 151;
    static constexpr std::int32_t kTagZeroColor = 193;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CROCProperties() { CROCProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    OscillatorBands Bands() const;

    int source = 3; // position in the input choices
    int length = 18;
    int momentum = 0;
    CPenStyle pen;
    int displayType = oscillator_display::kLine;
    double upperLevel = 10.0;
    double lowerLevel = -10.0;
    COLORREF upperColor = RGB(127, 127, 127);
    COLORREF lowerColor = RGB(127, 127, 127);
    COLORREF zeroColor = RGB(51, 102, 204);
};

class CROC : public CStudy, public CROCProperties
{
public:
    CROC(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Re-links the input when the dialog's source differs.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "ROC(Close,18)", or "MOM(Close,18)" with Momentum.
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // The title as the output's name; format 2 with Momentum, 102 without.
    void UpdateOutputNames() override;
};
