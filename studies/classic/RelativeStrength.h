#pragma once
// The comparative relative strength: the chart's close against another
// symbol's close bar by bar, as a ratio, a difference or a sum, in a study
// pane of its own. The other symbol's data set is held as the comparative
// chart holds it. UI thread only, except for the feed's events, which only
// queue the study with its chart.

#include "studies/classic/CompareChart.h"
#include "studies/classic/CompareDataSet.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <string>

class CRelativeStrengthProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagSymbol = 102;
    static constexpr std::int32_t kTagOperator = 142;
    static constexpr std::int32_t kTagReverse = 230;

    CRelativeStrengthProperties() { CRelativeStrengthProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    std::string symbol = DefaultCompareSymbol;
    int reverse = 0;
    // '/' ratio, '-' difference, anything else the sum.
    int op = '/';
    // The dialog's method item; its first character is the operator. Not stored.
    std::string methodText;
    CPenStyle pen;
};

// One bar's value: own close c and other close o by the operator, reversed
// (o before c) on request; NO_VALUE when either is missing, when o is 0 or
// when a ratio would divide by 0.
double RelativeStrengthValue(int op, bool reverse, double own, double other);

class CRelativeStrength : public CStudy, public CRelativeStrengthProperties
{
public:
    static constexpr int kDefaultInputIndex = 3;

    CRelativeStrength(CStudy* source, CChartInfo* chart, int instanceId);
    ~CRelativeStrength() override;

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // The operator is the first character of the dialog's method text.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "CRS(SPY)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // The other set is taken anew; a ratio shows 4 decimals, the others 2.
    void Reset() override;

    const CCompareDataSet& GetCompareSet() const { return m_other; }

private:
    // The bars computed; 0 when either set has none.
    int Compare(const CDataSet& own, const CDataSet& other);

    CCompareDataSet m_other;
};
