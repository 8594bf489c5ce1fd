#pragma once
// The chart window with studies: it recalculates the studies that finished
// background work and were queued for it.

#include "chart/ChartPane.h"

#include <vector>

class IChartDataPane;

// Calculates each queued study that still sits in a pane of the chart (its
// dependents follow) and answers the panes to repaint: the study's own and
// those of its dependents, each once.
std::vector<IChartDataPane*> RecalcQueuedStudies(CChartInfo& chart, const std::vector<CStudy*>& queued);

class CStudyChartPane : public CChartPane
{
public:
    using CChartPane::CChartPane;

protected:
    void OnSegmentRefresh(const std::vector<CStudy*>& repaint, const std::vector<CStudy*>& recalc) override;
};
