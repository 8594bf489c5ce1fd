// The volatility standard-deviation study: the request of one series for the
// symbol at its level, the average and the bands measured on the average,
// the historic kind without a request, a length of 1, the wait for the
// symbol list, its record, and the dialog's tenth steps.
#include "studies/classic/VolaSD.h"

#include "core/store/FlexiStore.h"
#include "dataservice/SymbolList.h"
#include "studies/classic/DlgPropVolaSD.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/CivLevelFakes.h"
#include "tests/studies/CivRoadSupport.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using studytest::CivRoadTest;

namespace volasdtest
{
// Runs the study inside a chart and checks its outputs against values worked out by hand and
// against the calls the fake service recorded. AddStudy creates the study through the factory, a
// test then changes its fields, and Rebind carries those changes into the request and the outputs.
// Requests finish later than the calls that start them, so a test pumps or settles before it reads
// a result.
class VolaSDRoadTest : public CivRoadTest
{
protected:
    CVolaSD* AddStudy(Chart& chart)
    {
        // The chart receives the study through release(), so the returned pointer is only borrowed
        // and must not be deleted or used after the chart is gone.
        std::unique_ptr<CStudy> made =
            CreateStudy(study_ids::kVolaSD, chart.GetDefaultSource(), &chart.GetChartInfo(), 7);
        // The cast has to come before release(), which leaves made empty. It yields null if the
        // factory built another type, and the first test asserts on that.
        auto* study = dynamic_cast<CVolaSD*>(made.get());
        chart.AddStudy(made.release());
        return study;
    }

    // What the chart pane does after OK in the dialog.
    void Rebind(Chart& chart, CVolaSD& study)
    {
        // Writing a field such as level or maLength is not enough for these tests; the sequence of
        // reset, binding and calculation runs after each change.
        study.Reset();
        study.OnDataSetBound(chart.GetChartInfo().GetDataSet());
        study.Calculate();
    }

    // Sample deviation of the window of `n` values ending at `bar`, by hand.
    static double SampleDeviation(const CField& series, int bar, int n)
    {
        // Needs n of at least 2, bar of at least n - 1 and a window without NO_VALUE, which would
        // be summed like a number. For 1, 2, 3 the mean is 2, the squares sum to 2, and the root
        // of 2 / 2 is 1.
        double sum = 0;
        for (int i = bar - n + 1; i <= bar; ++i)
            sum += series.value(i);
        const double mean = sum / n;
        double squares = 0;
        for (int i = bar - n + 1; i <= bar; ++i)
            squares += (series.value(i) - mean) * (series.value(i) - mean);
        return std::sqrt(squares / (n - 1));
    }

