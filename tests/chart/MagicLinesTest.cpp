// The magic-lines tools on a chart: the pivot test, the square-root levels,
// the automatic scale and its bounds, the ranges above and below, the fan of
// the B variant, and their records.
#include "chart/tools/MagicLines.h"
#include "tests/chart/PriceToolFixture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace magiclinestest
{
namespace
{
using price_tool_test::Hlc;
using price_tool_test::PriceToolTest;

// The tests rely on the order of a tool's segments: 1 to 6 are the main levels, 7 to 12 the range
// above and 13 to 18 the range below.
class MagicLinesTest : public PriceToolTest
{
protected:
    // A tool clicked on bar i with the given scale, automatic scale off.
    std::unique_ptr<CQMLine> Place(int i, int exponent, int above = 0, int below = 0)
    {
        // The settings go on the prototype before Create, so the tool is made with them. With
        // autoScale on, the exponent given here could be replaced by a computed one.
        auto prototype = CQMLine::MakePrototype();
        auto& proto = static_cast<CQMLine&>(*prototype);
        proto.autoScale = 0;
        proto.exponent = exponent;
        proto.oneAbove = above;
        proto.oneBelow = below;
        // The click's value of 1.0 doubles as a marker: levels that could not be computed still
        // read 1.0, which the no-pivot test looks for.
        auto made = CQMLine::Create(*prototype, &owner, axis.IndexToTime(i), 1.0, i);
        return std::unique_ptr<CQMLine>(static_cast<CQMLine*>(made.release()));
    }
    static std::vector<double> Levels(const CQMLine& tool, int first)
    {
        std::vector<double> values;
        for (int k = first; k < first + 6; ++k)
            values.push_back(tool.Segment(k).first.value);
        return values;
    }
};

void ExpectLevels(const std::vector<double>& actual, const std::vector<double>& expected, const char* name)
{
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-9) << name << " level " << k;
}

TEST_F(MagicLinesTest, LevelsMoveAwayFromThePivotBySquareRootSteps)
{
    struct Case
    {
        const char* name;
        std::vector<Hlc> prices;
        std::vector<double> levels;
    };
    // Bars are high, low, close. A level is the square of the pivot's root plus a step for a low
    // pivot, minus the step for a high one, with steps 0.15, 0.25, 0.38, 0.5, 0.62 and 1. For 100
    // the first is 10.15^2 = 103.0225 or 9.85^2 = 97.0225, and the last 11^2 = 121 or 9^2 = 81.
    // Bar 2 is the last one loaded, so the pivot is judged without a later bar.
    const Case cases[] = {
        {"pivot low 100",
         {{110, 105, 107}, {112, 106, 108}, {108, 100, 104}},
         {103.0225, 105.0625, 107.7444, 110.25, 112.7844, 121}},
        {"pivot high 100",
         {{95, 90, 92}, {96, 91, 93}, {100, 99, 99}},
         {97.0225, 95.0625, 92.5444, 90.25, 87.9844, 81}},
    };
    for (const Case& c : cases)
    {
        Load(c.prices);
        auto tool = Place(2, 0);
        ExpectLevels(Levels(*tool, 1), c.levels, c.name);
        for (int k = 1; k <= 6; ++k)
        {
            EXPECT_EQ(tool->Segment(k).first.index, 2) << c.name;
            EXPECT_TRUE(tool->Segment(k).flags & LineSegment::kVisible) << c.name;
        }
    }
}

TEST_F(MagicLinesTest, ABarThatIsNoPivotOrAPivotAtOrBelowZeroLeavesTheLevels)
{
    // Bar 1 is neither extreme: its high of 105 lies between 110 and 104, and its low of 95
    // between 90 and 96.
    Load({{110, 90, 100}, {105, 95, 100}, {104, 96, 100}});
    auto tool = Place(1, 0);
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(tool->Segment(k).first.value, 1.0) << "no pivot, level " << k;

    // An oscillator below zero: its low pivot has no square root.
    price_tool_test::ValueSeries oscillator({-5, -6, -7});
    owner.commandId = 32900;
    owner.primary = &oscillator;
    auto onOscillator = Place(2, 0);
    onOscillator->autoScale = 1;
    onOscillator->Recompute(&owner);
    EXPECT_EQ(onOscillator->exponent, 0);
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(onOscillator->Segment(k).first.value, 1.0) << "negative pivot, level " << k;
}

TEST_F(MagicLinesTest, TheAutomaticScaleStaysWithinWhatTheRangeListShows)
{
    struct Case
    {
        const char* name;
        double pivot;
        double swing;
        int exponent;
    };
    // At exponent 0 the 0.25 and 0.38 steps up from 100 are 5.06 and 7.74 away, so 5.5 falls
    // between them; at exponent 1 they shrink to 1.59 and 2.42, which suits 2. Swings of 0 and
    // 1e12 suit no exponent, so the result has to stop at a bound.
    const Case cases[] = {
        {"no swing found", 100, NO_VALUE, 0},
        {"one swing between the 0.25 and 0.38 steps", 100, 5.5, 0},
        {"flat data: a swing of 0", 100, 0, CQMLine::kMaxExponent},
        {"a swing beyond any scale", 100, 1e12, CQMLine::kMinExponent},
        {"a large swing", 100, 50, -2},
        {"a small swing", 100, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQMLine::AutoExponent(c.pivot, c.swing), c.exponent) << c.name;

    // Flat bars through the whole computation: it ends, within the range.
    LoadCloses(std::vector<double>(80, 50.0));
    auto tool = Place(60, 0);
    tool->autoScale = 1;
    tool->Recompute(&owner);
    EXPECT_GE(tool->exponent, CQMLine::kMinExponent);
    EXPECT_LE(tool->exponent, CQMLine::kMaxExponent);
}

TEST_F(MagicLinesTest, RangesAboveAndBelowHaveTheirWidthsAndStopAtTheEndsOfTheScale)
{
    Load({{110, 105, 107}, {112, 106, 108}, {108, 100, 104}});
    auto tool = Place(2, 0, 1, 1);
    // Widths are set on the main levels alone; Recompute derives the others, half of 4 for the
    // range above and double for the range below.
    for (int k = 1; k <= 6; ++k)
        tool->Segment(k).style.width = 4;
    tool->Recompute(&owner);
    // One above: exponent 1, (sqrt(1000) + q)^2 / 10.
    EXPECT_NEAR(tool->Segment(7).first.value, std::pow(std::sqrt(1000.0) + 0.15, 2) / 10, 1e-9);
    // One below: exponent -1 and the last step of 1, which gives about 173.25.
    EXPECT_NEAR(tool->Segment(18).first.value, std::pow(std::sqrt(10.0) + 1.0, 2) * 10, 1e-9);
    EXPECT_EQ(tool->Segment(7).style.width, 2);
    EXPECT_EQ(tool->Segment(13).style.width, 8);
    EXPECT_TRUE(tool->Segment(12).flags & LineSegment::kVisible);
    EXPECT_TRUE(tool->Segment(18).flags & LineSegment::kVisible);

    // Segments 7 to 12 were visible a moment ago, so Recompute has to clear their flags. The later
    // move to the lowest exponent has to bring them back while it hides 13 to 18.
    tool->exponent = CQMLine::kMaxExponent;
    tool->Recompute(&owner);
    for (int k = 7; k <= 12; ++k)
        EXPECT_EQ(tool->Segment(k).flags, 0) << "above the top of the scale, " << k;
    EXPECT_TRUE(tool->Segment(13).flags & LineSegment::kVisible);
    tool->exponent = CQMLine::kMinExponent;
    tool->Recompute(&owner);
    for (int k = 13; k <= 18; ++k)
        EXPECT_EQ(tool->Segment(k).flags, 0) << "below the bottom of the scale, " << k;
    EXPECT_TRUE(tool->Segment(7).flags & LineSegment::kVisible);
}

TEST_F(MagicLinesTest, TheFanOfMagicLinesBPerMode)
{
    LoadCloses(std::vector<double>(30, 100.0));
    auto prototype = CQMBLine::MakePrototype();
    auto made = CQMBLine::Create(*prototype, &owner, axis.IndexToTime(10), 100, 10);
    auto& tool = static_cast<CQMBLine&>(*made);
    tool.OnMouseUp(&owner, valueAxis, &axis, axis.IndexToTime(20), 110, 20, 0, 0, 0);
    // Normal: from E (bar 10, 100) through (bar 20 + 10k, 110), drawn from bar 20.
    for (int k = 1; k <= 5; ++k)
    {
        // The drag spans 10 bars and 10 in value. For k = 1 the line aims at (30, 110) and stands
        // at 100 + 100 / 20 = 105 on bar 20; for k = 5 the far bar is 70 and the value about
        // 101.67.
        const LineSegment& fan = tool.Segment(1 + k);
        EXPECT_EQ(fan.second.index, 20 + 10 * k);
        EXPECT_DOUBLE_EQ(fan.second.value, 110);
        EXPECT_EQ(fan.first.index, 20);
        EXPECT_NEAR(fan.first.value, 100 + 10.0 * 10 / (10 * k + 10), 1e-9);
        EXPECT_EQ(fan.flags, LineSegment::kVisible);
    }
    // Segment 1 ends where the last visible fan line begins: here the fifth, at about 101.67, and
    // in hybrid mode the third, which is segment 4.
    EXPECT_NEAR(tool.Segment(1).second.value, tool.Segment(6).first.value, 1e-12);

    tool.mode = CQMBLine::kHybrid;
    tool.Recompute(&axis);
    tool.ShowFan();
    EXPECT_EQ(tool.Segment(2).second.index, 30);
    EXPECT_EQ(tool.Segment(3).second.index, 50);
    EXPECT_DOUBLE_EQ(tool.Segment(3).second.value, 112.5);
    EXPECT_EQ(tool.Segment(4).second.index, 70);
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(tool.Segment(k).flags, k <= 4 ? LineSegment::kVisible : 0) << k;
    EXPECT_NEAR(tool.Segment(1).second.value, tool.Segment(4).first.value, 1e-12);

    // Both points on one bar: the distance counts as one bar.
    tool.mode = CQMBLine::kNormal;
    // A distance of zero would put the far ends on bar 10 as well. Counted as one bar, they fall
    // on 10 + k, so 11 for the first line and 15 for the fifth.
    tool.Segment(0).second = Bar(10, 110);
    tool.Recompute(&axis);
    EXPECT_EQ(tool.Segment(2).second.index, 11);
    EXPECT_EQ(tool.Segment(6).second.index, 15);
}

TEST_F(MagicLinesTest, BothToolsSavedAndReloaded)
{
    Load({{110, 105, 107}, {112, 106, 108}, {108, 100, 104}});
    // Above and below differ, so a record that mixed up the two flags would be caught.
    auto tool = Place(2, 0, 1, 0);
    CQMLine read;
    RoundTrip(*tool, read);
    EXPECT_EQ(read.exponent, 0);
    EXPECT_EQ(read.autoScale, 0);
    EXPECT_EQ(read.oneAbove, 1);
    EXPECT_EQ(read.oneBelow, 0);
    price_tool_test::ExpectSameSegments(*tool, read);
    EXPECT_EQ(read.Segment(3).level->level, 0.38);

    auto prototype = CQMBLine::MakePrototype();
    static_cast<CQMBLine&>(*prototype).mode = CQMBLine::kExtended;
    auto fan = CQMBLine::Create(*prototype, &owner, axis.IndexToTime(0), 100, 0);
    fan->OnMouseUp(&owner, valueAxis, &axis, axis.IndexToTime(2), 104, 2, 0, 0, 0);
    CQMBLine readFan;
    RoundTrip(*fan, readFan);
    EXPECT_EQ(readFan.mode, CQMBLine::kExtended);
    price_tool_test::ExpectSameSegments(*fan, readFan);
}
} // namespace
} // namespace magiclinestest
