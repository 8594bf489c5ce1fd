// The Mood Gauge: the bar classification (sides, crossings, missing values,
// a zero true range, equal directional indicators), the run statistics
// (short runs, the 500-run tail, an open last run), too few bars, resumed
// equals full, the record, the dialog, and the histogram and summary painted
// after the chart's menu added the study.
#include "studies/trend/QOPMood.h"

#include "chart/ChartPane.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropQOPMood.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/KernelTestSupport.h"
#include "tests/studies/PriceFakes.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace moodtest
{
// Marks a missing value in the tables below.
constexpr double M = kerneltest::M;

// The kinds, as the first test's table shows them: 1 stays above the average, 2 stays below, 3
// crosses down, 4 crosses up, and -1 is a bar that could not be classified.
struct CaseRow
{
    int kind;
    double distance;
    COLORREF bar;
    COLORREF dot;
    double weight;
};

void ExpectCase(const MoodCase& got, const CaseRow& want, size_t bar)
{
    EXPECT_EQ(got.kind, want.kind) << "bar " << bar;
    EXPECT_NEAR(got.distance, want.distance, 1e-12) << "bar " << bar;
    EXPECT_EQ(got.barColor, want.bar) << "bar " << bar;
    EXPECT_EQ(got.dotColor, want.dot) << "bar " << bar;
    EXPECT_EQ(got.dotWeight, want.weight) << "bar " << bar;
}

void ExpectSameCases(const std::vector<MoodCase>& got, const std::vector<MoodCase>& want)
{
    // Stops the loop from reading past the shorter vector. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ExpectCase(got[i],
                   {want[i].kind, want[i].distance, want[i].barColor, want[i].dotColor, want[i].dotWeight},
                   i);
}

// Run cases from (kind, distance) pairs.
std::vector<MoodCase> Cases(const std::vector<std::pair<int, double>>& rows)
{
    std::vector<MoodCase> cases;
    for (const auto& [kind, distance] : rows)
    {
        // The colours and the dot weight keep the defaults of MoodCase.
        MoodCase c;
        c.kind = kind;
        c.distance = distance;
        cases.push_back(c);
    }
    return cases;
}

// Pixels near the colour: the summary's text is drawn smoothed, so few of
// its pixels hold the exact colour.
long CountNearPixels(CWnd* pane, COLORREF colour)
{
    const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
    const auto near = [colour](COLORREF c)
    {
        // Adds up the differences of the three channels: 30, 30 and 29 make 89 and count, 30 in
        // each channel makes 90 and does not.
        return std::abs(GetRValue(c) - GetRValue(colour)) + std::abs(GetGValue(c) - GetGValue(colour)) +
                   std::abs(GetBValue(c) - GetBValue(colour)) <
               90;
    };
    return static_cast<long>(std::count_if(image.pixels.begin(), image.pixels.end(), near));
}

// The gauge on a price fake without a chart.
std::unique_ptr<CQOPMood> MakeStudy(studytest::FakePrice& price)
{
    // The study is tied to the price, whose Calculate also runs the study, so the tests declare
    // the price first and let it outlive the study. A study of another type gives null.
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kMoodGauge, &price, nullptr, 2);
    return std::unique_ptr<CQOPMood>(dynamic_cast<CQOPMood*>(made.release()));
}
} // namespace moodtest

