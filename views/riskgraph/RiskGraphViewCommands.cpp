// The risk graph view's commands: those of its own buttons and check boxes,
// of the chart buttons the holder sends on, of the chart menu and of the main
// frame's menus and tool bar, with the enable and check state they show; the
// zoom buttons' tips; the cross hairs and the data windows. UI thread only.
#include "views/riskgraph/RiskGraphView.h"

#include "chart/ChartPane.h"
#include "chart/ViewShell.h"
#include "platform/menus/CmdUI.h"
#include "studies/framework/DataPane.h"
#include "ui/controls/ToolTipText.h"
#include "views/riskgraph/RiskGraphChildren.h"

#include <algorithm>

namespace riskgraph_commands
{
// Both ends count as inside, so a range is given by the first and the last id that belong to it.
bool InRange(UINT id, UINT first, UINT last)
{
    return id >= first && id <= last;
}

// The commands the view serves, whoever sends them.
bool IsViewCommand(UINT id)
{
    namespace ids = riskgraph_ids;
    // Single ids go in this list and blocks of ids in the range tests below. OnCmdMsg runs only
    // what is found here, while OnCommand asks RunCommand directly. A command added only to
    // RunCommand would work from a child button but not when it is routed from a menu or tool bar.
    static constexpr UINT kSingle[] = {ids::kSingleMode,
                                       ids::kCompareMode,
                                       ids::kRepairMode,
                                       ids::kSettings,
                                       ids::kCallsZone,
                                       ids::kPutsZone,
                                       ids::kSpreadToggle,
                                       ids::kPlotLinesToggle,
                                       ids::kProfitToggle,
                                       ids::kPanelLess,
                                       ids::kPanelMore,
                                       ids::kShowChart,
                                       ids::kReset,
                                       ids::kZoomIn,
                                       ids::kZoomOut,
                                       ids::kHome,
                                       ids::kThickerBars,
                                       ids::kThinnerBars,
                                       ids::kGrid,
                                       ids::kCrossHairs,
                                       ids::kDataWindow,
                                       ids::kCrossHairsAndDataWindow,
                                       ids::kAutoScale,
                                       ids::kFormat,
                                       ids::kRemoveAllStudies,
                                       ids::kRemoveLinesForSymbol,
                                       ids::kRemoveLinesAllSymbols};
    // The study ids are tested as one span, from the first edit id through the hundredth remove
    // id. Any id placed between those two blocks therefore counts as a view command too.
    return std::find(std::begin(kSingle), std::end(kSingle), id) != std::end(kSingle) ||
           InRange(id, ids::kIntervalFirst, ids::kIntervalLast) ||
           InRange(id, ids::kBarStyleFirst, ids::kBarStyleLast) ||
           InRange(id, ids::kAddStudyFirst, ids::kAddStudyLast) ||
           InRange(id, ids::kEditStudyFirst, ids::kRemoveStudyFirst + 99) ||
           InRange(id, ids::kDrawingToolFirst, ids::kDrawingToolLast);
}
} // namespace riskgraph_commands

namespace rgc = riskgraph_commands;

// The low word of wParam carries the command id for controls, menus and accelerators alike.
// RunCommand returns false for an id it doesn't know, and only then does the base class see the
// message.
BOOL RiskGraphView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (RunCommand(LOWORD(wParam)))
        return TRUE;
    return CBaseChartWnd::OnCommand(wParam, lParam);
}

// MFC routes two questions through here besides the command itself: how an item should look, and,
// with handlerInfo set, whether a handler exists at all.
BOOL RiskGraphView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // An id without a rule in UpdateCommand falls through to the base class, since the command
    // test below doesn't match this code.
    if (code == CN_UPDATE_COMMAND_UI && extra != nullptr && handlerInfo == nullptr &&
        UpdateCommand(id, *static_cast<CCmdUI*>(extra)))
        return TRUE;
    if (code == CN_COMMAND && rgc::IsViewCommand(id))
    {
        // With handlerInfo set, MFC is only looking for a handler, as it does before graying menu
        // items that have none. Running the command then would fire it just by opening the menu.
        if (handlerInfo == nullptr)
            RunCommand(id);
        // The result of RunCommand is not looked at: an id listed in IsViewCommand counts as
        // handled here and doesn't reach the base class.
        return TRUE;
    }
    return CBaseChartWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

