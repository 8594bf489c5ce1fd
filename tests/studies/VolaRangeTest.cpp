// The volatility range study: the range of the smoothed implied volatility
// with its percentage lines, historic volatility without a request, the
// bands display, the level prefix of the title, the fallback of the
// projection view's volatility pane, its record and the dialog.
#include "studies/classic/VolaRange.h"

#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropVolaRange.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/CivLevelFakes.h"
#include "tests/studies/CivRoadSupport.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using studytest::CivRoadTest;

namespace volarangetest
{
// Stands in for the projection view's volatility pane: it holds the study
// ahead of the chart's own pane and counts its baseline refreshes.
class StandInProjectionPane : public IChartDataPane, public IVolatilityProjectionPane
{
public:
    // Only the address is kept, for comparison in HoldsStudy. The pane neither owns the study nor
    // reads from it.
    explicit StandInProjectionPane(const CStudy* held) : m_held(held) {}
    int MaxFutureBars() const override { return 0; }
    bool HoldsStudy(const CStudy* study) const override { return study == m_held; }
    bool HoldsStudyCommand(int) const override { return false; }
    bool ShowsScale(const CVerticalPriceScale*) const override { return false; }
    void ResetScales() override {}
    double GetBaselineVolatility() const override { return baseline; }
    // Counting the calls lets a test tell a pane that was notified once from one that was never
    // notified or notified repeatedly.
    void RefreshBaseline() override { ++refreshes; }

    double baseline = 0.0;
    int refreshes = 0;

private:
    const CStudy* m_held;
};

class VolaRangeRoadTest : public CivRoadTest
{
protected:
    CVolaRange* AddStudy(Chart& chart)
    {
        std::unique_ptr<CStudy> made =
            CreateStudy(study_ids::kVolaRange, chart.GetDefaultSource(), &chart.GetChartInfo(), 5);
        auto* study = dynamic_cast<CVolaRange*>(made.get());
        chart.AddStudy(made.release());
        return study;
    }

    // Applies settings changed after the study was added. Reset drops the old results, the bind
    // lets the study request what its new kind and level need, and Calculate serves the historic
    // kind, for which no reply will come to start the calculation. For an implied kind the caller
    // still has to wait for the reply.
    static void Rebind(Chart& chart, CVolaRange& study)
    {
        study.Reset();
        study.OnDataSetBound(chart.GetChartInfo().GetDataSet());
        study.Calculate();
    }

