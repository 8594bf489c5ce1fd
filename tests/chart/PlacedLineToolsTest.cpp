// The straight-line, Fibonacci and speed-resistance tools driven by the
// mouse as the data pane drives them: where their levels and amounts land,
// what a press grabs, how Ctrl and the lock snap an end, how the extension
// takes two releases, the shading they paint and what survives a save.
#include "chart/tools/FibonacciLines.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/LineStudySets.h"
#include "chart/tools/StraightLines.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "platform/base/Messages.h"
#include "platform/base/UiThread.h"
#include "platform/paint/GdiObjects.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "ui/theme/DrawUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using line_test::FakeOwner;
using line_test::FakeTimeAxis;

// A value axis 200 rows high over 0..200: value v sits on row 200 - v; bar i
// is centred at x = 10 i + 5.
class PlacedToolsTest : public ::testing::Test
{
protected:
    // GoogleTest builds a fresh fixture for each test, so the prototypes registered here can be
    // edited freely without one test's settings reaching another. The mapping is chosen for easy
    // sums: bar 6 at value 110 is x 65 on row 90.
    void SetUp() override
    {
        valueAxis.top = 0;
        valueAxis.height = 200;
        scale.SetRange(200, 0);
        valueAxis.AddScale(&scale);
        RegisterStraightLineTools(tools);
        RegisterFibonacciTools(tools);
    }
    // The prompt hook is not part of the fixture, and one test installs a lambda that refers to
    // its own local variable. Clearing the hook here keeps that lambda from outliving the test.
    void TearDown() override { SetLineTextPrompt(nullptr); }

    int X(int bar) const { return time.IndexToX(bar); }
    int Y(double value) const { return valueAxis.ValueToY(scale, value); }
    std::int32_t T(int bar) const { return time.IndexToTime(bar); }

    // Stands for the mouse press. The result may be null, as it is for a text note whose prompt is
    // refused.
    std::unique_ptr<CLineStudy> Create(int typeId, int bar, double value)
    {
        return tools.Create(typeId, &owner, T(bar), value, bar);
    }
    // Hands over the same position twice, as time, value and bar and again as pixels, so the two
    // always agree. `keys` holds the modifier flags as they are at this one event.
    int Drag(CLineStudy& tool, int bar, double value, UINT keys = 0)
    {
        return tool.OnMouseDrag(&owner, valueAxis, &time, T(bar), value, bar, keys, X(bar), Y(value));
    }
    // Returns the tool's own answer: 1 once placing is finished, 0 while it still waits for
    // another point.
    int Release(CLineStudy& tool, int bar, double value, UINT keys = 0)
    {
        return tool.OnMouseUp(&owner, valueAxis, &time, T(bar), value, bar, keys, X(bar), Y(value));
    }
    // Press at the first point, drag to and release at each following one.
    std::unique_ptr<CLineStudy> Place(int typeId, std::vector<std::pair<int, double>> points)
    {
        // Needs at least one point and a tool whose creation succeeds, since the result is
        // dereferenced unchecked. With the three points of an extension the first round places B
        // and the second places C.
        auto tool = Create(typeId, points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i)
        {
            Drag(*tool, points[i].first, points[i].second);
            Release(*tool, points[i].first, points[i].second);
        }
        return tool;
    }

    CVerticalPriceScale valueAxis;
    ValueScale scale;
    FakeTimeAxis time;
    // The owner is given the address of `time`, which is declared before it and therefore also
    // destroyed after it.
    FakeOwner owner{&time};
    LineStudyPrototypes tools;
};

// An unchecked cast: the caller must pass a retracement or an extension. Any other tool would make
// the access undefined.
CFibonacciLine& Fib(CLineStudy& tool)
{
    return static_cast<CFibonacciLine&>(tool);
}

// ---- The levels and amounts ---------------------------------------------------

struct LevelCase
{
    const char* name;
    int typeId;
    std::vector<std::pair<int, double>> points;
    // Position of the level in the tool, not its ratio. Row 1, for instance, is 38.2 percent in a
    // retracement but 61.8 percent in an extension.
    int row;
    double expected;
};

// Runs one check over both Fibonacci tools; the number and meaning of the points follow from the
// tool type in each case.
class FibLevelTest : public PlacedToolsTest, public ::testing::WithParamInterface<LevelCase>
{
};

