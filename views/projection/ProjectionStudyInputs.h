#pragma once
// What both projection studies read from their chart before building
// segments: the range of future bars to value and the volatility sources.

#include "options/spread/OptionSpread.h"

#include "core/data/Field.h"

#include <vector>

class CChartInfo;
class COperator;
class CVolatilityProjectionLineStudy;

struct ProjectionRange
{
    int first = -1; // the last real bar
    int last = -1;  // the bar of the earliest option expiration
};

// -1 ends when the chart has no time axis or no bars. `stockOnlyLast` is
// used when the spread is one stock leg and has no expiration to end at.
ProjectionRange ComputeProjectionRange(const CChartInfo& chart, const std::vector<OptionSpread::Leg>& legs,
                                       int stockOnlyLast);

// The volatility study's outputs the segments read: one per option leg when
// it edits the legs separately, else its primary output. False when the
// spread needs more sources than the study has, or a source has no value at
// or before `first`; then nothing is to be computed.
bool CollectVolatilitySources(const CVolatilityProjectionLineStudy& study,
                              const std::vector<OptionSpread::Leg>& legs, int first,
                              std::vector<const COperator*>& sources);

// Lays the outputs out over the data set's cells and, beyond, the whole
// range: every cell up to `last` holds the no-value marker.
void LayOutProjectionOutputs(FieldVector& outputs, int cells, int last);