// Returns true once a rule has set the item's state. False means no rule exists, as for the reset
// or format command, and the caller passes the request on.
bool RiskGraphView::UpdateCommand(UINT id, CCmdUI& ui) const
{
    namespace ids = riskgraph_ids;
    // Items that act on the bars are grayed while the chart is hidden. Grid, cross hairs, data
    // window and interval stay enabled either way.
    const bool chart = m_chart.m_chartShown;
    // A rule that only checks leaves the command enabled.
    auto check = [&ui](bool on, bool enable = true)
    {
        ui.Enable(enable ? TRUE : FALSE);
        ui.SetCheck(on ? 1 : 0);
    };
    // The chart type, the selected line tool and the current interval command are all kept as
    // command ids, so comparing with the item's own id checks exactly one item of a group.
    if (rgc::InRange(id, ids::kBarStyleFirst, ids::kBarStyleLast))
        check(static_cast<int>(id) == m_chart.chartType, chart);
    else if (rgc::InRange(id, ids::kDrawingToolFirst, ids::kDrawingToolLast))
        check(static_cast<int>(id) == GetSelectedLineTool(), chart);
    else if (rgc::InRange(id, ids::kIntervalFirst, ids::kIntervalLast))
        check(static_cast<int>(id) == m_intervalCommand);
    else if (id == ids::kGrid)
        check(m_chart.grid != 0);
    else if (id == ids::kCrossHairs)
        check(m_chart.crossHairs != 0);
    else if (id == ids::kDataWindow)
        check(m_chart.dataWindow != 0);
    else if (id == ids::kCrossHairsAndDataWindow)
        check(m_chart.crossHairs != 0 && m_chart.dataWindow != 0);
    else if (id == ids::kAutoScale)
    {
        // The mark shows the scale of the bar pane's first study. Without children, a bar pane or
        // a study it is simply unchecked.
        const CStudy* price =
            m_children && m_children->barPane ? m_children->barPane->GetFirstStudy() : nullptr;
        check(price != nullptr && price->valueScale.autoScale, chart);
    }
    else if (id == ids::kHome || id == ids::kThickerBars || id == ids::kThinnerBars)
        ui.Enable(chart ? TRUE : FALSE);
    else if (id == ids::kZoomIn || id == ids::kZoomOut)
        ui.Enable(TRUE);
    else
        return false;
    return true;
}

