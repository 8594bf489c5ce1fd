#include "studies/framework/StudyChartPane.h"

#include "studies/framework/Study.h"

#include <algorithm>

namespace
{
void AddPane(std::vector<IChartDataPane*>& panes, IChartDataPane* pane)
{
    if (pane != nullptr && std::find(panes.begin(), panes.end(), pane) == panes.end())
        panes.push_back(pane);
}

void AddDependentPanes(CChartInfo& chart, const CStudy& study, std::vector<IChartDataPane*>& panes, int depth)
{
    if (depth > 1000)
        return;
    for (const CStudy* dependent : study.GetDependents())
    {
        AddPane(panes, chart.FindPaneOfStudy(dependent));
        AddDependentPanes(chart, *dependent, panes, depth + 1);
    }
}
} // namespace

std::vector<IChartDataPane*> RecalcQueuedStudies(CChartInfo& chart, const std::vector<CStudy*>& queued)
{
    std::vector<IChartDataPane*> panes;
    for (CStudy* study : queued)
    {
        // A study removed since it was queued is no longer in any pane.
        IChartDataPane* pane = chart.FindPaneOfStudy(study);
        if (pane == nullptr)
            continue;
        study->Calculate();
        AddPane(panes, pane);
        AddDependentPanes(chart, *study, panes, 0);
    }
    return panes;
}

void CStudyChartPane::OnSegmentRefresh(const std::vector<CStudy*>&, const std::vector<CStudy*>& recalc)
{
    // The chart pane repaints itself and its child panes after this hook.
    RecalcQueuedStudies(GetChartInfo(), recalc);
}
