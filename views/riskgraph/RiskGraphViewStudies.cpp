// The studies of the risk graph's own chart: added from the chart menu with
// their property dialog, applied from that dialog, edited, removed, and the
// drawing tools taken off. They all live in the bar pane. UI thread only.
#include "views/riskgraph/RiskGraphView.h"

#include "studies/framework/AddStudy.h"
#include "studies/framework/StudyHost.h"
#include "views/riskgraph/RiskGraphChildren.h"

#include <memory>

namespace riskgraph_studies
{
// What the shared add-study flow asks of the chart: here a single bar pane.
class StudyHost : public IStudyChartHost
{
public:
    explicit StudyHost(RiskGraphView& view) : m_view(view) {}

    CWnd* GetHostWindow() override { return &m_view; }
    // Null both without a bar pane and, as GetFirstStudy decides, for the pane's own reasons;
    // callers have to allow for it.
    CStudy* GetDefaultSource() override
    {
        RiskGraphBarPane* bars = BarPane();
        return bars != nullptr ? bars->GetFirstStudy() : nullptr;
    }
    // One inner list because there is one pane. Without the pane the outer list itself is empty,
    // not a list holding an empty pane.
    std::vector<std::vector<CStudy*>> GetPaneStudies() const override
    {
        RiskGraphBarPane* bars = BarPane();
        if (bars == nullptr)
            return {};
        return {bars->GetStudies()};
    }
    void AddStudy(CStudy* study) override { m_view.ApplyStudy(study); }
    void RemovePlacedStudy(CStudy* study) override
    {
        RiskGraphBarPane* bars = BarPane();
        if (bars == nullptr)
            return;
        // The pane removes by position, so the pointer is looked up first. A study that never
        // reached the pane gives a negative index and nothing happens.
        const int index = bars->IndexOfStudy(study);
        if (index >= 0)
            bars->RemoveStudy(index, false);
    }
    void ResetView() override { m_view.Invalidate(FALSE); }
    int CountStudiesInApplication(int commandId) const override
    {
        RiskGraphBarPane* bars = BarPane();
        return bars != nullptr ? bars->CountStudiesOfCommand(commandId) : 0;
    }

private:
    // Looked up afresh on every call rather than kept, so the null test in each caller reflects
    // the view's children at that moment.
    RiskGraphBarPane* BarPane() const
    {
        return m_view.HasChildren() ? m_view.GetChildren().barPane.get() : nullptr;
    }

    RiskGraphView& m_view;
};
} // namespace riskgraph_studies

void RiskGraphView::AddStudy(int command)
{
    if (!m_children || !m_children->barPane)
        return;
    // The host is a local and holds a reference to the view, so it serves the add flow only until
    // AddStudyToChart returns. The refresh below runs whatever that flow did.
    riskgraph_studies::StudyHost host(*this);
    AddStudyToChart(host, m_chart, command);
    RefreshChartAfterStudies();
}

// The dialog may apply the same study repeatedly. The first call hands it to the pane and marks it
// placed; later calls only rebind, recalculate and repaint.
void RiskGraphView::ApplyStudy(CStudy* study)
{
    if (study == nullptr || !m_children || !m_children->barPane)
        return;
    RiskGraphBarPane& bars = *m_children->barPane;
    study->ResetDependents();
    // Both tests guard ownership: wrapping a study the pane already holds in a second unique_ptr
    // would delete it twice.
    if (!study->placed && bars.IndexOfStudy(study) < 0)
    {
        // The pane takes the study over.
        bars.InsertStudy(std::unique_ptr<CStudy>(study));
        bars.UpdatePriceScaleWidth();
    }
    // While data is missing or still loading, the calculation is skipped, yet the study is still
    // placed and the panes repainted.
    if (m_dataSet != nullptr && !m_dataLoading.load())
    {
        // Binding and calculating happen under one data lock. It is released before the pane's
        // scales are updated.
        m_chart.LockData();
        study->OnDataSetBound(m_dataSet);
        study->Calculate();
        m_chart.UnlockData();
        bars.UpdatePaneScales(false);
    }
    study->placed = true;
    InvalidatePanes(true);
}

void RiskGraphView::RemoveAllStudies()
{
    if (!m_children || !m_children->barPane)
        return;
    RiskGraphBarPane& bars = *m_children->barPane;
    // Every study lets go of its dependents before the pane removes any, so the loop runs over
    // studies that still exist.
    for (CStudy* study : bars.GetStudies())
        study->DetachDependents();
    bars.RemoveStudies(false);
    bars.UpdatePriceScaleWidth();
    RefreshChartAfterStudies();
    m_chart.EmitChanged();
}

void RiskGraphView::RefreshChartAfterStudies()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    m_chart.m_plotLineExtras.clear();
    InvalidatePanes(false);
    Invalidate(TRUE);
}

// Returns true for an id it recognises even if nothing changed, and false without a bar pane or
// for a foreign id. Edit and remove ids carry the study's index as an offset: kEditStudyFirst + 3
// edits study 3.
bool RiskGraphView::OnStudyCommand(UINT id)
{
    RiskGraphBarPane* bars = m_children ? m_children->barPane.get() : nullptr;
    if (bars == nullptr)
        return false;
    if (id >= riskgraph_ids::kAddStudyFirst && id <= riskgraph_ids::kAddStudyLast)
        AddStudy(static_cast<int>(id));
    else if (id == riskgraph_ids::kRemoveAllStudies)
    {
        RemoveAllStudies();
        RefreshShownDataWindow(true);
    }
    else if (id == riskgraph_ids::kRemoveLinesForSymbol)
        bars->RemoveLinesForSymbol();
    else if (id == riskgraph_ids::kRemoveLinesAllSymbols)
        bars->RemoveLinesAllSymbols();
    else if (id >= riskgraph_ids::kEditStudyFirst && id < riskgraph_ids::kEditStudyFirst + 500)
    {
        const int result = bars->EditStudy(static_cast<int>(id - riskgraph_ids::kEditStudyFirst));
        if (result == 1 || result == 33802)
        {
            RefreshShownDataWindow(true);
            m_chart.EmitChanged();
        }
    }
    else if (id >= riskgraph_ids::kRemoveStudyFirst && id < riskgraph_ids::kRemoveStudyFirst + 100)
    {
        if (bars->RemoveStudy(static_cast<int>(id - riskgraph_ids::kRemoveStudyFirst), true))
        {
            bars->UpdatePaneScales(true);
            bars->Invalidate(TRUE);
            RefreshShownDataWindow(true);
        }
    }
    else if (id == riskgraph_ids::kAutoScale)
    {
        // The first study's scale stands for the whole pane. With no study the state counts as
        // off, so the command switches auto scale on.
        const CStudy* price = bars->GetFirstStudy();
        const bool wasOn = price != nullptr && price->valueScale.autoScale;
        bars->SetAutoScale(!wasOn);
        if (!wasOn)
        {
            m_chart.m_plotLineExtras.clear();
            InvalidatePanes(false);
            // Set before Recalculate so that this run finds the request. Switching auto scale off
            // leaves the ranges alone.
            m_rangeResetPending = true;
            Recalculate(true, false);
        }
        m_chart.EmitChanged();
    }
    else
        return false;
    return true;
}
