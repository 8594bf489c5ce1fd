#pragma once
// Keltner channels over the price bars: a simple average of one price field
// with channels a chosen number of average true ranges above and below. The
// study reads the price field and the source's High, Low and Close by their
// positions among the source's outputs. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CKeltnerProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagUpperFactor = 309;
    static constexpr std::int32_t kTagLowerFactor = 310;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;
    static constexpr double kMinFactor = 0.1;
    static constexpr double kMaxFactor = 20.0;

    CKeltnerProperties() { CKeltnerProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length = 21;
    int source = 5; // price field: "(H + L + C) / 3"
    double upperFactor = 2.0;
    double lowerFactor = 2.0;
    CPenStyle averagePen;
    CPenStyle upperPen;
    CPenStyle lowerPen;
};

class CKeltner : public CStudy, public CKeltnerProperties
{
public:
    enum Output
    {
        kAverage = 0,
        kUpper = 1,
        kLower = 2,
        kATR = 3,
    };
    static constexpr int kHighInput = 1;
    static constexpr int kLowInput = 2;
    static constexpr int kCloseInput = 3;

    CKeltner(CStudy* source, CChartInfo* chart, int instanceId);

    // Nothing is computed without the chosen field and High, Low and Close in the source.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Keltner Channels((H + L + C) / 3,21,2.0,2.0)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
};
