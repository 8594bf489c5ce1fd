/*
 * Works out what a projection needs from a chart and a spread's legs: the bar range to value, the
 * volatility series to read and output cells filled with the no-value marker. The functions keep
 * no state, and -1 stands for an unknown end of the range throughout.
 */
#include "views/projection/ProjectionStudyInputs.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "views/projection/ProjectionCurve.h"
#include "views/projection/VolatilityProjection.h"

#include <algorithm>
#include <cfloat>

ProjectionRange ComputeProjectionRange(const CChartInfo& chart, const std::vector<OptionSpread::Leg>& legs,
                                       int stockOnlyLast)
{
    ProjectionRange range;
    const CDataSet* set = chart.GetDataSet();
    const CTimeScalePane* axis = chart.timeScalePane;
    if (set == nullptr || axis == nullptr)
        return range;
    {
        DataSetLock lock(set);
        // Leaves before count - 1 could turn into index -1.
        if (set->GetCount() == 0)
            return range;
        range.first = axis->TimeToIndex(set->GetTime(set->GetCount() - 1));
    }
    range.last = axis->TimeToIndex(GetEarliestLegExpiration(legs));
    if (range.last == -1 && legs.size() == 1 && legs.front().isStock)
        range.last = stockOnlyLast;
    return range;
}

bool CollectVolatilitySources(const CVolatilityProjectionLineStudy& study,
                              const std::vector<OptionSpread::Leg>& legs, int first,
                              std::vector<const COperator*>& sources)
{
    sources.clear();
    if (study.legIVs && study.editLegsSeparately)
    {
        // Only the front leg is tested, so a stock leg must stand first. Stock plus two options
        // gives n = 3 - 1 = 2 and reads outputs 0 and 1.
        const std::size_t n = legs.size() - (!legs.empty() && legs.front().isStock ? 1 : 0);
        // The study has one output per leg it can carry; never index past them.
        if (n > study.outputs.size())
            return false;
        for (std::size_t i = 0; i < n; ++i)
            sources.push_back(study.outputs[i].get());
    }
    else if (CField* primary = study.GetPrimaryOutput())
        sources.push_back(primary);
    // The `first < 0` test comes first, so SeriesLastValid is not called with a negative index.
    for (const COperator* source : sources)
        if (first < 0 || SeriesLastValid(*source, first) == DBL_MIN)
            return false;
    return true;
}

void LayOutProjectionOutputs(FieldVector& outputs, int cells, int last)
{
    // Never fewer cells than the range needs, however far the expiration lies.
    GrowFields(outputs, 0, std::max(cells, last + 1), 60, true);
    for (auto& out : outputs)
    {
        // With last = 9, a field with room enough counts ten cells, 0 to 9; last = -1 leaves it
        // empty.
        out->SetCount(std::min(out->Capacity(), last + 1));
        for (int i = 0; i < out->count(); ++i)
            (*out)[i] = DBL_MIN;
    }
}
