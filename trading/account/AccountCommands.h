#pragma once
// What the account view's menus ask of the program above it: views opened on a symbol, a
// chart of a spread's text, a risk graph or projection of a spread, and the trade ticket
// filled with a closing order or an order to change. The program fills the entries when it
// makes the view; an empty entry does nothing. UI thread only.

#include "options/spread/OptionSpread.h"
#include "platform/base/Types.h"
#include "trading/ticket/TicketLeg.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMenu;

// Commands of the orders' and positions' row menus.
enum AccountMenuCommand : UINT
{
    ID_ACCOUNT_CLOSE_POSITION = 34595,
    ID_ACCOUNT_EDIT_ORDER = 34530,
    ID_ACCOUNT_CANCEL_ORDER = 34529,
    ID_ACCOUNT_CHART = 34465,
    ID_ACCOUNT_OPTION_CHAIN = 34468,
    ID_ACCOUNT_SPREAD_SELECT = 34469,
    ID_ACCOUNT_RISK_GRAPH = 34470,
    ID_ACCOUNT_OPTION_SKEW = 34471,
    ID_ACCOUNT_GROUP_ROTATION = 34567,
    ID_ACCOUNT_DECAY = 34473,
    ID_ACCOUNT_PROJECTION = 34474,
};

// A working order handed to the trade ticket to be changed.
struct TicketOrderEdit
{
    std::string accountId;
    std::string symbol; // the underlying's, else the instrument's
    std::int32_t orderId = 0;
    std::vector<TicketLeg> legs;
    int orderKind = 0;
    int orderType = 0;
    double price = 0;
    double stopPrice = 0;
    int duration = 0;
};

struct AccountViewCommands
{
    // The view of a menu command (chart, option chain, ...) on the symbol.
    std::function<void(UINT command, const std::string& symbol, int linkChannel)> openViewForSymbol;
    // A chart of a spread's description text.
    std::function<void(const std::string& text, int linkChannel)> openChart;
    std::function<void(const std::string& symbol, const OptionSpread& spread, int linkChannel)> openRiskGraph;
    std::function<void(const std::string& symbol, const OptionSpread& spread, int linkChannel)>
        openProjection;
    // A new ticket with the closing legs of positions of the account.
    std::function<void(const std::string& accountId, const std::string& symbol,
                       const std::vector<TicketLeg>& legs, int orderKind)>
        sendPositionToTicket;
    std::function<void(const TicketOrderEdit& order)> sendOrderToTicket;
};

// Appends the items that open other views: "Chart" to "KV Options Projection".
void AppendAccountViewItems(CMenu& menu);
// Records the symbol in the symbol history and opens the command's view on it; false for a
// command that is not one of those items or an empty symbol.
bool OpenAccountViewForSymbol(const AccountViewCommands& commands, UINT command, const std::string& symbol);
