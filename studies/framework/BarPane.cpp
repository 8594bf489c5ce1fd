/*
 * Paints the chart's price pane and runs its menus. A repaint works from back to front under the
 * chart's data lock: background, study fills, attached lines, grid, cross hairs, overlays, then
 * the bars. A click row becomes a price on the primary axis. That price shapes the context menu or
 * the quick trade menu and is left on the chart for commands that need it. The chosen command
 * either comes back to this pane's own command handler or is posted to the chart pane. The first
 * study supplies the scale and number format, so the code checks for a pane that has none.
 */
#include "studies/framework/BarPane.h"

#include "chart/ChartPane.h"
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "studies/framework/StudyChartPane.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

namespace
{
constexpr const char* kStrategyBuilder = "Strategy Builder";
// The replay strip: the chart background mixed half way toward this red.
constexpr COLORREF kReplayTint = 0x3333CC;
constexpr int kReplayAlpha = 127;

// The pop-up of `menu` (searched depth first) that holds the command, or null.
HMENU FindMenuOf(HMENU menu, UINT command, int& position)
{
    // A pop-up is searched where it stands, before the items after it, so the first match in menu
    // order wins. `position` is written only on a match and counts within the returned menu, not
    // within the menu the search began with.
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
    {
        if (HMENU sub = ::GetSubMenu(menu, i))
        {
            if (HMENU found = FindMenuOf(sub, command, position))
                return found;
        }
        else if (::GetMenuItemID(menu, i) == command)
        {
            position = i;
            return menu;
        }
    }
    return nullptr;
}
} // namespace

CBarPane::CBarPane(CChartInfo* chart, std::unique_ptr<CStudy> bars) : CDataPane(chart)
{
    // Without a bars study the pane starts empty and GetFirstStudy() has nothing to give. The flag
    // is set before the move because `bars` is null afterwards.
    if (bars)
    {
        bars->removable = false;
        InsertStudy(std::move(bars));
    }
}

void CBarPane::UpdatePaneScales(bool widths)
{
    // 0 to -1 is an empty bar range, used when the chart has no time scale pane. The first visible
    // index can be negative, so it is raised to 0.
    int first = 0;
    int last = -1;
    if (m_chart != nullptr && m_chart->timeScalePane != nullptr)
    {
        first = std::max(m_chart->timeScalePane->GetFirstVisibleIndex(), 0);
        last = m_chart->timeScalePane->GetLastVisibleIndex();
    }
    UpdateScales(-1, first, last, true, false);
    CStudy* bars = GetFirstStudy();
    // Axis labels can change width whenever an auto scale picks a new range, so the widths are
    // then measured again even if the caller did not ask for it.
    if (widths || (bars != nullptr && bars->valueScale.autoScale))
    {
        m_primary->UpdateWidth();
        m_secondary->UpdateWidth();
    }
}

void CBarPane::Save(CFlexiStore& store) const
{
    // The group written here is the one Load() opens, so the two must keep the same nesting.
    store.BeginGroup();
    SaveStudies(store, GetStudies());
    store.EndGroup();
}

bool CBarPane::Load(CFlexiStore& store)
{
    store.BeginGroup();
    // studyMaker has to be set before loading, since it builds the studies found in the store. The
    // result is true whatever was read.
    RestoreStudies(store, studyMaker);
    store.EndGroup();
    return true;
}

