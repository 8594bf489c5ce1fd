// Quen's strength levels: the estimate periods by interval, QSL against the
// plain oscillator and deviation, a forming bar that re-runs the extension
// from the state before it (resumed equals full), record, dialog, and the
// strength areas painted in a pane of its own after the chart's menu.
#include "studies/trend/QSL.h"

#include "core/util/UserFolder.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropQSL.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

TEST(QSL, EstimatePeriodsFollowTheInterval)
{
    struct Case
    {
        int interval;
        int intraday;
        int daily;
        int fast;
        int slow;
    };
    using P = CQSLProperties;
    // Positive intervals follow the intraday method, and zero or negative ones the daily method:
    // 15 with Fibonacci intraday gives 8/55 although daily is doubling, and 0 with doubling
    // intraday gives 8/55 because daily is Fibonacci. -1 gives 8/55 even with doubling in both.
    // Under kAuto, 13 and -121 give 8/55, while 15, -122 and -2 give 10/70.
    const Case cases[] = {
        {0, P::kDoubling, P::kDoubling, 10, 70},  {-1, P::kDoubling, P::kDoubling, 8, 55},
        {13, P::kAuto, P::kDoubling, 8, 55},      {15, P::kAuto, P::kDoubling, 10, 70},
        {15, P::kFibonacci, P::kDoubling, 8, 55}, {0, P::kDoubling, P::kFibonacci, 8, 55},
        {-121, P::kDoubling, P::kAuto, 8, 55},    {-122, P::kDoubling, P::kAuto, 10, 70},
        {-2, P::kFibonacci, P::kAuto, 10, 70},
    };
    for (const Case& c : cases)
    {
        // Zero is in no expected pair, so a call that left either result unset would fail the
        // checks.
        int fast = 0;
        int slow = 0;
        ChooseEstimatePeriods(c.interval, c.intraday, c.daily, fast, slow);
        EXPECT_EQ(fast, c.fast) << c.interval;
        EXPECT_EQ(slow, c.slow) << c.interval;
    }
}

TEST(QSL, MeasuresTheOscillatorInDeviationsAndResumesFromTheStateBeforeTheFormingBar)
{
    osctest::PriceRoot whole = qosctest::WavyRoot(400);
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kQuensStrengthLevels, &whole, nullptr, 2);
    auto& full = dynamic_cast<CQSL&>(*made);
    whole.Calculate();
    const std::vector<double> osc = qosctest::PlainQOsc(whole.closes, 5, 35);
    // The deviation begins at bar 99. Its window there is bars 0 to 99, but a 35-bar average
    // leaves bars 0 to 33 without a QOsc, so 66 values enter the sums while the divisors stay 100
    // and 99.
    const std::vector<double> deviation = qosctest::PlainStdDev(osc, 100);
    std::vector<double> ratio(osc.size(), NO_VALUE);
    for (size_t i = 0; i < osc.size(); ++i)
        if (osc[i] != NO_VALUE && deviation[i] != NO_VALUE && deviation[i] != 0)
            ratio[i] = osc[i] / deviation[i];
    osctest::ExpectSeries(*full.outputs[CQSL::kQSL], ratio, 1e-7);
    EXPECT_EQ(full.GetEstimateFast(), 10) << "without a chart: a daily chart's doubling pair";
    int marked = 0;
    // At least one marked bar is required, so that the comparison of this output at the end is not
    // between two empty series.
    for (int i = 0; i < 400; ++i)
        marked += full.outputs[CQSL::kNeutral]->value(i) != NO_VALUE;
    EXPECT_GT(marked, 0);

    // Each new bar first ticks far off, arming or ending the extension, then settles.
    osctest::PriceRoot growing({}, {}, {});
    // Built directly and not by the factory as `full` was, with no setting changed on either, so
    // the two agree only if both ways give the same defaults.
    CQSL resumed(&growing, nullptr, 3);
    // 99 bars are one short of the deviation's window. The next pass adds bar 99, so the first
    // measurable bar is itself met while it is still forming.
    for (size_t n = 99; n <= whole.closes.size(); ++n)
    {
        std::vector<double> part(whole.closes.begin(), whole.closes.begin() + static_cast<long>(n));
        // The zero must come last, so that each bar settles on its true close before the next is
        // added. A jump of 25 moves the 5-bar average by 5 and the 35-bar one by about 0.71, hence
        // the QOsc by about 4.29.
        for (const double jump : {25.0, -25.0, 0.0})
        {
            part.back() = whole.closes[n - 1] + jump;
            growing.closes = growing.highs = growing.lows = part;
            growing.Calculate();
        }
    }
    for (size_t o = 0; o < full.outputs.size(); ++o)
        osctest::ExpectSeries(*resumed.outputs[o], qosctest::Values(*full.outputs[o]), 1e-7);
}

TEST(QSL, RecordAndDefaultsRoundTrip)
{
    osctest::PriceRoot root;
    CQSL saved(&root, nullptr, 4);
    saved.levelShown = {1, 0, 1, 0};
    saved.estimateShown = 1;
    saved.intradayMethod = CQSLProperties::kAuto;
    saved.levelPens[2].width = 3;
    saved.estimatePen.color = static_cast<std::int32_t>(RGB(1, 2, 3));
    saved.neutralColor = RGB(4, 5, 6);
    CQSL loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.levelShown, (std::array<int, 4>{1, 0, 1, 0}));
    EXPECT_EQ(loaded.estimateShown, 1);
    EXPECT_EQ(loaded.intradayMethod, CQSLProperties::kAuto);
    EXPECT_EQ(loaded.levelPens[2].width, 3);
    EXPECT_EQ(loaded.estimatePen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(loaded.neutralColor, RGB(4, 5, 6));
    EXPECT_EQ(loaded.GetDefaultFileName(), "Quen'sStrengthLevels");
    // No result is checked: the call only has to return on a study that has no price root and has
    // calculated nothing.
    loaded.GetValueRange(0, 10);
}

class DlgPropQSLTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropQSLTest, TakesTheMethodsAndPaintsStrengthAreasAfterTheMenu)
{
    CDlgPropQSL dialog(&parent);
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     dialog.CheckDlgButton(CDlgPropQSL::kLevelCheckIds[1], BST_CHECKED);
                     // CB_SETCURSEL sends the dialog no selection notification, so the choice can
                     // reach dailyMethod only if the dialog reads the list itself. Index 1 stands
                     // for Fibonacci.
                     dialog.GetDlgItem(CDlgPropQSL::kDailyMethodId)->SendMessage(CB_SETCURSEL, 1, 0);
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.levelShown[1], 1);
    EXPECT_EQ(dialog.dailyMethod, CQSLProperties::kFibonacci);
    EXPECT_EQ(dialog.extensionColor, RGB(102, 153, 255));

    studytest::TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    // The deviation needs 100 bars, so 260 leave bars 99 to 259 with a value to paint.
    ASSERT_TRUE(chart.Open(feed, qosctest::WavyBars(260)));
    qosctest::AddFromMenu<CDlgPropQSL>(chart, study_ids::kQuensStrengthLevels);
    SetUserFolder(previousFolder);
    ASSERT_EQ(chart.GetPaneCount(), 2);
    CQSL* qsl = qosctest::FindPaneStudy<CQSL>(chart, 1);
    ASSERT_NE(qsl, nullptr);
    EXPECT_EQ(qsl->GetLastComputed(), 259);
    EXPECT_EQ(qsl->GetEstimateFast(), 10) << "a daily chart";
    // The level areas are painted even with every level line hidden.
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(1), static_cast<COLORREF>(qsl->levelPens[0].color)), 20);
}
