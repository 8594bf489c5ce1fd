// The Bollinger bands: values against a plain calculation with the sample
// deviation, resumed bar by bar, a length of 1, the scale, badges and rows
// with the basis hidden, the record, and the dialog's re-linking of the input.
#include "studies/classic/BollingerBand.h"

#include "chart/ChartInfo.h"
#include "core/util/UserFolder.h"
#include "platform/base/ControlMessages.h"
#include "studies/classic/DlgPropBB.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using studytest::PriceFieldsRoot;
using studytest::TempFolder;

namespace
{
// One entry per bar in each series, so an index here is the bar's index in the study's outputs as
// well.
struct Bands
{
    std::vector<double> upper, lower, basis;
};

// Mean of the last n closes and k sample deviations about it.
Bands PlainBands(const std::vector<studytest::PriceBar>& bars, int n, double k)
{
    // Sums the whole window again for each bar and carries nothing over, so it cannot share an
    // error with a calculation that resumes. The length must be at least 2, since one close would
    // divide zero by zero below.
    Bands out;
    for (size_t i = 0; i < bars.size(); ++i)
    {
        // The first n - 1 bars have no full window: with n = 6, bars 0 to 4 stay empty and bar 5
        // is the first with a value. The empty entries keep the series in step with the bars.
        if (static_cast<int>(i) < n - 1)
        {
            out.upper.push_back(NO_VALUE);
            out.lower.push_back(NO_VALUE);
            out.basis.push_back(NO_VALUE);
            continue;
        }
        double mean = 0;
        for (int j = 0; j < n; ++j)
            mean += bars[i - static_cast<size_t>(j)].close;
        mean /= n;
        double squares = 0;
        for (int j = 0; j < n; ++j)
            squares += std::pow(bars[i - static_cast<size_t>(j)].close - mean, 2);
        // Divides by n - 1 and not n. For closes 1, 2 and 3 the mean is 2, the squares add up to 2
        // and the deviation is 1, so k = 1.5 gives bands at 3.5 and 0.5.
        const double deviation = std::sqrt(squares / (n - 1));
        out.basis.push_back(mean);
        out.upper.push_back(mean + k * deviation);
        out.lower.push_back(mean - k * deviation);
    }
    return out;
}
} // namespace

TEST(BollingerBand, MatchesThePlainCalculationAtOnceAndBarByBar)
{
    const auto bars = studytest::WavyBars(40);
    const Bands expected = PlainBands(bars, 6, 1.5);

    PriceFieldsRoot root(bars);
    CBollingerBand whole(&root, nullptr, 2);
    // The parameters are set before the root calculates, because that call is what runs the
    // attached study.
    whole.length = 6;
    whole.stdDev = 1.5;
    root.Calculate();
    studytest::ExpectSeriesNear(*whole.outputs[CBollingerBand::kUpper], expected.upper, "upper");
    studytest::ExpectSeriesNear(*whole.outputs[CBollingerBand::kLower], expected.lower, "lower");
    studytest::ExpectSeriesNear(*whole.outputs[CBollingerBand::kBasis], expected.basis, "basis");

    PriceFieldsRoot growing({});
    CBollingerBand resumed(&growing, nullptr, 3);
    resumed.length = 6;
    resumed.stdDev = 1.5;
    for (size_t n = 1; n <= bars.size(); ++n)
    {
        // Each pass shows the study one more bar, as a live chart would.
        growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
        // The bar is calculated twice, first with a close of 1000 and then with the real one. The
        // second run must replace the first: if any of the 1000 stayed in a carried sum, the
        // following bands would miss the expected values.
        growing.bars.back().close = 1000; // a tick far off, then the bar's final close
        growing.Calculate();
        growing.bars.back().close = bars[n - 1].close;
        growing.Calculate();
    }
    studytest::ExpectSeriesNear(*resumed.outputs[CBollingerBand::kUpper], expected.upper, "resumed upper");
    studytest::ExpectSeriesNear(*resumed.outputs[CBollingerBand::kLower], expected.lower, "resumed lower");
}

TEST(BollingerBand, ALengthOfOneLeavesTheBandsEmptyAndTooFewBarsComputeNothing)
{
    PriceFieldsRoot root(studytest::WavyBars(10));
    CBollingerBand one(&root, nullptr, 2);
    // One close has no sample deviation, as n - 1 is 0, so the bands stay empty while the basis is
    // the close itself.
    one.length = 1;
    CBollingerBand longer(&root, nullptr, 3);
    // One more than the 10 bars there are, so no window is ever full and the study counts as not
    // computed.
    longer.length = 11;
    root.Calculate();
    ASSERT_EQ(one.GetLastComputed(), 9);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(one.outputs[CBollingerBand::kUpper]->value(i), NO_VALUE) << i;
        EXPECT_EQ(one.outputs[CBollingerBand::kLower]->value(i), NO_VALUE) << i;
        EXPECT_DOUBLE_EQ(one.outputs[CBollingerBand::kBasis]->value(i),
                         root.bars[static_cast<size_t>(i)].close);
    }
    EXPECT_FALSE(longer.IsComputed());
}

