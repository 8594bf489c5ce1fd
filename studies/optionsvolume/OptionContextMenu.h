#pragma once
// The context menu the options volume maps show on a strike: fill the trade
// ticket to buy or sell the option to open, or open a chart of the option.
// UI thread only.

#include "platform/base/Types.h"

#include <cstdint>
#include <string>

class CDataPane;

constexpr UINT kOptionBuyToOpenCommand = 34582;
constexpr UINT kOptionSellToOpenCommand = 34583;
constexpr UINT kOptionChartCommand = 34465;

// Shows the menu at the pane's point (client coordinates); the chosen command, 0 for none.
UINT TrackOptionContextMenu(CDataPane* pane, int x, int y);

// A chosen command on the underlying's option through the chart shell; an
// empty option symbol has nothing to chart. Other commands do nothing.
void RunOptionContextCommand(UINT command, const std::string& underlying, double strike,
                             std::int32_t expiration, bool call, const std::string& optionSymbol,
                             int linkChannel);
