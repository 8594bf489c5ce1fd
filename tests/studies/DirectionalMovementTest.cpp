// The directional movement study: the bars it needs, its values whether
// computed at once or bar by bar, titles and output names by the parts shown,
// a range that covers every line, badges and Data Window rows of the shown
// parts only, the format it takes from its source, its record and its dialog.
#include "studies/classic/DirectionalMovement.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropDirectionalMovement.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/TrendKernels.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

using osctest::PriceRoot;

namespace dmitest
{
// The fixture twice over, so that the default lengths have room.
void Lengthen(PriceRoot& root)
{
    // The refill reads from a fresh PriceRoot because the loop below empties root's own columns,
    // so root ends with the full fixture twice even if its bars were cut before. That makes 80
    // bars, the last at index 79, as the tests below expect.
    const PriceRoot once;
    for (std::vector<double>* column : {&root.highs, &root.lows, &root.closes})
        column->clear();
    for (int k = 0; k < 2; ++k)
    {
        root.highs.insert(root.highs.end(), once.highs.begin(), once.highs.end());
        root.lows.insert(root.lows.end(), once.lows.begin(), once.lows.end());
        root.closes.insert(root.closes.end(), once.closes.begin(), once.closes.end());
    }
}

std::vector<double> Values(const CField& field)
{
    // Copying into a vector lets EXPECT_EQ compare a whole series at once, slots without a value
    // included.
    std::vector<double> values;
    for (int i = 0; i < field.count(); ++i)
        values.push_back(field.value(i));
    return values;
}
} // namespace dmitest

TEST(DirectionalMovement, NeedsLengthPlusSmoothingLessOneBarsAndResumesBarByBar)
{
    PriceRoot root;
    CDirectionalMovement study(&root, nullptr, 2);
    // One bar short of the 27 that the default lengths need.
    root.Keep(26);
    root.Calculate();
    EXPECT_FALSE(study.IsComputed()) << "14 + 14 - 1 bars are needed";
    // One more bar is enough, and the same study object must pick it up. Indexes start at 0, so
    // the 27th bar is 26.
    root.Keep(27);
    root.Calculate();
    EXPECT_EQ(study.GetLastComputed(), 26);

    // What the kernel gives over the whole input in one pass.
    PriceRoot whole;
    dmitest::Lengthen(whole);
    // The kernel below reads the outputs of this root, so they have to be filled first.
    whole.Calculate();
    CField plus("+"), minus("-"), adx("adx");
    // A pass from the first bar starts with its three running sums at zero.
    double sums[3] = {};
    // The lengths 5 and 4 must stay equal to those given to the resumed study, or the two results
    // cannot match.
    CalcDirectionalMovement(*whole.outputs[1], *whole.outputs[2], *whole.outputs[3], plus, minus, adx, 0, 5,
                            4, sums[0], sums[1], sums[2]);

    PriceRoot growing;
    CDirectionalMovement resumed(&growing, nullptr, 3);
    resumed.length = 5;
    resumed.smoothing = 4;
    // n is a bar count, so it starts at 1 to give back() an element, and the newest bar is n - 1.
    for (size_t n = 1; n <= whole.closes.size(); ++n)
    {
        growing.highs.assign(whole.highs.begin(), whole.highs.begin() + static_cast<long>(n));
        growing.lows.assign(whole.lows.begin(), whole.lows.begin() + static_cast<long>(n));
        growing.closes.assign(whole.closes.begin(), whole.closes.begin() + static_cast<long>(n));
        // A tick far off first, then the bar's final values.
        growing.highs.back() += 50;
        growing.Calculate();
        // The second calculation sees the same number of bars with a changed last one. The study
        // has to redo that bar from the state before it; if the 50 stayed in a running sum, the
        // values of later bars would drift from the single pass.
        growing.highs.back() = whole.highs[n - 1];
        growing.Calculate();
    }
    // The comparison has no tolerance, so resuming must reach exactly the same doubles as the
    // single pass.
    EXPECT_EQ(dmitest::Values(*resumed.outputs[CDirectionalMovement::kPlusDI]), dmitest::Values(plus));
    EXPECT_EQ(dmitest::Values(*resumed.outputs[CDirectionalMovement::kMinusDI]), dmitest::Values(minus));
    EXPECT_EQ(dmitest::Values(*resumed.outputs[CDirectionalMovement::kADX]), dmitest::Values(adx));
    // Two series without any value would also compare equal. A value on the last of the 80 bars
    // rules that out.
    EXPECT_NE(adx.value(79), NO_VALUE);
}