TEST(BollingerBand, IsMadeByItsCommandWithTitleFormatAndColours)
{
    PriceFieldsRoot root(studytest::WavyBars(3));
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kBollingerBands, &root, nullptr, 4);
    // The factory returns the base type; the cast proves that the command made this very study.
    auto* bands = dynamic_cast<CBollingerBand*>(made.get());
    ASSERT_NE(bands, nullptr);
    EXPECT_TRUE(bands->overlay);
    // Output 3 of the root is the close, as the title below confirms.
    EXPECT_EQ(bands->input.outputIndex, 3);
    EXPECT_EQ(bands->numberFormat, 4) << "two more decimals than the source";
    EXPECT_EQ(bands->GetColor(), RGB(51, 102, 204));
    EXPECT_EQ(bands->GetDefaultFileName(), "BB");
    std::string title;
    bands->GetTitle(title);
    EXPECT_EQ(title, "BB(Close,20,2)");
    // The factor is written with only the decimals it needs: 2 above, 2.5 here.
    bands->stdDev = 2.5;
    bands->GetTitle(title);
    EXPECT_EQ(title, "BB(Close,20,2.5)");
    EXPECT_EQ(bands->outputs[CBollingerBand::kUpper]->Name(), "BBUpper");
}

TEST(BollingerBand, AHiddenBasisKeepsItsBadgeButLosesItsRow)
{
    const auto bars = studytest::WavyBars(30);
    PriceFieldsRoot root(bars);
    CBollingerBand bands(&root, nullptr, 2);
    bands.length = 5;
    bands.basisShown = 0;
    root.Calculate();
    // The factor was not set on the study, so 2.0 here is its default.
    const Bands expected = PlainBands(bars, 5, 2.0);

    // The end lies past the last bar and is cut to bar 29. With a length of 5 the bands begin at
    // bar 4, so no empty value falls into the range checked here.
    bands.GetValueRange(10, 100);
    double high = -DBL_MAX;
    double low = DBL_MAX;
    for (size_t i = 10; i < 30; ++i)
    {
        high = std::max(high, expected.upper[i]);
        low = std::min(low, expected.lower[i]);
    }
    EXPECT_DOUBLE_EQ(bands.rangeHigh, high);
    EXPECT_DOUBLE_EQ(bands.rangeLow, low);
    // The bands use the badges 1 to 3, in the order upper, lower, basis. The hidden basis still
    // has its badge, in its own colour.
    ASSERT_EQ(bands.valueScale.usedBadges, 4);
    EXPECT_NEAR(bands.valueScale.GetBadge(1)->value, expected.upper[29], 1e-9);
    EXPECT_NEAR(bands.valueScale.GetBadge(2)->value, expected.lower[29], 1e-9);
    EXPECT_NEAR(bands.valueScale.GetBadge(3)->value, expected.basis[29], 1e-9);
    EXPECT_EQ(bands.valueScale.GetBadge(3)->fillColor, RGB(51, 102, 204));

    DataWindowRows rows;
    bands.FillDataWindow(29, rows);
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_STREQ(rows.GetRow(0).name, "BBUpper");
    EXPECT_STREQ(rows.GetRow(1).name, "BBLower");
    bands.basisShown = 1;
    bands.FillDataWindow(29, rows);
    // The rows are not cleared between the two fills, so the three new ones follow the first two.
    // The basis is at index 3, the middle of the second fill, between the upper and the lower
    // band.
    ASSERT_EQ(rows.GetCount(), 5);
    EXPECT_STREQ(rows.GetRow(3).name, "BBMA");
}

