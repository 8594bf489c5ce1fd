#include "studies/framework/AddStudy.h"

#include "chart/ChartInfo.h"
#include "platform/dialogs/MessageBox.h"
#include "studies/framework/Bars.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/StudyHost.h"

#include <memory>
#include <string>

namespace
{
std::string ApplicationLimitText(int limit)
{
    if (limit == 1)
        return "Only one instance of this study is allowed per application.";
    return "Only " + std::to_string(limit) + " instances of this study are allowed per application.";
}
} // namespace

StudyInputChoices BuildStudyInputChoices(const std::vector<std::vector<CStudy*>>& panes, const CStudy& study)
{
    StudyInputChoices choices;
    for (size_t p = 0; p < panes.size(); ++p)
    {
        if (study.overlay && p > 0)
            break;
        for (CStudy* candidate : panes[p])
        {
            if (candidate == nullptr || candidate == &study || candidate->DependsOn(&study))
                continue;
            // The price study leaves out its volume for an overlay: it would share the price axis.
            if (auto* bars = dynamic_cast<CBars*>(candidate))
                bars->ListOutputs(choices, study.overlay);
            else
                candidate->ListOutputs(choices);
        }
    }
    return choices;
}

AddStudyOutcome AddStudyToChart(IStudyChartHost& host, CChartInfo& chart, int commandId,
                                StudyFactoryFn factory)
{
    if (factory == nullptr)
        factory = &CreateStudy;
    // The id is taken even when nothing is added: ids only have to stay unique.
    const int instanceId = chart.nextStudyId++;
    std::unique_ptr<CStudy> study = factory(commandId, host.GetDefaultSource(), &chart, instanceId);
    if (study == nullptr)
        return AddStudyOutcome::NoStudy;

    const int limit = study->GetMaxInstances();
    if (limit != -1 && host.CountStudiesInApplication(commandId) >= limit)
    {
        study.reset();
        AfxMessageBox(ApplicationLimitText(limit), MB_OK);
        return AddStudyOutcome::ApplicationLimit;
    }
    if (study->IsOnePerChart() && chart.HasStudy(commandId))
    {
        study.reset();
        AfxMessageBox("Only one instance of this study is allowed per chart.", MB_OK);
        return AddStudyOutcome::ChartLimit;
    }

    const StudyInputChoices choices = BuildStudyInputChoices(host.GetPaneStudies(), *study);
    // "Apply" inside the dialog may hand the study to a pane; from then on
    // the pane owns it and `placed` says so.
    const int result = study->EditProperties(host.GetHostWindow(), choices, true);
    AddStudyOutcome outcome = AddStudyOutcome::Cancelled;
    if (result == kStudyDialogOk)
    {
        // The host adopts a study that sits in no pane yet.
        CStudy* added = study.release();
        host.AddStudy(added);
        if (added->WantsViewReset())
            host.ResetView();
        outcome = AddStudyOutcome::Added;
    }
    else if (result == kStudyDialogRemove)
    {
        if (study->placed)
            host.RemovePlacedStudy(study.release());
        outcome = AddStudyOutcome::Removed;
    }
    else if (study->placed)
    {
        CStudy* kept = study.release();
        if (kept->WantsViewReset())
            host.ResetView();
        outcome = AddStudyOutcome::KeptAfterApply;
    }
    // An unplaced study that was not added is deleted here.
    study.reset();
    chart.SetFocus();
    return outcome;
}
