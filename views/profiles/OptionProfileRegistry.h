#pragma once
// The signal hub between the option profile, its symbol header and its criteria strip: the
// symbol and quote signals the header listens to, and the view's functions that the header
// and the strip call.

#include "options/headers/DlgSymbolHeader.h"
#include "views/profiles/OptionProfileCriteria.h"
#include "views/riskgraph/SpreadSignals.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>

class COptionList;
class CSnapshot;
struct SymbolHeaderResponse;

class OptionProfileRegistry
{
public:
    using SpreadSnapshotSignal =
        boost::signals2::signal<void(CSnapshot*, bool, const SpreadSignals::SpreadSnapshotCriteria&)>;
    using CriteriaFunction = std::function<void(const OptionProfileCriteria&)>;

    // A spread snapshot of the underlying is also a plain snapshot; those of legs are not.
    OptionProfileRegistry()
    {
        m_forward = spreadSnapshotSignal.connect(
            [this](CSnapshot* quote, bool force, const SpreadSignals::SpreadSnapshotCriteria& criteria)
            {
                if (SpreadSignals::NamesUnderlying(criteria))
                    snapshotSignal(quote, force);
            });
    }
    virtual ~OptionProfileRegistry() = default;
    OptionProfileRegistry(const OptionProfileRegistry&) = delete;
    OptionProfileRegistry& operator=(const OptionProfileRegistry&) = delete;

    virtual SymbolEnteredFunction SymbolEnteredFn() = 0;
    virtual CriteriaFunction CriteriaFn() = 0;
    virtual LoadButtonFunction BusyFn() = 0;

    HeaderSymbolSignal symbolChangedSignal;
    SpreadSnapshotSignal spreadSnapshotSignal;
    boost::signals2::signal<void(COptionList*)> optionListSignal;
    boost::signals2::signal<void(const SymbolHeaderResponse&)> symbolHeaderResponseSignal;
    HeaderQuoteSignal snapshotSignal;

private:
    boost::signals2::scoped_connection m_forward;
};
