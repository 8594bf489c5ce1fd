#pragma once
// The parabolic stop and reverse, drawn as markers over the price bars. The
// trend state is kept between calculations so a tick resumes where the last
// one stopped. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/framework/TrendKernels.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CParabolicProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagStart = 159;
    static constexpr std::int32_t kTagMax = 160;
    static constexpr std::int32_t kTagIncrement = 161;

    CParabolicProperties() { CParabolicProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    double start = 0.02;     // initial acceleration
    double maximum = 0.2;    // largest acceleration
    double increment = 0.02; // acceleration step per new extreme
    CPenStyle pen;           // markers only: the line style draws nothing
};

class CParabolic : public CStudy, public CParabolicProperties
{
public:
    static constexpr int kHighInput = 1;
    static constexpr int kLowInput = 2;

    CParabolic(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Parabolic SAR(0.02,0.2,0.02)".
    void GetTitle(std::string& title) const override;
    // The line colour: the legend and the row, not the markers.
    COLORREF GetColor() const override;
    // The record keeps no input: the study reads the bars it was made on.
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // "PAR(0.02,0.2,0.02)".
    void UpdateOutputNames() override;

    const ParabolicState& GetState() const { return m_state; }

private:
    ParabolicState m_state;
};
