#include "views/riskgraph/RiskGraphDialogSignals.h"

RiskGraphDialogSignals::RiskGraphDialogSignals()
{
    snapshotSignal.connect(
        [this](CSnapshot* handle, bool flag, const SpreadSignals::SpreadSnapshotCriteria& key)
        {
            if (SpreadSignals::NamesUnderlying(key))
                underlyingQuoteSignal(handle, flag);
        });
    // The mode switch may send an empty list: there is no primary spread to pass on then.
    spreadsSignal.connect(
        [this](const std::vector<OptionSpreadData>& spreads, RiskGraphCommon::RiskGraphMode)
        {
            if (!spreads.empty())
                spreadDataSignal(spreads.front());
        });
    spreadDataSignal.connect([this](const OptionSpreadData& data) { spreadSignal(data.spread); });
}
