// The Used study: the close's place in the last swing range, the swing at
// the newest two bars left out, the signal that colours the line without a
// break, the range with 0 and the bands, its record, factory entry and the
// dialog's length check and presets.
#include "studies/classic/Used.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropUsed.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/BarDrawingTestSupport.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

using studytest::FakePrice;
using studytest::PriceBar;

namespace usedtest
{
PriceBar Bar(double high, double low, double close)
{
    PriceBar b;
    b.open = close;
    b.high = high;
    b.low = low;
    b.close = close;
    return b;
}

// With length 2: a swing high of 100 at bar 0, a swing low of 90 at bar 2,
// a swing high of 110 at bar 4, a swing low of 98 at bar 6 and a last bar
// closing at 120.
std::vector<PriceBar> Rise()
{
    return {Bar(100, 95, 97),   Bar(98, 92, 93),   Bar(96, 90, 95),   Bar(105, 91, 104),
            Bar(110, 100, 108), Bar(108, 99, 100), Bar(104, 98, 100), Bar(122, 115, 120)};
}

// The same mirrored around 100: the newest swing before the range is a low.
std::vector<PriceBar> Fall()
{
    std::vector<PriceBar> bars = Rise();
    for (PriceBar& b : bars)
        b = Bar(200 - b.low, 200 - b.high, 200 - b.close);
    return bars;
}
} // namespace usedtest

TEST(Used, PlacesTheCloseInTheSwingRangeEndingTwoBarsBack)
{
    FakePrice price(usedtest::Rise());
    CUsed study(&price, nullptr, 2);
    study.length = 2;
    price.Calculate();
    ASSERT_EQ(study.outputs[CUsed::kUpperPivots]->value(4), 110);
    ASSERT_EQ(study.outputs[CUsed::kLowerPivots]->value(2), 90);
    ASSERT_EQ(study.outputs[CUsed::kLowerPivots]->value(6), 98) << "a swing the last two bars do not use";
    struct Case
    {
        int bar;
        double used;
        double leftmost;
    };
    const Case cases[] = {
        {1, NO_VALUE, NO_VALUE},
        {2, NO_VALUE, 1}, // the high at bar 0 has no older low
        {4, 180, 2},      // low 90 at bar 2, high 100 at bar 0: a fall
        {6, 50, 1},       // halfway between 90 and 110
        {7, 150, 1},      // 120, half a range above the high
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(study.outputs[CUsed::kUsed]->value(c.bar), c.used) << c.bar;
        EXPECT_EQ(study.outputs[CUsed::kPosLeftmost]->value(c.bar), c.leftmost) << c.bar;
    }
    EXPECT_EQ(study.SignalAt(7), 0) << "the low came first: red";
    EXPECT_EQ(study.SignalAt(4), 1);
    EXPECT_EQ(study.SignalAt(1), -1);

    FakePrice fallPrice(usedtest::Fall());
    CUsed fall(&fallPrice, nullptr, 3);
    fall.length = 2;
    fallPrice.Calculate();
    EXPECT_EQ(fall.outputs[CUsed::kUsed]->value(6), 50);
    EXPECT_EQ(fall.outputs[CUsed::kUsed]->value(7), -50) << "80 is half a range below the low of 90";
    EXPECT_EQ(fall.SignalAt(7), 1) << "the high came first: blue";
}

