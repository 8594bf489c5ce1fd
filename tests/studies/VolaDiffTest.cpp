// The options over/under-priced study: its request of the implied
// volatilities, the merge by date with the historic volatility of the bars,
// replies that fail, ticks that ask nothing, a study removed while its
// request is in flight, the labels and Data Window rows, its record and the
// dialog's length check.
#include "studies/classic/VolaDiff.h"

#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropVolaDiff.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/VolatilityKernels.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/CivRoadSupport.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <algorithm>

using studytest::CivRoadTest;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// Exercises the study that subtracts the historic volatility of the bars from an implied
// volatility fetched from a service. The chart tests set up the fake service first, then add the
// study, wait for the reply or its failure and compare outputs and request counts. The service's
// call count runs on through a test, so expected counts are totals. The remaining tests fill
// outputs or settings by hand to check labels, colours, the stored record and the dialog without a
// request.
class VolaDiffRoadTest : public CivRoadTest
{
protected:
    // The chart takes over the study at release, and the returned pointer only observes it, so it
    // must not be used after the study is removed. Delays and faults have to be set on the service
    // before this call, as adding the study leads to its request.
    CVolaDiff* AddDiff(Chart& chart)
    {
        std::unique_ptr<CStudy> made =
            CreateStudy(study_ids::kVolaDiff, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
        auto* diff = dynamic_cast<CVolaDiff*>(made.get());
        chart.AddStudy(made.release());
        return diff;
    }

    static long CountPixels(CWnd* pane, COLORREF colour)
    {
        const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
        // Only exact colour matches count. Blended pixels at the edges of letters drop out, which
        // is why callers compare with a threshold and not with an exact number.
        return std::count(image.pixels.begin(), image.pixels.end(), colour);
    }
};

TEST_F(VolaDiffRoadTest, MergesTheImpliedVolatilityByDateAndAsksOncePerBoundDataSet)
{
    missingDays = {50};
    Chart chart;
    OpenChart(chart);
    // The delay holds the reply back long enough for the checks of the still empty study and its
    // labels.
    service.SetDelay(200);
    CVolaDiff* diff = AddDiff(chart);
    ASSERT_NE(diff, nullptr);
    EXPECT_FALSE(diff->IsComputed()) << "nothing before the reply, the historic part included";
    EXPECT_GT(CountPixels(chart.GetPane(1), diff->overColor), 20) << "the labels show before any data";
    EXPECT_GT(CountPixels(chart.GetPane(1), diff->underColor), 20);

    ASSERT_TRUE(uitest::PumpUntil([&] { return diff->IsComputed(); }));
    // The list is kept in a local because the reference to its last entry is used for all the
    // checks that follow.
    const std::vector<FakeDataServiceCall> calls = service.Calls();
    ASSERT_EQ(service.CountCalls("/data/groupstrength"), 1);
    const FakeDataServiceCall& call = calls.back();
    EXPECT_EQ(call.Get("NumBars"), "300");
    EXPECT_EQ(call.Get("Fields"), "civm,cciv,cpiv");
    EXPECT_EQ(call.GetAll("Symbols"), std::vector<std::string>{"IBM"});
    EXPECT_FALSE(call.Has("AsOfDate"));

    // These references are read again after the tick and, for the implied values, after Reset, so
    // the test relies on the study keeping its field objects and only refilling them.
    const CField& civ = *diff->outputs[CVolaDiff::kCiv];
    const CField& hist = *diff->outputs[CVolaDiff::kHist];
    const CField& difference = *diff->outputs[CVolaDiff::kDiff];
    EXPECT_EQ(diff->GetLastComputed(), kBars - 1);
    // The reply is one day short, which tells a merge by date from a merge by position: by
    // position, the bars after 50 would each take the value of the next day, and the check of the
    // last bar would fail.
    EXPECT_DOUBLE_EQ(civ.value(49), Civ("civm", 49));
    EXPECT_EQ(civ.value(50), NO_VALUE) << "a date the reply lacks";
    // The difference needs both volatilities, so a missing implied value must give NO_VALUE and
    // not a number calculated from the marker.
    EXPECT_EQ(difference.value(50), NO_VALUE);
    EXPECT_NEAR(hist.value(kBars - 1), HistoricalVolatilityAt(*diff->outputs[CVolaDiff::kLogDiffB], 45, 0),
                1e-12);
    EXPECT_NEAR(difference.value(kBars - 1), Civ("civm", kBars - 1) - hist.value(kBars - 1), 1e-12);
    // A return needs the bar before it, so bar 44 has only the 44 returns of bars 1 to 44, one
    // short of the 45 required.
    EXPECT_EQ(hist.value(44), NO_VALUE);

    // Ticks recalculate from the stored reply and ask nothing.
    CFakeFeed::Bar last = chart_test::DailyBars(kBars).back();
    last.close += 3;
    feed.PushBar("IBM", last);
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().updates >= 1; }));
    SettleRequests(1);
    EXPECT_EQ(service.CountCalls("/data/groupstrength"), 1);
    // The tick moved the close, which feeds the historic side only; the implied value of that day
    // stays as the reply gave it.
    EXPECT_DOUBLE_EQ(civ.value(kBars - 1), Civ("civm", kBars - 1));

    // Choosing the puts merges another code; the request still asks for all three.
    diff->civKind = 2;
    // Reset has to come before the new bind. Without it the wait for IsComputed could end at once
    // on the old result, and the check would read the mean instead of the puts.
    diff->Reset();
    diff->OnDataSetBound(chart.GetChartInfo().GetDataSet());
    ASSERT_TRUE(uitest::PumpUntil([&] { return diff->IsComputed(); }));
    EXPECT_EQ(service.Calls().back().Get("Fields"), "civm,cciv,cpiv");
    EXPECT_DOUBLE_EQ(civ.value(10), Civ("cpiv", 10));
}

