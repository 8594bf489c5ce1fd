// The risk graph view's timer work, its cross-thread messages, the
// probability levels and the commands of its panes and buttons.
#include "views/riskgraph/RiskGraphView.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/VolatilityKernels.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/DlgRiskGraphProbability.h"
#include "views/riskgraph/RiskGraphChildren.h"
#include "views/riskgraph/panes/RiskGraphPane.h"
#include "views/riskgraph/panes/RiskGraphStudyPane.h"
#include "views/riskgraph/panes/UnderlyingPricePane.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace riskgraph_timer
{

// The standard normal distribution at 1, 2 and 3.
constexpr double kOneDeviation = 0.841344746;
constexpr double kTwoDeviations = 0.977249868;
constexpr double kThreeDeviations = 0.998650102;

// Zooming the price axis in by one step.
const double kPriceZoomFactor = std::pow(2.0, 0.25);

// Either option draws from the probability levels, so callers test this before they call
// ComputeProbabilityLevels and skip the work when both are off.
bool ShowsProbability(const RiskGraphProbabilityCriteria& probability)
{
    return probability.displayProbability || probability.shadeStandardDeviation;
}
} // namespace riskgraph_timer

void RiskGraphView::OnTimer(UINT_PTR)
{
    // A Windows timer repeats until it is killed, so it is stopped first to make each one a single
    // shot. The pass below can set new pending bits itself, as OnChartDataLoaded does, and by then
    // the feed state has been told that no timer runs.
    KillTimer(kRecomputeTimerId);
    m_feed.TimerStopped();
    ProcessPending();
}

