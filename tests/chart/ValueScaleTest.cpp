// Value scales: the range record with its badges and its stored group, and
// the axis renderer's mapping, tick steps, range changes and drawing.
#include "chart/VerticalPriceScale.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using flexi_test::Bytes;
using flexi_test::TempFolder;

// An axis whose plot starts at row 10 and is 100 rows high.
class AxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        axis.top = 10;
        axis.height = 100;
        axis.AddScale(&scale);
    }
    CVerticalPriceScale axis;
    ValueScale scale;
};

// ---- Tick steps ------------------------------------------------------------

struct TickCase
{
    const char* name;
    int formatCode;
    double max;
    double min;
    int labels; // room for this many labels (label height 10, 15 rows each)
    double step;
    double topTick;
};

class TickStepTest : public ::testing::TestWithParam<TickCase>
{
};

TEST_P(TickStepTest, StepAndTopTickFollowTheCodesSequence)
{
    const TickCase& c = GetParam();
    CVerticalPriceScale axis;
    axis.height = c.labels * 15;
    ValueScale scale;
    scale.formatCode = c.formatCode;
    scale.SetRange(c.max, c.min);
    axis.ComputeTicks(scale, 10);
    EXPECT_NEAR(scale.tickStep, c.step, std::abs(c.step) * 1e-9);
    EXPECT_NEAR(scale.topTick, c.topTick, std::abs(c.step) * 1e-6);
    EXPECT_FALSE(scale.dirty);
}

