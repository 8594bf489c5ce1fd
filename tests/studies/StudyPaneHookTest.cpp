/*
 * Checks two things a study does outside its own calculation: passing a queued recalculation on to
 * dependents and their panes, and keeping the lines a user draws on it. The first test builds a
 * chain of fake studies over fake panes and reads the order from a shared log. The second walks
 * one study through pending, placed, selected and removed lines, where a step starts from the
 * state left by the one before.
 */
#include "chart/ChartInfo.h"
#include "chart/tools/LineStudyFactory.h"
#include "studies/framework/StudyChartPane.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <algorithm>

using studytest::FakeRoot;
using studytest::FakeStudy;

namespace
{
// Pane membership is just the pointer list a test fills in; the other answers are fixed.
class FakePane : public IChartDataPane
{
public:
    int MaxFutureBars() const override { return 0; }
    bool HoldsStudy(const CStudy* study) const override
    {
        return std::find(studies.begin(), studies.end(), study) != studies.end();
    }
    bool HoldsStudyCommand(int) const override { return false; }
    bool ShowsScale(const CVerticalPriceScale*) const override { return false; }
    void ResetScales() override {}

    std::vector<const CStudy*> studies;
};
} // namespace

TEST(QueuedStudies, RecalculatedWithDependentsAndTheirPanesRepainted)
{
    CChartInfo chart(kLinkChannelAll, 0, {}, 1);
    std::vector<FakeStudy::Calc> log;
    FakeRoot root({1, 2});
    FakeStudy a(&root, 1, "A", &log);
    FakeStudy b(&a, 2, "B", &log);
    FakeStudy removed(&root, 3, "gone", &log);
    FakePane barPane;
    FakePane paneA;
    FakePane paneB;
    barPane.studies = {&root};
    paneA.studies = {&a};
    paneB.studies = {&b};
    chart.panes = {&barPane, &paneA, &paneB};
    root.Calculate();
    // Drops entries from the set-up, so the log shows the queued recalculation alone.
    log.clear();

    // A study that left its pane after it was queued is passed over.
    const auto panes = RecalcQueuedStudies(chart, {&a, &removed});
    // B was not queued: it follows because it reads A, and after A because it needs A's new
    // output.
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].name, "A");
    EXPECT_EQ(log[1].name, "B");
    EXPECT_EQ(panes, (std::vector<IChartDataPane*>{&paneA, &paneB}));
}

TEST(StudyLines, PlacingSelectingAndRemovingTools)
{
    FakeStudy study(nullptr, 1, "A");
    auto makeTool = []
    {
        auto tool = std::make_unique<line_test::PlainLine>();
        tool->AddSegments(1);
        return tool;
    };

    // Nothing to act on: every operation says so.
    EXPECT_FALSE(study.CommitPendingLine());
    EXPECT_FALSE(study.SelectLine(0));
    EXPECT_FALSE(study.DeleteLine(0));
    EXPECT_EQ(study.ClampLineIndex(3), -1);

    study.pendingLine = makeTool();
    ASSERT_TRUE(study.CommitPendingLine());
    study.pendingLine = makeTool();
    ASSERT_TRUE(study.CommitPendingLine());
    EXPECT_EQ(study.lineStudies.Count(), std::make_pair(2, 2));
    EXPECT_EQ(study.ClampLineIndex(7), 1);

    // The first click selects; a second click on the selected tool picks it up.
    EXPECT_FALSE(study.SelectLine(1));
    EXPECT_NE(study.selectedLine, nullptr);
    EXPECT_TRUE(study.SelectLine(1));
    EXPECT_NE(study.pendingLine, nullptr);
    // Picking a tool up moves it from the list to the pending slot, so two lines become one.
    EXPECT_EQ(study.lineStudies.Count().first, 1);
    EXPECT_TRUE(study.DiscardPendingLine());
    EXPECT_EQ(study.selectedLine, nullptr);

    EXPECT_TRUE(study.CopyLine(0));
    EXPECT_TRUE(study.CommitPendingLine());
    EXPECT_TRUE(study.SetLineSelected(0, true));
    EXPECT_TRUE(study.DeleteLine(0));
    // Deleting the selected line also drops the selection, so the clear that follows finds nothing
    // to do.
    EXPECT_EQ(study.selectedLine, nullptr);
    EXPECT_FALSE(study.ClearSelectedLine());
    EXPECT_TRUE(study.RemoveLinesAllSymbols());
    EXPECT_EQ(study.lineStudies.Count().second, 0);
}
