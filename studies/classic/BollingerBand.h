#pragma once
// Bollinger bands over the price bars: a simple average of one input with an
// upper and a lower band a chosen number of sample deviations away. The input
// can be any price field of the source; the dialog re-links it. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CBollingerBandProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagStdDev = 152;
    static constexpr std::int32_t kTagBasisShown = 128;
    static constexpr std::int32_t kTagDefaultSource = 141;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CBollingerBandProperties() { CBollingerBandProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length = 20;
    double stdDev = 2.0;
    // The price field a new study reads; in the dialog's copy, the chosen input.
    int defaultSource = 3;
    int basisShown = 1;
    CPenStyle upperPen;
    CPenStyle lowerPen;
    CPenStyle basisPen;
};

class CBollingerBand : public CStudy, public CBollingerBandProperties
{
public:
    enum Output
    {
        kUpper = 0,
        kLower = 1,
        kBasis = 2,
    };

    CBollingerBand(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Takes the edited settings (not the default source) and follows a newly
    // chosen input.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "BB(Close,20,2)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

private:
    // While the dialog is open: what it was given and the choice it opened with.
    StudyInputChoices m_openChoices;
    int m_openChoice = -1;
};
