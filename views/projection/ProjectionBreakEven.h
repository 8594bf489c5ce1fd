#pragma once
// The break-even prices of the view's spread on every future bar of the
// projection chart: the upper and the lower price at which the spread is
// worth what it cost, with the legs' volatility from the projected
// volatility line. One root search per bar, walking on one background chore
// from the expiration back to the last real bar, each bar starting from the
// roots of the bar after it. UI thread, except the searches, which run on
// copies.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"
#include "views/projection/ProjectedSpreadValue.h"
#include "views/projection/ProjectionStudyPane.h"

#include <set>

class CVolatilityProjectionLineStudy;

class CProjectionBreakEvenProperties : public CStudyProperties
{
public:
    CProjectionBreakEvenProperties() { SetDefaults(); }
    void SaveFields(CFlexiStore&) const override {}
    void SavePenList(CFlexiStore& store) const override { pen.Save(store); }
    void LoadField(const FlexiRecord&) override {}
    void LoadPenList(CFlexiStore& store) override { pen.Load(store); }
    // Width 1, colour RGB(204, 204, 51).
    void SetDefaults() override;

    CPenStyle pen;
};

struct ProjectionBreakEvenTaskInfo : ProjectionTaskInfo<std::set<double>, std::set<double>>
{
};

class CProjectionBreakEven : public CStudy, public CProjectionBreakEvenProperties
{
public:
    using Runner = ProjectionTaskRunner<std::set<double>, std::set<double>>;

    CProjectionBreakEven(CVolatilityProjectionLineStudy* volatility, ProjectionSpreadSignal* spreadSignal,
                         LegQuoteLookup lookup, CChartInfo* chart, int instanceId);
    ~CProjectionBreakEven() override;

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return 0; }
    void GetTitle(std::string& title) const override { title = "Projected Values: Profit/Loss"; }
    COLORREF GetColor() const override { return static_cast<COLORREF>(pen.color); }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void OnSourceRemoved(CStudy* removed) override;

    void OnSpreadChanged(const OptionSpreadData& spread, bool structureChanged);
    // Cancels the computation and clears both lines.
    void ReleaseTask();
    bool DrainResults(const std::shared_ptr<Runner::TaskInfo>& state);

    // The leg's current unit price from a loaded quote (stored in the leg with
    // its multiplier); NaN without one.
    double GetLegValue(OptionSpread::Leg& leg) const;
    double GetSpreadValue(std::vector<OptionSpread::Leg>& legs) const;

    const Runner& GetRunner() const { return m_runner; }
    double GetReferenceValue() const { return m_referenceValue; }

    bool shown = true;
    OptionSpreadData spread;

private:
    CVolatilityProjectionLineStudy* m_volatility;
    LegQuoteLookup m_lookup;
    double m_referenceValue = 0.0;
    boost::signals2::scoped_connection m_spreadConnection;
    Runner m_runner;
};
