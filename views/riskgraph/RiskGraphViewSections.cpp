// The risk graph view brought in line with its state: after a page was read
// (the link, the compare rows, the interval, the symbol and the spreads), and
// its sections, panels and buttons after any change of their flags.
#include "views/riskgraph/RiskGraphView.h"

#include "core/links/LinkManager.h"
#include "views/riskgraph/RiskGraphChildren.h"

namespace riskgraph_sections
{
// The interval command of a chart interval; an interval without a command shows as daily.
int IntervalCommandOf(int interval)
{
    // The position in the code table is the offset of the command: a code found at index 3 gives
    // kIntervalFirst + 3. The table and the command numbers must therefore keep the same order.
    for (int i = 0; i < 9; ++i)
        if (riskgraph_ids::kIntervalCodes[i] == interval)
            return static_cast<int>(riskgraph_ids::kIntervalFirst) + i;
    return static_cast<int>(riskgraph_ids::kIntervalFirst);
}
} // namespace riskgraph_sections

void RiskGraphView::RestoreState(bool loadSymbol, bool recompute, bool publish)
{
    if (m_chart.dataWindow != 0)
        ShowDataWindows();
    // The old link goes before a new one is made, so a page without a channel ends up unlinked and
    // a changed channel does not deliver twice.
    m_linkConnection.disconnect();
    if (m_chart.m_linkChannel != LinkManager::kNoLink)
    {
        m_linkConnection = LinkManager::GetInstance().Connect(
            m_chart.m_linkChannel, [this](const LinkPayload& payload) { return OnLinkPayload(payload); });
        if (publish && !m_chart.m_symbol.empty())
            PublishOnOwnChannel(m_chart.m_symbol);
    }

    // Every compared spread gets its row again.
    if (m_children && m_children->comparePanel && m_chart.m_spreads.size() > 1)
        for (std::size_t i = 1; i < m_chart.m_spreads.size(); ++i)
            m_children->comparePanel->AddSpread(m_chart.m_spreads[i]);

    std::vector<OptionSpreadData> active = m_chart.GetActiveSpreads();
    // The first plot line is written without a test, so the chart must hold at least one line
    // here.
    m_chart.m_plotLines.front().date = FirstLineDateOf(active);
    RiskGraphPlotLinesData lines{m_chart.m_plotLines, m_chart.m_plotLineExtras};
    plotLinesSignal(lines);

    m_intervalCommand = riskgraph_sections::IntervalCommandOf(m_chart.interval);
    m_criteriaChanged(m_chart.m_probability);
    // While this flag is set, RefreshSpreads keeps the legs that came with the page. ApplyCommon
    // clears it once rebuilt spreads were handled.
    m_layoutFlags[1] = recompute ? 1 : 0;

    if (loadSymbol && !m_chart.m_symbol.empty())
    {
        // Set ahead of SetSymbol and the spread calls, because ApplyCommon reads it to decide
        // whether rebuilt compare rows are replaced. In repair mode neither spread call below is
        // made.
        m_symbolFromOutside = true;
        SetSymbol(m_chart.m_symbol, 0, m_chart.interval, nullptr, true);
        if (m_chart.m_mode == RiskGraphCommon::SingleSpread && !m_chart.m_spreads.empty())
            ApplyPrimarySpread(m_chart.m_spreads.front());
        else if (m_chart.m_mode == RiskGraphCommon::CompareSpreads)
            ApplySpreads();
    }

    ApplySections(true);
    if (m_chart.m_probability.displayProbability || m_chart.m_probability.shadeStandardDeviation)
        ComputeProbabilityLevels();
    if (!m_children)
        return;
    RiskGraphChildren& c = *m_children;
    // The mode buttons and zone checks are set last, from the state the steps above have settled;
    // ApplyCommon may have changed the zone flags.
    const RiskGraphCommon::RiskGraphMode mode = m_chart.m_mode;
    c.singleButton.SetCheck(mode == RiskGraphCommon::SingleSpread ? BST_CHECKED : BST_UNCHECKED);
    c.compareButton.SetCheck(mode == RiskGraphCommon::CompareSpreads ? BST_CHECKED : BST_UNCHECKED);
    c.repairButton.SetCheck(mode == RiskGraphCommon::RepairSpread ? BST_CHECKED : BST_UNCHECKED);
    c.callsZoneCheck.SetCheck(m_chart.m_probability.callsIdealStrikeZone ? BST_CHECKED : BST_UNCHECKED);
    c.putsZoneCheck.SetCheck(m_chart.m_probability.putsIdealStrikeZone ? BST_CHECKED : BST_UNCHECKED);
}

// With sync, the buttons, sections and panels are first matched to their flags; without it, the
// view is just laid out again. Showing and hiding must come before Layout, which places what is
// then visible. Nothing happens until the window exists.
void RiskGraphView::ApplySections(bool sync)
{
    if (!m_children || GetSafeHwnd() == nullptr)
        return;
    if (sync)
    {
        UpdateSectionButtons();
        ShowSections();
        ShowModePanels();
        ShowChartParts();
        if (m_chart.m_greekPaneShown)
            m_children->greekPane.SetSelection(m_chart.m_greekSelection);
        ApplyButtonColors();
    }
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    InvalidatePanes(false);
    Invalidate(TRUE);
}