void RiskGraphView::ProcessPending()
{
    // The loop works on this local copy. Bits set while the pass runs, from another thread or from
    // a handler called here, are not in it and wait for a later pass.
    std::int32_t bits = m_feed.TakePending();
    if ((bits & (riskgraph_pending::kChartReplaced | riskgraph_pending::kChartLoaded)) != 0)
        m_dataLoading.store(false);
    // Both flags are read once, before any group runs. Rebinding needs the option list and the
    // first quote, so each of the two groups asks for it only when the other's data is no longer
    // awaited.
    const bool optionListPending = m_feed.IsOptionListPending();
    const bool firstQuotePending = m_firstQuotePending.load();
    // Computed before the loop clears anything. A pass that carries a spread, price or leg quote
    // bit repaints the chart windows only on request; one with, say, just kCurvesSampled repaints
    // them in any case.
    const bool repaintAll = (bits & (riskgraph_pending::kSpreadOrPrice | riskgraph_pending::kLegQuote)) == 0;
    bool rebind = false;

    // One group a pass, in priority order; every group clears its bits, so the loop ends.
    while (bits != 0)
    {
        if ((bits & riskgraph_pending::kChartLoaded) != 0)
        {
            // A full load covers a replacement, a new bar and a changed last bar, so their bits go
            // too and the lighter handlers do not run over the same data again.
            bits &= ~(riskgraph_pending::kChartLoaded | riskgraph_pending::kChartReplaced |
                      riskgraph_pending::kChartNewBar | riskgraph_pending::kChartLastBar);
            m_feed.Read([&] { m_chart.SetDataSetInUse(m_dataSet); });
            OnChartDataLoaded();
        }
        else if ((bits & riskgraph_pending::kChartReplaced) != 0)
            bits &= ~(riskgraph_pending::kChartReplaced | riskgraph_pending::kChartNewBar |
                      riskgraph_pending::kChartLastBar);
        else if ((bits & riskgraph_pending::kChartNewBar) != 0)
        {
            // A new bar also covers a change of the last bar, since both end in
            // OnChartDataUpdated. The time scale follows the new bar before the panes are told of
            // it.
            bits &= ~(riskgraph_pending::kChartNewBar | riskgraph_pending::kChartLastBar);
            if (m_chart.timeScalePane != nullptr)
                m_chart.timeScalePane->FollowNewBar();
            OnChartDataUpdated();
        }
        else if ((bits & riskgraph_pending::kChartLastBar) != 0)
        {
            bits &= ~riskgraph_pending::kChartLastBar;
            OnChartDataUpdated();
        }
        else if ((bits & riskgraph_pending::kChartTitle) != 0)
        {
            bits &= ~riskgraph_pending::kChartTitle;
            UpdateTitle();
        }
        else if ((bits & riskgraph_pending::kSpreadOrPrice) != 0)
        {
            bits &= ~riskgraph_pending::kSpreadOrPrice;
            // The first-quote bit is only looked at here and stays set, so the kFirstQuote group
            // still runs on a later turn of the loop.
            ProcessUnderlyingChange((bits & riskgraph_pending::kFirstQuote) != 0);
        }
        else if ((bits & riskgraph_pending::kChainIndexed) != 0)
        {
            bits &= ~riskgraph_pending::kChainIndexed;
            optionListSignal(m_optionList);
            if (!firstQuotePending)
                rebind = true;
        }
        else if ((bits & riskgraph_pending::kChainFailed) != 0)
        {
            bits &= ~riskgraph_pending::kChainFailed;
            if (m_layoutFlags[2] != 0)
                StopThrobber();
        }
        else if ((bits & riskgraph_pending::kFirstQuote) != 0)
        {
            bits &= ~riskgraph_pending::kFirstQuote;
            if (!optionListPending)
                rebind = true;
            // Default criteria mark the underlying's quote, whereas leg quotes are sent with the
            // key made from their leg.
            snapshotSignal(m_underlyingQuote.load(), true, SpreadSignals::SpreadSnapshotCriteria{});
        }
        else if ((bits & riskgraph_pending::kLegQuote) != 0)
        {
            bits &= ~riskgraph_pending::kLegQuote;
            if ((bits & riskgraph_pending::kFirstLegQuote) != 0)
            {
                // The first leg quote brings the first usable prices, so the time spacing and the
                // price range are set anew and the curves recomputed. Later quotes go through
                // ProcessLegQuotes alone, which keeps the user's zoom from being reset here.
                bits &= ~riskgraph_pending::kFirstLegQuote;
                ProcessLegQuotes(true);
                ResetTimeSpacing();
                m_rangeResetPending = true;
                Recalculate(false, false);
            }
            else
                ProcessLegQuotes(false);
        }
        else if ((bits & riskgraph_pending::kValuations) != 0)
        {
            bits &= ~riskgraph_pending::kValuations;
            // The updated handles are matched against a copy of the current leg quotes. A handle
            // whose leg has been replaced since then finds no match and is not passed on.
            const std::set<CSnapshot*> updated = m_feed.TakeUpdatedValuations();
            for (const auto& [key, handle] : m_feed.CopyLegQuotes())
                if (updated.count(handle) != 0)
                    snapshotSignal(handle, true, key);
        }
        else if ((bits & riskgraph_pending::kDailyAny) != 0)
        {
            bits &= ~riskgraph_pending::kDailyAny;
            if (riskgraph_timer::ShowsProbability(m_chart.m_probability))
            {
                // A result of 1 means the levels moved and 2 means they appeared for the first
                // time, which also calls for a new price range. With 0 there are no levels and
                // nothing is recomputed.
                const int levels = ComputeProbabilityLevels();
                if (levels == 1)
                    Recalculate(true, true);
                else if (levels == 2)
                {
                    m_rangeResetPending = true;
                    Recalculate(true, false);
                }
            }
        }
        else if ((bits & riskgraph_pending::kCurvesSampled) != 0)
        {
            // The pending bit is cleared before the curves are collected, not after. Progress
            // reported during CollectCurves then sets it again instead of being wiped out.
            bits &= ~riskgraph_pending::kCurvesSampled;
            // Progress reported since the bits were taken is collected now too.
            m_feed.ClearPending(riskgraph_pending::kCurvesSampled);
            CollectCurves();
        }
        else
            bits = 0; // bits no group owns
    }

    // Done once after the loop, even when the chain and the first quote arrive in the same pass
    // and both ask for it.
    if (rebind)
    {
        if (m_layoutFlags[2] != 0)
            StopThrobber();
        RebindSpreadsToChain();
    }
    if (!m_chart.m_spreads.empty())
    {
        bool repaint = repaintAll;
        if (!repaint)
            m_feed.Read(
                [&]
                {
                    // The repaint request is read and reset within one Read, so a request made
                    // under the same lock cannot slip in between the two and be lost.
                    repaint = m_layoutFlags[0] != 0;
                    m_layoutFlags[0] = 0;
                });
        if (repaint)
            InvalidateChartWindows();
    }
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Handles a new underlying price. Spreads with a stock leg are repriced here, because the
// underlying's quote is that leg's quote; spreads of options alone are skipped by the loop.
void RiskGraphView::ProcessUnderlyingChange(bool first)
{
    CSnapshot* quote = m_underlyingQuote.load();
    snapshotSignal(quote, false, SpreadSignals::SpreadSnapshotCriteria{});
    // Zero stands for an unknown multiplier. It remains zero without a quote or cache record, and
    // the legs then keep the multiplier they have.
    double multiplier = 0.0;
    if (quote != nullptr && quote->GetOwner() != nullptr)
    {
        CSnapshotCache* record = quote->GetOwner();
        record->Lock();
        multiplier = record->multiplier;
        record->Unlock();
    }
    bool changed = false;
    int largest = 0;
    for (std::size_t i = 0; i < m_chart.m_spreads.size(); ++i)
    {
        // The legs are changed in a copy, which is stored back before the spread is priced. A
        // stock leg at 0 with a quote multiplier of 100 becomes 100 and marks the set as changed;
        // a second pass finds 100 and changes nothing.
        OptionSpreadData entry = m_chart.m_spreads[i];
        bool hasStock = false;
        // Every stock leg takes the underlying's multiplier, wherever it stands in the spread.
        for (OptionSpread::Leg& leg : entry.spread.legs)
        {
            if (!leg.isStock)
                continue;
            hasStock = true;
            if (multiplier != 0.0 && leg.multiplier != multiplier)
            {
                leg.multiplier = multiplier;
                changed = true;
            }
        }
        if (!hasStock)
            continue;
        m_chart.m_spreads[i] = entry;
        // The highest result over the spreads is kept. The test against PricesNew below relies on
        // no other result ranking above it, or one such spread could hide another's new prices.
        largest = std::max(largest, OnSpreadPrices(entry, first));
    }
    int levels = 0;
    if (riskgraph_timer::ShowsProbability(m_chart.m_probability))
        levels = ComputeProbabilityLevels();
    // A changed multiplier, first prices or first probability levels each alter the scale of the
    // graph, so all three lead to the same full reset. An ordinary price tick skips it and just
    // moves the ranges and repaints.
    if (changed || largest == RiskGraphInfo::PricesNew || levels == 2)
    {
        ResetTimeSpacing();
        m_rangeResetPending = true;
        Recalculate(false, false);
    }
    CentreOnUnderlyingPrice();
    UpdateCurveRanges();
    for (CWnd* pane : std::initializer_list<CWnd*>{m_chart.m_plotPane, m_chart.m_greekPane})
        if (pane != nullptr && pane->GetSafeHwnd() != nullptr)
            pane->Invalidate(FALSE);
}

void RiskGraphView::CentreOnUnderlyingPrice()
{
    // DBL_MIN means no price yet and is turned away by ShowPriceWithoutSpreads. The price is
    // copied out first, so that no window is touched inside the Read.
    double price = DBL_MIN;
    m_feed.Read([&] { price = m_chart.m_underlyingPrice; });
    ShowPriceWithoutSpreads(price);
}

void RiskGraphView::ShowPriceWithoutSpreads(double price)
{
    // Spreads give the price axes their range from their strikes; until one has a leg the axes
    // show the stock's price. The reset stays pending for the first spread.
    if (!m_rangeResetPending || price == DBL_MIN || !std::isfinite(price) || price <= 0)
        return;
    for (const OptionSpreadData& entry : m_chart.m_spreads)
        if (!entry.spread.legs.empty())
            return;
    // The upper bound goes first. Were the span constant 0.1, a price of 200 would give
    // SetRange(220, 180) on both price scales, with the stock in the middle.
    const double half = price * kPriceSpanWithoutSpreads;
    for (int scale : {0, 1})
        m_chart.m_scales[scale].SetRange(price + half, price - half);
    if (auto* axis = m_chart.m_underlyingPricePane; axis != nullptr && axis->GetSafeHwnd() != nullptr)
    {
        axis->RecomputeTicks();
        axis->Invalidate(FALSE);
    }
}

void RiskGraphView::ResetTimeSpacing()
{
    if (m_chart.timeScalePane != nullptr && m_chart.timeScalePane->GetSafeHwnd() != nullptr)
        m_chart.timeScalePane->ResetSpacing(true);
}

void RiskGraphView::OnChartDataLoaded()
{
    // The panes are bound to the new data set under the chart's data lock, after the visible range
    // was updated. Panes that are not a CDataPane hold no series and are passed over.
    m_chart.LockData();
    if (m_chart.timeScalePane != nullptr && m_chart.timeScalePane->GetSafeHwnd() != nullptr)
        m_chart.timeScalePane->UpdateVisibleRange(false);
    for (IChartDataPane* pane : m_chart.panes)
        if (auto* data = dynamic_cast<CDataPane*>(pane))
            data->BindDataSet(m_dataSet);
    m_chart.UnlockData();
    // Set before Recalculate so that it finds the request. Without a data set there is no
    // recalculation here and the request simply stays.
    m_rangeResetPending = true;
    if (m_dataSet != nullptr)
        Recalculate(true, false);
    InvalidatePanes(true);
    if (m_chart.timeScalePane != nullptr && m_chart.timeScalePane->GetSafeHwnd() != nullptr)
        m_chart.timeScalePane->ResetSpacing(false);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    // The title is requested as pending work, not updated at once. The running pass took its bits
    // earlier, so a later pass handles it.
    m_feed.SetPending(riskgraph_pending::kChartTitle);
}

// The light counterpart of OnChartDataLoaded: the panes keep their binding and are merely told
// that the data changed, with no range reset or recalculation.
void RiskGraphView::OnChartDataUpdated()
{
    m_chart.LockData();
    for (IChartDataPane* pane : m_chart.panes)
        if (auto* data = dynamic_cast<CDataPane*>(pane))
            data->NotifyDataUpdated(m_dataSet);
    m_chart.UnlockData();
    InvalidatePanes(false);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void RiskGraphView::InvalidateChartWindows()
{
    for (CWnd* pane : std::initializer_list<CWnd*>{m_chart.m_plotPane, m_chart.m_underlyingPricePane,
                                                   m_chart.m_priceScalePane, m_chart.m_horzPricePane,
                                                   m_chart.m_greekPane, m_chart.m_studyScalePane})
        if (pane != nullptr && pane->GetSafeHwnd() != nullptr)
            pane->Invalidate(FALSE);
}

// Fills the eight price levels of the probability cone. Returns 0 when they cannot be computed, 2
// when they appear after having been absent, and 1 when they replace earlier ones; callers reset
// the price range on 2.
int RiskGraphView::ComputeProbabilityLevels()
{
    const double previousFirst = m_chart.m_probabilityLevels[0];
    // The old levels are blanked before any check, so each early return leaves them absent, not
    // stale. The first one was saved above to tell 2 from 1 at the end.
    m_chart.m_probabilityLevels.fill(DBL_MIN);
    CSnapshot* quote = m_underlyingQuote.load();
    CDataSet* daily = m_dailyDataSet;
    const RiskGraphProbabilityCriteria& probability = m_chart.m_probability;
    // Written as a negated comparison so that a NaN volatility is rejected along with zero and
    // negative ones.
    if (quote == nullptr || daily == nullptr || m_chart.m_spreads.empty() || !(probability.volatility > 0.0))
        return 0;
    quote->Lock();
    double last = DBL_MIN;
    if (!quote->GetValue(SSX_LAST, last))
        last = DBL_MIN;
    quote->Unlock();
    if (last == DBL_MIN || !std::isfinite(last))
        return 0;

    // The first spread alone sets the horizon, also when other spreads are compared with it.
    const std::int32_t expiration = EarliestOptionExpiration(m_chart.m_spreads.front().spread);
    daily->Lock();
    const int bars = daily->GetCount();
    int index = bars > 0 ? daily->FindIndex(expiration) : -1;
    daily->Unlock();
    if (bars <= 0)
        return 0;
    if (index < 0)
        index = 0;
    // Counts bars from the last one to the expiration. With 250 bars the last index is 249, so an
    // expiration at index 259 gives 259 - 250 + 1 = 10; one at or before the last bar gives 0.
    int days = index - bars + 1;
    if (days <= 0)
        days = 0;

    // The chosen probability is that of a central band, so half of it lies on each side of the
    // middle: 0.68 becomes the quantile 0.84. The other three are fixed.
    const double quantiles[4] = {probability.probability * 0.5 + 0.5, riskgraph_timer::kOneDeviation,
                                 riskgraph_timer::kTwoDeviations, riskgraph_timer::kThreeDeviations};
    // Side 0 fills entries 0 to 3 and side 1 fills 4 to 7, in the order of the quantiles. Two
    // deviations on side 1 thus land at 1 * 4 + 2 = 6.
    for (int side = 0; side < 2; ++side)
        for (int q = 0; q < 4; ++q)
            m_chart.m_probabilityLevels[static_cast<std::size_t>(side * 4 + q)] = ProbabilityConePrice(
                last, quantiles[q], days, probability.volatility, probability.interestRate, side == 0);
    return previousFirst == DBL_MIN && m_chart.m_probabilityLevels[0] != DBL_MIN ? 2 : 1;
}

void RiskGraphView::OnQuoteRefresh()
{
    m_headerQuote(m_underlyingQuote.load(), false);
    m_posted.store(false);
    // The price badges are set here, on the UI thread that paints them.
    SetScaleBadges();
    InvalidatePanes(false);
}

void RiskGraphView::OnVolatilityHeader()
{
    // A message whose reply a newer request withdrew brings nothing to apply.
    std::optional<SymbolHeaderResponse> reply = TakeVolatilityReply();
    if (!reply)
        return;
    // The reply is kept and published even when the user set a custom volatility, because the
    // settings dialog is given m_volInfo as well.
    m_volInfo = *reply;
    volatilitySignal(m_volInfo);
    RiskGraphProbabilityCriteria& probability = m_chart.m_probability;
    // The historical volatility of the chosen horizon; the custom one stays as the user set it.
    const double byHorizon[5] = {m_volInfo.hv5, m_volInfo.hv20, m_volInfo.hv45, m_volInfo.hv60,
                                 m_volInfo.hv90};
    const std::int32_t source = probability.volatilitySource;
    if (source == kVolatilityCustom)
        return;
    // The source serves as the index into byHorizon, so the constants from kVolatilityHV5 to
    // kVolatilityHV90 must run from 0 to 4 in that order. The values are percentages: 35 becomes
    // 0.35. An unknown source falls back to 0.01, which keeps the volatility above zero.
    probability.volatility =
        source >= kVolatilityHV5 && source <= kVolatilityHV90 ? byHorizon[source] / 100.0 : 0.01;
    if (riskgraph_timer::ShowsProbability(probability) && ComputeProbabilityLevels() != 0)
    {
        m_rangeResetPending = true;
        Recalculate(true, false);
    }
}

void RiskGraphView::OnValuation(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& record)
{
    // The value is stored before the feed state hears of it, since the pass that follows makes
    // listeners look it up. The worker may call this from its own thread, hence the Read.
    m_feed.Read([&] { m_valuations[optionSymbol] = record; });
    m_feed.OnValuation(optionSymbol);
}

// ---------------------------------------------------------------------------
// Commands

void RiskGraphView::OnPaneZoom(bool zoomIn)
{
    if (zoomIn)
        OnZoomIn();
    else
        OnZoomOut();
}

void RiskGraphView::OnZoomIn()
{
    // With the chart shown, zooming changes the bar width; without it, the price axis. A shown
    // chart that lacks a time scale pane does nothing and does not fall through to the price axis.
    if (m_chart.m_chartShown && m_chart.timeScalePane != nullptr)
        m_chart.timeScalePane->StepBarWidth(1);
    else if (m_chart.m_underlyingPricePane != nullptr && !m_chart.m_chartShown)
        m_chart.m_underlyingPricePane->ZoomAboutCentre(riskgraph_timer::kPriceZoomFactor);
}

// The price axis takes the reciprocal of the zoom-in factor, so one step out undoes one step in.
// The factor is about 1.189, and four steps make 2.
void RiskGraphView::OnZoomOut()
{
    if (m_chart.m_chartShown && m_chart.timeScalePane != nullptr)
        m_chart.timeScalePane->StepBarWidth(-1);
    else if (m_chart.m_underlyingPricePane != nullptr && !m_chart.m_chartShown)
        m_chart.m_underlyingPricePane->ZoomAboutCentre(1.0 / riskgraph_timer::kPriceZoomFactor);
}

void RiskGraphView::OnReset()
{
    RiskGraphBarPane* bars = m_children ? m_children->barPane.get() : nullptr;
    const CStudy* price = bars != nullptr ? bars->GetFirstStudy() : nullptr;
    // Auto scale is switched on, and the change announced, only where it was off. The spacing and
    // range below are reset either way.
    if (price != nullptr && !price->valueScale.autoScale)
    {
        bars->SetAutoScale(true);
        m_chart.EmitChanged();
    }
    ResetTimeSpacing();
    m_rangeResetPending = true;
    Recalculate(true, false);
    if (GetSafeHwnd() != nullptr)
        SetFocus();
}

void RiskGraphView::OnBarStyle(UINT command)
{
    // The command's number is stored as the chart type itself, so the two numberings must stay the
    // same. Choosing the current style again announces no change.
    if (static_cast<int>(command) == m_chart.chartType)
        return;
    m_chart.chartType = static_cast<int>(command);
    if (m_chart.timeScalePane != nullptr && m_chart.timeScalePane->GetSafeHwnd() != nullptr)
        m_chart.timeScalePane->UpdateVisibleRange(true);
    m_chart.m_plotLineExtras.clear();
    InvalidatePanes(false);
    for (IChartDataPane* pane : m_chart.panes)
        if (auto* window = dynamic_cast<CWnd*>(pane); window != nullptr && window->GetSafeHwnd() != nullptr)
            window->Invalidate(FALSE);
    m_chart.EmitChanged();
}

void RiskGraphView::OnSettings()
{
    // The dialog is handed the current criteria and works on its own m_criteria, so cancelling
    // leaves the chart as it was.
    DlgRiskGraphProbability dialog(m_chart.m_probability, m_volInfo, this);
    dialog.m_updateDelay = m_chart.m_updateDelay;
    if (dialog.DoModal() != IDOK)
        return;
    ApplySettings(dialog.m_criteria, dialog.m_updateDelay);
}

void RiskGraphView::ApplySettings(const RiskGraphProbabilityCriteria& criteria, std::int32_t updateDelay)
{
    // The delay is applied before the criteria are compared, because it can change while they stay
    // equal.
    m_chart.m_updateDelay = updateDelay;
    m_feed.SetUpdateDelay(updateDelay);
    if (criteria == m_chart.m_probability)
        return;
    // Stored before the levels are computed, as ComputeProbabilityLevels reads the criteria from
    // the chart and not from the argument.
    m_chart.m_probability = criteria;
    if (riskgraph_timer::ShowsProbability(m_chart.m_probability) && ComputeProbabilityLevels() != 0)
    {
        m_rangeResetPending = true;
        Recalculate(true, false);
    }
    InvalidatePanes(false);
}