// A retracement measures back from B: with A at 100 and B at 110, 38.2 percent gives 110 - 0.382 *
// 10 = 106.18. An extension adds the A to B move onto C: with C at 105, 61.8 percent gives 105 +
// 0.618 * 10 = 111.18.
TEST_P(FibLevelTest, LevelLandsAtItsRatio)
{
    const LevelCase& c = GetParam();
    auto tool = Place(c.typeId, c.points);
    const LineSegment& level = Fib(*tool).Level(c.row);
    // The ratio arithmetic is in floating point, so the value is compared with a tolerance. The
    // two ends of a level must match exactly, because a level is horizontal.
    EXPECT_NEAR(level.first.value, c.expected, 1e-9) << c.name;
    EXPECT_EQ(level.first.value, level.second.value) << c.name;
    // On the anchor's bar: B for the retracement, C for the extension.
    const int anchor = c.points.back().first;
    EXPECT_EQ(level.first.index, anchor) << c.name;
    EXPECT_EQ(level.first.time, T(anchor)) << c.name;
    EXPECT_TRUE(level.flags & LineSegment::kVisible) << c.name;
}

// The move from A to B is 10, so each percent of a level is worth 0.1. Several tests below have
// the resulting numbers written into them, so changing these points means recalculating those as
// well.
const std::vector<std::pair<int, double>> kRetrace = {{2, 100}, {6, 110}};
const std::vector<std::pair<int, double>> kExtend = {{2, 100}, {6, 110}, {9, 105}};

// The rows are picked from both ends and the middle of each tool's levels. The furthest one is 105
// + 4.25 * 10 = 147.5, which also sets the top of the extension's vertical in the next test.
INSTANTIATE_TEST_SUITE_P(
    Ratios, FibLevelTest,
    ::testing::Values(LevelCase{"retracement 0", line_tool::kRetracement, kRetrace, 0, 110},
                      LevelCase{"retracement 38.2", line_tool::kRetracement, kRetrace, 1, 106.18},
                      LevelCase{"retracement 50", line_tool::kRetracement, kRetrace, 2, 105},
                      LevelCase{"retracement 61.8", line_tool::kRetracement, kRetrace, 3, 103.82},
                      LevelCase{"retracement 100", line_tool::kRetracement, kRetrace, 5, 100},
                      LevelCase{"extension 0", line_tool::kExtension, kExtend, 0, 105},
                      LevelCase{"extension 61.8", line_tool::kExtension, kExtend, 1, 111.18},
                      LevelCase{"extension 161.8", line_tool::kExtension, kExtend, 3, 121.18},
                      LevelCase{"extension 425", line_tool::kExtension, kExtend, 5, 147.5}));

// The vertical comes right after the legs: it is segment 1 in a retracement, which has one leg,
// and segment 2 in an extension, which has two. It stands on the anchor's bar and reaches over the
// outermost enabled levels, here 100 to 110 and 105 to 147.5.
TEST_F(PlacedToolsTest, VerticalSpansTheEnabledLevelsAndTheAnchor)
{
    auto retracement = Place(line_tool::kRetracement, kRetrace);
    const LineSegment& vertical = retracement->Segment(1);
    EXPECT_DOUBLE_EQ(vertical.first.value, 110);
    EXPECT_DOUBLE_EQ(vertical.second.value, 100);
    EXPECT_EQ(vertical.first.index, 6);

    auto extension = Place(line_tool::kExtension, kExtend);
    EXPECT_DOUBLE_EQ(extension->Segment(2).first.value, 147.5);
    EXPECT_DOUBLE_EQ(extension->Segment(2).second.value, 105);
    EXPECT_EQ(extension->Segment(2).first.index, 9);

    // Disabled levels are neither shown nor counted: all off leaves a point at B.
    for (int row = 0; row < CFibonacciLine::kLevelCount; ++row)
        Fib(*retracement).Level(row).level->enabled = 0;
    // Switching a level off only writes a field; the segments follow when they are recomputed.
    // `vertical` still refers to the same segment afterwards, so the checks below read the updated
    // ends.
    Fib(*retracement).Recompute();
    EXPECT_DOUBLE_EQ(vertical.first.value, 110);
    EXPECT_DOUBLE_EQ(vertical.second.value, 110);
    EXPECT_FALSE(Fib(*retracement).Level(2).flags & LineSegment::kVisible);
}

// Each case enters at 50, so the exit alone decides the sign. An exit at 48 is a move of -2, which
// makes -200 with `calculateFor` 0 and -20000 with 1.
struct ProfitCase
{
    const char* name;
    double exit;
    int calculateFor;
    double amount;
    bool loss; // "($...)" in the second colour
};

class ProfitTest : public PlacedToolsTest, public ::testing::WithParamInterface<ProfitCase>
{
};