// Ranges are tried first, then the study commands, then the single ids. The result says whether
// the id was known, not whether something changed: a known command that finds no children or no
// time scale pane still returns true.
bool RiskGraphView::RunCommand(UINT id)
{
    namespace ids = riskgraph_ids;
    if (rgc::InRange(id, ids::kIntervalFirst, ids::kIntervalLast))
        OnInterval(id);
    else if (rgc::InRange(id, ids::kDrawingToolFirst, ids::kDrawingToolLast))
        OnDrawingTool(id);
    else if (rgc::InRange(id, ids::kBarStyleFirst, ids::kBarStyleLast))
        OnBarStyle(id);
    else if (OnStudyCommand(id))
        return true;
    else
        switch (id)
        {
        case ids::kSingleMode:
            SetMode(RiskGraphCommon::SingleSpread);
            break;
        case ids::kCompareMode:
            SetMode(RiskGraphCommon::CompareSpreads);
            break;
        case ids::kRepairMode:
            SetMode(RiskGraphCommon::RepairSpread);
            break;
        case ids::kCallsZone:
        case ids::kPutsZone:
            if (m_children)
            {
                // Both zone commands share this branch, and the id picks the box and the matching
                // flag.
                CMXCheckBox& box =
                    id == ids::kCallsZone ? m_children->callsZoneCheck : m_children->putsZoneCheck;
                // The state is read from the box and not flipped here, so the box must already
                // show its new state when the command arrives.
                const bool on = box.SendMessage(BM_GETCHECK) == BST_CHECKED;
                (id == ids::kCallsZone ? m_chart.m_probability.callsIdealStrikeZone
                                       : m_chart.m_probability.putsIdealStrikeZone) = on;
                // The flags affect what is drawn, so the view is repainted together with all of
                // its child windows.
                RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
            }
            break;
        case ids::kReset:
            OnReset();
            break;
        case ids::kSpreadToggle:
            m_chart.m_spreadExpanded = !m_chart.m_spreadExpanded;
            ApplySectionToggle();
            break;
        case ids::kPlotLinesToggle:
            m_chart.m_plotLinesExpanded = !m_chart.m_plotLinesExpanded;
            ApplySectionToggle();
            break;
        case ids::kProfitToggle:
            m_chart.m_profitPanelShown = !m_chart.m_profitPanelShown;
            ApplySectionToggle();
            break;
        case ids::kPanelLess:
            // Steps down and stops at the bottom: 2 becomes 1, 1 becomes 0 and 0 stays 0.
            m_chart.m_panelDetail = m_chart.m_panelDetail == 2 ? 1 : 0;
            ApplyPanelDetail();
            break;
        case ids::kPanelMore:
            // Steps up and stops at the top: 0 becomes 1, 1 becomes 2 and 2 stays 2.
            m_chart.m_panelDetail = std::min(m_chart.m_panelDetail + 1, 2);
            ApplyPanelDetail();
            break;
        case ids::kGrid:
            m_chart.grid = m_chart.grid != 0 ? 0 : 1;
            Invalidate(FALSE);
            InvalidateChartWindows();
            break;
        case ids::kCrossHairs:
            // GetKeyState is negative while the key is down, so holding Ctrl sends the new state
            // to the other charts as well.
            ToggleCrossHairs(GetKeyState(VK_CONTROL) < 0);
            break;
        case ids::kDataWindow:
            ToggleDataWindow(GetKeyState(VK_CONTROL) < 0);
            break;
        case ids::kCrossHairsAndDataWindow:
        {
            // Both on turn both off; otherwise both end up on.
            const bool both = m_chart.crossHairs != 0 && m_chart.dataWindow != 0;
            // Both flags are set to the opposite of the wanted result because the two toggles
            // below flip them. With cross hairs 1 and data window 0, both become 0 here and 1
            // after the toggles; with both at 1, they stay 1 here and end at 0.
            m_chart.crossHairs = both ? 1 : 0;
            m_chart.dataWindow = both ? 1 : 0;
            // Ctrl is read once, so both toggles broadcast or neither does.
            const bool broadcast = GetKeyState(VK_CONTROL) < 0;
            ToggleCrossHairs(broadcast);
            ToggleDataWindow(broadcast);
            break;
        }
        case ids::kShowChart:
            OnShowChart();
            break;
        case ids::kSettings:
            OnSettings();
            break;
        case ids::kFormat:
            OnFormat();
            break;
        case ids::kHome:
            // Focus returns to the view even when there is no time scale pane to reset.
            if (m_chart.timeScalePane != nullptr)
                m_chart.timeScalePane->ResetSpacing(false);
            SetFocus();
            break;
        case ids::kThickerBars:
        case ids::kThinnerBars:
            // One step per command: +1 for thicker bars, -1 for thinner ones.
            if (m_chart.timeScalePane != nullptr)
                m_chart.timeScalePane->StepBarSpacing(id == ids::kThickerBars ? 1 : -1);
            InvalidatePanes(false);
            break;
        case ids::kZoomIn:
            OnZoomIn();
            break;
        case ids::kZoomOut:
            OnZoomOut();
            break;
        default:
            return false;
        }
    return true;
}

