// The projection line and its study: interpolation, selecting and dragging
// points within exclusive bounds, clamping, the point dialog's moves, hit
// tests, anchoring at the source's last value and the dependents.
#include "views/projection/ProjectionLine.h"
#include "views/projection/DlgPropProjPoint.h"
#include "views/projection/ProjectionLineStudy.h"

#include "core/store/FlexiStore.h"
#include "tests/studies/DrawingTestSupport.h"
#include "tests/studies/StudyFakes.h"
#include "tests/views/projection/ProjectionTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace projlinetest
{
// The points go straight into the field without any sorting or clamping, so callers list them in
// ascending bar order themselves.
CProjectionLine MakeLine(std::vector<ProjectionPoint> points)
{
    CProjectionLine line(RGB(102, 153, 255), RGB(204, 204, 204), 3);
    line.points = std::move(points);
    return line;
}

// The line rises by 1 per bar, so the value at bar b is 50 + (b - 100). Later tests rely on this,
// for example 54 at bar 104.
CProjectionLine TwoPointLine()
{
    return MakeLine({{100, 50.0}, {110, 60.0}});
}

// A study whose point dialog is answered by the test.
class AnsweredLineStudy : public CProjectionLineStudy
{
public:
    using CProjectionLineStudy::CProjectionLineStudy;
    // Plays the user: it records what the study put into the dialog, then types in the answers.
    // The copy into shown has to come first, because the answers overwrite the same dialog fields.
    int ShowPointDialog(CDlgPropProjPoint& dialog) override
    {
        shown.value = dialog.value;
        shown.date = dialog.date;
        shown.dateDisabled = dialog.dateDisabled;
        shown.earliest = dialog.earliest;
        shown.latest = dialog.latest;
        dialog.value = answerValue;
        // Zero leaves the date as the study set it, which suits points whose date may not be
        // changed.
        if (answerDate != 0)
            dialog.date = answerDate;
        return answer;
    }
    int answer = IDOK;
    double answerValue = 0;
    std::int32_t answerDate = 0;
    // Holds the dialog's fields as they were on the latest call; a further EditPoint overwrites
    // them.
    struct Shown
    {
        double value = 0;
        std::int32_t date = 0;
        bool dateDisabled = false;
        std::int32_t earliest = 0;
        std::int32_t latest = 0;
    } shown;
};
} // namespace projlinetest

using projlinetest::MakeLine;
using projlinetest::TwoPointLine;