// The side of the previous bar decides everything here. Distance is positive on that side and
// negative once the close has crossed, in units of the ATR. The dot takes that side's colour, with
// weight 0.75 if the directional indicators agree with it and 0.5 if they do not.
TEST(QOPMood, ClassifiesEachBarAgainstThePreviousSide)
{
    using moodtest::M;
    const COLORREF up = kMoodUpColor;
    const COLORREF down = kMoodDownColor;
    const COLORREF grey = kMoodCrossColor;
    // close, average, +DI, -DI, ATR per bar, and what the bar becomes.
    struct Bar
    {
        double close, average, plus, minus, atr;
        moodtest::CaseRow expected;
    };
    // Worked rows: bar 1 is (11 - 9.5) / 0.5 = 3 above. Bar 2 comes from above, so 9 against 9.8
    // with an ATR of 2 gives -0.4. Bar 8 comes from below, so 11 against 10.6 with an ATR of 0.2
    // gives -2, and its larger -DI agrees with the side it came from, hence 0.75.
    const Bar bars[] = {
        {10, 9, 20, 10, 1, {-1, 0, 0, 0, 0}},            // only seeds the previous values
        {11, 9.5, 20, 10, 0.5, {1, 3, up, up, 0.75}},    // stays above, the DI agree
        {9, 9.8, 10, 20, 2, {3, -0.4, grey, up, 0.5}},   // crosses down, the DI disagree
        {8, 9.5, 15, 15, 0, {2, 1.5, down, down, 0}},    // ATR 0 counts in price units; equal DI, no dot
        {10, 10, M, 20, 1, {-1, 0, 0, 0, 0}},            // no DI: only becomes the previous bar
        {11, 10.2, 20, 10, 1, {-1, 0, 0, 0, 0}},         // previous close on its average
        {M, 10.3, 20, 10, 1, {-1, 0, 0, 0, 0}},          // no close: skipped, previous kept
        {10, 10.5, 10, 30, M, {3, -0.5, grey, up, 0.5}}, // no ATR counts in price units
        {11, 10.6, 10, 30, 0.2, {4, -2, grey, down, 0.75}},
    };
    std::vector<double> closes, averages, plus, minus, atr;
    for (const Bar& b : bars)
    {
        closes.push_back(b.close);
        averages.push_back(b.average);
        plus.push_back(b.plus);
        minus.push_back(b.minus);
        atr.push_back(b.atr);
    }
    const auto c = kerneltest::MakeSeries(closes);
    const auto a = kerneltest::MakeSeries(averages);
    const auto p = kerneltest::MakeSeries(plus);
    const auto m = kerneltest::MakeSeries(minus);
    const auto r = kerneltest::MakeSeries(atr);
    std::vector<MoodCase> full;
    // The vector starts empty; a pass from bar 0 sizes it to one case per bar, which the next
    // check relies on before indexing.
    ClassifyMoodCases(*c, *a, *p, *m, *r, 0, full);
    ASSERT_EQ(full.size(), std::size(bars));
    for (size_t i = 0; i < full.size(); ++i)
        moodtest::ExpectCase(full[i], bars[i].expected, i);

    // Resumed at any bar, over stale cases, it gives the full result.
    for (int start = 1; start < static_cast<int>(full.size()); ++start)
    {
        // Bars before the start are taken from the full result, the rest hold a false up case with
        // distance 99, so a bar that is not rewritten shows up. Starting at 7 is the hard case:
        // bar 6 has no close, so the previous side must be found at bar 5.
        std::vector<MoodCase> resumed(full.begin(), full.begin() + start);
        resumed.resize(full.size(), moodtest::Cases({{1, 99.0}}).front());
        ClassifyMoodCases(*c, *a, *p, *m, *r, start, resumed);
        moodtest::ExpectSameCases(resumed, full);
    }
}

