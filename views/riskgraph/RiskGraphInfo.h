#pragma once
// The risk graph's chart state: the plot lines, the spreads with their
// recorded prices, the probability settings, the markers, the section flags
// and the mode, with the record a page keeps of them. UI thread, except the
// underlying price, which the view writes under its own lock.

#include "chart/ChartInfo.h"
#include "chart/ValueScale.h"
#include "options/spread/OptionSpread.h"
#include "views/riskgraph/RiskGraphPlotLineData.h"
#include "views/riskgraph/RiskGraphProbabilityCriteria.h"
#include "views/riskgraph/curves/CurveKey.h"
#include "views/riskgraph/curves/NowAndLaterOptionSpreadValueCalc.h"

#include <array>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CFlexiStore;
class CHorzPricePane;
class CPriceScalePane;
class CRiskGraphDataWnd;
class CUnderlyingPricePane;
class RiskGraphPane;
class RiskGraphStudyPane;

namespace RiskGraphCommon
{
enum RiskGraphMode : std::int32_t
{
    SingleSpread = 0,
    CompareSpreads = 1,
    RepairSpread = 2,
};

// The compare panel's criteria: "Combine Active Spreads" (stored, compared,
// saved; nothing is drawn differently by it) and the compared spreads, a
// mirror of the chart's spreads from the second entry on.
struct CompareCriteria
{
    bool combineActiveSpreads = false;
    std::vector<OptionSpreadData> spreads;
};
} // namespace RiskGraphCommon

// A price marker on the plot: side > 0 draws on one side of the curve, else the other.
struct RiskGraphMarker
{
    double price = 0.0;
    std::int32_t side = 0;
};

// A spread's recorded cost and open profit, in money.
struct SpreadPrices
{
    double cost = 0.0;
    double openProfit = 0.0;
};

class RiskGraphInfo : public CChartInfo
{
public:
    static constexpr int kScaleCount = 5;
    static constexpr int kProbabilityLevelCount = 8;
    // The spread entry an older page's single spread becomes: grey, active, not classified.
    static constexpr COLORREF kOlderSpreadColor = 0x808080;

    // What a recorded price did to the per-spread map.
    enum RecordResult
    {
        PricesUnchanged = 0,
        PricesNew = 1,
        PricesChanged = 2,
    };

    explicit RiskGraphInfo(int linkChannel);

    // The primary spread, and in compare mode each later active one, in list order.
    std::vector<OptionSpreadData> GetActiveSpreads() const;
    void AddSpread(const OptionSpreadData& data);
    // False for an index outside the list.
    bool ReplaceSpread(int index, const OptionSpreadData& data);
    // Every entry loses its legs; colours, flags and strategy types stay.
    void ClearSpreadLegs();

    void ClearMarkers() { m_markers.clear(); }
    // Removes the first marker strictly between low and high, or else adds (price, side).
    void ToggleMarker(double price, double low, double high, std::int32_t side);

    RecordResult RecordSpreadPrices(const std::vector<OptionSpread::Leg>& legs, double cost,
                                    double openProfit);
    std::optional<SpreadPrices> FindSpreadPrices(const std::vector<OptionSpread::Leg>& legs) const;
    bool HasSpreadPrices(const std::vector<OptionSpread::Leg>& legs) const
    {
        return FindSpreadPrices(legs).has_value();
    }
    // Forgets the prices of spreads the list no longer holds.
    void PrunePrices();

    // How profit badges are drawn: the chart's display format, its text colour and
    // the fill of a zero profit (a spread's own colour fills any other).
    struct BadgeStyle
    {
        std::int32_t format = 2;
        COLORREF text = 0;
        COLORREF zeroFill = 0;
    };
    // Badge g of the plot's value axis and the horizontal price axis (scales 3
    // and 5) shows the profit of the g-th active spread equal to `entry`; a
    // badge the scales do not hold is left alone.
    void SetProfitBadges(const OptionSpreadData& entry, double profit, const BadgeStyle& style);
    // Records a priced spread and, when it is active and its prices changed,
    // shows its profit: 0 for a cost that is not finite or unchanged prices,
    // else the recorded result.
    int RecordAndShowSpreadPrices(const OptionSpreadData& entry, double cost, double profit,
                                  const BadgeStyle& style);