TEST_F(VolaDiffRoadTest, AFailedOrEmptyReplyComputesNothingAndIsNotRepeated)
{
    const struct
    {
        const char* name;
        std::function<void(FakeDataService&)> misbehave;
    } cases[] = {
        {"500", [](FakeDataService& s) { s.SetFault(FakeFault::Json500); }},
        {"empty list",
         [](FakeDataService& s) { s.SetReply("/data/groupstrength", Json::Value(Json::objectValue)); }},
        {"other symbol",
         [](FakeDataService& s)
         {
             Json::Value reply;
             // This reply is well formed but holds another symbol than the chart's IBM, so its
             // value must not reach any bar.
             reply["GroupStrength"][0]["Symbol"] = "MSFT";
             reply["GroupStrength"][0]["Data"]["20240102"]["civm"] = 0.5;
             s.SetReply("/data/groupstrength", reply);
         }},
    };
    // The service is shared by the three cases, so the expected totals are 1, 2 and 3. A study
    // that repeated its request after a failure would push the total above that.
    int calls = 0;
    for (const auto& c : cases)
    {
        // The fault of the first case would otherwise still answer the later ones, which would
        // then never see their own replies.
        service.ClearFaults();
        c.misbehave(service);
        Chart chart;
        OpenChart(chart);
        CVolaDiff* diff = AddDiff(chart);
        ++calls;
        SettleRequests(calls);
        EXPECT_EQ(service.CountCalls("/data/groupstrength"), calls) << c.name;
        const CField& civ = *diff->outputs[CVolaDiff::kCiv];
        for (int i = 0; i < civ.count(); ++i)
            EXPECT_EQ(civ.value(i), NO_VALUE) << c.name << " bar " << i;
        EXPECT_EQ(diff->outputs[CVolaDiff::kDiff]->value(kBars - 1), NO_VALUE) << c.name;
    }
}

TEST_F(VolaDiffRoadTest, AStudyRemovedWhileItsRequestIsInFlightIsLeftAlone)
{
    Chart chart;
    OpenChart(chart);
    // The delay keeps the request open while the study is removed. The pointer is dead after the
    // removal, so the later checks look only at the chart.
    service.SetDelay(300);
    CVolaDiff* diff = AddDiff(chart);
    ASSERT_EQ(chart.GetPaneCount(), 2);
    chart.RemovePlacedStudy(diff);
    ASSERT_EQ(chart.GetPaneCount(), 1);
    // The reply arrives for a study that is gone: nothing is queued, nothing read.
    SettleRequests(1);
    EXPECT_EQ(chart.GetPending(), 0);
}

