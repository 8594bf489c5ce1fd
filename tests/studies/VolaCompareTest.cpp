// The volatility comparison: all three implied volatilities asked whatever
// is shown, each merged by date and smoothed or copied from its own next
// bar, the historic volatilities beside them, the title, its record and
// the dialog's length checks.
#include "studies/classic/VolaCompare.h"

#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropVolaCompare.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/VolatilityKernels.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/CivRoadSupport.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

using studytest::CivRoadTest;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// Exercises the study that lays implied and historic volatilities side by side. The chart test
// binds it to a fake feed and a fake service, pumps messages until the reply is merged, then
// follows a tick and a second bind. The title and record tests build the study with null sources
// and set its public fields directly, so they need no chart. The dialog test works the controls
// while the modal box is open and reads the members once OK has closed it.
class VolaCompareRoadTest : public CivRoadTest
{
};

TEST_F(VolaCompareRoadTest, MergesEveryVariantAndSmoothsTheShownOnes)
{
    Chart chart;
    OpenChart(chart);
    std::unique_ptr<CStudy> made =
        CreateStudy(study_ids::kVolaCompare, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
    auto* compare = dynamic_cast<CVolaCompare*>(made.get());
    ASSERT_NE(compare, nullptr);
    // Both flags must be in place before AddStudy, because the historic line is already computed
    // when that call returns.
    compare->smooth[1] = 0;
    compare->disabled[2] = 1;
    chart.AddStudy(made.release());
    // The historic line is there before the reply.
    EXPECT_EQ(compare->GetLastComputed(), kBars - 1);
    EXPECT_EQ(compare->outputs[CVolaCompare::kMerged]->value(10), NO_VALUE);

    ASSERT_TRUE(
        uitest::PumpUntil([&] { return compare->outputs[CVolaCompare::kMerged]->value(10) != NO_VALUE; }));
    EXPECT_EQ(service.Calls().back().Get("Fields"), "civm,cciv,cpiv") << "all three, whatever is shown";
    const CField& mean = *compare->outputs[0];
    // Output 0 averages three bars, so bar 10 takes bars 8, 9 and 10.
    EXPECT_NEAR(mean.value(10), (Civ("civm", 8) + Civ("civm", 9) + Civ("civm", 10)) / 3, 1e-12);
    EXPECT_DOUBLE_EQ(compare->outputs[1]->value(10), Civ("cciv", 10)) << "calls copied unsmoothed";
    EXPECT_EQ(compare->outputs[2]->value(10), NO_VALUE) << "a disabled variant is not merged";
    // The next bar stops on the last bar, not one past it, so the following pass reads that bar
    // again. The disabled variant has not moved from 0.
    for (int v = 0; v < 2; ++v)
        EXPECT_EQ(compare->GetNextBar(v), kBars - 1);
    EXPECT_EQ(compare->GetNextBar(2), 0);
    const CField& hist = *compare->outputs[CVolaCompare::kHistVol1];
    // The expected figure comes from the shared kernel fed with the study's own log differences,
    // so this checks how the study uses the kernel, not the formula itself.
    EXPECT_NEAR(hist.value(kBars - 1),
                HistoricalVolatilityAt(*compare->outputs[CVolaCompare::kLogDiff], 45, 0), 1e-12);

    // Only the shown lines reach the Data Window.
    DataWindowRows rows;
    compare->FillDataWindow(kBars - 1, rows);
    // The calls were merged above yet have no row: disabling a variant stops its merge, while a
    // line that is merely not shown is still computed.
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_STREQ(rows.GetRow(0).name, "CIVMeanMA");
    EXPECT_STREQ(rows.GetRow(1).name, "HstVol01");

    // A tick re-reads the last bar from the stored reply; nothing is asked.
    CFakeFeed::Bar last = chart_test::DailyBars(kBars).back();
    last.close += 2;
    feed.PushBar("IBM", last);
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().updates >= 1; }));
    SettleRequests(1);
    EXPECT_EQ(service.CountCalls("/data/groupstrength"), 1);
    // The moved close must leave the implied mean alone, and a second reading of the last bar must
    // not count it twice: the average still covers exactly the last three bars.
    EXPECT_NEAR(mean.value(kBars - 1),
                (Civ("civm", kBars - 3) + Civ("civm", kBars - 2) + Civ("civm", kBars - 1)) / 3, 1e-12);

    // Every variant disabled: no request at all.
    compare->disabled = {1, 1, 1};
    compare->OnDataSetBound(chart.GetChartInfo().GetDataSet());
    SettleRequests(1);
    EXPECT_EQ(service.CountCalls("/data/groupstrength"), 1);
}