TEST(BollingerBand, RecordRoundTripsByteForByte)
{
    TempFolder folder;
    PriceFieldsRoot root(studytest::WavyBars(3), 7);
    CBollingerBand saved(&root, nullptr, 12);
    // The values differ from the defaults, such as 14 for a length of 20, so a field that was not
    // read back would show.
    saved.length = 14;
    saved.stdDev = 2.25;
    saved.basisShown = 0;
    saved.defaultSource = 1;
    saved.upperPen.color = RGB(1, 2, 3);
    saved.lowerPen.width = 4;
    saved.basisPen.penStyle = 2;
    saved.SetSource(&root, 2);
    studytest::SaveStudyFile(saved, folder.File("first.kvs"));

    // Made without a source, so the source id 7 and output 2 checked below can only come from the
    // record.
    CBollingerBand loaded(nullptr, nullptr, -1);
    ASSERT_TRUE(studytest::LoadStudyFile(loaded, folder.File("first.kvs")));
    EXPECT_EQ(loaded.length, 14);
    EXPECT_DOUBLE_EQ(loaded.stdDev, 2.25);
    EXPECT_EQ(loaded.basisShown, 0);
    EXPECT_EQ(loaded.defaultSource, 1);
    EXPECT_EQ(loaded.upperPen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(loaded.lowerPen.width, 4);
    EXPECT_EQ(loaded.basisPen.penStyle, 2);
    EXPECT_EQ(loaded.input.sourceId, 7);
    EXPECT_EQ(loaded.input.outputIndex, 2);
    // Saving the loaded study again and comparing the bytes also covers fields that have no check
    // of their own above.
    studytest::SaveStudyFile(loaded, folder.File("second.kvs"));
    EXPECT_EQ(studytest::ReadFileBytes(folder.File("first.kvs")),
              studytest::ReadFileBytes(folder.File("second.kvs")));
}

class DlgPropBBTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropBBTest, TheSourceListReLinksTheInput)
{
    TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    // Points the user folder at a temporary one, so the dialog reads the defaults written below
    // and not those of the machine. The setting outlives the test, which is why the old folder is
    // put back at the end.
    SetUserFolder(folder.path.string());
    std::filesystem::create_directories(folder.path / "Study Defaults");
    CBollingerBandProperties defaults;
    defaults.defaultSource = 1; // "High"
    ASSERT_TRUE(defaults.SaveFile(folder.File("Study Defaults/UserBB.kvs")));

    PriceFieldsRoot root(studytest::WavyBars(30));
    const StudyInputChoices choices = root.Choices();
    CBollingerBand bands(&root, nullptr, 2);
    // Neither a list index nor the -1 that means no selection, so a dialog that was never shown
    // cannot pass for either.
    int shownChoice = -2;
    // EditProperties does not return until the dialog closes, so the steps to take in it are
    // handed to WhileShown around that call. They read the selection, let the caller change it and
    // press OK.
    const auto run = [&](std::function<void(CDlgPropBB&)> act, bool isNew)
    {
        WhileShown(
            [&]
            {
                CDlgPropBB* dialog = studytest::WaitForDialog<CDlgPropBB>();
                if (dialog == nullptr)
                    return;
                // Read before act runs, so it is the choice the dialog opened with.
                shownChoice = static_cast<int>(
                    dialog->GetDlgItem(CDlgPropBB::kSourceId)->SendMessage(CB_GETCURSEL, 0, 0));
                act(*dialog);
                Click(*dialog, IDOK);
            });
        return bands.EditProperties(&parent, choices, isNew);
    };

    // A new study opens with the saved default source and follows it.
    EXPECT_EQ(run([](CDlgPropBB&) {}, true), kStudyDialogOk);
    // The study's own default source is 3, so a selection of 1 can only come from the saved file.
    // OK then links the input to that output.
    EXPECT_EQ(shownChoice, 1);
    EXPECT_EQ(bands.input.outputIndex, 1);
    EXPECT_EQ(bands.defaultSource, 3) << "only Save As Default writes the default source";

    // Later it opens on its input; another choice re-links it.
    EXPECT_EQ(run([](CDlgPropBB& d) { d.GetDlgItem(CDlgPropBB::kSourceId)->SendMessage(CB_SETCURSEL, 2, 0); },
                  false),
              kStudyDialogOk);
    EXPECT_EQ(shownChoice, 1);
    // CB_SETCURSEL sends no change notice to the dialog, so the new choice must be read from the
    // list when OK is pressed.
    EXPECT_EQ(bands.input.outputIndex, 2);
    std::string title;
    bands.GetTitle(title);
    EXPECT_EQ(title, "BB(Low,20,2)");

    // An input outside the list opens without a selection and stays.
    bands.SetSource(&root, 5);
    // Only the outputs 0 to 3 remain on offer, so input 5 has no entry to select.
    const StudyInputChoices fewer(choices.begin(), choices.begin() + 4);
    WhileShown(
        [&]
        {
            CDlgPropBB* dialog = studytest::WaitForDialog<CDlgPropBB>();
            if (dialog == nullptr)
                return;
            shownChoice =
                static_cast<int>(dialog->GetDlgItem(CDlgPropBB::kSourceId)->SendMessage(CB_GETCURSEL, 0, 0));
            Click(*dialog, IDOK);
        });
    EXPECT_EQ(bands.EditProperties(&parent, fewer, false), kStudyDialogOk);
    EXPECT_EQ(shownChoice, -1);
    // OK without a selection must not be taken as an output index; the input keeps the link it
    // had.
    EXPECT_EQ(bands.input.outputIndex, 5);
    SetUserFolder(previousFolder);
}

TEST_F(DlgPropBBTest, RefusesALengthOutsideItsRange)
{
    // One value below the range and one above it, so both limits are tried.
    for (const char* length : {"0", "1001"})
    {
        // A new dialog for each value, so nothing typed or refused in the first round reaches the
        // second.
        CDlgPropBB dialog(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(dialog, {{CDlgPropBB::kLengthId, length}}, ignored)) << length;
    }
}
