#pragma once
// The signal hub between a profile view, its symbol header and its criteria strips: the
// symbol, quote and chain signals they listen to, and the view's functions they call. Each
// profile adds the functions its own strips call.

#include "core/util/BoostSignal.h"
#include "options/headers/DlgSymbolHeader.h"
#include "views/riskgraph/SpreadSignals.h"

#include <boost/signals2/connection.hpp>

class COptionList;
class CSnapshot;
struct SymbolHeaderResponse;

class ProfileRegistry
{
public:
    using SpreadSnapshotSignal =
        boost::signals2::signal<void(CSnapshot*, bool, const SpreadSignals::SpreadSnapshotCriteria&)>;

    // A spread snapshot of the underlying is also a plain snapshot; those of legs are not.
    ProfileRegistry()
    {
        m_forward = spreadSnapshotSignal.connect(
            [this](CSnapshot* quote, bool force, const SpreadSignals::SpreadSnapshotCriteria& criteria)
            {
                if (SpreadSignals::NamesUnderlying(criteria))
                    snapshotSignal(quote, force);
            });
    }
    virtual ~ProfileRegistry() = default;
    ProfileRegistry(const ProfileRegistry&) = delete;
    ProfileRegistry& operator=(const ProfileRegistry&) = delete;

    virtual SymbolEnteredFunction SymbolEnteredFn() = 0;
    virtual LoadButtonFunction BusyFn() = 0;

    HeaderSymbolSignal symbolChangedSignal;
    SpreadSnapshotSignal spreadSnapshotSignal;
    boost::signals2::signal<void(COptionList*)> optionListSignal;
    boost::signals2::signal<void(const SymbolHeaderResponse&)> symbolHeaderResponseSignal;
    HeaderQuoteSignal snapshotSignal;

private:
    boost::signals2::scoped_connection m_forward;
};