TEST(Used, TheLineChangesColourWithoutABreak)
{
    // Rising, then falling swings: the range flips from a rise to a fall.
    std::vector<PriceBar> bars = usedtest::Rise();
    bars.pop_back();
    for (double mid : {95.0, 92.0, 94.0, 99.0, 101.0})
        bars.push_back(usedtest::Bar(mid + 1, mid - 1, mid));
    FakePrice price(bars);
    CUsed study(&price, nullptr, 2);
    study.length = 2;
    study.lineThickness = 1;
    price.Calculate();
    std::vector<int> signals;
    for (int i = 0; i < static_cast<int>(bars.size()); ++i)
        signals.push_back(study.SignalAt(i));
    ASSERT_NE(std::find(signals.begin(), signals.end(), 0), signals.end());
    ASSERT_NE(std::find(signals.begin(), signals.end(), 1), signals.end());

    bartest::BarImage image(130);
    bartest::FixedTimeAxis axis;
    axis.originX = 5;
    axis.spacing = 10;
    axis.last = static_cast<int>(bars.size()) - 1;
    study.valueScale.SetRange(200, -200);
    image.valueAxis.AddScale(&study.valueScale);
    // Bands off the plot, so only the Used line shows in its colours.
    study.upper1 = study.upper2 = 1000;
    study.lower1 = study.lower2 = -1000;
    study.Draw(&image.dc, CRect(0, 0, 130, 100), image.valueAxis, &axis);
    int first = -1;
    while (study.outputs[CUsed::kUsed]->value(++first) == NO_VALUE)
        ;
    bool red = false;
    bool blue = false;
    // GDI lines leave out their last pixel.
    for (int x = axis.IndexToX(first); x < axis.IndexToX(axis.last); ++x)
    {
        bool painted = false;
        for (int y = 0; y < 100; ++y)
        {
            const COLORREF c = image.At(x, y);
            red = red || c == CUsed::kRiseColor;
            blue = blue || c == CUsed::kUsedColor;
            painted = painted || c == CUsed::kRiseColor || c == CUsed::kUsedColor;
        }
        EXPECT_TRUE(painted) << "a gap at x " << x;
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
}

TEST(Used, RangeHoldsZeroAndTheBands)
{
    FakePrice price(usedtest::Rise());
    CUsed study(&price, nullptr, 2);
    study.length = 2;
    price.Calculate();
    study.GetValueRange(0, 7);
    EXPECT_EQ(study.rangeHigh, 180.0);
    EXPECT_EQ(study.rangeLow, -150.0);
    study.upper1 = 10;
    study.upper2 = 20;
    study.lower1 = study.lower2 = -5;
    study.GetValueRange(6, 7);
    EXPECT_EQ(study.rangeHigh, 150.0);
    EXPECT_EQ(study.rangeLow, -5.0);
    ASSERT_EQ(study.valueScale.usedBadges, 2);
    EXPECT_EQ(study.valueScale.GetBadge(1)->value, 150.0);

    DataWindowRows rows;
    study.FillDataWindow(6, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "Used");
    EXPECT_EQ(rows.GetRow(0).value, 50.0);
}

TEST(Used, MadeOnlyFromRecordsAndRoundTrips)
{
    const StudyTypeInfo* type = FindStudyType(study_ids::kUsed);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->menuText, nullptr);
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kUsed, nullptr, nullptr, -1);
    ASSERT_NE(dynamic_cast<CUsed*>(made.get()), nullptr);
    EXPECT_FALSE(made->overlay);
    EXPECT_EQ(made->GetDefaultFileName(), "Used");
    std::string title;
    made->GetTitle(title);
    EXPECT_EQ(title, "Used(5,0)");

    CUsed saved(nullptr, nullptr, 3);
    saved.length = 13;
    saved.minPercent = 2.5;
    saved.lineThickness = 4;
    saved.lower2 = -300;
    saved.upperColor2 = RGB(1, 2, 3);
    saved.GetTitle(title);
    EXPECT_EQ(title, "Used(13,2.5)");
    CUsed loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.length, 13);
    EXPECT_EQ(loaded.minPercent, 2.5);
    EXPECT_EQ(loaded.lineThickness, 4);
    EXPECT_EQ(loaded.lower2, -300);
    EXPECT_EQ(loaded.upperColor2, RGB(1, 2, 3));
}

class DlgPropUsedTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropUsedTest, PresetsFillTheSwingsAndLengthsOutsideTheSpinAreRefused)
{
    CDlgPropUsed dialog(&parent);
    const int result = RunShown(dialog,
                                [&]
                                {
                                    Click(dialog, CDlgPropUsed::kMediumId);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.length, 13);
    EXPECT_EQ(dialog.minPercent, 5.0);
    EXPECT_EQ(dialog.GetDlgItem(IDC_STUDY_APPLY), nullptr) << "no Apply button";

    for (const char* length : {"0", "1001", "99999999"})
    {
        CDlgPropUsed refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropUsed::kLengthId, length}}, ignored)) << length;
    }
}