// Sets the prototype before creating the tool, because a new tool takes its settings from there.
// The button is not released: the amount has to be right already while the exit is being dragged.
TEST_P(ProfitTest, AmountAndLabel)
{
    const ProfitCase& c = GetParam();
    tools.GetPrototype(line_tool::kProfitLine)->Segment(2).profit->calculateFor = c.calculateFor;
    // With the value switched off, the label is expected to hold the amount and nothing else.
    tools.GetPrototype(line_tool::kProfitLine)->Segment(2).profit->showValue = 0;
    auto tool = Create(line_tool::kProfitLine, 2, 50);
    ASSERT_EQ(tool->flags, CProfitLine::kPlacingExit); // the drag moves the exit
    Drag(*tool, 6, c.exit);
    const LineSegment& level = tool->Segment(2);
    EXPECT_DOUBLE_EQ(level.profit->amount, c.amount) << c.name;
    EXPECT_EQ(level.first.index, 6) << c.name;
    EXPECT_DOUBLE_EQ(level.first.value, c.exit) << c.name;
    EXPECT_EQ(tool->Segment(1).first, tool->Segment(0).second) << c.name; // the exit marker

    std::string formatted;
    // The size is formatted without its sign, since a loss is shown by the brackets and the colour
    // and not by a minus. An amount of 0 takes the form and colour of a gain.
    FormatPrice(formatted, std::fabs(c.amount), scale.formatCode);
    COLORREF color = 0;
    const std::string label = level.LevelLabel(scale.formatCode, &color);
    EXPECT_EQ(label, c.loss ? "($" + formatted + ")" : "$" + formatted) << c.name;
    EXPECT_EQ(color, static_cast<COLORREF>(c.loss ? RGB(204, 51, 51) : RGB(51, 102, 204))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Amounts, ProfitTest,
                         ::testing::Values(ProfitCase{"stocks loss", 48, 0, -200, true},
                                           ProfitCase{"options loss", 48, 1, -20000, true},
                                           ProfitCase{"stocks gain", 51, 0, 100, false},
                                           ProfitCase{"zero is a gain", 50, 0, 0, false}));

// The level starts at the exit's bar and runs for the limit length: 6 + 20 = 26.
TEST_F(PlacedToolsTest, ProfitLevelEndsAtItsLimit)
{
    auto& prototype = static_cast<CProfitLine&>(*tools.GetPrototype(line_tool::kProfitLine));
    prototype.limit = 1;
    prototype.limitLength = 20;
    auto tool = Place(line_tool::kProfitLine, {{2, 50}, {6, 48}});
    EXPECT_EQ(tool->Segment(2).second.index, 26);
}

// ---- Grabbing, snapping and the extension's two releases --------------------------

TEST_F(PlacedToolsTest, PressPicksTheHandleOrTheWholeTool)
{
    // The ends lie at pixels (25, 100) and (65, 80). A press three pixels off an end in both
    // directions still takes that end, while one four pixels off takes the whole tool, as does a
    // press halfway along the line.
    auto trend = Place(line_tool::kTrendLine, {{2, 100}, {6, 120}});
    trend->Segment(0).style.width = 1; // squares of side 7: three pixels each way
    struct
    {
        int x, y;
        // Bit 0x10 is set in every case, and the low bits tell what was taken: 1 the first end, 2
        // the second end, 8 the whole tool. The extension below adds 4 for its middle point B.
        std::int32_t flags;
    } const cases[] = {
        {X(2), Y(100), 0x11},         {X(2) + 3, Y(100) - 3, 0x11}, {X(6), Y(120), 0x12},
        {X(6) - 3, Y(120) + 3, 0x12}, {X(6) + 4, Y(120), 0x18},     {X(4), Y(110), 0x18},
    };
    for (const auto& c : cases)
    {
        // Cleared so that each case shows only what its own press sets, not what the case before
        // left behind.
        trend->flags = 0;
        trend->BeginDrag(valueAxis, &time, scale, c.x, c.y);
        EXPECT_EQ(trend->flags, c.flags) << c.x << "," << c.y;
    }
    EXPECT_TRUE(trend->Segment(0).flags & LineSegment::kSelected);
    // The move starts from the bar and value under the mouse.
    EXPECT_EQ(trend->dragIndex, 4);
    // These values come from the last entry of the table, the press at X(4), Y(110). Adding a case
    // after it or reordering the table changes what is expected here.
    EXPECT_DOUBLE_EQ(trend->dragValue, 110);

    auto extension = Place(line_tool::kExtension, kExtend);
    // The second point of a segment is not always the second one placed: B, in the middle, gives
    // 0x14, and C, placed last, gives 0x12.
    extension->BeginDrag(valueAxis, &time, scale, X(6), Y(110));
    EXPECT_EQ(extension->flags, 0x14);
    extension->BeginDrag(valueAxis, &time, scale, X(9), Y(105));
    EXPECT_EQ(extension->flags, 0x12);
    extension->BeginDrag(valueAxis, &time, scale, X(2), Y(100));
    EXPECT_EQ(extension->flags, 0x11);
}

// A line counts as valid when its ends differ in bar or in value, so a press without movement
// makes none. Validity follows the drag and does not wait for the release, which ends the placing
// and clears the flags.
TEST_F(PlacedToolsTest, TrendLineIsValidOnlyOnceItsEndsDiffer)
{
    auto tool = Create(line_tool::kTrendLine, 3, 100);
    EXPECT_FALSE(tool->IsValid());
    Drag(*tool, 3, 100);
    EXPECT_FALSE(tool->IsValid());
    Drag(*tool, 3, 101); // the same bar at another value is a line
    EXPECT_TRUE(tool->IsValid());
    EXPECT_EQ(Release(*tool, 7, 100), 1);
    EXPECT_EQ(tool->flags, 0);
}

// `lock` is a setting the tool takes from its prototype, while `keys` arrives with the mouse
// event. The cases show that either of them alone gives the same snap.
struct SnapCase
{
    const char* name;
    bool lock;
    UINT keys;
    int bar;
    double value;
    // The fields are time, value and bar, where the time of a bar is 1000 + 60 * bar. Bar 8
    // therefore has time 1480.
    LinePoint expected; // point 2; the line starts at bar 2, value 100
};

class SnapTest : public PlacedToolsTest, public ::testing::WithParamInterface<SnapCase>
{
};

// The longer side in pixels decides the direction. From bar 2 at 100, a drag to bar 8 at 110 is 60
// across and 10 up, so the value goes back to 100. A drag to bar 3 at 160 is 10 across and 60 up,
// so time and bar both go back to those of bar 2.
TEST_P(SnapTest, DraggedEndSnaps)
{
    const SnapCase& c = GetParam();
    static_cast<CTrendLine&>(*tools.GetPrototype(line_tool::kTrendLine)).constrain = c.lock ? 1 : 0;
    auto tool = Create(line_tool::kTrendLine, 2, 100);
    Drag(*tool, c.bar, c.value, c.keys);
    // The whole point is compared, because a vertical snap that corrected the bar but left the
    // time behind would move the end once bars are looked up again by time.
    EXPECT_EQ(tool->Segment(0).second, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(LockAndCtrl, SnapTest,
                         ::testing::Values(
                             // 60 pixels across and 10 up: horizontal at the other end's value.
                             SnapCase{"lock sideways", true, 0, 8, 110, {1000 + 60 * 8, 100, 8}},
                             // 10 pixels across and 60 up: vertical at the other end's bar.
                             SnapCase{"lock upwards", true, 0, 3, 160, {1000 + 60 * 2, 160, 2}},
                             SnapCase{"ctrl sideways", false, MK_CONTROL, 8, 110, {1000 + 60 * 8, 100, 8}},
                             SnapCase{"ctrl upwards", false, MK_CONTROL, 3, 160, {1000 + 60 * 2, 160, 2}},
                             SnapCase{"free", false, 0, 8, 110, {1000 + 60 * 8, 110, 8}}));

// The snap is worked out anew at each event from the keys held then. The drag with Ctrl leaves the
// end at 100, and the release without it puts the end at the mouse's value, 110.
TEST_F(PlacedToolsTest, ReleasingCtrlBeforeTheButtonPlacesFreely)
{
    auto tool = Create(line_tool::kTrendLine, 2, 100);
    Drag(*tool, 8, 110, MK_CONTROL);
    EXPECT_DOUBLE_EQ(tool->Segment(0).second.value, 100);
    Release(*tool, 8, 110);
    EXPECT_DOUBLE_EQ(tool->Segment(0).second.value, 110);
}

// The press fixes A, the first release B and the second release C. The flags carry the tool from
// one stage to the next: they start at the middle point, move on to the second end and are 0 when
// placing is done.
TEST_F(PlacedToolsTest, ExtensionTakesTwoReleases)
{
    auto tool = Create(line_tool::kExtension, 2, 100);
    CExtensionLine& ext = static_cast<CExtensionLine&>(*tool);
    EXPECT_EQ(ext.flags, CExtensionLine::kDragMiddle);
    Drag(ext, 6, 110);
    EXPECT_FALSE(ext.SecondLegShown());
    EXPECT_FALSE(ext.Level(1).flags & LineSegment::kVisible); // no levels before the second leg

    EXPECT_EQ(Release(ext, 6, 110), 0); // B placed, C still to come
    EXPECT_EQ(ext.flags, CLineStudy::kDragSecond);
    EXPECT_TRUE(ext.SecondLegShown());
    EXPECT_FALSE(ext.IsValid()); // C still sits on B
    // The second leg begins where the first one ends, so B is shared by the two segments and C
    // starts out on top of it.
    EXPECT_EQ(ext.Segment(1).first, ext.Segment(0).second);

    Drag(ext, 9, 105);
    EXPECT_TRUE(ext.IsValid());
    EXPECT_NEAR(ext.Level(1).first.value, 111.18, 1e-9);
    EXPECT_EQ(Release(ext, 9, 105), 1);
    EXPECT_EQ(ext.flags, 0);
    EXPECT_FALSE(ext.Level(7).flags & LineSegment::kVisible); // disabled rows stay hidden
}

// The main line rises 30, from 100 to 130. The other two rays start at the same point and reach
// two thirds and one third of that rise at the dragged bar: 120 and 110.
TEST_F(PlacedToolsTest, SpeedResistanceRaysAndCtrl)
{
    auto tool = Place(line_tool::kSpeedResist, {{2, 100}, {8, 130}});
    EXPECT_EQ(tool->SegmentCount(), 3);
    EXPECT_EQ(tool->Segment(0).flags, 7);
    EXPECT_EQ(tool->Segment(1).flags, 3);
    EXPECT_DOUBLE_EQ(tool->Segment(1).second.value, 120);
    EXPECT_DOUBLE_EQ(tool->Segment(2).second.value, 110);
    EXPECT_EQ(tool->Segment(2).first, tool->Segment(0).first);

    auto level = Create(line_tool::kSpeedResist, 2, 100);
    // The drag is 60 pixels across and 30 up, so Ctrl makes the main line horizontal. Its rise is
    // then 0, and the other two rays, being fractions of it, fall on the same value of 100.
    Drag(*level, 8, 130, MK_CONTROL);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(level->Segment(i).second.value, 100) << i;
}

// Only a press and a release, with no drag between them, so the release itself has to apply the
// whole shift. B moves from bar 6 at 110 to bar 7 at 120 and A to 110, which puts the 50 percent
// level at 115 on bar 7.
TEST_F(PlacedToolsTest, MovingAWholeFibonacciToolRecomputesItsLevels)
{
    auto tool = Place(line_tool::kRetracement, kRetrace);
    tool->BeginDrag(valueAxis, &time, scale, X(4), Y(150)); // off the handles
    ASSERT_EQ(tool->flags, 0x18);
    Release(*tool, 5, 160); // one bar right, ten up
    EXPECT_EQ(tool->Segment(0).first.index, 3);
    EXPECT_DOUBLE_EQ(Fib(*tool).Level(2).first.value, 115);
    EXPECT_EQ(Fib(*tool).Level(2).first.index, 7);
}

// ---- Limits, saving and reloading -----------------------------------------------

TEST_F(PlacedToolsTest, SavedAndReloadedToolsKeepLevelsLimitsAndSettings)
{
    // All settings are changed on the prototypes before any tool is placed, so each tool below
    // carries them into the file by way of its own copy.
    auto& retracementProto = Fib(*tools.GetPrototype(line_tool::kRetracement));
    retracementProto.limit = 1;
    retracementProto.limitLength = 20;
    retracementProto.Level(6).level->enabled = 1;
    // This row gets a ratio of its own, so the check after loading shows that the level's settings
    // were saved: 110 - 0.236 * 10 = 107.64.
    retracementProto.Level(6).level->level = 23.6;
    static_cast<CTrendLine&>(*tools.GetPrototype(line_tool::kRay)).constrain = 1;
    auto& rectangleProto = static_cast<CRectangleEllipseLine&>(*tools.GetPrototype(line_tool::kRectangle));
    rectangleProto.shadingColor = RGB(1, 2, 3);

    LineStudySets sets;
    // The order matters: the checks after loading find the tools by their position, 0 to 4.
    sets.AddSet("IBM").tools.push_back(Place(line_tool::kRetracement, kRetrace));
    sets.GetCurrent()->tools.push_back(Place(line_tool::kExtension, kExtend));
    sets.GetCurrent()->tools.push_back(Place(line_tool::kRay, {{1, 50}, {1, 80}}));
    sets.GetCurrent()->tools.push_back(Place(line_tool::kRectangle, {{1, 50}, {4, 80}}));
    sets.GetCurrent()->tools.push_back(Place(line_tool::kSpeedResist, {{1, 50}, {4, 80}}));
    EXPECT_EQ(Fib(*sets.GetCurrent()->tools[0]).Level(0).second.index, 26);

    flexi_test::TempFolder folder;
    const std::string path = folder.File("tools.dat");
    {
        // The block closes and destroys the writing store before the same path is opened for
        // reading.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        sets.Save(store, false);
        store.Close();
    }
    LineStudySets read;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        ASSERT_TRUE(read.Load(store, tools));
    }
    // Passes the time axis, from which the loaded tools get their bar positions again; the indices
    // are checked only after this.
    read.SelectSet("IBM", &time);
    ASSERT_NE(read.GetCurrent(), nullptr);
    auto& loaded = read.GetCurrent()->tools;
    ASSERT_EQ(loaded.size(), 5u);

    auto& retracement = Fib(*loaded[0]);
    EXPECT_EQ(retracement.typeId, line_tool::kRetracement);
    EXPECT_EQ(retracement.limit, 1);
    EXPECT_EQ(retracement.limitLength, 20);
    EXPECT_DOUBLE_EQ(retracement.Level(6).level->level, 23.6);
    EXPECT_NEAR(retracement.Level(6).first.value, 107.64, 1e-9);
    for (int row = 0; row < CFibonacciLine::kLevelCount; ++row)
    {
        EXPECT_EQ(retracement.Level(row).first.index, 6) << row;
        EXPECT_EQ(retracement.Level(row).second.index, 26) << row; // the limit after re-anchoring
    }
    EXPECT_EQ(Fib(*loaded[1]).Level(5).second.index, 9); // the extension prototype is not limited
    EXPECT_NEAR(Fib(*loaded[1]).Level(5).first.value, 147.5, 1e-9);
    EXPECT_EQ(static_cast<CTrendLine&>(*loaded[2]).constrain, 1);
    EXPECT_EQ(loaded[2]->Segment(0).kind, LineSegment::kRay);
    EXPECT_EQ(static_cast<CRectangleEllipseLine&>(*loaded[3]).shadingColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded[4]->SegmentCount(), 3);
    // One third of the rise from 50 to 80, added to 50.
    EXPECT_DOUBLE_EQ(loaded[4]->Segment(2).second.value, 60);
}

// A limit length from a file is added to bar indices only within the dialog's 20..1000 while
// the limit is on; with the limit off nothing adds it and it comes back as saved.
TEST_F(PlacedToolsTest, AStoredLimitLengthIsHeldToTheDialogsRangeWhileTheLimitIsOn)
{
    // `stored` is what goes into the file, and `kept` is what the tool must hold after loading and
    // re-anchoring.
    struct Case
    {
        std::int32_t limit;
        std::int32_t stored;
        std::int32_t kept;
    };
    // Covers both ends of the range and just past the upper one: 20 and 1000 stay, 1001 becomes
    // 1000 and 0 becomes 20. The extreme values would overflow or turn negative if they were added
    // to a bar index as they are.
    const Case cases[] = {{1, INT32_MAX, 1000},      {1, INT32_MIN, 20}, {1, 0, 20},
                          {1, 1001, 1000},           {1, 20, 20},        {1, 1000, 1000},
                          {0, INT32_MAX, INT32_MAX}, {0, -5, -5}};
    flexi_test::TempFolder folder;
    const std::string path = folder.File("tool.dat");
    for (const int typeId : {line_tool::kRetracement, line_tool::kExtension})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(typeId) + " limit " + std::to_string(c.limit) + " length " +
                         std::to_string(c.stored));
            auto tool = Place(typeId, typeId == line_tool::kRetracement ? kRetrace : kExtend);
            // Written into the finished tool and not into the prototype, so placing it does not
            // work with the extreme length.
            Fib(*tool).limit = c.limit;
            Fib(*tool).limitLength = c.stored;
            {
                CFlexiStore store;
                ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
                tool->SaveTool(store);
                store.Close();
            }
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
            ASSERT_NE(store.ReadNext(), nullptr); // the type record
            // An empty tool to load into: it has no owner, and -1 and DBL_MIN stand in place of a
            // press position. It must be of the type that was saved.
            auto read = tools.Create(typeId, nullptr, -1, DBL_MIN, -1);
            ASSERT_TRUE(read->LoadTool(store));
            // Re-anchoring also places the levels again, so it has to come before their ends are
            // compared with the limit.
            read->RemapAnchors(&time);
            EXPECT_EQ(Fib(*read).limitLength, c.kept);
            // The limit is part of the loop condition: with the limit off, the levels do not end
            // at a fixed length and only the stored number is checked.
            for (int row = 0; row < CFibonacciLine::kLevelCount && c.limit != 0; ++row)
                EXPECT_EQ(Fib(*read).Level(row).second.index, Fib(*read).Level(row).first.index + c.kept)
                    << row;
        }
}

