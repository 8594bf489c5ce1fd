#pragma once
// What adding, applying and removing a study needs of the window that holds
// a chart's panes. The chart pane with studies implements it; the views that
// show a chart of their own (a risk graph) implement the one operation a
// study dialog's "Apply" hands to them.

#include <vector>

class CStudy;
class CWnd;

class IStudyChartHost
{
public:
    virtual ~IStudyChartHost() = default;

    // The chart window (the parent of the property dialogs).
    virtual CWnd* GetHostWindow() = 0;
    // The first study of the bar pane (normally the price study), or null.
    virtual CStudy* GetDefaultSource() = 0;
    // The studies of each pane in pane order, the bar pane first.
    virtual std::vector<std::vector<CStudy*>> GetPaneStudies() const = 0;
    // Puts a study to work: reset with its dependents, then, when it sits in
    // no pane yet, an overlay joins the bar pane and any other study gets a
    // new study pane; the pane takes the study over and it becomes placed.
    // Bound, calculated and scaled when the chart has data.
    virtual void AddStudy(CStudy* study) = 0;
    // Takes a placed study off the chart (its own pane, or the bar pane for
    // an overlay, asking about its dependents) and destroys it.
    virtual void RemovePlacedStudy(CStudy* study) = 0;
    virtual void ResetView() = 0;
    // The studies of the command id over every chart of the application.
    virtual int CountStudiesInApplication(int commandId) const = 0;
};

// A view whose chart sends study focus requests to it (a risk graph):
// "Apply" in a study dialog hands the study to it.
class IStudyApplyView
{
public:
    virtual ~IStudyApplyView() = default;
    virtual void ApplyStudy(CStudy* study) = 0;
};
