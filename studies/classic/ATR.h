#pragma once
// The average true range of the price bars in a study pane of its own, with
// an optional display of where it stands in its own recent range: over a
// look-back window the highest and lowest ATR span a shaded band, and two
// lines mark chosen percentages of it. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CATRProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagBands = 128;
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagOffset = 140;
    static constexpr std::int32_t kTagType = 142;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;
    static constexpr std::int32_t kTagRangeColor = 167;
    static constexpr std::int32_t kTagLookBack = 300;
    static constexpr std::int32_t kTagUpperPercent = 302;
    static constexpr std::int32_t kTagLowerPercent = 303;
    static constexpr std::int32_t kTagSolidLines = 304;

    // What the dialog accepts; a stored value beyond them is brought inside.
    static constexpr int kMaxLength = 1000;
    static constexpr int kMaxOffset = 500;
    static constexpr int kMaxLookBack = 1000;
    static constexpr int kMinPercent = 1;
    static constexpr int kMaxPercent = 99;

    CATRProperties() { CATRProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int type = 0; // MA_SIMPLE, MA_EXPONENTIAL or MA_WEIGHTED
    int length = 14;
    int offset = 0; // bars the average is shifted to the right
    int lookBack = 250;
    int upperPercent = 55;
    int lowerPercent = 45;
    int showBands = 0;
    int solidLines = 0;
    COLORREF upperColor = RGB(204, 127, 51);
    COLORREF lowerColor = RGB(204, 127, 51);
    COLORREF rangeColor = RGB(127, 127, 127);
    CPenStyle pen;
};

class CATR : public CStudy, public CATRProperties
{
public:
    enum Output
    {
        kATR = 0,
        kPctUpper = 1,
        kPctLower = 2,
        kRangeHigh = 3,
        kRangeLow = 4,
    };
    // The close; the high and low are the source's outputs 1 and 2.
    static constexpr int kDefaultInputIndex = 3;

    CATR(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "ATR(14,0)"; ",Exp" or ",Wted" follow the offset for the other types.
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void UpdateOutputNames() override;
    int GetExportHeaders(std::vector<std::string>& headers) const override;
    int GetExportValues(int bar, std::vector<double>& values) const override;

private:
    const CField* SourceOutput(int index) const;
};