// Three edited settings must come back from the file, while the profit line's `calculateFor`,
// changed to 1 before saving, must read 0 again.
TEST_F(PlacedToolsTest, DefaultsFileKeepsEditedPrototypesButNotTheProfitLine)
{
    Fib(*tools.GetPrototype(line_tool::kExtension)).limitLength = 40;
    static_cast<CTrendLine&>(*tools.GetPrototype(line_tool::kTrendLine)).constrain = 1;
    static_cast<CRectangleEllipseLine&>(*tools.GetPrototype(line_tool::kEllipse)).shading = 0;
    tools.GetPrototype(line_tool::kProfitLine)->Segment(2).profit->calculateFor = 1;
    // The edits above write the fields directly, so the change flag is raised by hand before
    // saving.
    tools.defaultsChanged = true;
    flexi_test::TempFolder folder;
    const std::string path = folder.File("LineDefaults.cfg");
    ASSERT_TRUE(tools.SaveDefaults(path));

    // A second, freshly registered set of prototypes, so an edited value found in it can only have
    // come from the file. The tools are registered first, since loading fills prototypes that
    // already exist.
    LineStudyPrototypes next;
    RegisterStraightLineTools(next);
    RegisterFibonacciTools(next);
    EXPECT_TRUE(next.LoadDefaults(path));
    EXPECT_EQ(Fib(*next.GetPrototype(line_tool::kExtension)).limitLength, 40);
    EXPECT_EQ(static_cast<CTrendLine&>(*next.GetPrototype(line_tool::kTrendLine)).constrain, 1);
    EXPECT_EQ(static_cast<CRectangleEllipseLine&>(*next.GetPrototype(line_tool::kEllipse)).shading, 0);
    EXPECT_EQ(next.GetPrototype(line_tool::kProfitLine)->Segment(2).profit->calculateFor, 0);
    // A prototype nobody edited still has its usual level after loading.
    EXPECT_DOUBLE_EQ(Fib(*next.GetPrototype(line_tool::kRetracement)).Level(1).level->level, 38.2);
}