    civlevelfakes::FakeLevelLists lists;
};

TEST_F(VolaSDRoadTest, BandsMeasureTheSpreadOfTheAveragedImpliedVolatility)
{
    Chart chart;
    OpenChart(chart);
    CVolaSD* study = AddStudy(chart);
    ASSERT_NE(study, nullptr);
    // The outputs are read only after this succeeds; the assertion ends the test on a timeout.
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    ASSERT_EQ(service.CountCalls("/data/groupstrength"), 1);
    const FakeDataServiceCall call = service.Calls().back();
    EXPECT_EQ(call.Get("Fields"), "civm");
    EXPECT_EQ(call.GetAll("Symbols"), std::vector<std::string>{"IBM"});
    EXPECT_EQ(call.Get("NumBars"), "300");

    const CField& vola = *study->outputs[CVolaSD::kVola];
    const CField& average = *study->outputs[CVolaSD::kVolaMa];
    const CField& upper = *study->outputs[CVolaSD::kUpper];
    const CField& lower = *study->outputs[CVolaSD::kLower];
    EXPECT_DOUBLE_EQ(vola.value(33), Civ("civm", 33));
    // The window covers bars 0 to 20, and the mean of evenly spaced values equals the mean of the
    // two ends.
    EXPECT_NEAR(average.value(20), (Civ("civm", 0) + Civ("civm", 20)) / 2, 1e-12);
    EXPECT_EQ(upper.value(19), NO_VALUE) << "bands start with the first average";
    // At bar 20 the window holds a single average, so only the presence of a band is checked. It
    // is full from bar 20 + 21 - 1 = 40, where exact values are compared.
    EXPECT_NE(upper.value(20), NO_VALUE);
    // From bar 40 the window holds 21 averages.
    for (int bar : {40, kBars - 1})
    {
        // The deviation is taken over the averages, not over the volatility itself.
        const double spread = SampleDeviation(average, bar, 21);
        EXPECT_NEAR(upper.value(bar), average.value(bar) + 2.0 * spread, 1e-12) << bar;
        EXPECT_NEAR(lower.value(bar), average.value(bar) - 2.0 * spread, 1e-12) << bar;
    }
    std::string title;
    study->GetTitle(title);
    EXPECT_EQ(title, "KV Volatility Standard Deviation(CIVMean,21,2.0)");
}

TEST_F(VolaSDRoadTest, TheHistoricKindAsksNothingAndALengthOfOneLeavesTheBandsEmpty)
{
    Chart chart;
    OpenChart(chart);
    CVolaSD* study = AddStudy(chart);
    // Lets the request of the default kind finish first, so the count of 1 further down belongs to
    // it alone.
    SettleRequests(1);
    study->kind = CVolaSD::kHistoricKind;
    study->histLength = 10;
    study->stdDevs = 0;
    Rebind(chart, *study);
    SettleRequests(1);
    EXPECT_EQ(service.CountCalls("/data/groupstrength"), 1) << "historic volatility asks the service nothing";
    const CField& vola = *study->outputs[CVolaSD::kVola];
    // Ten returns need eleven closes: bar 0 has no return, so bar 10 is the first with a full
    // window.
    EXPECT_EQ(vola.value(9), NO_VALUE);
    EXPECT_NE(vola.value(10), NO_VALUE);
    const int last = kBars - 1;
    EXPECT_DOUBLE_EQ(study->outputs[CVolaSD::kUpper]->value(last),
                     study->outputs[CVolaSD::kVolaMa]->value(last))
        << "zero deviations put both bands on the average";
    std::string title;
    study->GetTitle(title);
    // The historic length, 10, is listed only for this kind; the CIVMean title ends with the
    // deviations.
    EXPECT_EQ(title, "KV Volatility Standard Deviation(Historic,21,0.0,10)");

    // One value has no sample deviation: the average copies, the bands stay empty.
    study->maLength = 1;
    Rebind(chart, *study);
    for (int bar = 10; bar < kBars; ++bar)
    {
        EXPECT_DOUBLE_EQ(study->outputs[CVolaSD::kVolaMa]->value(bar), vola.value(bar)) << bar;
        EXPECT_EQ(study->outputs[CVolaSD::kUpper]->value(bar), NO_VALUE) << bar;
        EXPECT_EQ(study->outputs[CVolaSD::kLower]->value(bar), NO_VALUE) << bar;
    }
}

TEST_F(VolaSDRoadTest, AGroupLevelWaitsForTheSymbolListThenAsksForTheGroup)
{
    // Set before the study exists, yet its first request still goes out, because the symbol level
    // does not need the lists.
    lists.loaded = false;
    Chart chart;
    OpenChart(chart);
    CVolaSD* study = AddStudy(chart);
    study->level = 1;
    Rebind(chart, *study);
    SettleRequests(1);
    EXPECT_EQ(service.CountCalls("/data/groupstrength"), 1)
        << "only the symbol-level request of the new study";
    EXPECT_TRUE(study->GetLevelRequest().IsWatchingLists());
    EXPECT_FALSE(study->GetLevelRequest().Path().HasRequest());

    // The flag goes up before the signal, so that a handler running inside EmitChanged already
    // finds the lists loaded.
    lists.loaded = true;
    SymbolList::GetInstance().EmitChanged();
    SettleRequests(2);
    ASSERT_EQ(service.CountCalls("/data/groupstrength"), 2);
    EXPECT_EQ(service.Calls().back().GetAll("Symbols"), std::vector<std::string>{"$SOFT"});
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    EXPECT_DOUBLE_EQ(study->outputs[CVolaSD::kVola]->value(5), Civ("civm", 5));
    std::string title;
    study->GetTitle(title);
    EXPECT_EQ(title, "KV Volatility Standard Deviation(Group,CIVMean,21,2.0)");
}

TEST(VolaSD, RecordRoundTripsByteForByte)
{
    // This study is built with 4 and the loaded one with -1, so equal bytes at the end also show
    // that the number does not leak into the record as a difference.
    CVolaSD saved(nullptr, nullptr, 4);
    EXPECT_EQ(saved.GetDefaultFileName(), "KVVolatilityStandardDeviation");
    saved.level = 2;
    saved.kind = 1;
    saved.maLength = 15;
    saved.histLength = 30;
    saved.stdDevs = 1.5;
    saved.lowerPen.width = 4;
    studytest::TempFolder folder;
    // ASSERT_TRUE needs a function returning void and leaves only this lambda, so a failed open
    // does not stop the test itself.
    const auto write = [](const std::string& path, const CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    write(folder.File("first.kvs"), saved);
    CVolaSD loaded(nullptr, nullptr, -1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        EXPECT_TRUE(loaded.Load(store));
        store.Close();
    }
    EXPECT_EQ(loaded.level, 2);
    EXPECT_EQ(loaded.kind, 1);
    EXPECT_EQ(loaded.maLength, 15);
    EXPECT_EQ(loaded.histLength, 30);
    EXPECT_DOUBLE_EQ(loaded.stdDevs, 1.5);
    EXPECT_EQ(loaded.lowerPen.width, 4);
    // Never set above: a default has to survive the round trip as well.
    EXPECT_EQ(loaded.upperPen.color, static_cast<std::int32_t>(RGB(51, 102, 204)));
    write(folder.File("second.kvs"), loaded);
    // Also catches a value that Save writes but Load drops, provided it differs from the default,
    // even without a check of its own above.
    EXPECT_EQ(studytest::ReadFileBytes(folder.File("first.kvs")),
              studytest::ReadFileBytes(folder.File("second.kvs")));
}

// Adds nothing to the base; it gives the dialog tests a suite name of their own.
class DlgPropVolaSDTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropVolaSDTest, StepsTheDeviationsByTenthsAndEnablesTheHistoricLengthForHistoricVolatility)
{
    CDlgPropVolaSD dialog(&parent);
    dialog.stdDevs = 2.0;
    std::string shown;
    std::string stepped;
    std::string rounded;
    // Both flags start opposite to the expected result, so the checks fail if the lambda never
    // runs.
    BOOL lengthEnabled = TRUE;
    BOOL lengthEnabledForHistoric = FALSE;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     dialog.GetDlgItemText(CDlgPropVolaSD::kStdDevsId, shown);
                     dialog.StepStdDevs(1);
                     dialog.GetDlgItemText(CDlgPropVolaSD::kStdDevsId, stepped);
                     dialog.SetDlgItemText(CDlgPropVolaSD::kStdDevsId, "1.96");
                     // 1.96 - 0.1 is 1.86, shown with one decimal as 1.9.
                     dialog.StepStdDevs(-1);
                     dialog.GetDlgItemText(CDlgPropVolaSD::kStdDevsId, rounded);
                     CWnd* length = dialog.GetDlgItem(CDlgPropVolaSD::kHistLengthId);
                     lengthEnabled = length->IsWindowEnabled();
                     CWnd* kinds = dialog.GetDlgItem(CDlgPropVolaSD::kKindId);
                     // CB_SETCURSEL does not notify the parent, so the test sends CBN_SELCHANGE
                     // itself; without it the dialog would not learn of the new kind.
                     kinds->SendMessage(CB_SETCURSEL, 3, 0);
                     dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPropVolaSD::kKindId, CBN_SELCHANGE),
                                        reinterpret_cast<LPARAM>(kinds->GetSafeHwnd()));
                     lengthEnabledForHistoric = length->IsWindowEnabled();
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shown, "2.0");
    EXPECT_EQ(stepped, "2.1");
    EXPECT_EQ(rounded, "1.9");
    EXPECT_FALSE(lengthEnabled);
    EXPECT_TRUE(lengthEnabledForHistoric);
    EXPECT_DOUBLE_EQ(dialog.stdDevs, 1.9);
    EXPECT_EQ(dialog.kind, 3);
    for (const char* length : {"0", "1001"})
    {
        // A fresh dialog for each length, one too small and one too large, keeps the first refusal
        // from affecting the second.
        CDlgPropVolaSD refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropVolaSD::kMaLengthId, length}}, ignored)) << length;
    }
}
} // namespace volasdtest
