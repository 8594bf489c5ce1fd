// The pivots study: which strengths a data set is long enough for, the same
// swings bar by bar as at once, the labels of provisional stronger swings,
// the triangles and a "Wp*" label in pixels, the untouched scale, the Data
// Window rows, its record and the dialog's length check on "Apply".
#include "studies/classic/Pivots.h"

#include "chart/ChartInfo.h"
#include "chart/VerticalPriceScale.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "studies/classic/DlgPropPivots.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/BarDrawingTestSupport.h"
#include "tests/studies/DrawingTestSupport.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

using studytest::FakePrice;
using studytest::PriceBar;

namespace pivotstest
{
// A wave of period 16 with a slow rise: swings of every strength.
std::vector<PriceBar> Wave(int n)
{
    // The 1.5 added on every third bar lays small steps over the sine, so extremes need not fall
    // where the sine turns: bar 3 closes at about 111.3, above bar 4 at about 110.8, though the
    // sine itself is higher at bar 4.
    std::vector<PriceBar> bars;
    for (int i = 0; i < n; ++i)
    {
        PriceBar b;
        b.close = 100 + 10 * std::sin(i * 0.39) + 0.2 * i + (i % 3 == 0 ? 1.5 : 0);
        b.open = b.close;
        b.high = b.close + 1;
        b.low = b.close - 1;
        bars.push_back(b);
    }
    return bars;
}

// Bars whose highs and lows are the given values plus and minus 1.
std::vector<PriceBar> Around(const std::vector<double>& mids)
{
    std::vector<PriceBar> bars;
    for (double m : mids)
    {
        PriceBar b;
        b.open = b.close = m;
        b.high = m + 1;
        b.low = m - 1;
        bars.push_back(b);
    }
    return bars;
}

// Counts the cells that hold a value. count() alone gives the length of the field, which includes
// cells set to NO_VALUE.
int Present(const CField& field)
{
    int n = 0;
    for (int i = 0; i < field.count(); ++i)
        n += field.value(i) != NO_VALUE ? 1 : 0;
    return n;
}
} // namespace pivotstest

// A strength of length n gets its outputs from n + 1 bars on. With the default lengths 5, 13 and
// 21 the cases sit on both sides of each limit: 5 and 6, 13 and 14, 21 and 22 bars.
TEST(Pivots, EachStrengthNeedsMoreBarsThanItsLength)
{
    struct Case
    {
        int bars;
        bool weak;
        bool medium;
        bool strong;
    };
    const Case cases[] = {
        {5, false, false, false}, {6, true, false, false}, {13, true, false, false},
        {14, true, true, false},  {21, true, true, false}, {22, true, true, true},
    };
    for (const Case& c : cases)
    {
        // The study is built on the price before Calculate, because calculating the price is what
        // runs the study. The price is declared first, so it outlives the study that points to it.
        FakePrice price(pivotstest::Wave(c.bars));
        CPivots study(&price, nullptr, 2);
        price.Calculate();
        // Even a data set too short for any strength counts as computed up to its last bar.
        EXPECT_EQ(study.GetLastComputed(), c.bars - 1) << c.bars;
        // An output of a strength that does not apply stays at count 0; it is not filled with
        // NO_VALUE.
        EXPECT_EQ(study.outputs[CPivots::kWeakUp]->count() > 0, c.weak) << c.bars;
        EXPECT_EQ(study.outputs[CPivots::kMediumDown]->count() > 0, c.medium) << c.bars;
        EXPECT_EQ(study.outputs[CPivots::kStrongUp]->count() > 0, c.strong) << c.bars;
    }
}

