/*
 * Builds the chart's context menu from a text template, greys what does not apply to the pane and
 * shows it at the mouse. BuildContextMenu hands a new menu to its caller, and ShowContextMenu
 * destroys it after use.
 */
#include "views/riskgraph/panes/RiskGraphBarPane.h"

#include "platform/menus/Menu.h"
#include "platform/window/Application.h"
#include "studies/framework/Bars.h"
#include "ui/theme/VisualManager.h"

#include <memory>

namespace riskgraph_barpane
{
constexpr const char* kRiskGraphChartMenu = R"(POPUP "Chart"
    ITEM 32771 "OHLC Bars"
    ITEM 32776 "Color OHLC Bars"
    ITEM 32772 "Candlesticks"
    ITEM 32775 "Heikin Ashi Candlesticks"
    ITEM 32773 "Line"
    ITEM 32774 "Area"
    SEPARATOR
    ITEM 32788 "Cross Hairs"
    ITEM 33821 "Data Window"
    SEPARATOR
    POPUP "Add Study"
        ITEM 32806 "Bollinger Bands"
        ITEM 32831 "Candle Patterns"
        ITEM 32825 "Donchian Channels"
        ITEM 32850 "Ichimoku Cloud"
        ITEM 32830 "Keltner Channels"
        ITEM 32800 "Moving Average"
        ITEM 32836 "Moving Average Envelope"
        ITEM 32838 "Osc Trend"
        ITEM 32809 "Parabolic SAR"
        ITEM 32814 "Pivots"
        ITEM 32845 "Probability Cone"
        ITEM 32839 "Probability Envelope"
        ITEM 32834 "Dravik Bullish Vertical Spreads"
        ITEM 32827 "Roadblock"
    END
    ITEM 33805 "Remove All Studies"
    POPUP "Remove Lines"
        ITEM 33825 "For Current Symbol"
        ITEM 33826 "For All Symbols"
    END
    SEPARATOR
    ITEM 33806 "Home"
    ITEM 32781 "Reset"
    SEPARATOR
    ITEM 33807 "Thicken Bars"
    ITEM 33808 "Thin Bars"
    SEPARATOR
    ITEM 33809 "Zoom In"
    ITEM 33820 "Zoom Out"
END
)";
} // namespace riskgraph_barpane

RiskGraphBarPane::RiskGraphBarPane(CChartInfo* chart) : CBarPane(chart, std::make_unique<CBars>(chart, 0)) {}

HMENU RiskGraphBarPane::BuildContextMenu()
{
    HMENU bar = ::LoadMenuFromText(riskgraph_barpane::kRiskGraphChartMenu);
    if (bar == nullptr)
        return nullptr;
    // The pop-up is taken out of the bar before the bar is destroyed, because DestroyMenu also
    // destroys the submenus still attached and the returned handle would be dead.
    HMENU menu = ::GetSubMenu(bar, 0);
    ::RemoveMenu(bar, 0, MF_BYPOSITION);
    ::DestroyMenu(bar);
    if (menu == nullptr)
        return nullptr;
    // A nested pop-up has no command id, so it is greyed by position. This has to come before the
    // study items are inserted at position 11, which moves "Remove Lines" away from 12.
    if (!HasLines(false))
        ::EnableMenuItem(menu, kRemoveLinesPosition, MF_BYPOSITION | MF_GRAYED);
    else if (!HasLines(true))
        ::EnableMenuItem(menu, ID_REMOVE_LINES_CURRENT, MF_BYCOMMAND | MF_GRAYED);
    // The bars study counts as one, so there is something to remove from two studies up.
    if (GetStudyCount() < 2)
        ::EnableMenuItem(menu, ID_REMOVE_ALL_STUDIES, MF_BYCOMMAND | MF_GRAYED);
    BuildStudyMenu(menu, kStudyItemsPosition);
    return menu;
}

void RiskGraphBarPane::ShowContextMenu(int x, int y)
{
    HMENU menu = BuildContextMenu();
    if (menu == nullptr)
        return;
    // The point arrives in client coordinates, while the menu is placed in screen coordinates.
    CPoint screen(x, y);
    ClientToScreen(&screen);
    TrackContextMenu(menu, screen.x, screen.y, AfxGetMainWnd(), true);
    ::DestroyMenu(menu);
}
