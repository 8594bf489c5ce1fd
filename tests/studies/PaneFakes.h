/*
 * Stands in for a real study so that a test can drive a pane and then read back what reached the
 * study. Calls from the pane raise public counters or hand back values the test has set, with no
 * calculation or drawing behind them. Studies given the same log vector append their titles to it,
 * which shows the order they were drawn in.
 */
#pragma once
// A study for pane tests: a fixed title and value range, and counts of what
// the pane asked of it.

#include "tests/studies/StudyFakes.h"

#include <string>
#include <utility>
#include <vector>

namespace studytest
{
constexpr int kPaneStudyCommand = 32830;

// A study with a fixed title and range that records what the pane asks of it.
class PaneStudy : public CStudy
{
public:
    explicit PaneStudy(std::string studyTitle, double low = 0, double high = 10)
        : CStudy(nullptr, -1), title(std::move(studyTitle))
    {
        commandId = kPaneStudyCommand;
        rangeLow = low;
        rangeHigh = high;
        AddField(outputs, "Value", FIELD_PRIMARY);
    }

    void Calculate() override { ++calculations; }
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override
    {
        ++draws;
        if (drawLog != nullptr)
            drawLog->push_back(title);
    }
    void DrawBackground(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override
    {
        // Not counted in draws; the suffix tells this entry from the plain title that Draw logs.
        if (drawLog != nullptr)
            drawLog->push_back(title + " background");
    }
    // Leaves rangeLow and rangeHigh alone, so a range the test has set survives the query.
    void GetValueRange(int, int) override { ++rangeQueries; }
    void FillDataWindow(int, DataWindowRows&) override { ++dataWindowFills; }
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return editResult; }
    void GetTitle(std::string& text) const override { text = title; }
    bool Load(CFlexiStore& store) override { return LoadStudyRecord(store, nullptr); }
    void Save(CFlexiStore& store) const override { SaveStudyRecord(store, nullptr, false); }
    bool HasDependents() const override { return feedsOthers; }
    bool OnMouseDown(CDataPane*, const CVerticalPriceScale&, const CTimeScalePane*, UINT, int x, int) override
    {
        // 0 turns grabbing off; with 50, a press at x 49 is taken and one at 50 is not.
        return grabsLeftOf > 0 && x < grabsLeftOf;
    }
    bool OnMouseUp(CDataPane*) override
    {
        ++mouseUps;
        return false;
    }

    std::string title;
    int editResult = kStudyDialogCancel;
    bool feedsOthers = false;
    int grabsLeftOf = 0;
    int calculations = 0;
    int draws = 0;
    int rangeQueries = 0;
    int dataWindowFills = 0;
    int mouseUps = 0;
    // Not owned: the vector has to outlive the drawing. Null means no log.
    std::vector<std::string>* drawLog = nullptr;
};
} // namespace studytest
