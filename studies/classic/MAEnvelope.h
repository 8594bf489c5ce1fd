#pragma once
// The moving-average envelope over the price bars: two independent simple
// averages, each of its own price field and length, moved right by its bar
// offset and shifted by its percentage. The study reads the price fields by
// their positions among the source's outputs. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <array>
#include <cstdint>

class CMAEnvelopeProperties : public CStudyProperties
{
public:
    // Each tag holds a pair, MA 1 first, as one blob.
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagOffset = 140;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagShift = 334;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;
    static constexpr int kMinOffset = 0;
    static constexpr int kMaxOffset = 1000;

    CMAEnvelopeProperties() { CMAEnvelopeProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    // A pair's blob of another length is ignored.
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    std::array<std::int32_t, 2> length{6, 6};
    std::array<std::int32_t, 2> source{1, 2}; // price fields: "High", "Low"
    std::array<std::int32_t, 2> offset{0, 0};
    std::array<double, 2> shift{5.0, -5.0}; // percent
    std::array<CPenStyle, 2> pen;
};

class CMAEnvelope : public CStudy, public CMAEnvelopeProperties
{
public:
    enum Output
    {
        kEnvelope1 = 0,
        kEnvelope2 = 1,
        kAverage1 = 2,
        kAverage2 = 3,
    };

    CMAEnvelope(CStudy* source, CChartInfo* chart, int instanceId);

    // Nothing is computed without both price fields in the source.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "MA Envelope(6,6)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    // No input reference: the study keeps the source it is built on.
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
};
