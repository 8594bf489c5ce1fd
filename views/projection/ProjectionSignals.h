#pragma once
// What the projection view hands the studies of its chart: its spread signal
// (the spread and a force flag), its leg-quote signal (a quote and the key
// of the leg or the underlying it belongs to) and its lookup of the live
// valuation of a leg quote. All are emitted and called on the UI thread.

#include "core/data/OptionSpreadCalculatedNonsense.h"
#include "core/util/BoostSignal.h"
#include "options/spread/OptionSpread.h"
#include "views/riskgraph/SpreadSignals.h"

#include <functional>

class CSnapshot;

using ProjectionSpreadSignal = boost::signals2::signal<void(const OptionSpreadData& data, bool force)>;
using ProjectionLegQuoteSignal = boost::signals2::signal<void(
    CSnapshot* quote, bool flag, const SpreadSignals::SpreadSnapshotCriteria& criteria)>;
// The view's live valuation of a quote into the record; false when it has none.
using LegValuesLookup = std::function<bool(CSnapshot* quote, OptionSpreadCalculatedNonsense& values)>;

// The most option legs the leg studies carry: one output and one colour each.
constexpr int kMaxProjectionLegs = 8;