    // A plot line's volatility for leg i under the chart's mode.
    double GetPlotLineVolatility(const RiskGraphPlotLineData& line, unsigned legIndex) const;

    // The chart-state record of a page.
    void SaveState(CFlexiStore& store) const;
    // Values the record lacks keep what they held; out-of-range values are
    // brought into range.
    void LoadState(CFlexiStore& store);

    std::vector<RiskGraphPlotLineData> m_plotLines;
    std::set<CWnd*> m_plotLineExtras;
    std::array<ValueScale, kScaleCount> m_scales;
    // Written on the feed's threads (under the feed state's lock), painted on the UI thread.
    std::atomic<double> m_underlyingPrice{-1.0};
    bool m_plotLinesExpanded = true;
    bool m_spreadExpanded = true;
    bool m_profitPanelShown = true;
    RiskGraphProbabilityCriteria m_probability;
    std::array<double, kProbabilityLevelCount> m_probabilityLevels;
    bool m_greekPaneShown = false;
    double m_greekPaneShare = 0.3;
    std::int32_t m_greekSelection = 1;
    std::int32_t m_updateDelay = 2;
    std::string m_symbol;
    std::vector<RiskGraphMarker> m_markers;
    std::vector<OptionSpreadData> m_spreads;
    std::map<std::vector<OptionSpread::Leg>, SpreadPrices, LegVectorLess> m_spreadPrices;
    std::int32_t m_linkChannel;
    RiskGraphCommon::RiskGraphMode m_mode = RiskGraphCommon::SingleSpread;
    std::int32_t m_panelDetail = 1;
    RiskGraphCommon::CompareCriteria m_compareCriteria;

    // The underlying's chart is shown beside the plot ("Show Chart").
    bool m_chartShown = false;
    // The curves the panes show, by key; rebuilt by the curve recomputation.
    std::map<CurveKey, NowAndLaterPtr, CurrentCurveLess> m_currentCurves;
    // The span of the evaluated spreads' prices, for the underlying's chart.
    struct SpreadPriceRange
    {
        bool set = false;
        double low = 0.0;
        double high = 0.0;
    } m_spreadPriceRange;

    // Marks a pane's cached samples as current for the curves, plot lines and scales.
    void MarkSamplesCurrent(CWnd* pane) { m_plotLineExtras.insert(pane); }
    // While the chart is shown prices run up the price axis of the chart's first pane, on that
    // axis's first scale; null before the chart's panes exist.
    CPriceScalePane* GetChartPriceAxis() const;
    ValueScale* GetChartPriceScale() const;
    // The floating data window's rows at the cursor's price: the price, then the
    // plot pane's curve rows. Nothing unless the data window is on and the price is above 0.
    void ShowCrosshairData(double price);
    // The rows again at the last price shown (nothing before one was).
    void RefreshCrosshairData() { ShowCrosshairData(m_crosshairPrice); }
    void ShowDataWindow();
    void HideDataWindow();

    // The panes and axes drawn from this state (not owned; null until the view creates them).
    CUnderlyingPricePane* m_underlyingPricePane = nullptr;
    CHorzPricePane* m_horzPricePane = nullptr;
    CPriceScalePane* m_priceScalePane = nullptr;
    CPriceScalePane* m_studyScalePane = nullptr;
    RiskGraphPane* m_plotPane = nullptr;
    RiskGraphStudyPane* m_greekPane = nullptr;
    CRiskGraphDataWnd* m_dataWnd = nullptr;

private:
    // The cursor's last price over the plot.
    double m_crosshairPrice = DBL_MIN;
};
