#pragma once
// Chaikin money flow as a histogram in a study pane of its own: each bar's
// close location weighted by volume over a window of Length bars. The
// output carries the title ("CMF(21)") as its name. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CCMFProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CCMFProperties() { CCMFProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length = 21;
    // Only its colour is used: the histogram's colour.
    CPenStyle pen;
};

class CCMF : public CStudy, public CCMFProperties
{
public:
    static constexpr int kHighColumn = 1;
    static constexpr int kLowColumn = 2;
    static constexpr int kCloseColumn = 3;
    static constexpr int kVolumeColumn = 6;

    CCMF(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Length and colour, then the output is renamed after the title.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "CMF(21)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override { return static_cast<COLORREF>(pen.color); }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

private:
    void NameOutputAfterTitle();
};