    // As a fixture member it outlives the charts, which are locals of the test bodies.
    civlevelfakes::FakeLevelLists lists;
};

TEST_F(VolaRangeRoadTest, RangeOfTheSmoothedImpliedVolatilityWithItsPercentageLines)
{
    Chart chart;
    OpenChart(chart);
    CVolaRange* study = AddStudy(chart);
    ASSERT_NE(study, nullptr);
    study->lookBack = 10;
    Rebind(chart, *study);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    // This study requests only the one code it draws.
    EXPECT_EQ(service.Calls().back().Get("Fields"), "civm");

    const CField& line = *study->outputs[CVolaRange::kLine];
    const CField& high = *study->outputs[CVolaRange::kHigh];
    const CField& low = *study->outputs[CVolaRange::kLow];
    // Bar 2 is the first with three values to average, those of bars 0, 1 and 2.
    EXPECT_NEAR(line.value(2), (Civ("civm", 0) + Civ("civm", 1) + Civ("civm", 2)) / 3, 1e-12);
    // Smoothing over 3 and looking back over 10 would by themselves allow a range from bar 11 on,
    // so the blank at bar 19 can only come from the longer historic length.
    EXPECT_EQ(high.value(19), NO_VALUE) << "the historic length 21 counts for every kind";
    const int bar = 30;
    // The averaged series rises every day, so the window's ends are its extremes.
    EXPECT_DOUBLE_EQ(high.value(bar), line.value(bar));
    // The window of 10 bars ending at bar 30 begins at bar 21, which is 30 - 9.
    EXPECT_DOUBLE_EQ(low.value(bar), line.value(bar - 9));
    // One hundredth of the range. With a low of 0.20 and a high of 0.30 the step is 0.001, and the
    // 80 and 20 percent lines lie at 0.28 and 0.22.
    const double step = (high.value(bar) - low.value(bar)) / 100;
    EXPECT_NEAR(study->outputs[CVolaRange::kPctUpper]->value(bar), low.value(bar) + 80 * step, 1e-12);
    EXPECT_NEAR(study->outputs[CVolaRange::kPctLower]->value(bar), low.value(bar) + 20 * step, 1e-12);
    EXPECT_NE(study->outputs[CVolaRange::kSignal]->value(bar), NO_VALUE) << "computed even while hidden";

    // Without the bands the percentage lines keep nothing and list nothing.
    study->showBands = 0;
    Rebind(chart, *study);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    EXPECT_EQ(study->outputs[CVolaRange::kPctUpper]->value(bar), NO_VALUE);
    EXPECT_NE(high.value(bar), NO_VALUE);
    DataWindowRows rows;
    study->FillDataWindow(bar, rows);
    EXPECT_EQ(rows.GetCount(), 3);
}

TEST_F(VolaRangeRoadTest, HistoricVolatilityNeedsMoreBarsThanItsLengthAndAsksNothing)
{
    Chart chart;
    OpenChart(chart);
    CVolaRange* study = AddStudy(chart);
    // The study starts out on implied volatility and sends one request for it. Letting that finish
    // first gives the later count a fixed base of 1.
    SettleRequests(1);
    study->kind = CVolaRange::kHistoricKind;
    study->histLength = kBars;
    Rebind(chart, *study);
    EXPECT_FALSE(study->IsComputed()) << "a length of the bar count leaves no return to spare";
    // A chart of kBars bars has kBars - 1 returns, so this is the longest length that can work,
    // and the last bar is the only one with a raw value.
    study->histLength = kBars - 1;
    study->lookBack = 5;
    Rebind(chart, *study);
    EXPECT_TRUE(study->IsComputed());
    EXPECT_NE(study->outputs[CVolaRange::kRaw]->value(kBars - 1), NO_VALUE);
    SettleRequests(1);
    EXPECT_EQ(service.CountCalls("/data/groupstrength"), 1);
    std::string title;
    study->GetTitle(title);
    // The title carries the historic length only for this kind; the 59 is kBars - 1. For the
    // implied kind below it drops the length and puts the level in front.
    EXPECT_EQ(title, "KV Volatility Range(Hist,5,59)");

    study->kind = 0;
    study->level = 2;
    Rebind(chart, *study);
    SettleRequests(2);
    // A level other than the symbol's own changes what is requested: the sector's symbol takes the
    // place of IBM.
    EXPECT_EQ(service.Calls().back().GetAll("Symbols"), std::vector<std::string>{"$TECH"});
    study->GetTitle(title);
    EXPECT_EQ(title, "KV Volatility Range(Sector,CIV Mean,5)");
}

TEST_F(VolaRangeRoadTest, AProjectionPaneFallsBackToHistoricVolatilityOnlyWhenTheSymbolHasNone)
{
    const struct
    {
        const char* name;
        std::function<void(FakeDataService&)> answer;
        int kind;
        // The pane is refreshed both when values arrive and when the study falls back, but not
        // after a failed reply, which also leaves the kind alone.
        int refreshes;
    } cases[] = {
        {"values", [](FakeDataService&) {}, 0, 1},
        {"complete without the symbol",
         [](FakeDataService& s)
         {
             Json::Value reply;
             reply["GroupStrength"][0]["Symbol"] = "MSFT";
             reply["GroupStrength"][0]["Data"]["20240102"]["civm"] = 0.5;
             s.SetReply("/data/groupstrength", reply);
         },
         CVolaRange::kHistoricKind, 1},
        // A failed reply says nothing about the symbol: the study waits.
        {"500", [](FakeDataService& s) { s.SetFault(FakeFault::Json500); }, 0, 0},
    };
    int calls = 0;
    for (const auto& c : cases)
    {
        service.ClearFaults();
        c.answer(service);
        Chart chart;
        OpenChart(chart);
        service.SetDelay(200);
        CVolaRange* study = AddStudy(chart);
        StandInProjectionPane pane(study);
        auto& panes = chart.GetChartInfo().panes;
        panes.insert(panes.begin(), &pane);
        ++calls;
        SettleRequests(calls);
        // The result is ignored on purpose, as the checks below decide. An expected refresh gets a
        // long wait, and the failed reply a short one in which an unwanted refresh could still
        // show up.
        uitest::PumpUntil([&] { return pane.refreshes > 0; }, c.refreshes > 0 ? 5000 : 200);
        EXPECT_EQ(study->kind, c.kind) << c.name;
        EXPECT_EQ(pane.refreshes, c.refreshes) << c.name;
        if (c.kind == CVolaRange::kHistoricKind)
        {
            // The fallback sets its own length along with the kind, and the bars already loaded
            // are enough to compute it.
            EXPECT_EQ(study->histLength, CVolaRange::kFallbackHistLength) << c.name;
            EXPECT_TRUE(study->IsComputed()) << c.name;
        }
        // The list holds a plain pointer to a local that is destroyed before the chart, so it must
        // be taken out before the case ends.
        panes.erase(std::find(panes.begin(), panes.end(), &pane));
        // The delay is lifted so that the next case opens its chart without it.
        service.SetDelay(0);
    }
}

TEST(VolaRange, RecordRoundTripsByteForByteAndHoldsOutsideLengthsToTheirRanges)
{
    CVolaRange saved(nullptr, nullptr, 4);
    EXPECT_EQ(saved.GetDefaultFileName(), "KVVolatilityRange");
    saved.level = 1;
    saved.kind = 2;
    saved.lookBack = 50;
    saved.upperPercent = 70;
    saved.showSignal = 1;
    saved.rangeColor = RGB(1, 2, 3);
    saved.signalPen.width = 4;
    studytest::TempFolder folder;
    const auto write = [](const std::string& path, const CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    write(folder.File("first.kvs"), saved);
    CVolaRange loaded(nullptr, nullptr, -1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        EXPECT_TRUE(loaded.Load(store));
        store.Close();
    }
    EXPECT_EQ(loaded.level, 1);
    EXPECT_EQ(loaded.kind, 2);
    EXPECT_EQ(loaded.lookBack, 50);
    EXPECT_EQ(loaded.upperPercent, 70);
    EXPECT_EQ(loaded.showSignal, 1);
    EXPECT_EQ(loaded.rangeColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.signalPen.width, 4);
    write(folder.File("second.kvs"), loaded);
    EXPECT_EQ(studytest::ReadFileBytes(folder.File("first.kvs")),
              studytest::ReadFileBytes(folder.File("second.kvs")));

    CVolaRangeProperties outside;
    for (const auto& [tag, value] : {std::pair{CVolaRangeProperties::kTagLookBack, 1 << 30},
                                     std::pair{CVolaRangeProperties::kTagUpperPercent, 500}})
    {
        // The records are built by hand because the study's own settings would not normally hold
        // such values. Loading pulls 500 percent down to the upper limit instead of rejecting the
        // record, whereas the dialog refuses a value outside its range.
        FlexiRecord record;
        record.kind = CFlexiStore::kindInt;
        record.tag = tag;
        record.intValue = value;
        outside.LoadField(record);
    }
    EXPECT_EQ(outside.lookBack, CVolaRangeProperties::kMaxLength);
    EXPECT_EQ(outside.upperPercent, CVolaRangeProperties::kMaxPercent);
}

class DlgPropVolaRangeTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropVolaRangeTest, TakesTheSettingsAndRefusesValuesOutsideTheSpinRanges)
{
    CDlgPropVolaRange dialog(&parent);
    // Starts as TRUE so that the later check passes only if the control was really read. That has
    // to happen inside the lambda, while the dialog's window exists.
    BOOL lengthEnabled = TRUE;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     lengthEnabled = dialog.GetDlgItem(CDlgPropVolaRange::kHistLengthId)->IsWindowEnabled();
                     dialog.GetDlgItem(CDlgPropVolaRange::kLevelId)->SendMessage(CB_SETCURSEL, 2, 0);
                     dialog.SetDlgItemText(CDlgPropVolaRange::kLookBackId, "45");
                     dialog.CheckDlgButton(CDlgPropVolaRange::kSolidBandsId, BST_CHECKED);
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_FALSE(lengthEnabled) << "the historic length is for historic volatility only";
    EXPECT_EQ(dialog.level, 2);
    EXPECT_EQ(dialog.lookBack, 45);
    EXPECT_EQ(dialog.solidBands, 1);
    // Each entry breaks one limit. The historic length is refused even though its box is disabled
    // for the default kind, in keeping with the range, where that length counts for every kind.
    const std::pair<int, const char*> refused[] = {
        {CDlgPropVolaRange::kLookBackId, "1001"},  {CDlgPropVolaRange::kUpperId, "100"},
        {CDlgPropVolaRange::kLowerId, "0"},        {CDlgPropVolaRange::kSmoothLengthId, "1"},
        {CDlgPropVolaRange::kSignalLengthId, "1"}, {CDlgPropVolaRange::kHistLengthId, "0"},
    };
    for (const auto& [id, text] : refused)
    {
        CDlgPropVolaRange again(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(again, {{id, text}}, ignored)) << id << " " << text;
    }
}
} // namespace volarangetest