TEST(QOPMood, RunStatisticsCountRunsAndKeepTheOpenRunCurrent)
{
    using moodtest::M;
    // One closed run only: no deviation; a crossing last bar leaves no current run.
    {
        // The up run of three bars reaches the minimum of 3, yet a single run has no spread, so
        // the deviations are 0. The last bar is a crossing and belongs to no run.
        const auto cases = moodtest::Cases({{1, 1}, {1, 2}, {1, 1.5}, {3, -1}});
        const auto price = kerneltest::MakeSeries({10, 11, 12, 11});
        const MoodRunStats s = ComputeMoodRunStats(cases, *price, *price, *price, 3);
        EXPECT_EQ(s.upLengthSD, 0);
        EXPECT_EQ(s.upDistance2SD, 0.0);
        EXPECT_EQ(s.upRangeSD, 0.0);
        EXPECT_EQ(s.runCase, 0);
        EXPECT_EQ(s.runLength, 0);
    }
    // Up runs of 2 and 4 bars (the unclassified bar does not end the second),
    // one down run of 3; only runs of at least 3 bars enter distance and range.
    {
        // Bars 0 and 1 are the short up run, bars 3 to 5 the down run. Bars 7 to 11 are one open
        // up run that counts 4, because bar 9 is unclassified and neither ends the run nor adds to
        // it.
        const auto cases = moodtest::Cases({{1, 1},
                                            {1, 1},
                                            {3, -1},
                                            {2, 1},
                                            {2, 1},
                                            {2, 1},
                                            {4, -1},
                                            {1, 1},
                                            {1, 2.5},
                                            {-1, 0},
                                            {1, 1},
                                            {1, 1}});
        const auto close = kerneltest::MakeSeries({10, 10, 10, 50, 49, 48, 47, 100, 101, 102, 103, 104});
        const auto high = kerneltest::MakeSeries({11, 11, 11, 51, 50, 49, 48, 101, 108, M, 105, 104});
        const auto low = kerneltest::MakeSeries({9, 9, 9, 49, 45, 47, 46, 99, 100, 101, 102, 103});
        // The minimum of 3 does not apply to the length deviation, which uses both up runs, the
        // open one included. It does apply to distance: only the four-bar run is left there, and
        // one run gives 0.
        const MoodRunStats s = ComputeMoodRunStats(cases, *high, *low, *close, 3);
        EXPECT_EQ(s.upLengthSD, 1) << "deviation of 2 and 4 bars, rounded";
        EXPECT_EQ(s.downLengthSD, 0);
        EXPECT_EQ(s.upDistance2SD, 0.0) << "the two-bar run does not count";
        EXPECT_EQ(s.runCase, 1);
        EXPECT_EQ(s.runLength, 4);
        // The largest distance in the open run, from bar 8. That bar also has the high of 108; the
        // missing high of bar 9 is passed over.
        EXPECT_EQ(s.runMaxDistance, 2.5);
        EXPECT_NEAR(s.runRangePercent, 8.0, 1e-12) << "from the close of 100 up to the high of 108";
    }
    // 600 up runs of one bar: only the last 500 distances count.
    {
        std::vector<std::pair<int, double>> rows;
        for (int k = 0; k < 600; ++k)
        {
            // The first 100 runs carry a distance of 10, which would raise the deviation if they
            // were counted. The last 500 alternate between 1 and 3.
            rows.emplace_back(1, k < 100 ? 10.0 : (k % 2 ? 3.0 : 1.0));
            rows.emplace_back(3, -1.0);
        }
        const auto price = kerneltest::MakeSeries(std::vector<double>(rows.size(), 10.0));
        const MoodRunStats s = ComputeMoodRunStats(moodtest::Cases(rows), *price, *price, *price, 1);
        // The mean of the last 500 distances is 2 and each lies 1 away, so the squares add up to
        // 500. Divided by 499, as a sample deviation is, and doubled, this gives the expected
        // value. The runs all have length 1, so their length deviation is 0.
        EXPECT_NEAR(s.upDistance2SD, 2.0 * std::sqrt(500.0 / 499.0), 1e-9);
        EXPECT_EQ(s.upLengthSD, 0);
    }
}

TEST(QOPMood, TooFewBarsComputeNothing)
{
    struct Case
    {
        int ema, di, adx, bars;
        bool computed;
    };
    // The study needs the larger of the average's period and di + adx - 1 bars. With 9, 14, 14
    // that is 27, set by the directional part; with 30, 5, 5 it is 30, set by the average. Each
    // pair tests one bar too few and exactly enough.
    const Case cases[] = {
        {9, 14, 14, 26, false}, {9, 14, 14, 27, true}, {30, 5, 5, 29, false}, {30, 5, 5, 30, true}};
    for (const Case& c : cases)
    {
        studytest::FakePrice price(qosctest::WavyPriceBars(c.bars));
        auto study = moodtest::MakeStudy(price);
        // The periods are set before price.Calculate, which is what makes the study calculate.
        study->emaPeriod = c.ema;
        study->diPeriod = c.di;
        study->adxPeriod = c.adx;
        price.Calculate();
        EXPECT_EQ(study->IsComputed(), c.computed) << c.bars;
        EXPECT_EQ(study->GetCases().empty(), !c.computed) << c.bars;
    }
}

