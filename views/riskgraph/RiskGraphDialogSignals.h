#pragma once
// The risk graph's hub of signals, through which its child widgets follow
// the view, and the four getters through which they pull state from it. A
// sender fires only the widest signal: the hub forwards the underlying's
// quotes to the plain quote signal, the spread list's first entry to the
// primary-spread signal and that entry's spread to the spread signal.

#include "core/data/SnapshotCache.h"
#include "core/util/BoostSignal.h"
#include "options/spread/OptionSpread.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/RiskGraphPlotLineData.h"
#include "views/riskgraph/SpreadSignals.h"

#include <functional>
#include <string>
#include <vector>

class COptionList;
struct SymbolHeaderResponse;

class RiskGraphDialogSignals
{
public:
    RiskGraphDialogSignals();
    virtual ~RiskGraphDialogSignals() = default;
    RiskGraphDialogSignals(const RiskGraphDialogSignals&) = delete;
    RiskGraphDialogSignals& operator=(const RiskGraphDialogSignals&) = delete;

    // 1: the underlying symbol.
    boost::signals2::signal<void(std::string&)> symbolSignal;
    // 2: a quote handle, a flag (false only for a new underlying quote passed on by
    // the update timer) and whose quote it is.
    boost::signals2::signal<void(CSnapshot*, bool, const SpreadSignals::SpreadSnapshotCriteria&)>
        snapshotSignal;
    // 3: the underlying's option list.
    boost::signals2::signal<void(COptionList*)> optionListSignal;
    // 4: the underlying's volatility header: empty on a new symbol, filled when it arrives.
    boost::signals2::signal<void(SymbolHeaderResponse&)> volatilitySignal;
    // 5: the primary spread's net implied volatility, in percent.
    boost::signals2::signal<void(double)> netVolatilitySignal;
    // 6: the primary spread (forwarded from 7).
    boost::signals2::signal<void(const OptionSpread&)> spreadSignal;
    // 7: the primary spread with its colour and flag (forwarded from 8).
    boost::signals2::signal<void(const OptionSpreadData&)> spreadDataSignal;
    // 8: the chart's spreads and the mode.
    boost::signals2::signal<void(const std::vector<OptionSpreadData>&, RiskGraphCommon::RiskGraphMode)>
        spreadsSignal;
    // 9: the plot lines.
    boost::signals2::signal<void(RiskGraphPlotLinesData&)> plotLinesSignal;
    // 10: the underlying's quote handle and the flag (forwarded from 2).
    boost::signals2::signal<void(CSnapshot*, bool)> underlyingQuoteSignal;
    // 11: every leg of the primary spread has an implied volatility.
    boost::signals2::signal<void()> legVolatilitiesKnownSignal;

    // Replaces the chart's plot lines; with false also recomputes.
    virtual std::function<void(RiskGraphPlotLinesData&, bool)> GetSetPlotLines() = 0;
    // The primary spread's net implied volatility.
    virtual std::function<double()> GetSpreadImpliedVolatility() = 0;
    // The primary spread's leg volatilities; false when one is not known yet.
    virtual std::function<bool(std::vector<double>&)> GetLegVolatilities() = 0;
    // One leg's implied volatility.
    virtual std::function<double(unsigned)> GetLegVolatility() = 0;
};