TEST(Pivots, BarByBarGivesTheSwingsOfOnePass)
{
    const std::vector<PriceBar> bars = pivotstest::Wave(120);
    FakePrice whole(bars);
    CPivots once(&whole, nullptr, 2);
    // The minimum percentage is switched on in both studies, so the comparison covers that filter
    // as well as the lengths.
    once.applyMinPercent = 1;
    whole.Calculate();

    FakePrice growing;
    CPivots resumed(&growing, nullptr, 3);
    resumed.applyMinPercent = 1;
    for (const PriceBar& bar : bars)
    {
        growing.bars.push_back(bar);
        growing.bars.back().high += 5; // a tick far off, then the bar's final high
        // This pass may find swings that rest on the raised high. The next pass on the same bar
        // has to withdraw them, or the outputs would differ from those of the single pass.
        growing.Calculate();
        growing.bars.back().high = bar.high;
        growing.Calculate();
    }
    // The loop relies on the six swing outputs having consecutive indices, from the weak highs to
    // the strong lows.
    for (int k = CPivots::kWeakUp; k <= CPivots::kStrongDown; ++k)
    {
        const CField& expected = *once.outputs[static_cast<size_t>(k)];
        const CField& actual = *resumed.outputs[static_cast<size_t>(k)];
        ASSERT_EQ(actual.count(), expected.count()) << k;
        // Two outputs without a single swing would also be equal, so every output must hold at
        // least one.
        EXPECT_GT(pivotstest::Present(expected), 0) << k;
        for (int i = 0; i < expected.count(); ++i)
            EXPECT_EQ(actual.value(i), expected.value(i)) << "output " << k << " bar " << i;
    }
}

TEST(Pivots, AStrongerSwingNearTheEndIsLabelledWeakWithAStar)
{
    // A peak at bar 25 of 30: a weak and a medium swing high, judged by the
    // weak right window because the medium one (6 bars) runs past bar 29.
    std::vector<double> mids;
    for (int i = 0; i < 30; ++i)
        mids.push_back(i <= 25 ? 50.0 + i : 75.0 - 2 * (i - 25));
    // The climb alone would give 53 here. At 40 the bar's low is 39, under all the others, which
    // gives the swing high at bar 25 a swing low before it.
    mids[3] = 40; // an early low, so that the peak alternates with it
    FakePrice price(pivotstest::Around(mids));
    CPivots study(&price, nullptr, 2);
    price.Calculate();
    // Both strengths must be present at the peak. Then a label that names the weak one is the
    // choice of LabelAt, not the result of a missing medium swing.
    ASSERT_NE(study.outputs[CPivots::kWeakUp]->value(25), NO_VALUE);
    ASSERT_NE(study.outputs[CPivots::kMediumUp]->value(25), NO_VALUE);
    EXPECT_EQ(study.outputs[CPivots::kStrongUp]->value(25), NO_VALUE) << "strong excludes 6 bars";

    struct Case
    {
        int showWeak;
        int showMedium;
        int bar;
        const char* label;
    };
    // The strong level keeps its default show flag throughout. The third case shows that an
    // unconfirmed medium swing gets no label of its own when the weak level is hidden.
    const Case cases[] = {
        {1, 1, 25, "Wp*"},
        {1, 0, 25, "Wp"}, // a hidden medium swing marks nothing provisional
        {0, 1, 25, ""},
        {1, 1, 3, "Sp"}, // the early low is old enough to be confirmed at every strength
    };
    for (const Case& c : cases)
    {
        // Nothing is recalculated between the cases: the show flags affect the label when it is
        // asked for, not the stored swings.
        study.levels[CPivots::kWeak].show = c.showWeak;
        study.levels[CPivots::kMedium].show = c.showMedium;
        bool isHigh = false;
        // Starts at a value that is no strength, so that the check below proves LabelAt wrote its
        // result.
        int strength = -1;
        EXPECT_EQ(study.LabelAt(c.bar, isHigh, strength), c.label) << c.showWeak << c.showMedium << c.bar;
        if (c.bar == 25 && *c.label != '\0')
        {
            EXPECT_TRUE(isHigh);
            EXPECT_EQ(strength, CPivots::kWeak);
        }
    }
}