// Levels are found by position: a record with a segment too few, or whose level row is a segment
// of another kind (it has no level to place), is refused rather than placed.
TEST_F(PlacedToolsTest, AFibonacciRecordWithOtherSegmentsIsRejected)
{
    // Each damage is applied to a correctly placed tool before saving, so the file itself is well
    // formed and only the tool's segments are wrong: one missing at the end, or row 4 turned into
    // a plain level.
    const std::function<void(CLineStudy&)> damages[] = {
        [](CLineStudy& tool) { tool.segments.pop_back(); },
        [](CLineStudy& tool) { Fib(tool).Level(4).kind = LineSegment::kPlainLevel; },
    };
    for (const auto& damage : damages)
    {
        auto tool = Place(line_tool::kRetracement, kRetrace);
        damage(*tool);
        flexi_test::TempFolder folder;
        const std::string path = folder.File("tool.dat");
        {
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
            tool->SaveTool(store);
            store.Close();
        }
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        ASSERT_NE(store.ReadNext(), nullptr); // the type record
        auto empty = tools.Create(line_tool::kRetracement, nullptr, -1, DBL_MIN, -1);
        // The refusal has to come from loading itself; no levels are computed or checked after it.
        EXPECT_FALSE(empty->LoadTool(store));
    }
}

