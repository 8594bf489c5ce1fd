#pragma once
// The projected value of the view's spread (or one of its greeks) on every
// future bar of the projection chart, when the underlying follows the
// projected underlying line and the legs' volatility the projected volatility
// line. A few bars are valued at once, the rest on one background chore; the
// bars between finished results are interpolated. UI thread, except the
// segment computation, which runs on copies.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"
#include "views/projection/ProjectionSignals.h"
#include "views/projection/ProjectionTaskRunner.h"

#include <boost/signals2/connection.hpp>

#include <functional>

class CProjectionLineStudy;
class CVolatilityProjectionLineStudy;

constexpr int kProjectedSpreadValueCommand = 32841;

// The view's quote of a leg (the underlying for empty criteria); null when it has none.
using LegQuoteLookup = std::function<CSnapshot*(const SpreadSignals::SpreadSnapshotCriteria&)>;

class CProjectedSpreadValueProperties : public CStudyProperties
{
public:
    CProjectedSpreadValueProperties() { pen.Init(); }
    void SaveFields(CFlexiStore&) const override {}
    void SavePenList(CFlexiStore& store) const override { pen.Save(store); }
    void LoadField(const FlexiRecord&) override {}
    void LoadPenList(CFlexiStore& store) override { pen.Load(store); }
    // Width 2, colour RGB(51, 102, 204).
    void SetDefaults() override;

    CPenStyle pen;
};

struct ProjectedSpreadValueTaskInfo : ProjectionTaskInfo<double, ProjectionCommon::DataPoint>
{
};

class CProjectedSpreadValue : public CStudy, public CProjectedSpreadValueProperties
{
public:
    using Runner = ProjectionTaskRunner<double, ProjectionCommon::DataPoint>;

    CProjectedSpreadValue(CProjectionLineStudy* underlying, CVolatilityProjectionLineStudy* volatility,
                          ProjectionSpreadSignal* spreadSignal, LegQuoteLookup lookup, CChartInfo* chart,
                          int instanceId);
    ~CProjectedSpreadValue() override;

    void Calculate() override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override { return static_cast<COLORREF>(pen.color); }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void OnSourceRemoved(CStudy* removed) override;

    void OnSpreadChanged(const OptionSpreadData& spread, bool structureChanged);
    void ReleaseTask() { m_runner.Release(); }
    // Moves finished results into the outputs; true when one was taken.
    bool DrainResults(const std::shared_ptr<Runner::TaskInfo>& state);

    double GetLegValue(OptionSpread::Leg& leg) const;
    double GetSpreadValue(std::vector<OptionSpread::Leg>& legs) const;

    // The output the mode shows: 0 in the value modes, else the greek's.
    int ShownOutput() const;
    const Runner& GetRunner() const { return m_runner; }
    double GetReferenceValue() const { return m_referenceValue; }

    // 0 profit/loss, 1..5 delta..rho, 6 spread value; written by the chart pane.
    int mode = 0;
    OptionSpreadData spread;

private:
    CProjectionLineStudy* m_underlying;
    CVolatilityProjectionLineStudy* m_volatility;
    LegQuoteLookup m_lookup;
    double m_referenceValue = 0.0;
    boost::signals2::scoped_connection m_spreadConnection;
    Runner m_runner;
};
