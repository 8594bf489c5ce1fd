#pragma once
// The historical value of the view's spread on every past bar of the
// projection chart, or one of its greeks. The value modes sum the legs' own
// daily closes (quantity x close x multiplier); the greek modes take every
// bar but the last from the data service's history of the option legs and
// the last bar from the view's live valuation of the leg quotes. A stock leg
// counts in delta as its quantity / 100 (100 shares are one delta). UI
// thread, except the feed's and the history's notifications, which only ask
// the chart for a recalculation.

#include "core/data/DataSetHeader.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"
#include "views/projection/LegIVHistory.h"
#include "views/projection/ProjectionSignals.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

constexpr int kSpreadValueCommand = 32843;

class SpreadValueProperties : public CStudyProperties
{
public:
    SpreadValueProperties() { pen.Init(); }
    void SaveFields(CFlexiStore&) const override {}
    void SavePenList(CFlexiStore& store) const override { pen.Save(store); }
    void LoadField(const FlexiRecord&) override {}
    void LoadPenList(CFlexiStore& store) override { pen.Load(store); }
    // Width 2, colour RGB(204, 51, 51); the other pen words stay.
    void SetDefaults() override;

    CPenStyle pen;
    OptionSpread spread;
};

class SpreadValue : public CStudy, public SpreadValueProperties
{
public:
    // 0 profit/loss, 1 delta, 2 gamma, 3 theta, 4 vega, 5 rho, 6 spread value.
    enum Mode : int
    {
        kProfitLoss = 0,
        kDelta = 1,
        kGamma = 2,
        kTheta = 3,
        kVega = 4,
        kRho = 5,
        kSpreadValue = 6,
    };

    SpreadValue(CStudy* source, CChartInfo* chart, int instanceId, ProjectionSpreadSignal* spreadSignal,
                ProjectionLegQuoteSignal* legQuoteSignal, LegValuesLookup lookup);
    ~SpreadValue() override;

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void Reset() override;
    void UpdateOutputNames() override;

    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    void OnSpread(const OptionSpreadData& data, bool force);
    void OnLegQuote(CSnapshot* quote, bool flag, const SpreadSignals::SpreadSnapshotCriteria& criteria);
    static void OnLegBars(CBN_type code, CDataSet* set, FeedUserWord user);
    // The mode's greek of a record (0 in the value modes).
    static double SelectGreek(const HistoricalLegIVResponse::IVAndGreeks& record, int mode);
    // What a stock leg adds to the delta sum.
    static double StockDelta(const OptionSpread::Leg& leg);

    LegIVHistory& GetHistory() { return m_history; }
    const std::map<std::string, CDataSet*>& GetLegData() const { return m_legData; }

private:
    void ReleaseLegData();
    // False when the calculation has to wait for the legs' bars.
    bool CalculateValues(int n);
    void CalculateGreekHistory(int n, const HistoricalLegIVResponse::SymbolMap& map);
    void CalculateLiveGreeks(int n);
    // The mode's greek summed over the legs (a stock leg's delta included);
    // false when `find` has no record for a leg it does not skip.
    using GreekFinder =
        std::function<const HistoricalLegIVResponse::IVAndGreeks*(const OptionSpread::Leg& leg, bool& skip)>;
    bool SumGreeks(const GreekFinder& find, double& sum) const;

    std::map<std::string, CDataSet*> m_legData;
    int m_mode = kProfitLoss;
    LegIVHistory m_history;
    bool m_spreadChanged = false;
    bool m_flag = true;
    COLORREF m_colour = RGB(102, 153, 255);
    std::map<std::string, HistoricalLegIVResponse::IVAndGreeks> m_liveGreeks;
    LegValuesLookup m_lookup;
    boost::signals2::scoped_connection m_spreadConnection;
    boost::signals2::scoped_connection m_quoteConnection;
};
