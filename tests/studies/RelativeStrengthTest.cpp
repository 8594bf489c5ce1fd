// The comparative relative strength: each operator with and without reverse,
// bars without a value (a zero close on either side), the closes of the two
// symbols on a chart fed by the fake feed, the number format by operator, its
// record, and the dialog's method list with its default file.
#include "studies/classic/RelativeStrength.h"

#include "chart/ChartInfo.h"
#include "core/util/UserFolder.h"
#include "studies/classic/DlgPropRS.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(RelativeStrength, EachOperatorWithAndWithoutReverse)
{
    struct Case
    {
        int op;
        bool reverse;
        double own;
        double other;
        double expected;
    };
    // Reverse swaps the operands before the operator is applied: 100 and 50 give 50 / 100 = 0.5
    // and 50 - 100 = -50, while a sum stays 150 either way.
    const Case cases[] = {
        {'/', false, 100, 50, 2.0},
        {'/', true, 100, 50, 0.5},
        {'-', false, 100, 50, 50.0},
        {'-', true, 100, 50, -50.0},
        {'+', false, 100, 50, 150.0},
        {'+', true, 100, 50, 150.0},
        // No value: the other close is 0, or missing on either side.
        {'-', false, 100, 0, NO_VALUE},
        {'/', false, NO_VALUE, 50, NO_VALUE},
        {'+', false, 100, NO_VALUE, NO_VALUE},
        // A reversed ratio divides by the chart's own close: 0 gives no value.
        {'/', true, 0, 50, NO_VALUE},
        {'/', false, 0, 50, 0.0},
        {'-', true, 0, 50, 50.0},
    };
    // The comparison is exact, which works because each expected result is exactly representable.
    // The operator is held as an int, so the cast makes a failure print its character and not its
    // code.
    for (const Case& c : cases)
        EXPECT_EQ(RelativeStrengthValue(c.op, c.reverse, c.own, c.other), c.expected)
            << static_cast<char>(c.op) << " reverse " << c.reverse << " " << c.own << " " << c.other;
}

TEST(RelativeStrength, TitleFormatAndRecord)
{
    // The unique_ptr keeps ownership; the cast pointer only borrows the study and also proves
    // which class the factory built.
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kRelativeStrength, nullptr, nullptr, 3);
    auto* study = dynamic_cast<CRelativeStrength*>(made.get());
    ASSERT_NE(study, nullptr);
    std::string title;
    study->GetTitle(title);
    EXPECT_EQ(title, "CRS(SPY)");
    EXPECT_EQ(study->GetDefaultFileName(), "CRS");
    EXPECT_EQ(study->numberFormat, 4);

    // The method changed from ratio to difference and applied: two decimals.
    CRelativeStrengthProperties edited;
    // Only the list text is edited, so the '-' checked below has to be derived from methodText.
    edited.methodText = "- (Subtraction)";
    study->ApplyProperties(edited);
    EXPECT_EQ(study->op, '-');
    // The operator is in place right after ApplyProperties, but the number format and the scale's
    // format code are checked only once Reset has run.
    study->Reset();
    EXPECT_EQ(study->numberFormat, 2);
    EXPECT_EQ(study->valueScale.formatCode, 2);
    edited.methodText = "/ (Division)";
    study->ApplyProperties(edited);
    study->Reset();
    EXPECT_EQ(study->numberFormat, 4);

    // The symbol and operator differ from the SPY and division of a new study, so a load that left
    // the defaults standing would fail below.
    CRelativeStrength saved(nullptr, nullptr, 5);
    saved.symbol = "DIA";
    saved.op = '+';
    saved.reverse = 1;
    saved.pen.width = 3;
    CRelativeStrength loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.symbol, "DIA");
    EXPECT_EQ(loaded.op, '+');
    EXPECT_EQ(loaded.reverse, 1);
    EXPECT_EQ(loaded.pen.width, 3);
}

namespace crstest
{
class Chart : public CStudyChartPane
{
public:
    Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
};
} // namespace crstest

class RelativeStrengthRoad : public chart_test::ModalDialogTest
{
};

