// The drawing tools placed on a bar pane by press, drag and release, as the
// user draws them: each tool lands in the symbol's set (the profit line is
// dropped when the drag ends), Ctrl held to the release keeps a trend line
// level, and the extension takes a second click for its third point.
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/tools/FibonacciLines.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/StraightLines.h"
#include "studies/framework/BarPane.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/studies/PaneFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using studytest::PaneStudy;

namespace
{
// The pane reads its clock through Now(), so a plain field behind the override lets a test decide
// how much time lies between a press and its release.
class ClockPane : public CBarPane
{
public:
    using CBarPane::CBarPane;
    DWORD Now() const override { return now; }
    DWORD now = 1000;
};

class LineToolPlacementTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The history goes in before the symbol is loaded, and the wait lets the load finish
        // before anything reads the bars. A failed ASSERT here makes gtest skip the test body, so
        // no test runs on a half-built chart.
        feed.SetHistory("IBM", chart_test::DailyBars(20));
        ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        chart.RebuildFonts();
        auto study = std::make_unique<PaneStudy>("Bars");
        // The raw pointer is taken before the study is moved into the pane; afterwards the tests
        // reach the study through it, and it is valid only as long as the pane keeps the study.
        bars = study.get();
        bars->chart = &chart;
        pane = std::make_unique<ClockPane>(&chart, std::move(study));
        chart.panes = {pane.get()};
        chart.timeScalePane = &time;
        chart.interactionFlags = 0x04 | 0x08 | 0x10 | 0x20;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 500, 400), nullptr, 0));
        // The pane and the time axis below it are both 400 pixels wide and start at the same left
        // edge, so an x taken from the axis is the same bar in the pane.
        ASSERT_TRUE(pane->Create(nullptr, "Bars", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &parent, 1));
        ASSERT_TRUE(time.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 300, 400, 330), &parent, 2));
        time.UpdateVisibleRange(false);
        pane->GetPrimaryScale().GetAxis().SetPaneHeight(300, chart.textHeight);
        // The scale covers 0 to 200, and the values the tests press and release at, 40 to 170, all
        // lie inside it.
        bars->valueScale.SetRange(200, 0);
        // Tools() uses the current set without a null check, so a set has to exist before a test
        // begins.
        bars->lineStudies.AddSet("IBM");
        RegisterStraightLineTools(GetLineStudyPrototypes());
        RegisterFibonacciTools(GetLineStudyPrototypes());
    }
    void TearDown() override
    {
        // The selected tool is held outside the fixture and would carry over into the next test.
        SetSelectedLineTool(line_tool::kPointer);
        // The axis is declared last and so destroyed first; the chart's pointer to it is cleared
        // before that happens.
        chart.timeScalePane = nullptr;
    }

    CPoint At(int bar, double value) const
    {
        // Both coordinates come from the scales of the chart itself. Pixels are whole numbers, so
        // a value may not come back exactly; the tests compare bars exactly, but values only with
        // each other.
        return CPoint(time.IndexToX(bar),
                      pane->GetPrimaryScale().GetAxis().ValueToY(bars->valueScale, value));
    }
    // Press at `from`, move to `to` and release there a second later.
    void DragTool(int toolId, CPoint from, CPoint to, UINT keys = 0)
    {
        SetSelectedLineTool(toolId);
        // The clock moves on before the press as well, which keeps it apart in time from the press
        // of an earlier drag.
        pane->now += 1000;
        uitest::SendMouseDown(pane.get(), MK_LBUTTON, from, keys);
        uitest::SendMouseMove(pane.get(), to, MK_LBUTTON | keys);
        pane->now += 1000;
        uitest::SendMouseUp(pane.get(), MK_LBUTTON, to, keys);
    }
    // This is the live list and not a copy: clearing it empties the symbol's set.
    std::vector<std::unique_ptr<CLineStudy>>& Tools() { return bars->lineStudies.GetCurrent()->tools; }

    // Members are destroyed in reverse order, so the axis and the pane go before the chart they
    // point to, and the chart goes before the feed.
    chart_test::InstalledFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CWnd parent;
    PaneStudy* bars = nullptr;
    std::unique_ptr<ClockPane> pane;
    CTimeScalePane time{&chart};
};