TEST(DirectionalMovement, TitleAndOutputNamesFollowThePartsShown)
{
    struct Case
    {
        int showDI;
        int showADX;
        const char* title;
    };
    // The number after ADX is the smoothing and the one after DMI the length. The leading space is
    // expected only when both parts are shown, and with neither part the title carries no numbers.
    const Case cases[] = {
        {1, 1, " ADX(9)-DMI(14)"},
        {1, 0, "DMI(14)"},
        {0, 1, "ADX(9)"},
        {0, 0, "ADX-DMI"},
    };
    // Titles and names come from the properties alone, so no source and no calculation are needed.
    CDirectionalMovement study(nullptr, nullptr, 2);
    CDirectionalMovementProperties edited;
    // Only the smoothing is edited; the length stays at its default of 14.
    edited.smoothing = 9;
    for (const Case& c : cases)
    {
        edited.showDI = c.showDI;
        edited.showADX = c.showADX;
        study.ApplyProperties(edited);
        std::string title;
        study.GetTitle(title);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(study.GetDefaultFileName(), "ADX-DMI") << "whatever the title";
    }
    // The last case hid both parts, yet the names still carry their lengths: hiding a part leaves
    // its output named.
    EXPECT_EQ(study.outputs[0]->Name(), "+DI(14)");
    EXPECT_EQ(study.outputs[1]->Name(), "-DI(14)");
    EXPECT_EQ(study.outputs[2]->Name(), "ADX(9)");
}

TEST(DirectionalMovement, RangeCoversEveryLineWhileBadgesAndRowsFollowThePartsShown)
{
    PriceRoot root;
    dmitest::Lengthen(root);
    CDirectionalMovement study(&root, nullptr, 2);
    study.length = 5;
    study.smoothing = 4;
    root.Calculate();
    const int last = study.GetLastComputed();
    ASSERT_EQ(last, 79);
    // Both bounds start at the far end, so the first value met replaces them.
    double high = -DBL_MAX;
    double low = DBL_MAX;
    // The expected range is taken once, over all three outputs from bar 40 on, because hiding a
    // part must not change it.
    for (const auto& output : study.outputs)
        SeriesExtendMinMax(*output, 40, last, low, high);

    struct Case
    {
        int showDI;
        int showADX;
        int badges; // besides the first, kept
        int rows;
    };
    // The DI part accounts for two lines and the ADX part for one, hence 2 + 1 = 3 badges and rows
    // when both are shown.
    const Case cases[] = {{1, 1, 3, 3}, {0, 1, 1, 1}, {1, 0, 2, 2}, {0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "DI " << c.showDI << " ADX " << c.showADX);
        study.showDI = c.showDI;
        study.showADX = c.showADX;
        // Slot 200 lies far past the last bar, 79. The range must still equal the one over bars 40
        // to 79.
        study.GetValueRange(40, 200);
        EXPECT_EQ(study.rangeHigh, high);
        EXPECT_EQ(study.rangeLow, low);
        // The count must start afresh on each call: after 1 + 3 in the first case, the second
        // expects 1 + 1.
        EXPECT_EQ(study.valueScale.usedBadges, 1 + c.badges) << "the first badge is the pane's own";
        DataWindowRows rows;
        study.FillDataWindow(last, rows);
        // The slot after the last bar must add no rows, so the count below comes from the first
        // call alone.
        study.FillDataWindow(last + 1, rows);
        EXPECT_EQ(rows.GetCount(), c.rows);
    }
    // With the DI lines hidden, the ADX badge moves up to index 1, right after the pane's own.
    study.showDI = 0;
    study.showADX = 1;
    study.GetValueRange(40, 79);
    EXPECT_EQ(study.valueScale.GetBadge(1)->value, study.outputs[2]->value(79));
    EXPECT_EQ(study.valueScale.GetBadge(1)->fillColor, RGB(51, 102, 204));
}

