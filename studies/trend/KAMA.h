#pragma once
// The adaptive moving average: a line over the price bars whose smoothing
// follows the efficiency of the recent move, fast in a clean trend and slow
// in noise. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CKAMAProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagEfficiency = 435;
    static constexpr std::int32_t kTagFast = 436;
    static constexpr std::int32_t kTagSlow = 437;

    static constexpr int kMinPeriod = 1;
    static constexpr int kMaxPeriod = 1000;

    CKAMAProperties() { CKAMAProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int efficiency = 13;
    int fast = 2;
    int slow = 30;
    CPenStyle pen;
};

class CKAMA : public CStudy, public CKAMAProperties
{
public:
    CKAMA(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "AMA(13,2,30)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // The output, "AMA" when built, takes the title once the study is reset.
    void UpdateOutputNames() override;
};
