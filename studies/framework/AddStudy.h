#pragma once
// Adding a study the user picked from the "Add Study" menu: the factory
// builds it with the chart's next instance id and the bar pane's first study
// as source, the instance limits are enforced, its property dialog opens as
// for a new study, and the dialog's result places it, keeps what "Apply"
// placed, or takes it away again.

#include "studies/framework/Study.h"

#include <memory>
#include <vector>

class CChartInfo;
class IStudyChartHost;

enum class AddStudyOutcome
{
    NoStudy,          // the factory built nothing
    ApplicationLimit, // refused: the application holds the most it allows
    ChartLimit,       // refused: one per chart, and the chart has one
    Added,            // "OK": placed
    KeptAfterApply,   // "Cancel" after "Apply" placed it
    Cancelled,        // "Cancel": deleted, the chart unchanged
    Removed,          // "Remove": deleted, and taken off the chart if "Apply" placed it
};

// The outputs a new study may take as input. An overlay is offered only
// the bar pane (the first list), without the price study's volume; any other
// study every pane in order. The study itself and the studies computed from
// it are left out, so no source chain can loop.
StudyInputChoices BuildStudyInputChoices(const std::vector<std::vector<CStudy*>>& panes, const CStudy& study);

// The factory the flow builds studies with (CreateStudy unless a view has its own).
using StudyFactoryFn = std::unique_ptr<CStudy> (*)(int commandId, CStudy* source, CChartInfo* chart,
                                                   int instanceId);

AddStudyOutcome AddStudyToChart(IStudyChartHost& host, CChartInfo& chart, int commandId,
                                StudyFactoryFn factory = nullptr);