TEST(DirectionalMovement, IsBuiltByItsCommandWithTheFormatOfItsSource)
{
    struct Case
    {
        int sourceFormat;
        int expected;
    };
    // A source format of 2 is expected to give 4, while 1000 is carried over unchanged.
    for (const Case c : {Case{2, 4}, Case{1000, 1000}})
    {
        PriceRoot root;
        root.numberFormat = c.sourceFormat;
        std::unique_ptr<CStudy> made = CreateStudy(study_ids::kDirectionalMovement, &root, nullptr, 3);
        // The cast only borrows the study; made owns it until the end of this round.
        auto* study = dynamic_cast<CDirectionalMovement*>(made.get());
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->numberFormat, c.expected);
        EXPECT_FALSE(study->overlay);
        EXPECT_EQ(study->input.outputIndex, 3);
        EXPECT_EQ(study->GetPrimaryOutputIndex(), CDirectionalMovement::kADX);
    }
    // Without a source the format is 4 as well.
    EXPECT_EQ(CreateStudy(study_ids::kDirectionalMovement, nullptr, nullptr, -1)->numberFormat, 4);
    // The shipped defaults need an entry under the same text that GetDefaultFileName gives.
    const std::vector<StudyDefaultsEntry>& shipped = GetShippedStudyDefaults();
    EXPECT_TRUE(
        std::any_of(shipped.begin(), shipped.end(), [](const auto& e) { return e.name == "ADX-DMI"; }));
}

TEST(DirectionalMovement, RecordRoundTripsByteForByte)
{
    // The record is filled with values unlike those of the new study it is loaded into, such as id
    // 6 against -1, so a field that was not read back shows up.
    CDirectionalMovement saved(nullptr, nullptr, 6);
    saved.length = 10;
    saved.smoothing = 20;
    saved.showDI = 0;
    saved.plusPen.width = 4;
    saved.minusPen.color = static_cast<std::int32_t>(RGB(1, 2, 3));
    saved.adxPen.penStyle = 2;
    CDirectionalMovement loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.instanceId, 6);
    EXPECT_EQ(loaded.length, 10);
    EXPECT_EQ(loaded.smoothing, 20);
    EXPECT_EQ(loaded.showDI, 0);
    EXPECT_EQ(loaded.showADX, 1);
    EXPECT_EQ(loaded.plusPen.width, 4);
    EXPECT_EQ(loaded.minusPen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(loaded.adxPen.penStyle, 2);
    // A study with default lengths would say ADX(14), so loading has to rebuild the names too.
    EXPECT_EQ(loaded.outputs[2]->Name(), "ADX(20)") << "names follow the loaded lengths";
}

// The derived fixture gives these tests a suite name of their own and takes the parent window and
// dialog helpers from the base.
class DlgPropDirectionalMovementTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropDirectionalMovementTest, TakesLengthsAndPartsAndRefusesLengthsOutOfRange)
{
    CDlgPropDirectionalMovement dialog(&parent);
    // Starting with the part off makes the tick below a real change.
    dialog.showADX = 0;
    std::string shown;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     // The text is read while the dialog is up and checked only after it has
                     // closed.
                     dialog.GetDlgItemText(CDlgPropDirectionalMovement::kLengthId, shown);
                     dialog.SetDlgItemText(CDlgPropDirectionalMovement::kSmoothingId, "30");
                     dialog.CheckDlgButton(CDlgPropDirectionalMovement::kShowADXId, BST_CHECKED);
                     dialog.CheckDlgButton(CDlgPropDirectionalMovement::kShowDIId, BST_UNCHECKED);
                     // OK comes last, since the edits above reach the dialog's members only when
                     // it is accepted.
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shown, "14");
    EXPECT_EQ(dialog.smoothing, 30);
    EXPECT_EQ(dialog.showADX, 1);
    EXPECT_EQ(dialog.showDI, 0);

    // Two fields with two bad lengths each make four dialogs. 0 and 1001 must each keep the dialog
    // open.
    for (int id : {CDlgPropDirectionalMovement::kLengthId, CDlgPropDirectionalMovement::kSmoothingId})
        for (const char* length : {"0", "1001"})
        {
            // A new dialog each time leaves the other field at its default, so the refusal can
            // only come from the field under test.
            CDlgPropDirectionalMovement refused(&parent);
            int ignored = 0;
            EXPECT_TRUE(OkStaysOpen(refused, {{id, length}}, ignored)) << id << " " << length;
        }
}
