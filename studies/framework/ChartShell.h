#pragma once
// What a chart's menu asks of the program above it: other views opened on
// the chart's symbol ("Send To", the risk graph of a target date) and the
// trade ticket filled from a price of the chart. The program installs its
// implementation at start-up; until then these entries do nothing. UI thread
// only.

#include "platform/base/Types.h"

#include <cstdint>
#include <string>

class OptionDescriptor;
class OptionSpread;

// An order the chart hands to the trade ticket. Side 0 buy to open, 2 sell to
// open; type 0 market, 1 limit, 2 stop; a price that does not apply is DBL_MIN.
struct ChartTicketOrder
{
    std::string symbol; // the chart's symbol
    int side = 0;
    int type = 0;
    double limitPrice = 0;
    double stopPrice = 0;
    // An option in the broker's own form, parsed.
    bool option = false;
    std::string root;
    double strike = 0;
    std::int32_t expiration = -1;
    bool isCall = false;
};

class IChartShell
{
public:
    virtual ~IChartShell() = default;
    // The view of a "Send To" command on the symbol, linked to the channel.
    virtual void OpenViewForSymbol(UINT command, const std::string& symbol, int linkChannel) = 0;
    // An option chain on the symbol as of a past day (seconds).
    virtual void OpenOptionChainAsOf(const std::string& symbol, std::int32_t asOf, int linkChannel) = 0;
    virtual void OpenStrategyBuilder(const std::string& symbol, double targetPrice, std::int32_t targetDate,
                                     int linkChannel) = 0;
    virtual void SendOptionOrderToTicket(const ChartTicketOrder& order) = 0;
    virtual void SendStockOrderToTicket(const ChartTicketOrder& order) = 0;
    virtual void OpenRiskGraph(const std::string& symbol, const OptionSpread& spread, int linkChannel) = 0;
    // A spread select view handed the spread and the target; by default the view on the underlying.
    virtual void OpenSpreadSelect(const std::string& symbol, const OptionSpread& spread, int linkChannel,
                                  double targetPrice, std::int32_t targetDate)
    {
        (void)spread;
        (void)targetPrice;
        (void)targetDate;
        OpenViewForSymbol(34469, symbol, linkChannel);
    }
    // A spread select view handed the spread alone; by default the view on the underlying.
    virtual void SendToSpreadSelect(const std::string& symbol, const OptionSpread& spread, int linkChannel)
    {
        (void)spread;
        OpenViewForSymbol(34469, symbol, linkChannel);
    }
    // An option skew view handed the spread; by default the view on the underlying.
    virtual void SendToOptionSkew(const std::string& symbol, const OptionSpread& spread, int linkChannel)
    {
        (void)spread;
        OpenViewForSymbol(34471, symbol, linkChannel);
    }
    // The trade ticket filled with a spread's legs on the underlying; nothing by default.
    virtual void SendSpreadToTicket(const OptionSpread& spread, const std::string& symbol)
    {
        (void)spread;
        (void)symbol;
    }
    // The decay of one option of the underlying; by default the decay view on the underlying.
    virtual void OpenDecayForOption(const std::string& underlying, const OptionDescriptor& option,
                                    int linkChannel)
    {
        (void)option;
        OpenViewForSymbol(34473, underlying, linkChannel);
    }
    // The projection view on the symbol with the spread; by default on the symbol alone.
    virtual void OpenProjection(const std::string& symbol, const OptionSpread& spread, int linkChannel)
    {
        (void)spread;
        OpenViewForSymbol(34474, symbol, linkChannel);
    }
};

// Installs the shell (null removes it); the caller keeps ownership.
void SetChartShell(IChartShell* shell);
IChartShell* GetChartShell();
