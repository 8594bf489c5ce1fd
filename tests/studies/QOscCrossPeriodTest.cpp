// The QOsc crossover on another period: levels from a two-day data set of
// the fake feed placed over a daily chart against a plain calculation,
// streamed bars (ticks whose crossings come and go) against a full
// calculation with the alerts they sound, record, dialog and the lines and
// arrows painted over the price bars after the chart's menu added it.
#include "studies/trend/QOscCrossPeriod.h"

#include "core/data/DataSet.h"
#include "core/util/UserFolder.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropQOscCrossPeriod.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace crossperiodtest
{
// Periods are counted in minutes: 2 * 24 * 60.
constexpr int kTwoDays = 2880;
// An unusual colour, so that the pixels counted in the pane belong to this study's drawing.
constexpr COLORREF kLineColour = RGB(250, 10, 200);

// Each pair of daily bars as one bar of two days.
std::vector<CFakeFeed::Bar> TwoDayBars(const std::vector<CFakeFeed::Bar>& daily)
{
    std::vector<CFakeFeed::Bar> bars;
    // Days are taken in pairs and an odd last day is left out, so 300 days give 150 bars.
    for (size_t i = 0; i + 1 < daily.size(); i += 2)
    {
        // The copy keeps the time and open of the first day. That is why bar k of the period
        // belongs to chart bar 2 * k in the expected levels.
        CFakeFeed::Bar b = daily[i];
        b.high = std::max(daily[i].high, daily[i + 1].high);
        b.low = std::min(daily[i].low, daily[i + 1].low);
        b.close = daily[i + 1].close;
        bars.push_back(b);
    }
    return bars;
}

// The chart with the study added from the menu on the user's defaults: a
// period of two days, the alert with two sounds, a colour of its own.
class Road : public chart_test::ModalDialogTest
{
protected:
    CQOscCrossPeriod* Open(int days)
    {
        const std::string previousFolder = GetUserFolder();
        // Points the program at the temporary folder while the study is added, so that the
        // defaults saved below are the ones it starts with. The earlier folder is put back before
        // returning.
        SetUserFolder(folder.path.string());
        CQOscCrossPeriodProperties defaults;
        defaults.period = kTwoDays;
        defaults.audibleAlert = 1;
        defaults.upSound = "up.wav";
        defaults.downSound = "down.wav";
        defaults.linePen.color = static_cast<std::int32_t>(kLineColour);
        std::filesystem::create_directories(folder.path / "Study Defaults");
        EXPECT_TRUE(defaults.SaveFile((folder.path / "Study Defaults" / "UserQOscCrossover.kvs").string()));
        daily = qosctest::WavyBars(days);
        // The two-day history must be in the feed before the study is added and asks for it.
        feed.SetHistory("IBM", kTwoDays, TwoDayBars(daily));
        CQOscCrossPeriod* study = nullptr;
        if (chart.Open(feed, daily))
        {
            qosctest::AddFromMenu<CDlgPropQOscCrossPeriod>(chart, study_ids::kQOscCrossPeriod);
            study = qosctest::FindPaneStudy<CQOscCrossPeriod>(chart, 0);
        }
        SetUserFolder(previousFolder);
        if (study != nullptr)
            uitest::PumpUntil([&] { return study->GetLastComputed() > 0; });
        return study;
    }

    studytest::TempFolder folder;
    // Members are destroyed in reverse order, so the chart goes before the feed it reads from.
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    std::vector<CFakeFeed::Bar> daily;
};
} // namespace crossperiodtest

using crossperiodtest::Road;
using qosctest::RecordingSound;

