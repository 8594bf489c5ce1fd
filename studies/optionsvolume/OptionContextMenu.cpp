/*
 * Shows the popup menu for an option and carries out the command chosen from it. The two functions
 * are joined only by the command number: TrackOptionContextMenu returns it, and
 * RunOptionContextCommand turns it into a chart view or a filled trade ticket through the chart
 * shell.
 */
#include "studies/optionsvolume/OptionContextMenu.h"

#include "core/data/Field.h"
#include "platform/menus/Menu.h"
#include "studies/framework/ChartShell.h"
#include "studies/framework/DataPane.h"
#include "ui/theme/VisualManager.h"

namespace optioncontextmenu
{
constexpr UINT kChartViewCommand = 34435;
} // namespace optioncontextmenu

// Without a pane the result is 0, which RunOptionContextCommand ignores like any other unknown
// command.
UINT TrackOptionContextMenu(CDataPane* pane, int x, int y)
{
    if (pane == nullptr)
        return 0;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kOptionBuyToOpenCommand, "Populate Trade Ticket - Buy To Open");
    menu.AppendMenu(MF_STRING, kOptionSellToOpenCommand, "Populate Trade Ticket - Sell To Open");
    menu.AppendMenu(MF_STRING, kOptionChartCommand, "Chart Option");
    CPoint screen(x, y);
    // The menu is tracked in screen coordinates, while the caller's point is relative to the pane.
    pane->ClientToScreen(&screen);
    return TrackContextMenu(menu.GetSafeHmenu(), screen.x, screen.y, pane, false);
}

void RunOptionContextCommand(UINT command, const std::string& underlying, double strike,
                             std::int32_t expiration, bool call, const std::string& optionSymbol,
                             int linkChannel)
{
    IChartShell* shell = GetChartShell();
    if (shell == nullptr)
        return;
    if (command == kOptionChartCommand)
    {
        if (!optionSymbol.empty())
            shell->OpenViewForSymbol(optioncontextmenu::kChartViewCommand, optionSymbol, linkChannel);
        return;
    }
    if (command != kOptionBuyToOpenCommand && command != kOptionSellToOpenCommand)
        return;
    ChartTicketOrder order;
    order.symbol = underlying;
    order.side = command == kOptionBuyToOpenCommand ? 0 : 2;
    // Both prices are marked as absent, so the ticket receives the contract and side without a
    // limit or stop.
    order.limitPrice = NO_VALUE;
    order.stopPrice = NO_VALUE;
    order.option = true;
    order.root = underlying;
    order.strike = strike;
    order.expiration = expiration;
    order.isCall = call;
    shell->SendOptionOrderToTicket(order);
}
