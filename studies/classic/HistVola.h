#pragma once
// The historic (statistical) volatility of one price field: the annualised
// standard deviation of the bar-to-bar log returns over a chosen length, in
// a study pane of its own. Values are fractions shown as percentages
// (0.2534 shows as 25.34). UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CHistVolaProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagDefaultSource = 141;
    static constexpr std::int32_t kTagType = 196;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    // Divisors of the deviation.
    static constexpr int kSample = 0;
    static constexpr int kPopulation = 1;

    CHistVolaProperties() { CHistVolaProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length = 45;
    int type = kSample;
    CPenStyle pen;
    // The input choice a new study opens its dialog with ("Close"); in the
    // dialog's copy, the choice selected.
    int defaultSource = 3;
};

class CHistVola : public CStudy, public CHistVolaProperties
{
public:
    enum Output
    {
        kHistVol = 0,
        kLogDiff = 1,
    };
    static constexpr int kVolatilityFormat = 6002;

    CHistVola(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Length, type and pen; a source chosen other than the one the dialog
    // opened on re-links the input. The study's own default source stays.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "HstVol(Close,45)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void UpdateOutputNames() override;

    // The input choices of the open dialog and the choice that stands for
    // the current input (-1 when it is not among them).
    StudyInputChoices openChoices;
    int openChoice = -1;
};

// The position of the choice that names the study's input, -1 when absent.
int IndexOfInputChoice(const StudyInputChoices& choices, const StudyInputRef& input);