TEST(VolaDiff, DataWindowLabelsAndHistogramBadgeFollowTheSignOfTheDifference)
{
    CVolaDiff diff(nullptr, nullptr, 1);
    CField& difference = *diff.outputs[CVolaDiff::kDiff];
    GrowFields(diff.outputs, 0, 4, 0, true);
    // One value for each branch: 0.05 is labelled overpriced, -0.02 underpriced, while an exact 0
    // and a missing value both give dashes in black.
    const double values[] = {0.05, -0.02, 0.0, NO_VALUE};
    for (int i = 0; i < 4; ++i)
        difference[i] = values[i];
    // The count is set after the values are written, so the study sees four bars, the last of them
    // without a value.
    difference.SetCount(4);
    const struct
    {
        const char* label;
        COLORREF colour;
    } expected[] = {{"Overpriced", diff.overColor},
                    {"Underpriced", diff.underColor},
                    {"---", RGB(0, 0, 0)},
                    {"---", RGB(0, 0, 0)}};
    for (int i = 0; i < 4; ++i)
    {
        DataWindowRows rows;
        diff.FillDataWindow(i, rows);
        ASSERT_EQ(rows.GetCount(), 1) << i;
        EXPECT_STREQ(rows.GetRow(0).name, expected[i].label) << i;
        EXPECT_EQ(static_cast<COLORREF>(rows.GetRow(0).colour), expected[i].colour) << i;
    }
    diff.histogram = 0;
    DataWindowRows lines;
    diff.FillDataWindow(0, lines);
    EXPECT_EQ(lines.GetCount(), 3) << "the line display adds both volatilities";

    // A difference of exactly 0 badges in the underpriced colour.
    difference[3] = 0.0;
    // Subclassing opens up SetLastComputed, so the test can declare bars computed without a data
    // set or a calculation.
    class Computed : public CVolaDiff
    {
    public:
        Computed() : CVolaDiff(nullptr, nullptr, 1) {}
        void Mark(int bar) { SetLastComputed(bar); }
    };
    Computed shown;
    GrowFields(shown.outputs, 0, 2, 0, true);
    (*shown.outputs[CVolaDiff::kDiff])[0] = 0.0;
    (*shown.outputs[CVolaDiff::kDiff])[1] = 0.0;
    shown.outputs[CVolaDiff::kDiff]->SetCount(2);
    shown.Mark(1);
    // The call is made for what it leaves behind: the range members and the badge. Here 0 falls on
    // the underpriced side, whereas the Data Window gives the same value neither label.
    shown.GetValueRange(0, 1);
    EXPECT_EQ(shown.valueScale.GetBadge(1)->fillColor, shown.underColor);
    EXPECT_EQ(shown.rangeHigh, 0.0);
    EXPECT_EQ(shown.rangeLow, 0.0);
}

TEST(VolaDiff, RecordRoundTripsByteForByteAndTheFilesDropBlanksAndSlash)
{
    CVolaDiff saved(nullptr, nullptr, 12);
    EXPECT_EQ(saved.GetDefaultFileName(), "KVOptionsOverUnderPriced");
    saved.civKind = 1;
    saved.histLength = 20;
    saved.histSource = 4;
    saved.histType = 1;
    saved.overColor = RGB(1, 2, 3);
    saved.underColor = RGB(4, 5, 6);
    saved.histPen.width = 5;
    saved.histogram = 0;
    TempFolder folder;
    const auto write = [](const std::string& path, const CStudy& study)
    {
        // A failed ASSERT_TRUE leaves only this lambda, not the test, and needs it to return void.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    write(folder.File("first.kvs"), saved);
    CVolaDiff loaded(nullptr, nullptr, -1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        EXPECT_TRUE(loaded.Load(store));
        store.Close();
    }
    EXPECT_EQ(loaded.civKind, 1);
    EXPECT_EQ(loaded.histLength, 20);
    EXPECT_EQ(loaded.histSource, 4);
    EXPECT_EQ(loaded.histType, 1);
    EXPECT_EQ(loaded.overColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.histPen.width, 5);
    // This width and the input's output index below are not set by the test; they show that
    // untouched settings keep their defaults through a load.
    EXPECT_EQ(loaded.civPen.width, 3);
    EXPECT_EQ(loaded.histogram, 0);
    EXPECT_EQ(loaded.input.outputIndex, 3);
    write(folder.File("second.kvs"), loaded);
    EXPECT_EQ(ReadFileBytes(folder.File("first.kvs")), ReadFileBytes(folder.File("second.kvs")));
}

class DlgPropVolaDiffTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropVolaDiffTest, TakesTheSettingsAndRefusesALengthOutsideTheSpinsRange)
{
    CDlgPropVolaDiff dialog(&parent);
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     dialog.SetDlgItemText(CDlgPropVolaDiff::kLengthId, "30");
                     dialog.GetDlgItem(CDlgPropVolaDiff::kCivKindId)->SendMessage(CB_SETCURSEL, 2, 0);
                     dialog.CheckDlgButton(CDlgPropVolaDiff::kHistogramId, BST_UNCHECKED);
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.histLength, 30);
    EXPECT_EQ(dialog.civKind, 2);
    EXPECT_EQ(dialog.histogram, 0);
    // The two values lie on either side of the accepted range, and each is tried in a dialog of
    // its own.
    for (const char* length : {"0", "1001"})
    {
        CDlgPropVolaDiff refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropVolaDiff::kLengthId, length}}, ignored)) << length;
    }
}
} // namespace
