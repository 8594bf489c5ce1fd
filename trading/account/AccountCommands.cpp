/*
 * Builds the menu items that open other views on a symbol and carries out the command that was
 * picked. One table drives both steps, so an item added to it is at once shown and accepted.
 */
#include "trading/account/AccountCommands.h"

#include "core/data/SymbolHistory.h"
#include "platform/menus/Menu.h"

#include <algorithm>
#include <iterator>

namespace accountcommands_detail
{
struct ViewItem
{
    UINT command;
    const char* caption;
};

constexpr ViewItem kViewItems[] = {
    {ID_ACCOUNT_CHART, "Chart"},
    {ID_ACCOUNT_OPTION_CHAIN, "Option Chain"},
    {ID_ACCOUNT_SPREAD_SELECT, "Spread Select"},
    {ID_ACCOUNT_RISK_GRAPH, "Risk Graph"},
    {ID_ACCOUNT_OPTION_SKEW, "Option Skew"},
    {ID_ACCOUNT_GROUP_ROTATION, "Group Rotation"},
    {ID_ACCOUNT_DECAY, "Decay"},
    {ID_ACCOUNT_PROJECTION, "KV Options Projection"},
};
} // namespace accountcommands_detail

void AppendAccountViewItems(CMenu& menu)
{
    for (const auto& item : accountcommands_detail::kViewItems)
        menu.AppendMenu(MF_STRING, item.command, item.caption);
}

bool OpenAccountViewForSymbol(const AccountViewCommands& commands, UINT command, const std::string& symbol)
{
    const auto& items = accountcommands_detail::kViewItems;
    // The row menus' other commands, such as closing a position, are not in the table and are
    // refused here before anything is recorded.
    const bool known =
        std::find_if(std::begin(items), std::end(items),
                     [command](const auto& item) { return item.command == command; }) != std::end(items);
    if (!known || symbol.empty())
        return false;
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(symbol);
    // An empty entry still gives true: the result says that the command was recognised, not that a
    // view opened.
    if (commands.openViewForSymbol)
        commands.openViewForSymbol(command, symbol, -1);
    return true;
}