namespace pivotstest
{
// A 200 x 100 white image; values 0..100 map to rows 100..0, bar i to x = 10 * i + 5.
class PivotsDrawing : public ::testing::Test
{
protected:
    // The axis receives the address of the study's own scale, so draw with it only while that
    // study lives. One unit of value is one row, and bar 19, the last, stands at x = 195, still
    // inside the image.
    void Attach(CStudy& study)
    {
        study.valueScale.SetRange(100, 0);
        image.valueAxis.AddScale(&study.valueScale);
        timeAxis.originX = 5;
        timeAxis.spacing = 10;
        timeAxis.last = 19;
    }
    // The bounding box of the pixels of one colour; empty when there are none.
    CRect Box(COLORREF colour) const
    {
        // Starts inside out, so that the first matching pixel replaces all four sides. Without a
        // match it stays at (200, 100, 0, 0), which a test below compares with directly.
        CRect box(kWidth, 100, 0, 0);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (image.At(x, y) == colour)
                {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    // Right and bottom are exclusive as usual for a CRect, hence the + 1; a single
                    // pixel gives a box of width 1.
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }

    static constexpr int kWidth = 200;
    bartest::BarImage image{kWidth};
    CRect plot{0, 0, kWidth, 100};
    bartest::FixedTimeAxis timeAxis;
};
} // namespace pivotstest

using pivotstest::PivotsDrawing;

TEST_F(PivotsDrawing, TrianglesStandTwoPixelsOffAndTheLabelCarriesItsStar)
{
    // Bar 10 of 20 peaks at 61 (row 39): a weak and a medium swing high
    // whose medium right window is cut short.
    std::vector<double> mids;
    // The climb ends at bar 15 with 30 + 2 * 15 = 60, so that bar's high is 61. Only four bars
    // follow, falling by 3 each down to 48.
    for (int i = 0; i < 20; ++i)
        mids.push_back(i <= 15 ? 30.0 + 2 * i : 60.0 - 3 * (i - 15));
    // Puts a swing low at bar 2, before the peak. Its label is used at the end of the test; 20
    // bars are too few for a strong swing, so medium is the highest it can reach.
    mids[2] = 20;
    FakePrice price(pivotstest::Around(mids));
    CPivots study(&price, nullptr, 2);
    Attach(study);
    price.Calculate();
    ASSERT_NE(study.outputs[CPivots::kMediumUp]->value(15), NO_VALUE);
    bool isHigh = false;
    int strength = 0;
    ASSERT_EQ(study.LabelAt(15, isHigh, strength), "Wp*");
    const COLORREF weak = study.levels[CPivots::kWeak].color;
    const COLORREF medium = study.levels[CPivots::kMedium].color;
    const int x = timeAxis.IndexToX(15);
    const int y = image.valueAxis.ValueToY(study.valueScale, 61);

    // Labels are off for the pixel checks, as their text uses the same level colours as the
    // triangles.
    study.displayLabels = 0;
    study.Draw(&image.dc, plot, image.valueAxis, nullptr);
    EXPECT_EQ(Box(weak), CRect(200, 100, 0, 0)) << "nothing without a time axis";
    study.Draw(&image.dc, plot, image.valueAxis, &timeAxis);
    // The medium triangle covers the weak one at the same bar.
    EXPECT_EQ(image.At(x, y - 2), medium) << "the apex";
    // The row between the high and the apex stays free: with the high in row 39 the apex is in row
    // 37 and row 38 is white.
    EXPECT_EQ(image.At(x, y - 1), studytest::kWhite);
    // Six rows above the apex the triangle reaches six pixels to the left, here pixel (149, 31).
    EXPECT_EQ(image.At(x - 6, y - 8), medium) << "the widest row";
    // The image is not cleared, so the apex pixel still has the medium colour until the weak
    // triangle is drawn over it.
    study.levels[CPivots::kMedium].show = 0;
    study.Draw(&image.dc, plot, image.valueAxis, &timeAxis);
    EXPECT_EQ(image.At(x, y - 2), weak);

    // Without markers the label stands on the high itself.
    image.Clear();
    study.displayLabels = 1;
    study.displayMarkers = 0;
    study.levels[CPivots::kMedium].show = 1;
    // Distinct colours let Box measure the text of one strength by itself. The image was cleared
    // first, so no triangle pixels are left to count.
    study.levels[CPivots::kWeak].color = RGB(0, 128, 0);
    study.levels[CPivots::kMedium].color = RGB(1, 2, 3);
    study.levels[CPivots::kStrong].color = RGB(4, 5, 6);
    study.Draw(&image.dc, plot, image.valueAxis, &timeAxis);
    const CRect label = Box(RGB(0, 128, 0));
    ASSERT_FALSE(label.IsRectEmpty());
    // Bottom is exclusive, so these two checks place the lowest label pixel in rows 35 to 39, at
    // the high or just above it.
    EXPECT_LE(label.bottom, y + 1);
    EXPECT_GT(label.bottom, y - 4);
    EXPECT_GT(label.Width(), image.dc.GetTextExtent("Wp").cx) << "the star widens the label";
    EXPECT_NEAR((label.left + label.right) / 2.0, x, 3.0);
    EXPECT_LT(Box(RGB(1, 2, 3)).right, x - 20) << "only the early low has a medium label";
}

TEST(Pivots, NeverWidensTheScaleAndListsTheStrongestShownSwing)
{
    FakePrice price(pivotstest::Wave(60));
    // The unique_ptr owns the study made by the factory; the cast pointer below merely borrows it.
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kPivots, &price, nullptr, 2);
    auto* study = dynamic_cast<CPivots*>(made.get());
    ASSERT_NE(study, nullptr);
    EXPECT_TRUE(study->overlay);
    EXPECT_EQ(study->GetAxisExtraWidth(), 7);
    EXPECT_EQ(study->GetPrimaryOutputIndex(), CPivots::kStrongUp);
    EXPECT_EQ(study->GetDefaultFileName(), "Pivots");
    price.Calculate();
    study->GetValueRange(0, 59);
    // Both limits keep the values of an empty range, high at the lowest and low at the highest
    // double, so the study adds nothing to the scale although it has swings in these bars.
    EXPECT_EQ(study->rangeHigh, -DBL_MAX);
    EXPECT_EQ(study->rangeLow, DBL_MAX);

