#pragma once
// Accumulation/distribution in a study pane of its own: the running total of
// each bar's volume weighted by where the close lies in the bar's range.
// UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

class CAccumDstrbProperties : public CStudyProperties
{
public:
    CAccumDstrbProperties() { CAccumDstrbProperties::SetDefaults(); }

    // The block holds only the line's pen.
    void SaveFields(CFlexiStore&) const override {}
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord&) override {}
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    CPenStyle pen;
};

class CAccumDstrb : public CStudy, public CAccumDstrbProperties
{
public:
    static constexpr int kHighColumn = 1;
    static constexpr int kLowColumn = 2;
    static constexpr int kCloseColumn = 3;
    static constexpr int kVolumeColumn = 6;

    CAccumDstrb(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Accumulation Distribution"; }
    COLORREF GetColor() const override { return static_cast<COLORREF>(pen.color); }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
};