void CBarPane::DrawPane(CDC* dc)
{
    CRect plot;
    GetClientRect(&plot);
    if (m_chart == nullptr)
    {
        dc->FillSolidRect(&plot, GetSysColor(COLOR_WINDOW));
        return;
    }
    // Everything from here to UnlockData() runs under the lock, so an early return added in
    // between must release it and put the old font back.
    m_chart->LockData();
    const ChartColorTable& colours = m_chart->GetColors();
    CFont* oldFont = dc->SelectObject(&m_chart->normalFont);
    dc->SetTextColor(colours.text);
    dc->SetTextAlign(TA_LEFT | TA_TOP);

    COLORREF background = colours.chartBackground;
    if (colours.chartGradientOn != 0)
    {
        FillGradientRect(dc, plot, colours.chartBackground, colours.chartGradient, false);
        // Attached lines are given one background colour to draw against. With a gradient on, that
        // is the gradient's second colour rather than the plain chart background.
        background = colours.chartGradient;
    }
    else
    {
        dc->FillSolidRect(&plot, colours.chartBackground);
    }
    if (m_chart->IsReplayOn())
    {
        const CRect strip(plot.left, plot.top, plot.right, plot.top + m_chart->textHeight);
        dc->FillSolidRect(&strip, BlendColor(colours.chartBackground, kReplayTint, kReplayAlpha));
    }

    const CTimeScalePane* time = TimeAxis();
    const std::vector<CStudy*> studies = GetStudies();
    // Fills go first for all studies, so that neither the grid nor any line is covered by them.
    for (CStudy* study : studies)
        study->DrawBackground(dc, plot, ScalePaneFor(*study).GetAxis(), time);
    CStudy* bars = GetFirstStudy();
    if (bars != nullptr)
        bars->DrawAttachedLines(dc, plot, ScalePaneFor(*bars).GetAxis(), time, background);
    if (m_chart->grid != 0)
    {
        if (time != nullptr)
            time->DrawGridLines(dc, colours, plot);
        m_primary->GetAxis().DrawAllGridLines(dc, colours.grid, plot);
    }
    if (m_chart->crossHairs != 0)
    {
        if (time != nullptr)
            time->DrawMarker(dc, colours.crosshairs, plot);
        m_primary->GetAxis().DrawLastValueLine(dc, colours.crosshairs, plot);
    }
    // Starts at 1 because study 0 is the bars study, which is drawn last to lie on top of the
    // overlays.
    for (size_t i = 1; i < studies.size(); ++i)
        studies[i]->Draw(dc, plot, ScalePaneFor(*studies[i]).GetAxis(), time);
    if (bars != nullptr)
    {
        bars->DrawAttachedLineHandles(dc, plot, ScalePaneFor(*bars).GetAxis(), time, background);
        bars->Draw(dc, plot, ScalePaneFor(*bars).GetAxis(), time);
    }
    dc->SelectObject(oldFont);
    m_chart->UnlockData();
}

double CBarPane::PriceAtY(int y) const
{
    const CStudy* bars = GetFirstStudy();
    // An empty pane has no value scale to convert with, so the price is 0.
    if (bars == nullptr)
        return 0;
    return m_primary->GetAxis().YToValue(bars->valueScale, y);
}

bool CBarPane::GetLastClose(double& close) const
{
    CDataSet* set = m_chart != nullptr ? m_chart->GetDataSet() : nullptr;
    DataSetLock lock(set);
    if (set == nullptr || set->GetCount() <= 0)
        return false;
    // Reads the newest close while the lock is held. DBL_MIN marks a missing value here; on that,
    // as on an empty set, `close` keeps what the caller put in it.
    const double value = set->GetValue(COL_CLOSE, set->GetCount() - 1);
    if (value == DBL_MIN)
        return false;
    close = value;
    return true;
}

void CBarPane::InsertTradeItems(HMENU menu, UINT position, double target, double lastClose)
{
    std::string price;
    const CStudy* bars = GetFirstStudy();
    FormatPrice(price, target, bars != nullptr ? bars->numberFormat : 2);
    // The order types follow from which side of the last close the target is on. With a last close
    // of 100, a target of 105 gives buy stop and sell limit, while 95 gives buy limit and sell
    // stop. A target of exactly 100 falls in the second case. Both branches insert two items, a
    // count PrepareContextMenu relies on.
    if (target > lastClose)
    {
        ::InsertMenu(menu, position, MF_BYPOSITION | MF_STRING, ID_TICKET_BUY_STOP,
                     ("Populate Trade Ticket - Buy To Open - Stop = " + price).c_str());
        ::InsertMenu(menu, position + 1, MF_BYPOSITION | MF_STRING, ID_TICKET_SELL_LIMIT,
                     ("Populate Trade Ticket - Sell To Open - Limit = " + price).c_str());
    }
    else
    {
        ::InsertMenu(menu, position, MF_BYPOSITION | MF_STRING, ID_TICKET_BUY_LIMIT,
                     ("Populate Trade Ticket - Buy To Open - Limit = " + price).c_str());
        ::InsertMenu(menu, position + 1, MF_BYPOSITION | MF_STRING, ID_TICKET_SELL_STOP,
                     ("Populate Trade Ticket - Sell To Open - Stop = " + price).c_str());
    }
}

std::optional<bool> ChartCommandChecked(const CChartInfo& chart, const CStudy* priceStudy, UINT id)
{
    switch (id)
    {
    case ID_CHART_OHLC:
    case ID_CHART_COLOR_OHLC:
    case ID_CHART_CANDLES:
    case ID_CHART_HEIKIN_ASHI:
    case ID_CHART_LINE:
    case ID_CHART_AREA:
        // chartType holds the command id of the selected type, so one comparison serves all the
        // type items.
        return chart.chartType == static_cast<int>(id);
    case ID_CROSS_HAIRS:
        return chart.crossHairs != 0;
    case ID_DATA_WINDOW:
        return chart.dataWindow != 0;
    case ID_CHART_CROSS_HAIRS_AND_DATA_WINDOW:
        return chart.crossHairs != 0 && chart.dataWindow != 0;
    case ID_TOOL_BAR:
        return chart.toolBarsShown != 0;
    case ID_LOG_SCALE:
        return chart.logScale != 0;
    case ID_AUTO_SCALE:
        return priceStudy != nullptr && priceStudy->valueScale.autoScale;
    case ID_GRID:
        return chart.grid != 0;
    default:
        break;
    }
    if (id >= ID_LINE_TOOL_FIRST && id <= ID_LINE_TOOL_LAST)
        return GetSelectedLineTool() == static_cast<int>(id);
    // No value differs from false: false clears an item's check mark, no value leaves the item
    // untouched.
    return std::nullopt;
}