void RiskGraphView::OnInterval(UINT command)
{
    // The offset from the first interval id is the index into the code table, so the table must
    // keep the order of the ids. The index is not checked here; RunCommand calls this only for ids
    // inside the range.
    const int code = riskgraph_ids::kIntervalCodes[command - riskgraph_ids::kIntervalFirst];
    // Choosing the interval already in use stops here, which spares a needless SetSymbol call and
    // change notice.
    if (code == m_chart.interval)
        return;
    // Symbol and link channel are passed on as they are; only the interval differs.
    SetSymbol(m_chart.m_symbol, m_chart.m_linkChannel, code, nullptr, false);
    // Remembered for UpdateCommand, which checks the menu item with this id.
    m_intervalCommand = static_cast<int>(command);
    m_chart.EmitChanged();
}

void RiskGraphView::OnDrawingTool(UINT command)
{
    // The command id itself serves as the tool's value, which is what UpdateCommand compares with.
    SetSelectedLineTool(static_cast<int>(command));
}

void RiskGraphView::OnFormat()
{
    // A false result ends the command with no new layout, no repaint and no change notice.
    if (!m_chart.ShowFormatDialog(this))
        return;
    ApplySections(false);
    InvalidatePanes(true);
    Invalidate(FALSE);
    // The data window is repainted separately, and only while it is switched on and exists.
    if (m_chart.dataWindow != 0 && m_children && m_children->crosshairWnd)
        m_children->crosshairWnd->Invalidate(FALSE);
    m_chart.EmitChanged();
}

BOOL RiskGraphView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    const int tool = ToolTipRequestId(header);
    // With the chart shown the zoom buttons change the bar width: their own tips apply.
    const bool zoom =
        tool == static_cast<int>(riskgraph_ids::kZoomIn) || tool == static_cast<int>(riskgraph_ids::kZoomOut);
    // Only the two zoom buttons with the chart hidden are answered here; every other notification
    // goes to the base class.
    if (!zoom || m_chart.m_chartShown)
        return CBaseChartWnd::OnNotify(wParam, lParam, result);
    AnswerToolTipText(header, tool == static_cast<int>(riskgraph_ids::kZoomIn) ? "Zoom In" : "Zoom Out");
    if (result != nullptr)
        *result = 0;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Cross hairs and data windows

void RiskGraphView::ToggleCrossHairs(bool broadcast)
{
    // Each pane is checked on its own, since any of the three pointers may be null.
    if (m_chart.crossHairs != 0)
    {
        // The badges go while the cross hairs still count as shown.
        if (m_chart.m_underlyingPricePane != nullptr)
            m_chart.m_underlyingPricePane->ClearCrosshair();
        if (m_chart.m_horzPricePane != nullptr)
            m_chart.m_horzPricePane->ClearCrosshair();
        if (m_chart.m_priceScalePane != nullptr)
            m_chart.m_priceScalePane->HideCursorValue();
    }
    // Flipped only after the clearing above, and before the repaints and the broadcast, which must
    // see the new state.
    m_chart.crossHairs = m_chart.crossHairs != 0 ? 0 : 1;
    InvalidatePanes(true);
    InvalidateChartWindows();
    m_chart.EmitChanged();
    if (broadcast)
        ChartDisplayToggleSignal()(kDisplayCrossHairs, m_chart.crossHairs != 0);
}

void RiskGraphView::ToggleDataWindow(bool broadcast)
{
    // ShowDataWindows reads this flag to decide between showing and hiding, so it has to change
    // first.
    m_chart.dataWindow = m_chart.dataWindow != 0 ? 0 : 1;
    ShowDataWindows();
    if (broadcast)
        ChartDisplayToggleSignal()(kDisplayDataWindow, m_chart.dataWindow != 0);
}

