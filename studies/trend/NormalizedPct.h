#pragma once
// Normalized percentages: the chart symbol's closes and another symbol's
// closes as percentage changes from one anchor bar, in a pane of their own
// around a zero line, so that the two can be compared on one scale. The
// anchor is the first bar with a close unless the user picks another with
// Ctrl+click; it lives only in memory.
//
// Threads: the other symbol's data set calls back on the feed's threads,
// which only queue the study on its chart; everything else runs on the UI thread.

#include "studies/classic/CompareDataSet.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <string>

class CNormalizedPctProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagSymbol = 102;
    static constexpr std::int32_t kTagZeroColor = 193;
    static constexpr std::int32_t kTagUseUnderlying = 421;

    CNormalizedPctProperties() { CNormalizedPctProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // The chart pen, then the compare pen.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int useUnderlying = 0;
    std::string compareSymbol = "SPY";
    CPenStyle chartPen;
    CPenStyle comparePen;
    COLORREF zeroColor = RGB(51, 102, 204);
};

class CNormalizedPct : public CStudy, public CNormalizedPctProperties
{
public:
    enum Output
    {
        kChart = 0,
        kCompare = 1,
    };
    static constexpr int kDefaultInputIndex = 3;
    static constexpr int kFormat = 102;

    CNormalizedPct(CStudy* source, CChartInfo* chart, int instanceId);
    // Gives the other symbol's set back.
    ~CNormalizedPct() override;

    // Binds the other symbol's set (with the chart's interval and keys) when
    // the chart's own set has bars; another set than before clears the anchor.
    void OnDataSetBound(CDataSet* set) override;
    // From the anchor (bar 0 without one) after a reset, else from the last
    // computed bar; bars before the anchor stay empty.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // Both lines over the visible bars; 0 always inside.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Norm%".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // "Chart" after the chart symbol, "Compare" after the other set's symbol.
    void UpdateOutputNames() override;
    // Ctrl+click on a bar makes it the anchor; on the anchor itself, past
    // the computed bars or beside the data it removes the anchor.
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    // Always true: the pane recalculates and repaints.
    bool OnMouseUp(CDataPane* pane) override;

    // The symbol whose closes are compared.
    const std::string& CompareSymbolInUse() const;
    int GetAnchor() const { return m_anchor; }
    const CCompareDataSet& GetCompareSet() const { return m_compare; }

private:
    // The bars computed, 0 for none; called with both sets locked.
    int Compare(const CDataSet& own, const CDataSet& other);
    // The anchor values at the start bar; false when either series has no close from there on.
    bool FindAnchorValues(const CDataSet& own, const CDataSet& other, int start);

    CCompareDataSet m_compare;
    int m_anchor = -1;
    double m_chartBase = NO_VALUE;
    double m_compareBase = NO_VALUE;
};
