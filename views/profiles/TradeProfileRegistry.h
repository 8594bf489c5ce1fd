#pragma once
// The signal hub between the trade profile, its symbol header and its criteria strips: the
// symbol, quote and chain signals they listen to, and the view's functions they call.

#include "options/headers/DlgSymbolHeader.h"
#include "views/profiles/TradeProfileCriteria.h"
#include "views/riskgraph/SpreadSignals.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>

class COptionList;
class CSnapshot;
struct SymbolHeaderResponse;

class TradeProfileRegistry
{
public:
    using SpreadSnapshotSignal =
        boost::signals2::signal<void(CSnapshot*, bool, const SpreadSignals::SpreadSnapshotCriteria&)>;
    using StockCriteriaFunction = std::function<void(const TradeProfileStockCriteria&)>;
    using OptionCriteriaFunction = std::function<void(const TradeProfileOptionCriteria&)>;

    // A spread snapshot of the underlying is also a plain snapshot; those of legs are not.
    TradeProfileRegistry()
    {
        m_forward = spreadSnapshotSignal.connect(
            [this](CSnapshot* quote, bool force, const SpreadSignals::SpreadSnapshotCriteria& criteria)
            {
                if (SpreadSignals::NamesUnderlying(criteria))
                    snapshotSignal(quote, force);
            });
    }
    virtual ~TradeProfileRegistry() = default;
    TradeProfileRegistry(const TradeProfileRegistry&) = delete;
    TradeProfileRegistry& operator=(const TradeProfileRegistry&) = delete;

    virtual SymbolEnteredFunction SymbolEnteredFn() = 0;
    virtual StockCriteriaFunction StockCriteriaFn() = 0;
    virtual OptionCriteriaFunction OptionCriteriaFn() = 0;
    virtual LoadButtonFunction BusyFn() = 0;

    HeaderSymbolSignal symbolChangedSignal;
    SpreadSnapshotSignal spreadSnapshotSignal;
    boost::signals2::signal<void(COptionList*)> optionListSignal;
    boost::signals2::signal<void(const SymbolHeaderResponse&)> symbolHeaderResponseSignal;
    HeaderQuoteSignal snapshotSignal;

private:
    boost::signals2::scoped_connection m_forward;
};