INSTANTIATE_TEST_SUITE_P(Codes, TickStepTest,
                         ::testing::Values(
                             // 0.01 -> 0.05 -> 0.1 reaches the target 0.1.
                             TickCase{"TenLabels", 2, 1.0, 0.0, 10, 0.1, 1.0},
                             // 0.01, 0.05, 0.1, 0.25, 0.5 for a target of 0.333.
                             TickCase{"ThreeLabels", 2, 1.0, 0.0, 3, 0.5, 1.0},
                             // The sequence reaches 0.5, wider than the range: one step back.
                             TickCase{"StepBackInsideTheSpan", 2, 0.3, 0.0, 1, 0.25, 0.25},
                             // Thirty-seconds double up to a quarter.
                             TickCase{"Fractions", 5032, 1.0, 0.0, 5, 0.25, 1.0},
                             // A span below the tick size halves the tick.
                             TickCase{"SpanBelowTick", 2, 1.004, 1.0, 10, 0.005, 1.0},
                             // A negative maximum: the highest tick at or below it.
                             TickCase{"NegativeMax", 0, -3.7, -10.0, 10, 1.0, -4.0},
                             TickCase{"NegativeMultiple", 0, -4.0, -10.0, 10, 1.0, -4.0},
                             // Huge and tiny ranges keep the 1, 2.5, 5 rhythm.
                             TickCase{"Huge", 2, 8e8, 0.0, 10, 1e8, 8e8},
                             TickCase{"Tiny", 6, 1.000008, 1.0, 10, 1e-6, 1.000008},
                             // An empty range (a flat series) still gets a step.
                             TickCase{"ZeroSpan", 2, 5.0, 5.0, 10, 0.005, 5.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NiceStepBelow, AnswersTheSequenceElementJustBelowTheValue)
{
    struct Case
    {
        double value;
        int code;
        double expected;
    };
    const Case cases[] = {
        {0.3, 2, 0.25},                        // 0.01, 0.05, 0.1, 0.25 | 0.5
        {0.5, 2, 0.25},                        // an element itself gives the one below it
        {0.07, 2, 0.05},                       //
        {0.01, 2, 0.005},                      // at the tick size: half of it
        {0.001, 2, 0.005}, {0.2, 5032, 0.125}, // 1/32 doubling: 0.125 | 0.25
        {1000, 0, 500},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(NiceStepBelow(c.value, c.code), c.expected, c.expected * 1e-9)
            << c.value << " code " << c.code;
}

TEST_F(AxisTest, OnlyDirtyScalesGetNewTicks)
{
    ValueScale other;
    axis.AddScale(&other);
    axis.ComputeAllTicks(10);
    EXPECT_FALSE(axis.UpdateTicks(10)) << "nothing changed since";

    other.SetRange(50, 0);
    other.tickStep = 123; // would be replaced only by a recomputation
    scale.tickStep = 456;
    EXPECT_TRUE(axis.UpdateTicks(10));
    EXPECT_EQ(scale.tickStep, 456);
    EXPECT_NE(other.tickStep, 123);

    other.SetRange(50, 0);
    EXPECT_FALSE(other.dirty) << "setting the same range again is no change";
}

TEST_F(AxisTest, PaneHeightLeavesRoomForHalfALabelAndAMargin)
{
    axis.topMargin = 3;
    axis.bottomMargin = 4;
    axis.extraMargin = 1;
    axis.SetPaneHeight(200, 12);
    EXPECT_EQ(axis.top, 3 + 1 + 12 + 2);
    EXPECT_EQ(axis.height, 200 - 2 * (12 + 1 + 2) - 4 - 3);
    axis.SetPaneHeight(10, 12);
    EXPECT_EQ(axis.height, 1) << "never below one row";
}

// ---- Mapping -----------------------------------------------------------------

struct MappingCase
{
    const char* name;
    bool logarithmic;
    bool inverted;
    double max;
    double min;
    double value;
    int row;
};

class MappingTest : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P(MappingTest, ValueMapsToItsRow)
{
    const MappingCase& c = GetParam();
    CVerticalPriceScale axis;
    axis.top = 10;
    axis.height = 100;
    axis.logarithmic = c.logarithmic;
    ValueScale scale;
    scale.inverted = c.inverted ? 1 : 0;
    scale.SetRange(c.max, c.min);
    EXPECT_EQ(axis.ValueToY(scale, c.value), c.row);
    EXPECT_NEAR(axis.ValueToYExact(scale, c.value), c.row, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Axes, MappingTest,
                         ::testing::Values(MappingCase{"LinearMax", false, false, 200, 100, 200, 10},
                                           MappingCase{"LinearMin", false, false, 200, 100, 100, 110},
                                           MappingCase{"LinearMiddle", false, false, 200, 100, 150, 60},
                                           MappingCase{"LinearAbove", false, false, 200, 100, 250, -40},
                                           MappingCase{"InvertedMax", false, true, 200, 100, 200, 109},
                                           MappingCase{"InvertedMin", false, true, 200, 100, 100, 9},
                                           MappingCase{"LogMax", true, false, 1000, 10, 1000, 10},
                                           MappingCase{"LogMiddle", true, false, 1000, 10, 100, 60},
                                           MappingCase{"LogMin", true, false, 1000, 10, 10, 110},
                                           MappingCase{"LogInverted", true, true, 1000, 10, 1000, 109},
                                           // An empty range shows its value in the middle of the plot.
                                           MappingCase{"ZeroSpan", false, false, 5, 5, 5, 60},
                                           MappingCase{"ZeroLogSpan", true, false, 5, 5, 5, 60},
                                           // Huge and tiny ranges.
                                           MappingCase{"Huge", false, false, 1e300, -1e300, 0, 60},
                                           MappingCase{"Tiny", false, false, 1e-300, 0, 0.5e-300, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AxisTest, ValuesFarOutsideAnyRangeStayUsableRows)
{
    scale.SetRange(5, 5);
    EXPECT_EQ(axis.ValueToY(scale, 6), axis.top - CVerticalPriceScale::kFarRow);
    EXPECT_EQ(axis.ValueToY(scale, 4), axis.top + CVerticalPriceScale::kFarRow);
    scale.SetRange(1e-300, 0);
    EXPECT_EQ(axis.ValueToY(scale, 1e300), axis.top - CVerticalPriceScale::kFarRow);
    EXPECT_EQ(axis.ValueToY(scale, std::nan("")), axis.top + axis.height / 2);
}

// A range from values that overflowed cannot be mapped, and a save would keep it: the scale keeps
// the range it had.
TEST(ValueScaleRange, ARangeThatIsNotFiniteKeepsTheOneBefore)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double ranges[][2] = {{inf, 0}, {10, -inf}, {std::nan(""), 0}, {DBL_MAX, -DBL_MAX}};
    for (const auto& range : ranges)
    {
        ValueScale scale;
        scale.SetRange(10, 2);
        scale.dirty = false;
        scale.SetRange(range[0], range[1]);
        EXPECT_TRUE(scale.HasRange(10, 2)) << range[0] << " " << range[1];
        EXPECT_FALSE(scale.dirty);
    }
}

TEST_F(AxisTest, LogAxisPutsNonPositiveValuesOnOneRowFarBelow)
{
    axis.logarithmic = true;
    scale.SetRange(100, 0);
    EXPECT_DOUBLE_EQ(scale.logMin, std::log10(DBL_MIN));
    const int zeroRow = axis.ValueToY(scale, 0);
    EXPECT_EQ(axis.ValueToY(scale, -5), zeroRow);
    EXPECT_EQ(zeroRow, axis.top + axis.height);
    EXPECT_LT(axis.ValueToY(scale, 1), zeroRow);
}

TEST_F(AxisTest, EveryPlotRowReadsBackToItself)
{
    for (bool logarithmic : {false, true})
    {
        for (int inverted : {0, 1})
        {
            axis.logarithmic = logarithmic;
            scale.inverted = inverted;
            scale.SetRange(500, 2);
            for (int y = axis.top; y < axis.top + axis.height; ++y)
                EXPECT_EQ(axis.ValueToY(scale, axis.YToValue(scale, y)), y)
                    << "log " << logarithmic << " inverted " << inverted;
        }
    }
}

TEST_F(AxisTest, PixelsToSpanReadsLinearly)
{
    scale.SetRange(300, 100);
    EXPECT_DOUBLE_EQ(axis.PixelsToSpan(scale, 25), 50);
    axis.logarithmic = true;
    EXPECT_DOUBLE_EQ(axis.PixelsToSpan(scale, 25), 50);
}

// ---- Ranges ------------------------------------------------------------------

TEST_F(AxisTest, SharedAxisCopiesTheFirstRangeOthersKeepTheirOwn)
{
    ValueScale second;
    second.SetRange(7, 3);
    axis.AddScale(&second);
    axis.AddScale(&second);
    ASSERT_EQ(axis.scales.size(), 2u) << "a listed scale is not added twice";

    EXPECT_TRUE(axis.IncludeValue(150));
    EXPECT_EQ(scale.max, 150);
    EXPECT_TRUE(second.HasRange(150, 0));
    EXPECT_FALSE(axis.IncludeValue(20)) << "inside the range";
    EXPECT_FALSE(axis.IncludeValue(DBL_MIN)) << "the missing value";
    EXPECT_FALSE(axis.IncludeValue(INFINITY));
    EXPECT_TRUE(axis.IncludeValue(-3));
    EXPECT_TRUE(second.HasRange(150, -3));

    axis.shared = false;
    second.SetRange(7, 3);
    axis.SetRange(90, 10);
    EXPECT_TRUE(second.HasRange(7, 3));
    EXPECT_TRUE(scale.autoScale) << "SetRange leaves auto-scale alone";

    axis.SetValueRange(60, 40);
    EXPECT_TRUE(second.HasRange(60, 40));
    EXPECT_FALSE(scale.autoScale);
    EXPECT_FALSE(second.autoScale);
    EXPECT_FALSE(axis.GetAutoFit());

    second.SetRange(80, 45);
    EXPECT_EQ(axis.GetValueRange(), std::make_pair(40.0, 80.0));
    axis.RemoveScale(&second);
    axis.RemoveScale(&scale);
    EXPECT_EQ(axis.GetValueRange(), std::make_pair(0.0, 1.0));
    EXPECT_FALSE(axis.DragMove(10, 20));
    EXPECT_FALSE(axis.IncludeValue(1e9));
}

TEST_F(AxisTest, DraggingSlidesOrStretchesTheRange)
{
    ValueScale second;
    axis.AddScale(&second);
    scale.SetRange(200, 100); // one row is one unit
    scale.dirty = false;
    second.dirty = false;

    EXPECT_FALSE(axis.DragMove(40, 40));
    EXPECT_FALSE(scale.dirty) << "an unmoved mouse changes nothing";
    EXPECT_FALSE(second.dirty);

    EXPECT_TRUE(axis.DragMove(40, 50)); // dragged down: the range moves up by 10
    EXPECT_TRUE(scale.HasRange(210, 110));
    EXPECT_TRUE(second.HasRange(210, 110));

    EXPECT_TRUE(axis.DragStretch(50, 40)); // up: the range narrows by 10 on each side
    EXPECT_TRUE(scale.HasRange(200, 120));
    EXPECT_TRUE(scale.autoScale) << "the price-scale pane clears it, not the drag";
}

// ---- Badges ------------------------------------------------------------------

TEST(ValueScaleBadges, RecordsAreReusedFromPassToPass)
{
    ValueScale scale;
    ASSERT_EQ(scale.GetBadgeCount(), 1);
    EXPECT_EQ(scale.usedBadges, 0);
    EXPECT_EQ(scale.AddBadge(DBL_MIN, 2, 0, 0), -1);
    scale.KeepFirstBadge();
    EXPECT_EQ(scale.AddBadge(10, 2, RGB(1, 2, 3), RGB(4, 5, 6)), 1);
    EXPECT_EQ(scale.AddBadge(11, 2, 0, 0), 2);
    EXPECT_EQ(scale.GetBadgeCount(), 3);

    scale.KeepFirstBadge(); // the next pass writes over the same records
    EXPECT_EQ(scale.AddBadge(12, 3, 0, 0), 1);
    EXPECT_EQ(scale.GetBadgeCount(), 3);
    EXPECT_EQ(scale.GetBadge(1)->value, 12);

    scale.SetBadge(5, 1, 1, 1, 1); // beyond the records: nothing
    EXPECT_EQ(scale.GetBadgeCount(), 3);
    scale.SetBadge(2, 99, 4, RGB(9, 9, 9), 0);
    EXPECT_EQ(scale.GetBadge(2)->formatCode, 4);

    scale.ClearBadges();
    EXPECT_EQ(scale.GetBadgeCount(), 0);
    EXPECT_EQ(scale.AddBadge(1, 2, 0, 0), 0);
}

TEST_F(AxisTest, CursorValueIsBadgeZeroOfEveryScale)
{
    ValueScale second;
    second.formatCode = 4;
    second.SetRange(20, 10);
    axis.AddScale(&second);
    scale.SetRange(200, 100);
    axis.SetCursorValue(60, RGB(1, 1, 1), RGB(2, 2, 2));
    EXPECT_DOUBLE_EQ(scale.GetBadge(0)->value, 150);
    EXPECT_DOUBLE_EQ(second.GetBadge(0)->value, 15);
    EXPECT_EQ(second.GetBadge(0)->formatCode, 4);
    EXPECT_EQ(second.GetBadge(0)->fillColor, RGB(2, 2, 2));
    axis.ClearCursorValue();
    EXPECT_EQ(scale.GetBadge(0)->value, DBL_MIN);
}

// ---- Stored group -------------------------------------------------------------

class ValueScaleStore : public ::testing::Test
{
protected:
    void WriteBytes(const Bytes& bytes) { flexi_test::WriteFileBytes(path, bytes.bytes); }
    void Load(ValueScale& scale)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        scale.Load(store);
    }
    static std::uint64_t Bits(double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    TempFolder folder;
    std::string path = folder.File("scale.kvs");
};

TEST_F(ValueScaleStore, RoundTripsFlagsAndRangeInItsTagOrder)
{
    ValueScale saved;
    saved.inverted = 1;
    saved.autoScale = false;
    saved.SetRange(123.5, -4.25);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        saved.Save(store);
        store.Close();
    }
    const Bytes expected =
        Bytes().Begin().Int(114, 1).Int(225, 0).Double(160, Bits(123.5)).Double(159, Bits(-4.25)).End();
    EXPECT_EQ(flexi_test::ReadFileBytes(path), expected.bytes);

    ValueScale loaded;
    Load(loaded);
    EXPECT_EQ(loaded.inverted, 1);
    EXPECT_FALSE(loaded.autoScale);
    EXPECT_TRUE(loaded.HasRange(123.5, -4.25));
    EXPECT_DOUBLE_EQ(loaded.span, 127.75);
    EXPECT_TRUE(loaded.dirty);
}

TEST_F(ValueScaleStore, RangeNeedsBothFiniteBounds)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool rangeTaken;
    };
    const Case cases[] = {
        {"max only", Bytes().Begin().Double(160, Bits(50)).End(), false},
        {"not finite", Bytes().Begin().Double(160, Bits(INFINITY)).Double(159, Bits(1)).End(), false},
        {"reversed order and an unknown tag",
         Bytes().Begin().Int(999, 7).Double(159, Bits(2)).Double(160, Bits(50)).End(), true},
    };
    for (const Case& c : cases)
    {
        WriteBytes(c.bytes);
        ValueScale scale;
        scale.SetRange(9, 8);
        Load(scale);
        EXPECT_EQ(scale.HasRange(50, 2), c.rangeTaken) << c.name;
        EXPECT_EQ(scale.HasRange(9, 8), !c.rangeTaken) << c.name;
    }
}

// ---- Drawing ------------------------------------------------------------------

class AxisDrawing : public ui_tests::MemoryDc
{
protected:
    void SetUp() override
    {
        MemoryDc::SetUp();
        axis.top = 5;
        axis.height = 50;
        axis.AddScale(&scale);
        scale.formatCode = 0;
        scale.SetRange(50, 0); // one row per unit
    }
    // Rows of column x that are not white.
    std::vector<int> MarkedRows(int x)
    {
        std::vector<int> rows;
        for (int y = 0; y < 60; ++y)
            if (dc.GetPixel(x, y) != ui_tests::kWhite)
                rows.push_back(y);
        return rows;
    }
    CVerticalPriceScale axis;
    ValueScale scale;
};

TEST_F(AxisDrawing, GridLinesAtEveryTickOfTheFirstScale)
{
    scale.tickStep = 10;
    scale.topTick = 50;
    ValueScale second;
    second.SetRange(50, 0);
    second.tickStep = 25;
    second.topTick = 50;
    axis.AddScale(&second);
    axis.shared = true;
    EXPECT_EQ(axis.DrawGridLines(&dc, ui_tests::kRed, CRect(2, 1, 20, 60)), 2);
    // Ticks 50..0 at rows 5..55, plus the rectangle's top of 1.
    EXPECT_EQ(MarkedRows(10), (std::vector<int>{6, 16, 26, 36, 46, 56}));
    EXPECT_EQ(dc.GetPixel(1, 6), ui_tests::kWhite);
    EXPECT_EQ(dc.GetPixel(20, 6), ui_tests::kWhite) << "the right edge is excluded";

    dc.FillSolidRect(0, 0, 60, 60, ui_tests::kWhite);
    axis.shared = false;
    axis.DrawAllGridLines(&dc, ui_tests::kRed, CRect(0, 0, 20, 60));
    EXPECT_EQ(MarkedRows(10), (std::vector<int>{5, 15, 25, 30, 35, 45, 55}));
}

TEST_F(AxisDrawing, TickLoopEndsWhenTheStepVanishesInTheValues)
{
    scale.SetRange(1e20, 0);
    scale.tickStep = 0.005; // left over from an earlier, tiny range
    scale.topTick = 1e20;
    axis.DrawGridLines(&dc, ui_tests::kRed, CRect(0, 0, 20, 60));
    EXPECT_GT(axis.DrawTickLabels(&dc, ui_tests::kRed, 10, 0), 0);
}

TEST_F(AxisDrawing, CrosshairLineOnlyWithACursorValue)
{
    axis.DrawLastValueLine(&dc, ui_tests::kRed, CRect(0, 100, 20, 60));
    EXPECT_TRUE(MarkedRows(10).empty());
    axis.SetCursorValue(30, 0, 0);
    axis.DrawLastValueLine(&dc, ui_tests::kRed, CRect(0, 100, 20, 60));
    EXPECT_EQ(MarkedRows(10), (std::vector<int>{30})) << "the rectangle's top is not added";
}

TEST_F(AxisDrawing, TickLabelsAnswerTheWidestText)
{
    scale.tickStep = 25;
    scale.topTick = 50;
    const int widest = axis.DrawTickLabels(&dc, ui_tests::kRed, 10, 2);
    EXPECT_EQ(widest, dc.GetTextExtent("50").cx);
    EXPECT_EQ(CVerticalPriceScale().DrawTickLabels(&dc, ui_tests::kRed, 10, 2), 0) << "no scales";
}

// A badge's band hides only part of a label under it; what shows of the label reads as a clash
// with the badge's text (the oscillator panes' level badges): such a label is left out.
TEST_F(AxisDrawing, TickLabelsUnderABadgeAreLeftOut)
{
    scale.tickStep = 25;
    scale.topTick = 50;
    scale.KeepFirstBadge();
    scale.AddBadge(26, 0, 0, RGB(0, 0, 255)); // 1: near the label of 25 (row 30)
    const auto redIn = [&](int top, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 40; ++x)
                count += dc.GetPixel(x, y) == ui_tests::kRed ? 1 : 0;
        return count;
    };
    axis.DrawTickLabels(&dc, ui_tests::kRed, 10, 2, 1);
    EXPECT_EQ(redIn(24, 37), 0) << "the label of 25";
    EXPECT_GT(redIn(0, 12), 0) << "the label of 50";
    EXPECT_GT(redIn(48, 60), 0) << "the label of 0";

    dc.FillSolidRect(0, 0, 60, 60, ui_tests::kWhite);
    axis.DrawTickLabels(&dc, ui_tests::kRed, 10, 2, 2);
    EXPECT_GT(redIn(24, 37), 0) << "no badge from index 2 on";
    scale.showBadges = false;
    dc.FillSolidRect(0, 0, 60, 60, ui_tests::kWhite);
    axis.DrawTickLabels(&dc, ui_tests::kRed, 10, 2, 1);
    EXPECT_GT(redIn(24, 37), 0) << "badges not shown";
}

TEST_F(AxisDrawing, BadgesMoveOffEachOtherAndFixedSlotsIgnoreValues)
{
    const COLORREF blue = RGB(0, 0, 255);
    const COLORREF green = RGB(0, 255, 0);
    scale.KeepFirstBadge();
    scale.AddBadge(20, 0, 0, green);                     // 1: row 35, band 30..39
    scale.AddBadge(18, 0, 0, blue);                      // 2: wants 32..41, moves below badge 1
    scale.AddBadge(999, kFixedSlotBadgeFormat, 0, blue); // 3: slot 3, band 20..29
    axis.SetCursorValue(35, 0, ui_tests::kRed);          // 0: value 20, on top of all

    const CRect clip(0, 0, 40, 60);
    axis.DrawBadges(&dc, clip, 10, 1, 0);
    EXPECT_EQ(dc.GetPixel(39, 20), blue) << "the fixed slot from row 20";
    EXPECT_EQ(dc.GetPixel(39, 19), ui_tests::kWhite);
    EXPECT_EQ(dc.GetPixel(39, 30), green);
    EXPECT_EQ(dc.GetPixel(39, 39), green) << "badge 1 whole";
    EXPECT_EQ(dc.GetPixel(39, 40), blue) << "badge 2 right under it";
    EXPECT_EQ(dc.GetPixel(39, 49), blue);
    EXPECT_EQ(dc.GetPixel(39, 50), ui_tests::kWhite);
    EXPECT_EQ(dc.GetPixel(40, 33), ui_tests::kWhite) << "filled up to the clip's right edge";

    axis.DrawBadges(&dc, clip, 10, 0, 0);
    EXPECT_EQ(dc.GetPixel(39, 33), ui_tests::kRed) << "the crosshair badge on top";
    EXPECT_EQ(dc.GetPixel(39, 45), blue) << "and it moves nothing";

    dc.FillSolidRect(0, 0, 60, 60, ui_tests::kWhite);
    axis.DrawBadges(&dc, CRect(0, 50, 40, 60), 10, 0, 0);
    EXPECT_TRUE(MarkedRows(39).empty()) << "bands outside the clip are skipped";

    scale.showBadges = false;
    axis.DrawBadges(&dc, clip, 10, 0, 0);
    EXPECT_TRUE(MarkedRows(39).empty());
}

// The bars' last price and an overlay study's values on their own scales of one axis: a
// study's badge that would cover one placed before it moves by at most a label height to a
// free row that keeps the values' order, else it is left out; the price always shows. The
// tick labels under a placed band are left out.
TEST_F(AxisDrawing, LaterBadgesGiveWayInValueOrderOrAreLeftOut)
{
    ValueScale study;
    study.SetRange(50, 0);
    study.formatCode = 0;
    axis.AddScale(&study);
    struct Case
    {
        const char* name;
        double last;
        std::vector<double> lines;
        std::vector<int> rows; // band tops of the badges shown: the price's, then the lines'
    };
    const Case cases[] = {
        {"a line a little below", 25, {24}, {25, 35}},
        {"a line a little above", 25, {27}, {25, 15}},
        {"the same value: one badge", 25, {25}, {25}},
        {"far apart: both where they are", 40, {10}, {10, 40}},
        {"at the plot's bottom edge", 0, {1}, {50, 40}},
        {"at its top edge", 50, {49}, {0, 10}},
        // 26 takes the row above the price; 24 the row below; 25.5 finds no row that keeps
        // the order, and 22 none within a label height.
        {"a crowd near the price", 25, {26, 24, 25.5, 22}, {25, 15, 35}},
        {"a band of lines on their own rows", 25, {45, 35, 15, 5}, {25, 5, 15, 35, 45}},
    };
    for (const Case& c : cases)
    {
        scale.KeepFirstBadge();
        scale.AddBadge(c.last, 0, 0, ui_tests::kRed);
        study.KeepFirstBadge();
        for (const double value : c.lines)
            study.AddBadge(value, 0, 0, RGB(0, 0, 255));
        std::vector<int> rows;
        for (const auto& placed : axis.PlaceBadges(10, 1))
            rows.push_back(placed.y);
        EXPECT_EQ(rows, c.rows) << c.name;
        ASSERT_FALSE(rows.empty()) << c.name;
        EXPECT_EQ(axis.PlaceBadges(10, 1).front().scale, &scale) << c.name << ": the price first";
        for (const int row : rows)
            EXPECT_TRUE(axis.BadgeCovers(row, 10, 1)) << c.name << ": labels under a band are left out";
    }
}

// A price pane with an average, three bands and a cone: the badges keep the order of their
// values, each beside its value, the price's among them, labels show between them, and every
// badge reads in the symbol's own decimals rather than the finer ones of the studies.
TEST_F(AxisDrawing, ACrowdedPriceAxisKeepsItsLabelsAndTheSymbolsDecimals)
{
    // 250 rows for 50 units: five rows a unit, a tick label every 50 rows.
    axis.paneHeight = 300;
    axis.height = 250;
    scale.formatCode = 2;
    scale.tickStep = 10;
    scale.topTick = 50;
    ValueScale average, bands, cone;
    std::vector<ValueScale*> studies = {&average, &bands, &cone};
    for (ValueScale* study : studies)
    {
        study->formatCode = 4;
        study->SetRange(50, 0);
        study->KeepFirstBadge();
        axis.AddScale(study);
    }
    axis.shared = true;
    scale.KeepFirstBadge();
    scale.AddBadge(25.004, 2, 0, ui_tests::kRed);
    average.AddBadge(24.987, 4, 0, RGB(0, 0, 255));
    for (const double value : {33.0, 24.5, 16.0})
        bands.AddBadge(value, 4, 0, RGB(0, 0, 255));
    for (const double value : {44.0, 6.0, 38.0, 12.0, 30.0, 20.0})
        cone.AddBadge(value, 4, 0, RGB(0, 0, 255));
    const auto placed = axis.PlaceBadges(10, 1);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed.front().scale, &scale);
    std::vector<std::pair<double, int>> shown; // value, band top
    for (const auto& badge : placed)
    {
        const double value = badge.scale->GetBadge(badge.index)->value;
        const int wanted = axis.ValueToY(*badge.scale, value) - 5;
        EXPECT_LE(std::abs(badge.y - wanted), 10) << value << " beside its value";
        shown.emplace_back(value, badge.y);
    }
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (std::size_t i = 1; i < shown.size(); ++i)
    {
        EXPECT_GT(shown[i - 1].first, shown[i].first) << "top to bottom in value order";
        EXPECT_GE(shown[i].second, shown[i - 1].second + 10) << "no band covers another";
    }
    EXPECT_EQ(shown.size(), 10u) << "the average's badge, on the price's row, left out";
    int labelsShown = 0;
    for (double tick = 50; tick >= 0; tick -= 10)
        labelsShown += axis.BadgeCovers(axis.ValueToY(scale, tick) - 5, 10, 1) ? 0 : 1;
    EXPECT_GE(labelsShown, 4) << "the labels between the badges show";

    for (const ValueScale* study : studies)
    {
        std::string text;
        FormatPrice(text, study->GetBadge(1)->value, axis.BadgeFormat(*study, *study->GetBadge(1)));
        EXPECT_EQ(text.find('.') + 3, text.size()) << text << ": two decimals";
    }
    axis.shared = false;
    EXPECT_EQ(axis.BadgeFormat(average, *average.GetBadge(1)), 4) << "its own axis: its own decimals";
}