    int bar = -1;
    for (int i = 0; i < 60 && bar < 0; ++i)
        if (study->outputs[CPivots::kStrongUp]->value(i) != NO_VALUE)
            bar = i;
    ASSERT_GE(bar, 0);
    DataWindowRows rows;
    rows.skipMissing = true;
    study->FillDataWindow(bar, rows);
    EXPECT_EQ(rows.GetCount(), 0) << "no rows until the flag is set";
    study->dataWindowFlag = 1;
    study->FillDataWindow(bar, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "PivUp");
    EXPECT_EQ(rows.GetRow(0).colour, static_cast<int>(study->levels[CPivots::kStrong].color));
    // The swing at this bar is a medium one too, so hiding strong keeps the row and changes its
    // colour to that of the medium level.
    study->levels[CPivots::kStrong].show = 0;
    // Empties the rows, so that the count below comes from this call alone.
    rows.Reset();
    study->FillDataWindow(bar, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_EQ(rows.GetRow(0).colour, static_cast<int>(study->levels[CPivots::kMedium].color));
}

TEST(Pivots, RecordRoundTripsWithItsInputAndTakesPresetDefaults)
{
    CPivotsProperties defaults;
    EXPECT_EQ(defaults.levels[0].length, 5);
    EXPECT_EQ(defaults.levels[1].length, 13);
    EXPECT_EQ(defaults.levels[1].minPercent, 5.0);
    EXPECT_EQ(defaults.levels[2].length, 21);
    EXPECT_EQ(defaults.levels[2].minPercent, 8.0);
    EXPECT_EQ(defaults.levels[2].color, RGB(51, 102, 204));

    FakePrice price;
    // Set before the study is built on the price, so that its input refers to source 7. The loaded
    // study has no price, so it can get the 7 only from the record.
    price.instanceId = 7;
    CPivots saved(&price, nullptr, 4);
    saved.levels[1].length = 17;
    saved.levels[1].minPercent = 2.5;
    saved.levels[0].show = 0;
    saved.levels[2].color = RGB(1, 2, 3);
    saved.applyMinPercent = 1;
    saved.displayMarkers = 0;
    CPivots loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.levels[1].length, 17);
    EXPECT_EQ(loaded.levels[1].minPercent, 2.5);
    EXPECT_EQ(loaded.levels[0].show, 0);
    EXPECT_EQ(loaded.levels[2].color, RGB(1, 2, 3));
    EXPECT_EQ(loaded.applyMinPercent, 1);
    EXPECT_EQ(loaded.displayMarkers, 0);
    EXPECT_EQ(loaded.input.sourceId, 7);
}