void RiskGraphView::OnCrossHairsBroadcast(int kind, bool on)
{
    // The view that sent it already holds the state: only a change is taken.
    if (kind == kDisplayCrossHairs && (m_chart.crossHairs != 0) != on)
    {
        // The flag is set directly and not through ToggleCrossHairs, so a received broadcast is
        // never sent out again.
        m_chart.crossHairs = on ? 1 : 0;
        InvalidatePanes(true);
        InvalidateChartWindows();
        m_chart.EmitChanged();
    }
    else if (kind == kDisplayDataWindow && (m_chart.dataWindow != 0) != on)
    {
        m_chart.dataWindow = on ? 1 : 0;
        ShowDataWindows();
    }
}

void RiskGraphView::ShowDataWindows()
{
    // Without the window the flag keeps its new value and nothing is shown or hidden.
    if (!m_children || !m_children->crosshairWnd)
        return;
    CCrosshairWnd& crosshair = *m_children->crosshairWnd;
    if (m_chart.dataWindow != 0)
    {
        // Filled before it is shown, so old rows don't flash up. The refresh does nothing unless
        // the flag is already set, which the callers see to.
        RefreshShownDataWindow(false);
        // Where the user left it, else at the upper left corner of the chart.
        if (!crosshair.WasMovedByUser())
            crosshair.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Shown without being activated, so keyboard focus stays where it was.
        crosshair.ShowWindow(SW_SHOWNA);
        m_chart.ShowDataWindow();
    }
    else
    {
        crosshair.ShowWindow(SW_HIDE);
        m_chart.HideDataWindow();
    }
    InvalidatePanes(true);
}

// Rebuilds the rows for the marked bar. With no bar marked the last rows stay, unless clear asks
// for an empty window.
void RiskGraphView::RefreshDataWindow(bool clear)
{
    if (!m_children || !m_children->crosshairWnd)
        return;
    RiskGraphChildren& c = *m_children;
    // A missing time scale pane counts the same as no marked bar.
    const int index = m_chart.timeScalePane != nullptr ? m_chart.timeScalePane->GetMarkedIndex() : -1;
    if (index != -1 || clear)
    {
        DataWindowRows& rows = m_chart.dataWindowRows;
        rows.Reset();
        rows.barIndex = index;
        CDataSet* set = m_chart.GetDataSet();
        // The marked index may not fit the data, for instance index 100 in a set of 100 bars, or
        // the data may still be loading. The rows then stay reset, with just the index filled in.
        if (set != nullptr && !m_dataLoading.load() && index >= 0 && index < set->GetCount())
        {
            rows.barTime = set->GetTime(index);
            if (c.barPane)
                c.barPane->AddDataWindowRows();
        }
        c.crosshairSource->Take();
        if (clear)
        {
            c.crosshairSource->Clear();
            c.crosshairWnd->ResetColumns();
        }
        // The window object can exist without a window handle, and only a real window is laid out.
        if (c.crosshairWnd->GetSafeHwnd() != nullptr)
            c.crosshairWnd->Layout();
    }
    m_chart.RefreshCrosshairData();
}

void RiskGraphView::OnCursorTime(std::int32_t time)
{
    // A false result means there is nothing to update, so both the refresh and the repaint are
    // skipped.
    if (!m_chart.MarkCursorTime(time))
        return;
    RefreshShownDataWindow(false);
    InvalidatePanes(false);
}

void RiskGraphView::RefreshShownDataWindow(bool clear)
{
    if (m_chart.dataWindow == 0)
        return;
    // RefreshDataWindow takes no lock itself. Holding it here keeps the bar count and the bar time
    // read from the same state of the data.
    m_chart.LockData();
    RefreshDataWindow(clear);
    m_chart.UnlockData();
}