TEST(VolaCompare, TitleNamesTheShownImpliedLinesWithTheirSmoothing)
{
    const struct
    {
        std::array<int, 3> show;
        // Smoothing counts only for a shown line. In the third case the calls have flag 0, so no
        // (3) follows, although the hidden mean and puts have flag 1.
        std::array<int, 3> smooth;
        const char* title;
    } cases[] = {
        {{1, 0, 0}, {1, 1, 1}, "KV Volatility Comparison(Mean(3))"},
        {{0, 1, 0}, {1, 1, 1}, "KV Volatility Comparison(Calls(3))"},
        {{0, 1, 0}, {1, 0, 1}, "KV Volatility Comparison(Calls)"},
        {{1, 0, 1}, {0, 1, 1}, "KV Volatility Comparison(Mean,Puts(3))"},
        {{0, 0, 0}, {1, 1, 1}, "KV Volatility Comparison"},
    };
    for (const auto& c : cases)
    {
        CVolaCompare compare(nullptr, nullptr, 1);
        compare.showCiv = c.show;
        compare.smooth = c.smooth;
        std::string title;
        compare.GetTitle(title);
        EXPECT_EQ(title, c.title);
    }
    CVolaCompare defaults(nullptr, nullptr, 1);
    EXPECT_EQ(defaults.GetDefaultFileName(), "KVVolatilityComparison");
    EXPECT_EQ(defaults.numberFormat, 6002);
}

TEST(VolaCompare, RecordRoundTripsByteForByte)
{
    CVolaCompare saved(nullptr, nullptr, 12);
    saved.showCiv = {0, 1, 1};
    saved.showHist = {1, 1, 0};
    saved.disabled = {0, 0, 1};
    saved.smoothLength = {4, 5, 6};
    saved.histLength = {10, 20, 30};
    saved.histSource = {0, 1, 4};
    saved.histType = {1, 0, 1};
    saved.pens[4].width = 6;
    TempFolder folder;
    const auto write = [](const std::string& path, const CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    write(folder.File("first.kvs"), saved);
    CVolaCompare loaded(nullptr, nullptr, -1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        EXPECT_TRUE(loaded.Load(store));
        store.Close();
    }
    EXPECT_EQ(loaded.showCiv, saved.showCiv);
    EXPECT_EQ(loaded.disabled, saved.disabled);
    EXPECT_EQ(loaded.smoothLength, saved.smoothLength);
    EXPECT_EQ(loaded.histLength, saved.histLength);
    EXPECT_EQ(loaded.histSource, saved.histSource);
    EXPECT_EQ(loaded.histType, saved.histType);
    EXPECT_EQ(loaded.pens[4].width, 6);
    // The test never sets this pen, so the default colour 0x00CCCC33 has to come through the load
    // unchanged.
    EXPECT_EQ(loaded.pens[5].color, static_cast<std::int32_t>(RGB(51, 204, 204)));
    write(folder.File("second.kvs"), loaded);
    // The bytes also cover settings without a check of their own, such as showHist: if Load
    // skipped one whose saved value is not the default, the second file would differ.
    EXPECT_EQ(ReadFileBytes(folder.File("first.kvs")), ReadFileBytes(folder.File("second.kvs")));
}

class DlgPropVolaCompareTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropVolaCompareTest, TakesTheSettingsAndRefusesLengthsBelowTwo)
{
    CDlgPropVolaCompare dialog(&parent);
    const int result = RunShown(
        dialog,
        [&]
        {
            dialog.CheckDlgButton(CDlgPropVolaCompare::kShowCivIds[2], BST_CHECKED);
            dialog.SetDlgItemText(CDlgPropVolaCompare::kHistLengthIds[1], "60");
            // CB_SETCURSEL sends the dialog no selection-change notification, so the 4 expected
            // below has to be read from the combo box itself.
            dialog.GetDlgItem(CDlgPropVolaCompare::kHistSourceIds[2])->SendMessage(CB_SETCURSEL, 4, 0);
            Click(dialog, IDOK);
        });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.showCiv[2], 1);
    EXPECT_EQ(dialog.histLength[1], 60);
    EXPECT_EQ(dialog.histSource[2], 4);
    for (int id : {CDlgPropVolaCompare::kSmoothLengthIds[0], CDlgPropVolaCompare::kHistLengthIds[2]})
        for (const char* length : {"1", "1001"})
        {
            // Each refused value gets a fresh dialog, so no earlier entry can be the reason that
            // OK leaves the box open.
            CDlgPropVolaCompare refused(&parent);
            int ignored = 0;
            EXPECT_TRUE(OkStaysOpen(refused, {{id, length}}, ignored)) << id << " " << length;
        }
}
} // namespace