// A value in the margin beside the plot (a study's line above the bars' range) wants a band
// that reaches past the pane's edge: it is drawn whole inside the pane, and a second one gives
// way inside the pane too. Bands wholly outside stay out of sight.
TEST_F(AxisDrawing, BadgesStayWholeInsideThePane)
{
    axis.paneHeight = 60; // the plot spans rows 5..54
    struct Case
    {
        const char* name;
        std::vector<double> values;
        std::vector<int> rows; // each band's top
    };
    const Case cases[] = {
        {"in the top margin", {54}, {0}},
        {"two in the top margin: the second below the first", {54, 53}, {0, 10}},
        {"in the bottom margin", {-4}, {50}},
        {"two in the bottom margin: the second above", {-4, -3}, {50, 40}},
        {"inside the plot: where it is", {30}, {20}},
        {"far above the axis: out of sight", {200}, {-150}},
        {"the cursor's in the top margin", {}, {0}},
    };
    for (const Case& c : cases)
    {
        scale.KeepFirstBadge();
        for (const double value : c.values)
            scale.AddBadge(value, 0, 0, ui_tests::kRed);
        if (c.values.empty())
            axis.SetCursorValue(1, 0, ui_tests::kRed);
        else
            axis.ClearCursorValue();
        std::vector<int> rows;
        for (const auto& placed : axis.PlaceBadges(10, c.values.empty() ? 0 : 1))
            rows.push_back(placed.y);
        EXPECT_EQ(rows, c.rows) << c.name;
    }
    axis.ClearCursorValue();

    // Drawn whole: all ten rows of the band at the top edge.
    scale.KeepFirstBadge();
    scale.AddBadge(54, 0, 0, ui_tests::kRed);
    axis.DrawBadges(&dc, CRect(0, 0, 40, 60), 10, 1, 0);
    EXPECT_EQ(MarkedRows(39), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}
} // namespace