TEST_F(RelativeStrengthRoad, ComparesTheClosesOfBothSymbolsBarByBar)
{
    // Declared before the chart, so the feed is destroyed after it.
    chart_test::InstalledFeed feed;
    crstest::Chart chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    feed.SetHistory("IBM", chart_test::DailyBars(40));
    // The other symbol: half the price, its first bar missing and a zero close at bar 20.
    std::vector<CFakeFeed::Bar> other = chart_test::DailyBars(40);
    other.erase(other.begin());
    for (auto& bar : other)
        bar.close /= 2;
    // The erase shifted the indexes by one: other[19] now lies at chart bar 20. Zeroing before the
    // erase would need index 20.
    other[19].close = 0.0;
    feed.SetHistory("SPY", other);
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // The study is created from the chart's source, so the test first pumps messages until the
    // chart has counted a load.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));

    std::unique_ptr<CStudy> made =
        CreateStudy(study_ids::kRelativeStrength, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
    auto* study = dynamic_cast<CRelativeStrength*>(made.get());
    ASSERT_NE(study, nullptr);
    // Ownership passes to the chart here; the raw pointer stays in use for the checks below, all
    // made before the window is destroyed.
    chart.AddStudy(made.release());
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    const CField& crs = *study->outputs[0];
    // The output keeps the chart's 40 bars although the other symbol has 39. Bars are not paired
    // by index: the zero at other[19] blanks bar 20, and the ratio elsewhere is close / (close /
    // 2) = 2.
    EXPECT_EQ(crs.count(), 40);
    EXPECT_EQ(crs.value(0), NO_VALUE) << "the chart's first bar precedes the other symbol's";
    EXPECT_EQ(crs.value(20), NO_VALUE) << "the other close is 0";
    EXPECT_DOUBLE_EQ(crs.value(1), 2.0);
    EXPECT_DOUBLE_EQ(crs.value(39), 2.0);
    EXPECT_EQ(crs.Name(), "CRS(SPY)");

    DataWindowRows rows;
    study->FillDataWindow(39, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "CRS");
    chart.DestroyWindow();
}

class DlgPropRSTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropRSTest, TheMethodListShowsTheOperatorAndItsDefaultFileStoresIt)
{
    studytest::TempFolder folder;
    // The user folder is global state, so the old one is kept for restoring after the dialog has
    // run.
    const std::string previous = GetUserFolder();
    SetUserFolder(folder.path.string());
    std::filesystem::create_directories(folder.path / "Study Defaults");

    CRelativeStrength study(nullptr, nullptr, 2);
    CDlgPropRS dialog(&parent);
    study.ApplyDefaultFiles(dialog, dialog.files, false);
    // Copies just the properties part of the study into the dialog. The operator is set after
    // this, since the copy would overwrite it.
    static_cast<CRelativeStrengthProperties&>(dialog) = study;
    dialog.op = '+';
    std::string shown;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    // The text is read before the selection changes. CB_SETCURSEL
                                    // sends no CBN_SELCHANGE to the parent, so saving and OK must
                                    // pick up the list's current selection themselves. Index 1 is
                                    // the subtraction entry, and the save comes first because OK
                                    // ends the dialog.
                                    dialog.GetDlgItemText(CDlgPropRS::kMethodId, shown);
                                    dialog.GetDlgItem(CDlgPropRS::kMethodId)->SendMessage(CB_SETCURSEL, 1, 0);
                                    Click(dialog, IDC_STUDY_SAVE_DEFAULT);
                                    Click(dialog, IDOK);
                                });
    // Restored ahead of the first ASSERT, which returns from the test on failure and would leave
    // later tests with the temporary folder.
    SetUserFolder(previous);
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shown, "+ (Addition)");
    EXPECT_EQ(dialog.op, '-');
    study.ApplyProperties(dialog);
    EXPECT_EQ(study.op, '-');

    // A fresh record read from the file shows what was stored, independently of the dialog's and
    // the study's own state.
    CRelativeStrengthProperties stored;
    ASSERT_TRUE(stored.LoadFile(folder.File("Study Defaults/UserCRS.kvs")));
    EXPECT_EQ(stored.op, '-') << "the selected method's operator";
}