// ---- Text notes ---------------------------------------------------------------------

TEST_F(PlacedToolsTest, TextNoteIsMadeOnlyWhenTheDialogIsConfirmed)
{
    // A refused prompt leaves no tool at all, so whoever creates a note must be ready for null.
    SetLineTextPrompt([](CWnd*, LineText&) { return false; });
    EXPECT_EQ(Create(line_tool::kText, 3, 100), nullptr);

    std::vector<std::string> offered;
    SetLineTextPrompt(
        [&offered](CWnd*, LineText& text)
        {
            // The offered lines are copied before they are replaced, so the test sees both what
            // the prompt started with, one empty line, and what it gave back.
            offered = text.lines;
            text.lines = {"Breakout"};
            return true;
        });
    auto note = Create(line_tool::kText, 3, 100);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(offered, std::vector<std::string>{""});
    EXPECT_EQ(note->Segment(0).kind, LineSegment::kText);
    EXPECT_EQ(note->Segment(0).text->lines, std::vector<std::string>{"Breakout"});
    EXPECT_EQ(note->Segment(0).second, (LinePoint{T(3), 100, 3}));

    // A double click switches between the text and the pin without a dialog.
    EXPECT_TRUE(note->OnDoubleClick(nullptr, &owner));
    EXPECT_EQ(note->Segment(0).text->collapsed, 1);
    EXPECT_TRUE(note->OnDoubleClick(nullptr, &owner));
    EXPECT_EQ(note->Segment(0).text->collapsed, 0);
}