void CheckChartCommands(HMENU menu, const CChartInfo& chart, const CStudy* priceStudy)
{
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
    {
        // An item that opens a pop-up has no command id of its own, so the walk descends into it
        // instead. Checking by position keeps the change to the item just examined.
        if (HMENU popup = ::GetSubMenu(menu, i))
        {
            CheckChartCommands(popup, chart, priceStudy);
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, i);
        if (const std::optional<bool> checked = ChartCommandChecked(chart, priceStudy, id))
            ::CheckMenuItem(menu, static_cast<UINT>(i),
                            MF_BYPOSITION | (*checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

void CBarPane::PrepareContextMenu(HMENU menu, double target)
{
    CStudy* bars = GetFirstStudy();
    CheckChartCommands(menu, *m_chart, bars);

    const size_t panes = m_chart->panes.size();
    // With one pane holding just the bars there is nothing to remove or equalize. With overlays
    // but still a single pane, only equalizing is pointless.
    if (GetStudyCount() <= 1 && panes <= 1)
    {
        ::EnableMenuItem(menu, ID_REMOVE_ALL_STUDIES, MF_BYCOMMAND | MF_GRAYED);
        ::EnableMenuItem(menu, ID_EQUALIZE_PANES, MF_BYCOMMAND | MF_GRAYED);
    }
    else if (panes < 2)
    {
        ::EnableMenuItem(menu, ID_EQUALIZE_PANES, MF_BYCOMMAND | MF_GRAYED);
    }
    // This step uses a fixed position, 19, so it must come before the study items go in at 16 and
    // the trade items at 0; either insertion would shift the entry.
    if (!HasLines(false))
        ::EnableMenuItem(menu, kRemoveLinesPosition, MF_BYPOSITION | MF_GRAYED);
    else if (!HasLines(true))
        ::EnableMenuItem(menu, ID_REMOVE_LINES_CURRENT, MF_BYCOMMAND | MF_GRAYED);

    BuildStudyMenu(menu, kStudyItemsPosition);

    // A menu command carries only its id, so the clicked price is left on the chart before the
    // menu opens.
    m_chart->targetPrice = target;

    bool strategyKept = false;
    int position = -1;
    // The search has to run before the trade items are added: a second item with the same command
    // id may then be inserted near the top and would be found first.
    if (HMENU sendTo = FindMenuOf(menu, ID_STRATEGY_BUILDER, position))
    {
        const CTimeScalePane* time = TimeAxis();
        if (time != nullptr && time->IsMarkerInFuture())
        {
            const std::string text = std::string(kStrategyBuilder) + " - Target = " + NumberToText(target, 2);
            ::ModifyMenu(sendTo, static_cast<UINT>(position), MF_BYPOSITION | MF_STRING, ID_STRATEGY_BUILDER,
                         text.c_str());
            strategyKept = true;
        }
        else
        {
            ::DeleteMenu(sendTo, static_cast<UINT>(position), MF_BYPOSITION);
        }
    }

    double lastClose = 0;
    if (FeedAllowsTrading() && GetLastClose(lastClose))
    {
        InsertTradeItems(menu, 0, target, lastClose);
        // InsertTradeItems filled positions 0 and 1. With the strategy item at 2 and the target
        // date at 3, the separator lands at 4; with neither, it lands at 2.
        UINT next = 2;
        if (strategyKept)
        {
            std::string price;
            FormatPrice(price, target, bars != nullptr ? bars->numberFormat : 2);
            ::InsertMenu(menu, next++, MF_BYPOSITION | MF_STRING, ID_STRATEGY_BUILDER,
                         (std::string(kStrategyBuilder) + " - Target = " + price).c_str());
            if (m_chart->interval == 0)
                ::InsertMenu(menu, next++, MF_BYPOSITION | MF_STRING, ID_TARGET_DATE,
                             ("Calculate Target Date - Target Price = " + price).c_str());
        }
        ::InsertMenu(menu, next, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
}

HMENU CBarPane::BuildQuickTradeMenu(double target, bool marketOrders)
{
    double lastClose = 0;
    // Null tells the caller to show nothing. Otherwise the caller owns the returned menu and must
    // destroy it.
    if (!FeedAllowsTrading() || !GetLastClose(lastClose))
        return nullptr;
    HMENU menu = ::CreatePopupMenu();
    if (marketOrders)
    {
        ::AppendMenu(menu, MF_STRING, ID_TICKET_BUY_MARKET, "Populate Trade Ticket - Buy To Open - Market");
        ::AppendMenu(menu, MF_STRING, ID_TICKET_SELL_MARKET, "Populate Trade Ticket - Sell To Open - Market");
        return menu;
    }
    // Only the priced orders need a target, so the market branch above returns without changing
    // the one the chart holds.
    m_chart->targetPrice = target;
    InsertTradeItems(menu, 0, target, lastClose);
    return menu;
}

bool CBarPane::FeedAllowsTrading()
{
    const IDataFeed* feed = GetDataFeed();
    return feed != nullptr && feed->AllowsTrading();
}

HMENU CBarPane::LoadChartMenu()
{
    HMENU bar = ::LoadMenu(IDR_CHART_MENU);
    if (bar == nullptr)
        return nullptr;
    HMENU chart = ::GetSubMenu(bar, 0);
    // DestroyMenu also destroys attached pop-ups, so this one is detached first. The caller then
    // owns it.
    if (chart != nullptr)
        ::RemoveMenu(bar, 0, MF_BYPOSITION);
    ::DestroyMenu(bar);
    return chart;
}

void CBarPane::SendToChart(UINT command)
{
    // Posting returns at once and the command runs later from the message queue, after the menu
    // code has finished. Without a chart pane window the command is dropped.
    if (m_chart != nullptr && m_chart->chartPane != nullptr && m_chart->chartPane->GetSafeHwnd() != nullptr)
        m_chart->chartPane->PostMessage(WM_COMMAND, command, 0);
}

void CBarPane::ShowContextMenu(int x, int y)
{
    HMENU menu = LoadChartMenu();
    if (menu == nullptr)
        return;
    PrepareContextMenu(menu, PriceAtY(y));
    const UINT command = TrackMenu(menu, x, y);
    ::DestroyMenu(menu);
    if (command == 0)
        return;
    // Study and line commands concern this pane's own studies, so they are sent to its own window
    // and handled before SendMessage returns. The rest go to the chart pane. A result of 0 above
    // means that nothing was chosen.
    if ((command >= ID_EDIT_STUDY_FIRST && command <= ID_REMOVE_STUDY_LAST) ||
        command == ID_REMOVE_LINES_CURRENT || command == ID_REMOVE_LINES_ALL)
    {
        SendMessage(WM_COMMAND, command, 0);
        return;
    }
    SendToChart(command);
}

void CBarPane::ShowQuickTradeMenu(int x, int y)
{
    // The high bit of GetKeyState means the key is down, so holding Alt switches the menu from
    // priced orders to market orders.
    HMENU menu = BuildQuickTradeMenu(PriceAtY(y), (GetKeyState(VK_MENU) & 0x8000) != 0);
    if (menu == nullptr)
        return;
    const UINT command = TrackMenu(menu, x, y);
    ::DestroyMenu(menu);
    if (command != 0)
        SendToChart(command);
}

void CBarPane::OnCtrlClick(int x, int y)
{
    ShowQuickTradeMenu(x, y);
}

BOOL CBarPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // lParam is 0 for a menu command and holds a window handle for a control's notification. The
    // study's index is the id's offset from the start of its range.
    if (lParam == 0 && id >= ID_EDIT_STUDY_FIRST && id <= ID_EDIT_STUDY_LAST)
    {
        if (EditStudy(static_cast<int>(id - ID_EDIT_STUDY_FIRST)) != kStudyDialogCancel && m_chart != nullptr)
            m_chart->EmitChanged();
        return TRUE;
    }
    if (lParam == 0 && id >= ID_REMOVE_STUDY_FIRST && id <= ID_REMOVE_STUDY_LAST)
    {
        const int index = static_cast<int>(id - ID_REMOVE_STUDY_FIRST);
        const CStudy* study = GetStudy(index);
        // The removable flag is tested here as well, so a command aimed at the bars study does
        // nothing. It still counts as handled and returns TRUE.
        if (study != nullptr && study->removable && RemoveStudy(index, true))
        {
            // The removed overlay may have stretched the shared value range, so the scales are
            // worked out again before the repaint.
            UpdatePaneScales(true);
            Repaint();
            if (m_chart != nullptr)
                m_chart->EmitChanged();
        }
        return TRUE;
    }
    return CDataPane::OnCommand(wParam, lParam);
}