TEST_F(Road, LevelsFromTheOtherPeriodLandOnTheChartBarsOfTheirTime)
{
    // Set up before the study exists, so that a sound from the very first calculation would be
    // caught.
    RecordingSound sound;
    CQOscCrossPeriod* study = Open(300);
    ASSERT_NE(study, nullptr);
    ASSERT_EQ(study->period, crossperiodtest::kTwoDays) << "the dialog's period text came back as the code";
    EXPECT_EQ(study->GetLastComputed(), 299);
    EXPECT_EQ(sound.Count(), 0U) << "the first calculation finds only history";

    const std::vector<CFakeFeed::Bar> bars = crossperiodtest::TwoDayBars(daily);
    std::vector<double> closes;
    for (const auto& b : bars)
        closes.push_back(b.close);
    const std::vector<double> qosc = qosctest::PlainQOsc(closes, 5, 35);
    std::vector<double> longs(300, NO_VALUE);
    std::vector<double> shorts(300, NO_VALUE);
    std::vector<double> longConts(300, NO_VALUE);
    int crossings = 0;
    // Starts at 1 because a crossing compares a bar with the one before it; both need a value,
    // which the first bars of the oscillator lack.
    for (size_t k = 1; k < bars.size(); ++k)
    {
        if (qosc[k] == NO_VALUE || qosc[k - 1] == NO_VALUE)
            continue;
        // A fall below zero gives the long level, the lower low of the two bars. A crossing at
        // period bar 10 is expected at chart bar 20, and a continuation at 22 only if the next low
        // is lower still.
        if (qosc[k] < 0 && qosc[k - 1] >= 0)
        {
            longs[2 * k] = std::min(bars[k - 1].low, bars[k].low);
            if (k + 1 < bars.size() && bars[k + 1].low < longs[2 * k])
                longConts[2 * (k + 1)] = bars[k + 1].low;
            ++crossings;
        }
        if (qosc[k] > 0 && qosc[k - 1] <= 0)
            shorts[2 * k] = std::max(bars[k - 1].high, bars[k].high);
    }
    // Makes sure the waves really cross, as series without any level would match trivially.
    EXPECT_GT(crossings, 3);
    osctest::ExpectSeries(*study->outputs[CQOscCrossPeriod::kLong], longs);
    osctest::ExpectSeries(*study->outputs[CQOscCrossPeriod::kShort], shorts);
    osctest::ExpectSeries(*study->outputs[CQOscCrossPeriod::kLongCont], longConts);

    chart.GetPane(0)->Invalidate();
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(0), crossperiodtest::kLineColour), 50);
    // No new calculation follows: the switches act on painting alone, and with lines and arrows
    // both off the colour must vanish.
    study->displayLines = 0;
    study->drawArrow = 0;
    chart.GetPane(0)->Invalidate();
    EXPECT_EQ(qosctest::CountPixels(chart.GetPane(0), crossperiodtest::kLineColour), 0);
}

TEST_F(Road, StreamedTicksEndAsAFullCalculationWouldAndNewCrossingsSound)
{
    RecordingSound sound;
    CQOscCrossPeriod* study = Open(200);
    ASSERT_NE(study, nullptr);
    CDataSet* periodSet = study->GetPeriodSet();
    ASSERT_NE(periodSet, nullptr);
    const std::vector<CFakeFeed::Bar> more = qosctest::WavyBars(260);
    for (size_t i = 200; i < more.size(); ++i)
    {
        // A first tick far off, then the bar as it closes; each one a new bar of both sets.
        CFakeFeed::Bar bar = more[i];
        // The jump of 0.0 has to come last, so that each bar ends at its true close. The two
        // before it can cause crossings that must be taken back.
        for (const double jump : {12.0, -12.0, 0.0})
        {
            bar.close = more[i].close + jump;
            // High and low are widened to hold the moved close, which keeps each tick a valid bar.
            bar.high = std::max(bar.close, more[i].high);
            bar.low = std::min(bar.close, more[i].low);
            feed.PushBar("IBM", bar);
            ASSERT_TRUE(feed.WaitIdle());
            study->Calculate();
        }
    }
    periodSet->Lock();
    const int periodBars = periodSet->GetCount();
    periodSet->Unlock();
    // 200 days made 100 bars; each of the 60 streamed days then adds one of its own, not half of a
    // pair, and its three ticks share that bar.
    EXPECT_EQ(periodBars, 100 + 60);
    // The values are copied now because Reset below discards what the streamed calculation built
    // up.
    std::vector<std::vector<double>> resumed;
    for (const auto& output : study->outputs)
        resumed.push_back(qosctest::Values(*output));
    const int lastCrossing = study->GetLastCrossing();
    EXPECT_GT(sound.Count(), 0U);
    for (const std::string& played : sound.Played())
        EXPECT_TRUE(played == "up.wav" || played == "down.wav") << played;

    study->Reset();
    study->Calculate();
    // The small tolerance allows for rounding, as the two ways need not do their sums in the same
    // order.
    for (size_t o = 0; o < study->outputs.size(); ++o)
        osctest::ExpectSeries(*study->outputs[o], resumed[o], 1e-7);
    EXPECT_EQ(study->GetLastCrossing(), lastCrossing);
}