// ---- Shading ------------------------------------------------------------------------

class ShadingTest : public PlacedToolsTest
{
protected:
    // The colour handed to the tool differs from the one on the bitmap. A fill that blended with
    // the pixels under it, and not with the given background, would therefore fail the checks.
    static constexpr COLORREF kBackground = RGB(255, 255, 255);
    static constexpr COLORREF kPaper = RGB(1, 2, 3);

    void SetUp() override
    {
        // The base set-up has to run as well, because it builds the axis and registers the tools
        // placed in these tests.
        PlacedToolsTest::SetUp();
        EnsureGuiApplication();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        // Wide enough for bars 0 to 11, the last centred at x 115, and as high as the value axis,
        // so tool positions can be used directly as pixels.
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 120, 200));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 120, 200, kPaper);
    }
    // Calls only the extra drawing step, so the pixels checked come from the shading.
    void Paint(CLineStudy& tool)
    {
        tool.DrawExtra(&dc, CRect(0, 0, 120, 200), valueAxis, &time, scale, static_cast<int>(kBackground));
    }
    // Uses the same blend function as the rest of the program, so its rounding need not be
    // repeated here. It fits only tools that keep the default shading colour.
    COLORREF Fill() const { return BlendColor(kBackground, RGB(51, 102, 204), 63); }

    CDC dc;
    CBitmap bitmap;
};