TEST(Pivots, TheLengthCheckNamesTheFirstPairOutOfOrder)
{
    struct Case
    {
        int show[3];
        int length[3];
        const char* message;
    };
    // A shown strength must be longer than the shown weaker ones, and equal lengths fail. Hidden
    // strengths are passed over: in the third case medium's 13 is ignored and strong's 21 is
    // compared with weak's 21.
    const Case cases[] = {
        {{1, 1, 1}, {5, 13, 21}, ""},
        {{1, 1, 1}, {13, 13, 21}, "Length of medium must be greater than length of weak"},
        {{1, 0, 1}, {21, 13, 21}, "Length of strong must be greater than length of weak"},
        {{1, 1, 1}, {5, 21, 21}, "Length of strong must be greater than length of medium"},
        {{0, 1, 1}, {50, 13, 21}, ""},
        {{1, 1, 0}, {5, 13, 2}, ""},
    };
    for (const Case& c : cases)
    {
        // The dialog is never shown. Validate works on the levels set here, not on the text of the
        // controls.
        CDlgPropPivots dialog(nullptr);
        for (size_t k = 0; k < 3; ++k)
        {
            dialog.levels[k].show = c.show[k];
            dialog.levels[k].length = c.length[k];
        }
        // Validate must leave the string empty when the lengths are in order, which is what the
        // cases with "" check.
        std::string error;
        dialog.Validate(error);
        EXPECT_EQ(error, c.message) << c.length[0] << "/" << c.length[1] << "/" << c.length[2];
    }
}

class DlgPropPivotsTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropPivotsTest, ApplyRefusesEqualLengthsButOkTakesThem)
{
    FakePrice price(pivotstest::Wave(40));
    CPivots study(&price, nullptr, 2);
    CDlgPropPivots dialog(&parent);
    // Copies just the properties part of the study into the dialog, as a caller does before
    // showing it.
    static_cast<CPivotsProperties&>(dialog) = study;
    dialog.study = &study;
    bool rowDisabled = false;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     // 13 equals the default medium length, so the order check fails on Apply and
                     // shows the one message box expected below.
                     dialog.SetDlgItemText(CDlgPropPivots::kRows[0].length, "13");
                     Click(dialog, IDC_STUDY_APPLY);
                     Click(dialog, CDlgPropPivots::kRows[2].show);
                     // Read here because the control exists only while the dialog is open; the
                     // result is kept for the check afterwards.
                     rowDisabled = !dialog.GetDlgItem(CDlgPropPivots::kRows[2].length)->IsWindowEnabled();
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Length of medium must be greater than length of weak");
    // This holds after OK as well: OK stores the 13 in the dialog's own levels and leaves the
    // study as it was.
    EXPECT_EQ(study.levels[0].length, 5) << "nothing was applied";
    EXPECT_EQ(dialog.levels[0].length, 13);
    EXPECT_EQ(dialog.levels[2].show, 0);
    EXPECT_TRUE(rowDisabled) << "a hidden strength's row is not editable";

    CDlgPropPivots refused(&parent);
    int ignored = 0;
    // A length of 101 is refused on OK itself and the dialog stays open, unlike lengths out of
    // order, which only Apply refuses.
    EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropPivots::kRows[1].length, "101"}}, ignored));
}
