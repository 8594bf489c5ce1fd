#pragma once
// On-balance volume in a study pane of its own: the running total of the
// volume added on up-closes and taken away on down-closes, in thousands.
// UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

class COBVProperties : public CStudyProperties
{
public:
    COBVProperties() { COBVProperties::SetDefaults(); }

    // The block holds only the line's pen.
    void SaveFields(CFlexiStore&) const override {}
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord&) override {}
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    CPenStyle pen;
};

class COBV : public CStudy, public COBVProperties
{
public:
    static constexpr int kCloseColumn = 3;
    static constexpr int kVolumeColumn = 6;
    // Stores before this version wrote the data-window flag with another meaning.
    static constexpr int kDataWindowVersion = 101;

    COBV(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "OBV"; }
    COLORREF GetColor() const override { return static_cast<COLORREF>(pen.color); }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
};