TEST_F(ShadingTest, RectangleIsFilledWithTheBlendedColourBetweenItsCorners)
{
    // Dragged up-left from bar 8, value 60 to bar 2, value 100: the fill is normalised.
    auto tool = Place(line_tool::kRectangle, {{8, 60}, {2, 100}});
    // The corners are at pixels (25, 100) and (85, 140). The checks take one point in the middle,
    // one just inside the top left corner, and points to the left, to the right and above.
    Paint(*tool);
    EXPECT_EQ(dc.GetPixel(X(5), Y(80)), Fill());
    EXPECT_EQ(dc.GetPixel(X(2) + 1, Y(100) + 1), Fill());
    EXPECT_EQ(dc.GetPixel(X(2) - 1, Y(80)), kPaper);
    EXPECT_EQ(dc.GetPixel(X(9), Y(80)), kPaper);
    EXPECT_EQ(dc.GetPixel(X(5), Y(110)), kPaper);

    static_cast<CRectangleEllipseLine&>(*tool).shading = 0;
    // The earlier fill is still on the bitmap and has to be painted over, or the check for no
    // shading would read it.
    dc.FillSolidRect(0, 0, 120, 200, kPaper);
    Paint(*tool);
    EXPECT_EQ(dc.GetPixel(X(5), Y(80)), kPaper);
}

// The first point is the centre and the second a corner. From bar 5 at 100 to bar 9 at 60 is 4
// bars and 40 in value, so the box spans bars 1 to 9 and values 60 to 140. Dragging to the
// opposite corner must give the same box.
TEST_F(ShadingTest, EllipseBoxIsMirroredRoundItsCentre)
{
    auto& proto = static_cast<CRectangleEllipseLine&>(*tools.GetPrototype(line_tool::kEllipse));
    EXPECT_EQ(proto.shading, 1);
    auto downRight = Place(line_tool::kEllipse, {{5, 100}, {9, 60}});
    auto upLeft = Place(line_tool::kEllipse, {{5, 100}, {1, 140}});
    const CRect box = static_cast<CRectangleEllipseLine&>(*downRight).FillBox(valueAxis, time, scale);
    EXPECT_EQ(box, CRect(X(1), Y(140), X(9), Y(60)));
    EXPECT_EQ(static_cast<CRectangleEllipseLine&>(*upLeft).FillBox(valueAxis, time, scale), box);

    Paint(*downRight);
    EXPECT_EQ(dc.GetPixel(X(5), Y(100)), Fill()); // the centre
    // The centre is at (55, 100) and both half axes are 40 pixels. This point is 30 off in each
    // direction, and 0.75² + 0.75² = 1.125 is more than 1, so it lies outside. The next one is 35
    // straight up, and 0.875² = 0.77 is inside.
    EXPECT_EQ(dc.GetPixel(X(2), Y(130)), kPaper); // a corner of the box lies outside the ellipse
    EXPECT_EQ(dc.GetPixel(X(5), Y(135)), Fill()); // inside, above the centre
}
} // namespace