TEST_F(LineToolPlacementTest, PressDragAndReleasePlaceEachTwoPointTool)
{
    const int kinds[] = {line_tool::kTrendLine,  line_tool::kRay,     line_tool::kExtendedLine,
                         line_tool::kRectangle,  line_tool::kEllipse, line_tool::kRetracement,
                         line_tool::kSpeedResist};
    // It is raised before use, so the seven presses are at 40, 60 and so on up to 160, and the
    // last drag ends at 170.
    double value = 20;
    for (int kind : kinds)
    {
        // Each press away from the last one, so that no two make a double click.
        value += 20;
        // With the list emptied, a size of 1 below can only come from this drag.
        Tools().clear();
        DragTool(kind, At(2, value), At(6, value + 10));
        EXPECT_FALSE(pane->IsPlacingLine()) << kind;
        ASSERT_EQ(Tools().size(), 1u) << kind;
        const CLineStudy& tool = *Tools().back();
        EXPECT_EQ(tool.typeId, kind);
        EXPECT_EQ(tool.flags, 0) << kind;
        EXPECT_EQ(tool.Segment(0).first.index, 2) << kind;
        EXPECT_EQ(tool.Segment(0).second.index, 6) << kind;
        EXPECT_EQ(tool.Segment(0).second.time, time.IndexToTime(6)) << kind;
        // Placing a tool puts the selection back to the pointer, which is why DragTool selects its
        // tool again each time.
        EXPECT_EQ(GetSelectedLineTool(), line_tool::kPointer) << kind;
    }
}

TEST_F(LineToolPlacementTest, AQuickClickWithoutExtentPlacesNothingYet)
{
    SetSelectedLineTool(line_tool::kTrendLine);
    pane->now += 1000;
    // The clock stands still between press and release and the point is the same, so this is a
    // click and not a drag.
    uitest::SendMouseDown(pane.get(), MK_LBUTTON, At(3, 100));
    uitest::SendMouseUp(pane.get(), MK_LBUTTON, At(3, 100));
    EXPECT_TRUE(pane->IsPlacingLine());
    EXPECT_TRUE(Tools().empty());
    // The end follows the mouse and the next click places it.
    uitest::SendMouseMove(pane.get(), At(7, 140));
    pane->now += 1000;
    uitest::SendMouseDown(pane.get(), MK_LBUTTON, At(7, 140));
    uitest::SendMouseUp(pane.get(), MK_LBUTTON, At(7, 140));
    ASSERT_EQ(Tools().size(), 1u);
    EXPECT_EQ(Tools()[0]->Segment(0).second.index, 7);
}

TEST_F(LineToolPlacementTest, CtrlHeldToTheReleaseKeepsATrendLineLevel)
{
    // Mostly sideways: horizontal at the press's value.
    DragTool(line_tool::kTrendLine, At(2, 100), At(9, 110), MK_CONTROL);
    ASSERT_EQ(Tools().size(), 1u);
    // The end is compared with the stored start, not with 100, because the press went through
    // pixels. Without the levelling the end would lie near 110.
    const LineSegment& line = Tools()[0]->Segment(0);
    EXPECT_EQ(line.second.index, 9);
    EXPECT_DOUBLE_EQ(line.second.value, line.first.value);
}

TEST_F(LineToolPlacementTest, ExtensionTakesItsThirdPointWithASecondClick)
{
    DragTool(line_tool::kExtension, At(2, 100), At(6, 140));
    // The drag has given two of the three points, so the line is still pending and not yet in the
    // set.
    EXPECT_TRUE(pane->IsPlacingLine());
    EXPECT_TRUE(Tools().empty());
    uitest::SendMouseMove(pane.get(), At(9, 120));
    pane->now += 1000;
    uitest::SendMouseDown(pane.get(), MK_LBUTTON, At(9, 120));
    uitest::SendMouseUp(pane.get(), MK_LBUTTON, At(9, 120));
    EXPECT_FALSE(pane->IsPlacingLine());
    ASSERT_EQ(Tools().size(), 1u);
    // The cast relies on the factory making a CExtensionLine for this id. Its second segment ends
    // at the clicked bar 9, and the first level has to start at that same point.
    const auto& extension = static_cast<const CExtensionLine&>(*Tools()[0]);
    EXPECT_EQ(extension.Segment(1).second.index, 9);
    EXPECT_EQ(extension.Level(0).first.index, 9);
    EXPECT_EQ(extension.Level(0).first.value, extension.Segment(1).second.value);
}

TEST_F(LineToolPlacementTest, ProfitLineIsDroppedWhenTheDragEnds)
{
    DragTool(line_tool::kProfitLine, At(2, 100), At(6, 90));
    EXPECT_FALSE(pane->IsPlacingLine());
    EXPECT_TRUE(Tools().empty());
    // The study must let go of the line too, or an unfinished one would be left behind after the
    // drag.
    EXPECT_EQ(bars->pendingLine, nullptr);
}
} // namespace