TEST(QOPMood, ResumedBarByBarEqualsOneFullCalculation)
{
    const std::vector<studytest::PriceBar> bars = qosctest::WavyPriceBars(300);
    studytest::FakePrice whole(bars);
    auto full = moodtest::MakeStudy(whole);
    whole.Calculate();
    const MoodRunStats& stats = full->GetRunStats();
    // Guards the comparison below: with both deviations at 0, resumed and full statistics could
    // agree without showing much.
    EXPECT_GT(stats.upLengthSD + stats.downLengthSD, 0) << "the wavy closes make runs of both sides";

    studytest::FakePrice growing;
    auto resumed = moodtest::MakeStudy(growing);
    for (size_t n = 1; n <= bars.size(); ++n)
    {
        // The forming bar first ticks far off, then settles.
        growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
        // The last bar is calculated twice, first with its close 7 too high and then as it really
        // is. Whatever the study carries from bar to bar must not keep the first tick, or the
        // error would run on into later bars.
        growing.bars.back().close += 7;
        growing.Calculate();
        growing.bars.back() = bars[n - 1];
        growing.Calculate();
    }
    // The small tolerance leaves room for rounding, as the two studies reach their values by
    // different sequences of calculations.
    for (size_t o = 0; o < full->outputs.size(); ++o)
        osctest::ExpectSeries(*resumed->outputs[o], qosctest::Values(*full->outputs[o]), 1e-7);
    ASSERT_EQ(resumed->GetCases().size(), full->GetCases().size());
    for (size_t i = 0; i < full->GetCases().size(); ++i)
    {
        EXPECT_EQ(resumed->GetCases()[i].kind, full->GetCases()[i].kind) << i;
        EXPECT_NEAR(resumed->GetCases()[i].distance, full->GetCases()[i].distance, 1e-7) << i;
    }
    const MoodRunStats& again = resumed->GetRunStats();
    EXPECT_EQ(again.upLengthSD, stats.upLengthSD);
    EXPECT_EQ(again.downLengthSD, stats.downLengthSD);
    EXPECT_NEAR(again.upDistance2SD, stats.upDistance2SD, 1e-7);
    EXPECT_EQ(again.runLength, stats.runLength);
}

TEST(QOPMood, RecordRoundTripKeepsTheSourceField)
{
    studytest::FakePrice price;
    auto saved = moodtest::MakeStudy(price);
    // These values are set away from what a new study has, so that loading them is visible. The
    // title below shows the changed average period next to the two 14s left alone.
    saved->source = 0;
    saved->emaPeriod = 21;
    saved->showMaxRange = 1;
    saved->minRunLength = 5;
    CQOPMood loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(*saved, loaded);
    EXPECT_EQ(loaded.emaPeriod, 21);
    EXPECT_EQ(loaded.showMaxRange, 1);
    EXPECT_EQ(loaded.minRunLength, 5);
    EXPECT_EQ(loaded.input.outputIndex, 0) << "re-linking reads the stored price field";
    std::string title;
    loaded.GetTitle(title);
    EXPECT_EQ(title, "Mood Gauge(21, 14, 14)");
    EXPECT_EQ(loaded.GetDefaultFileName(), "MoodGauge");

    // Outside bytes cannot ask for an endless window or a missing price field.
    saved->minRunLength = 5000;
    saved->source = 9;
    CQOPMood clamped(nullptr, nullptr, -1);
    // Out-of-range settings can be assigned directly in memory; it is loading that limits them, a
    // run length of 5000 to kMaxRunLength and price field 9 to 5.
    osctest::LoadOldRecord(*saved, *saved, clamped);
    EXPECT_EQ(clamped.minRunLength, CQOPMoodProperties::kMaxRunLength);
    EXPECT_EQ(clamped.source, 5);
}

class DlgPropQOPMoodTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropQOPMoodTest, TakesTheSettingsAndPaintsTheGaugeAfterTheMenu)
{
    {
        CDlgPropQOPMood dialog(&parent);
        int result = 0;
        // A run length of 200 is refused: OK leaves the dialog open instead of closing it with the
        // value.
        EXPECT_TRUE(OkStaysOpen(dialog, {{CDlgPropQOPMood::kMinRunLengthId, "200"}}, result));
    }
    CDlgPropQOPMood dialog(&parent);
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     dialog.SetDlgItemText(CDlgPropQOPMood::kEmaPeriodId, "20");
                     // CB_SETCURSEL sends no change notification to the dialog, so the source must
                     // be read from the list itself when OK is clicked.
                     dialog.GetDlgItem(CDlgPropQOPMood::kSourceId)->SendMessage(CB_SETCURSEL, 0, 0);
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.emaPeriod, 20);
    EXPECT_EQ(dialog.source, 0);

    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(qosctest::OpenAndAddFromMenu<CDlgPropQOPMood>(chart, feed, qosctest::WavyBars(260),
                                                              study_ids::kMoodGauge));
    ASSERT_EQ(chart.GetPaneCount(), 2);
    CQOPMood* mood = qosctest::FindPaneStudy<CQOPMood>(chart, 1);
    ASSERT_NE(mood, nullptr);
    EXPECT_EQ(mood->GetLastComputed(), 259);
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(1), kMoodUpColor), 20);
    const long red = qosctest::CountPixels(chart.GetPane(1), kMoodDownColor);
    EXPECT_GT(red, 20);

    // The range block, reachable only through a record, adds red text.
    mood->showMaxDistance = 0;
    chart.GetPane(1)->Invalidate();
    const long withoutRange = moodtest::CountNearPixels(chart.GetPane(1), kMoodDownColor);
    mood->showMaxRange = 1;
    chart.GetPane(1)->Invalidate();
    EXPECT_GT(moodtest::CountNearPixels(chart.GetPane(1), kMoodDownColor), withoutRange + 20);

    // The data window names a classified bar's case.
    const std::vector<MoodCase>& cases = mood->GetCases();
    // The cases hold one entry per bar, so the distance of the iterator from the start is the bar
    // to ask the data window for.
    const auto it = std::find_if(cases.begin(), cases.end(), [](const MoodCase& c) { return c.kind == 2; });
    ASSERT_NE(it, cases.end());
    DataWindowRows rows;
    mood->FillDataWindow(static_cast<int>(it - cases.begin()), rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "Case #2");
}

TEST_F(DlgPropQOPMoodTest, APageRestoresTheAverageOnTheStoredPriceField)
{
    chart_test::InstalledFeed feed;
    qosctest::RoadChart saved;
    ASSERT_TRUE(qosctest::OpenAndAddFromMenu<CDlgPropQOPMood>(saved, feed, qosctest::WavyBars(120),
                                                              study_ids::kMoodGauge));
    CQOPMood* mood = qosctest::FindPaneStudy<CQOPMood>(saved, 1);
    ASSERT_NE(mood, nullptr);
    // The average on the highs.
    CStudy* bars = saved.GetPane(0)->GetStudy(0);
    // Two settings have to move together: source is the stored field, SetSource relinks the live
    // input. Reset and Calculate then rebuild the average, so its values can serve as the
    // reference for the restored chart.
    mood->source = 1;
    mood->SetSource(bars, 1);
    mood->Reset();
    mood->Calculate();

    studytest::TempFolder folder;
    const std::string page = folder.File("page.rec");
    {
        // The inner scope closes the store and ends its life before the page is opened again for
        // reading.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(page, CFlexiStore::modeWrite));
        saved.SaveChart(store);
        store.Close();
    }
    qosctest::RoadChart restored;
    // The second chart needs its window and panes before LoadChart can fill them. The first stays
    // alive, since its average is compared at the end.
    ASSERT_TRUE(restored.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    restored.LayoutPanes();
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(page, CFlexiStore::modeRead));
        // The record version must be on the store before LoadChart reads from it.
        store.formatVersion = kChartRecordVersion;
        ASSERT_TRUE(restored.LoadChart(store, false));
    }
    // The page brings back the studies, while the bars come from the feed, so the symbol is set
    // after loading. The test then waits for bar 119, the last of 120.
    ASSERT_TRUE(restored.SetSymbol("IBM", 0, 0, 0, 1));
    ASSERT_TRUE(feed.WaitIdle());
    CQOPMood* again = qosctest::FindPaneStudy<CQOPMood>(restored, 1);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(uitest::PumpUntil([&] { return again->GetLastComputed() == 119; }));
    // The average must hang on the restored chart's own price study. The saved chart is still
    // open, so a link to its study would be a different pointer and fail here.
    EXPECT_EQ(again->input.source, restored.GetPane(0)->GetStudy(0));
    EXPECT_EQ(again->input.outputIndex, 1);
    osctest::ExpectSeries(*again->outputs[CQOPMood::kMA], qosctest::Values(*mood->outputs[CQOPMood::kMA]),
                          1e-9);
}
