#pragma once
// One moving average of a price series, drawn over the price bars. It is the
// plainest of the classic studies and the pattern the others follow: the
// study derives from its parameter block, its dialog edits a copy of the
// block, Calculate runs one kernel from the last computed bar on, and Draw
// draws one line. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

// The settings of one moving average; what its default-settings files hold.
class CMovingAverageProperties : public CStudyProperties
{
public:
    // Record tags of the fields.
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagOffset = 140;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagType = 142;

    // What the dialog accepts; a stored value beyond them is brought inside.
    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;
    static constexpr int kMaxOffset = 500;

    static constexpr int kDefaultLength = 10;
    static constexpr int kDefaultSource = 3; // "Close"
    static constexpr COLORREF kDefaultColor = RGB(204, 51, 51);

    CMovingAverageProperties() { CMovingAverageProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int type = 0; // MA_SIMPLE, MA_EXPONENTIAL or MA_WEIGHTED
    int length = kDefaultLength;
    int offset = 0;              // bars the average is shifted to the right
    int source = kDefaultSource; // index into the input choices
    CPenStyle pen;
};

class CMovingAverage : public CStudy, public CMovingAverageProperties
{
public:
    // With a source (a new study) its primary output becomes the input;
    // without one (a study read from a page) the stored record names it.
    CMovingAverage(CStudy* source, CChartInfo* chart, int instanceId);
    ~CMovingAverage() override;

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "MA(Close,10,0)"; ",Exp" or ",Wted" follow the offset for the other types.
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // The one output is named after the title.
    void UpdateOutputNames() override;
};
