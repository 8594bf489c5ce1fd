#pragma once
// Where the close stands within the last completed swing range, in percent
// ("Used": 0 at the swing low, 100 at the swing high), in a pane of its own
// with band lines. The line is red while the range was a rise (its swing low
// came first) and blue while it was a fall. Made only from a stored study
// record: it has no menu item. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"

#include <cstdint>

class CUsedProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLineThickness = 111;
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagMinPercent = 162;
    static constexpr std::int32_t kTagUpper1 = 270;
    static constexpr std::int32_t kTagUpper2 = 271;
    static constexpr std::int32_t kTagLower1 = 272;
    static constexpr std::int32_t kTagLower2 = 273;
    static constexpr std::int32_t kTagUpperColor1 = 274;
    static constexpr std::int32_t kTagUpperColor2 = 275;
    static constexpr std::int32_t kTagLowerColor1 = 276;
    static constexpr std::int32_t kTagLowerColor2 = 277;

    // What the dialog accepts; stored values beyond them are brought inside.
    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;
    static constexpr double kMinPercent = 0.0;
    static constexpr double kMaxPercent = 10000.0;
    static constexpr int kMinThickness = 1;
    static constexpr int kMaxThickness = 100;

    CUsedProperties() { CUsedProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    // Length and minimum percent of the weak swing preset.
    void SetDefaults() override;

    double minPercent = 0.0;
    int length = 5;
    std::int32_t lineThickness = 2;
    int upper1 = 100;
    int upper2 = 150;
    int lower1 = -100;
    int lower2 = -150;
    COLORREF upperColor1 = RGB(51, 204, 51);
    COLORREF upperColor2 = RGB(37, 153, 37);
    COLORREF lowerColor1 = RGB(204, 204, 51);
    COLORREF lowerColor2 = RGB(153, 153, 38);
};

class CUsed : public CStudy, public CUsedProperties
{
public:
    enum Output
    {
        kLowerPivots = 0,
        kUpperPivots = 1,
        kUsed = 2,
        // 1 when the older swing of the range is the low, 2 when it is the high.
        kPosLeftmost = 3,
    };
    static constexpr int kDefaultInputIndex = 3;
    static constexpr COLORREF kUsedColor = RGB(0, 0, 255);
    static constexpr COLORREF kRiseColor = RGB(255, 0, 0);

    CUsed(CStudy* source, CChartInfo* chart, int instanceId);

    // The whole history on every pass.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // The visible values and the four bands; 0 always inside.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Takes every field (the dialog has no "Apply").
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Used(5,0)": length and minimum percent.
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override { return kUsedColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // -1 without a range, 0 after a rise (red), 1 after a fall (blue).
    int SignalAt(int bar) const override;

private:
    const CField* SourceOutput(int index) const;
    void CalculateUsed(const COperator& close);
};