// Both end bars count as part of the line. Bar 105 gives 50 + 5 * 1 = 55, while bars 99 and 111
// give DBL_MIN, the marker for no value.
TEST(ProjectionLine, InterpolatesOnlyFromTheFirstToTheLastPoint)
{
    const CProjectionLine line = TwoPointLine();
    const struct
    {
        int bar;
        double expected;
    } cases[] = {{100, 50.0}, {105, 55.0}, {110, 60.0}, {99, DBL_MIN}, {111, DBL_MIN}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(line.ValueAt(c.bar), c.expected) << "bar " << c.bar;

    EXPECT_EQ(MakeLine({{100, 5.0}}).ValueAt(100), DBL_MIN); // a single point has no value
    EXPECT_EQ(MakeLine({}).ValueAt(100), DBL_MIN);
    EXPECT_EQ(MakeLine({}).FirstX(), -1);
    EXPECT_EQ(MakeLine({}).SegmentCount(), 0);
}

TEST(ProjectionLine, ResetMakesAFlatLineOrNone)
{
    CProjectionLine line = TwoPointLine();
    line.Reset(10, 20, 7.5);
    EXPECT_EQ(line.points, (std::vector<ProjectionPoint>{{10, 7.5}, {20, 7.5}}));
    // A DBL_MIN value means there is nothing to anchor at, so Reset also drops the two points that
    // the call before it made.
    line.Reset(10, 20, DBL_MIN);
    EXPECT_TRUE(line.points.empty());
}

// Bars 100 and 110 belong to the neighbours and are refused, as is 99 beyond them; the point then
// stays at 104. Bars 101 and 109 are the outermost ones it can reach.
TEST(ProjectionLine, AClickInsertsAnInteriorPointThatMovesOnlyStrictlyBetweenItsNeighbours)
{
    const struct
    {
        int toBar;
        int expectedBar;
    } cases[] = {{100, 104}, {110, 104}, {99, 104}, {101, 101}, {109, 109}, {107, 107}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("drag to " + std::to_string(c.toBar));
        // A fresh line per case, because the insertion and the drag both change it.
        CProjectionLine line = TwoPointLine();
        // Passing the line's own value at bar 104 puts the new point on the existing segment, so
        // the shape stays the same until the drag.
        line.SelectOrInsertPoint(104, line.ValueAt(104));
        ASSERT_EQ(line.points.size(), 3u);
        EXPECT_EQ(line.points[1], (ProjectionPoint{104, 54.0}));
        // The selection takes its bounds from the bars of the two neighbours, and DragSelected
        // later treats them as exclusive.
        EXPECT_EQ(line.lowerBound, 100);
        EXPECT_EQ(line.upperBound, 110);
        double value = 54.0;
        line.DragSelected(c.toBar, value);
        EXPECT_EQ(line.points[1].bar, c.expectedBar);
        EXPECT_EQ(line.SelectedX(), c.expectedBar);
    }
}

// Selecting bar 100 or 110 finds the existing point, so no third one is inserted. The bounds stay
// at -1, and the drag to 103 or 107 changes the value alone, yet still reports a change.
TEST(ProjectionLine, TheEndPointsChangeOnlyTheirValue)
{
    for (int bar : {100, 110})
    {
        CProjectionLine line = TwoPointLine();
        line.SelectOrInsertPoint(bar, 0);
        EXPECT_EQ(line.lowerBound, -1);
        double value = 70.0;
        EXPECT_TRUE(line.DragSelected(bar == 100 ? 103 : 107, value));
        EXPECT_EQ(line.points.size(), 2u);
        EXPECT_EQ(line.SelectedX(), bar);
        EXPECT_DOUBLE_EQ(line.points[bar == 100 ? 0 : 1].value, 70.0);
    }
}

// SetLimits takes the maximum first, here 4.0, then the minimum, 0.01. A drag to 5.0 stores 4.0,
// one to -1.0 stores 0.01, and 0.3 passes unchanged.
TEST(ProjectionLine, DraggedValuesAreClampedAndWrittenBack)
{
    const struct
    {
        double dragged;
        double stored;
    } cases[] = {{5.0, 4.0}, {-1.0, 0.01}, {0.3, 0.3}};
    for (const auto& c : cases)
    {
        CProjectionLine line = MakeLine({{0, 0.2}, {10, 0.2}});
        line.SetLimits(4.0, 0.01);
        line.SelectOrInsertPoint(0, 0.2);
        double value = c.dragged;
        EXPECT_TRUE(line.DragSelected(0, value));
        // The value is an in-out argument: the caller gets back the clamped number, so what it
        // goes on to use agrees with the stored point.
        EXPECT_DOUBLE_EQ(value, c.stored);
        EXPECT_DOUBLE_EQ(line.points[0].value, c.stored);
    }
    CProjectionLine none = TwoPointLine();
    double value = 1;
    EXPECT_FALSE(none.DragSelected(105, value)); // nothing selected
}

// Point 1 starts at bar 104. Moved to 107, it replaces the point there and three remain; moved to
// 108, it changes places with the one at 107. Bar 110 equals the exclusive upper bound, so the bar
// stays at 104 but the value still becomes 99.
TEST(ProjectionLine, TheDialogMovesAPointInOrderAndMergesIntoAPointAtTheNewBar)
{
    const struct
    {
        const char* name;
        int toBar;
        std::vector<ProjectionPoint> expected;
    } cases[] = {
        {"onto another point", 107, {{100, 50}, {107, 99}, {110, 60}}},
        {"past another point", 108, {{100, 50}, {107, 57}, {108, 99}, {110, 60}}},
        {"outside the bounds", 110, {{100, 50}, {104, 99}, {107, 57}, {110, 60}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CProjectionLine line = MakeLine({{100, 50}, {104, 54}, {107, 57}, {110, 60}});
        EXPECT_TRUE(line.SetPoint(1, c.toBar, 99, 100, 110));
        EXPECT_EQ(line.points, c.expected);
    }
    CProjectionLine line = TwoPointLine();
    // Index 5 lies past the two points and is refused.
    EXPECT_FALSE(line.SetPoint(5, 104, 1, 100, 110));
    EXPECT_FALSE(line.SetPoint(0, 100, 50, -1, -1)); // nothing changed
}

// With the second argument true, the first and last points are left out, so a line of two points
// has nothing to find. The bar must match exactly: 105 gives -1 although 104 is next to it.
TEST(ProjectionLine, InteriorPointsOnlyForLinesOfThreeOrMorePoints)
{
    EXPECT_EQ(TwoPointLine().FindPointIndex(100, true), -1);
    EXPECT_EQ(TwoPointLine().FindPointIndex(110, false), 1);
    const CProjectionLine three = MakeLine({{100, 1}, {104, 2}, {110, 3}});
    EXPECT_EQ(three.FindPointIndex(104, true), 1);
    EXPECT_EQ(three.FindPointIndex(110, true), -1);
    EXPECT_EQ(three.FindPointIndex(105, false), -1);
}

// Sets up a study on a small fake source, with a time axis of 40 bars and a value scale from 0 to
// 40.
class ProjectionLineStudyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The source needs its output calculated before the study can anchor at its last value.
        source.Calculate();
        axis.SetPaneHeight(40, 0);
        axis.height = 40;
        axis.top = 0;
        study.valueScale.SetRange(40, 0);
        // Gives the bars distinct, ascending times from 1000 to 1039.
        time.times.assign(40, 0);
        for (int i = 0; i < 40; ++i)
            time.times[static_cast<size_t>(i)] = 1000 + i;
    }

    // The trailing DBL_MIN is a bar without a value, so the last value to anchor at is 12, not the
    // fourth entry. The source is declared before the study that points to it, and so is destroyed
    // after it.
    studytest::FakeRoot source{{10, 11, 12, DBL_MIN}};
    projlinetest::AnsweredLineStudy study{nullptr, 7, "Projected Underlying", &source};
    CVerticalPriceScale axis;
    studytest::FakeTimeAxis time{0, 39, 10, 395};
};

// The range 3 to 8 gives an output of 9 entries, bars 0 to 8, where those before bar 3 hold no
// value.
TEST_F(ProjectionLineStudyTest, AnchorsAFlatLineAtTheSourcesLastValueAndRecalculatesDependents)
{
    std::vector<studytest::FakeStudy::Calc> log;
    // Built on the study as its source, the dependent writes an entry to the log when it is
    // recalculated, so the log's size counts the recalculations.
    studytest::FakeStudy dependent(&study, 8, "Dependent", &log);

    EXPECT_DOUBLE_EQ(study.SetProjectionRange(3, 8), 12.0);
    study.Calculate();
    const CField& out = *study.outputs[0];
    EXPECT_EQ(out.count(), 9);
    EXPECT_EQ(out.value(2), DBL_MIN);
    EXPECT_DOUBLE_EQ(out.value(3), 12.0);
    EXPECT_DOUBLE_EQ(out.value(8), 12.0);
    EXPECT_EQ(log.size(), 1u);
    study.Calculate(); // nothing changed: the dependents are left alone
    EXPECT_EQ(log.size(), 1u);

    // A source without values offers no anchor: the range call returns DBL_MIN and the line stays
    // empty.
    studytest::FakeRoot empty{{}};
    CProjectionLineStudy orphan(nullptr, 9, "P", &empty);
    EXPECT_EQ(orphan.SetProjectionRange(3, 8), DBL_MIN);
    EXPECT_TRUE(orphan.CurrentLine().points.empty());
    EXPECT_FALSE(StudyHasSourceData(orphan));
    EXPECT_TRUE(StudyHasSourceData(study));
}

// Positions come from the axes' own conversions, so the pixel offsets alone decide. A point is
// missed at 10 pixels; the line is hit at 3 pixels and missed at 12.
TEST_F(ProjectionLineStudyTest, HitTestsFindInteriorPointsAndOtherLines)
{
    study.CurrentLine().points = {{10, 20.0}, {20, 20.0}, {30, 20.0}};
    const int x20 = time.IndexToX(20);
    const int y20 = axis.ValueToY(study.valueScale, 20.0);
    EXPECT_EQ(study.HitTestPoint(axis, &time, x20, y20, true), 1);
    EXPECT_EQ(study.HitTestPoint(axis, &time, x20, y20 + 10, true), -1);
    // Bar 10 holds the first point, which is passed over when interior points are asked for and
    // found as index 0 otherwise.
    EXPECT_EQ(study.HitTestPoint(axis, &time, time.IndexToX(10), y20, true), -1);
    EXPECT_EQ(study.HitTestPoint(axis, &time, time.IndexToX(10), y20, false), 0);
    EXPECT_TRUE(study.HitTestLine(axis, &time, time.IndexToX(15), y20 + 3, 15, 0));
    EXPECT_FALSE(study.HitTestLine(axis, &time, time.IndexToX(15), y20 + 12, 15, 0));
    EXPECT_EQ(study.FindOtherLineAt(axis, &time, time.IndexToX(15), y20), -1); // only the current line
}

TEST_F(ProjectionLineStudyTest, TheLinesAreNeverStored)
{
    studytest::TempFolder folder;
    const std::string path = (folder.path / "line.kvp").string();
    // The line has points when it is saved, so an empty file shows that Save left them out.
    study.CurrentLine().points = {{0, 1.0}, {5, 2.0}};
    {
        // The store is closed and gone before the file's bytes are read back.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    }
    EXPECT_TRUE(studytest::ReadFileBytes(path).empty());
    CProjectionLineStudy loaded(nullptr, 8, "P", &source);
    CFlexiStore store;
    EXPECT_TRUE(loaded.Load(store)); // reads nothing
    EXPECT_TRUE(loaded.CurrentLine().points.empty());
}

// Adds nothing to the chart fixture; it gives the dialog tests a suite name of their own.
class ProjectionPointDialogTest : public projtest::ProjectionChartFixture
{
};

// The dialog shows (value - offset) * 100 and the answer is turned back the same way: 10.0 becomes
// 0.25 + 10 / 100 = 0.35. The neighbours sit at bars 2 and 8, so the dates offered run from day 3
// to day 7, both included.
TEST_F(ProjectionPointDialogTest, ShowsValuesMinusTheOffsetLimitsInteriorDatesAndMovesThePoint)
{
    LoadChart("IBM", projtest::Rising(20));
    studytest::FakeRoot root{{0.20}};
    root.Calculate();
    projlinetest::AnsweredLineStudy study{&chart, 3, "Projected Volatility", &root};
    study.numberFormat = 6002;
    study.offset = 0.25;
    study.CurrentLine().points = {{2, 0.25}, {4, 0.30}, {8, 0.25}};

    study.answerValue = 10.0; // 10.00 shown = 0.10 above the offset
    study.answerDate = projtest::Day(7);
    EXPECT_TRUE(study.EditPoint(1));
    EXPECT_NEAR(study.shown.value, 5.0, 1e-9); // 0.30 - 0.25 shown as 5.00
    EXPECT_FALSE(study.shown.dateDisabled);
    EXPECT_EQ(study.shown.earliest, projtest::Day(3));
    EXPECT_EQ(study.shown.latest, projtest::Day(7));
    ASSERT_EQ(study.CurrentLine().points.size(), 3u);
    EXPECT_EQ(study.CurrentLine().points[1].bar, 7);
    EXPECT_NEAR(study.CurrentLine().points[1].value, 0.35, 1e-12);

    // The end points keep their bar: the picker is disabled.
    study.answerDate = 0;
    // The answer value is still 10.0, so the end point does change and the edit returns true.
    EXPECT_TRUE(study.EditPoint(0));
    EXPECT_TRUE(study.shown.dateDisabled);
    EXPECT_EQ(study.CurrentLine().points[0].bar, 2);

    study.answer = IDCANCEL;
    // The fake has typed its value into the dialog even here; the Cancel answer makes the edit
    // report no change.
    EXPECT_FALSE(study.EditPoint(1));
}