TEST(QOscCrossPeriod, RecordTitleAndDefaults)
{
    osctest::PriceRoot root;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kQOscCrossPeriod, &root, nullptr, 4);
    auto* saved = dynamic_cast<CQOscCrossPeriod*>(made.get());
    ASSERT_NE(saved, nullptr);
    std::string title;
    saved->GetTitle(title);
    EXPECT_EQ(title, "QOsc Crossover(Close,5,35,)(5)");
    EXPECT_EQ(saved->GetDefaultFileName(), "QOscCrossover");
    // Asked before anything was calculated, so there are no values to span, and low above high is
    // how that is reported.
    saved->GetValueRange(0, 10);
    EXPECT_GT(saved->rangeLow, saved->rangeHigh) << "an empty range";

    // A negative period is a code and not a number of minutes, and must come back from the file
    // unchanged.
    saved->period = -1;
    saved->qualificationLevel = 1.5;
    saved->upSound = "/sounds/up.wav";
    saved->higherTimeFrame = 1;
    saved->higherPeriod = 60;
    saved->stdDevsBelow = 0.75;
    saved->arrowOffset = 0;
    saved->earlyMarker.markerSize = 9;
    CQOscCrossPeriod loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(*saved, loaded);
    EXPECT_EQ(loaded.period, -1);
    EXPECT_EQ(loaded.qualificationLevel, 1.5);
    EXPECT_EQ(loaded.upSound, "/sounds/up.wav");
    EXPECT_EQ(loaded.higherTimeFrame, 1);
    EXPECT_EQ(loaded.higherPeriod, 60);
    EXPECT_EQ(loaded.stdDevsBelow, 0.75);
    EXPECT_EQ(loaded.arrowOffset, 0);
    EXPECT_EQ(loaded.earlyMarker.markerSize, 9);
}

TEST_F(Road, TheDialogShowsPeriodsAsTextsAndEmptiesASound)
{
    CDlgPropQOscCrossPeriod dialog(&parent);
    dialog.downSound = "/sounds/gong.wav";
    std::string shownPeriod;
    std::string shownSound;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     // Read before anything is clicked: the period shows as text, and the sound by
                     // its bare name without folder or extension.
                     dialog.GetDlgItemText(CDlgPropQOscCrossPeriod::kPeriodId, shownPeriod);
                     dialog.GetDlgItemText(CDlgPropQOscCrossPeriod::kDownSoundId, shownSound);
                     Click(dialog, CDlgPropQOscCrossPeriod::kDownSystemId);
                     // The text is turned back into minutes on OK, so 2 hours become 120.
                     dialog.SetDlgItemText(CDlgPropQOscCrossPeriod::kHigherPeriodId, "2 Hours");
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownPeriod, "5");
    EXPECT_EQ(shownSound, "gong");
    EXPECT_EQ(dialog.downSound, "");
    EXPECT_EQ(dialog.higherPeriod, 120);
}
