#pragma once
// The price oscillator: the difference of two averages of one type (simple,
// exponential or weighted) of the study's input, as a histogram or a line in
// a study pane of its own whose scale always holds zero. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class COscProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength1 = 139;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagType = 142;
    static constexpr std::int32_t kTagLength2 = 147;
    static constexpr std::int32_t kTagHistogram = 149;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    COscProperties() { COscProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int source = 3; // position in the input choices
    int type = 0;   // simple, exponential, weighted
    int length1 = 5;
    int length2 = 35;
    int histogram = 1;
    CPenStyle pen;
};

class COsc : public CStudy, public COscProperties
{
public:
    enum Output
    {
        kOsc = 0,
        kMA1 = 1,
        kMA2 = 2,
    };

    COsc(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Re-links the input when the dialog's source differs.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Osc(Close,5,35)", ",Exp" or ",Wted" before the bracket for those types.
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void UpdateOutputNames() override;
};
