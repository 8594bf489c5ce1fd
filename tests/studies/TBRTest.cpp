// The three bar reversal study: patterns on small candle series, the
// continuation codes, history without alerts, alerts through a recording
// sound output (one sequence at a time, the limit, destruction ending a
// repeating alert), record, dialog, and the markers painted after the
// chart's menu added it.
#include "studies/trend/TBR.h"

#include "core/util/UserFolder.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropTBR.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFakes.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tbrtest
{
using studytest::PriceBar;

// A candle; its Heikin-Ashi values are the candle's own.
PriceBar Candle(double open, double high, double low, double close)
{
    PriceBar b;
    b.open = b.haOpen = open;
    b.high = b.haHigh = high;
    b.low = b.haLow = low;
    b.close = b.haClose = close;
    return b;
}

// Two falling candles, the second lower, then a rising one below the second's
// low: an up warning (A) at bar 3 whose value is that low.
std::vector<PriceBar> UpWarningBars()
{
    return {Candle(10, 11, 8, 9), Candle(10, 11, 8, 9), Candle(9, 10, 7, 8), Candle(8, 10, 6.5, 9.5)};
}

// The mirror: a down warning (A) at the next bar added after `bars`.
void AddDownWarning(std::vector<PriceBar>& bars)
{
    bars.push_back(Candle(20, 22, 19, 21));
    bars.push_back(Candle(21, 23, 20, 22.5));
    bars.push_back(Candle(22, 24, 21, 21.5));
}

// The study on a price fake without a chart, confirmation off.
std::unique_ptr<CTBR> MakeStudy(studytest::FakePrice& price)
{
    auto study = std::make_unique<CTBR>(&price, nullptr, 2);
    study->confirm = 0;
    return study;
}
} // namespace tbrtest

using qosctest::RecordingSound;

TEST(TBR, FindsPatternsAndContinuationsOnSmallSeries)
{
    studytest::FakePrice price(tbrtest::UpWarningBars());
    auto study = tbrtest::MakeStudy(price);
    price.Calculate();
    EXPECT_EQ(study->outputs[CTBR::kUpWarningA]->value(3), 6.5);
    EXPECT_EQ(study->outputs[CTBR::kUpWarningB]->value(3), NO_VALUE);
    EXPECT_EQ(study->GetSignalBar(CTBR::kUpWarningA), 3);
    EXPECT_EQ(study->GetHighlightTime(CTBR::kUpWarningA), -1) << "history is not highlighted";

    // Codes Any, Any, Any mark every Heikin-Ashi bar from the third on.
    study->upPattern = {0, 0, 0};
    study->Reset();
    price.Calculate();
    for (int i = 2; i < 4; ++i)
        EXPECT_EQ(study->outputs[CTBR::kUpContinuation]->value(i), price.bars[static_cast<size_t>(i)].haLow);
    EXPECT_EQ(study->outputs[CTBR::kUpContinuation]->value(1), NO_VALUE);

    // Completed bars only: the last bar waits for a newer one.
    studytest::FakePrice waiting(tbrtest::UpWarningBars());
    auto completed = tbrtest::MakeStudy(waiting);
    completed->completedBarsOnly = 1;
    waiting.Calculate();
    EXPECT_EQ(completed->outputs[CTBR::kUpWarningA]->value(3), NO_VALUE);
    waiting.bars.push_back(tbrtest::Candle(9.5, 10, 9, 9.8));
    waiting.Calculate();
    EXPECT_EQ(completed->outputs[CTBR::kUpWarningA]->value(3), 6.5);

    // With confirmation, too few bars for a StdDev leave every test failing.
    studytest::FakePrice confirmed(tbrtest::UpWarningBars());
    CTBR strict(&confirmed, nullptr, 3);
    confirmed.Calculate();
    EXPECT_EQ(strict.GetSignalBar(CTBR::kUpWarningA), -1);
}

TEST(TBR, ResumedBarByBarEqualsOneFullCalculation)
{
    // Wavy candles whose forming bar first ticks far off, then settles.
    const std::vector<studytest::PriceBar> bars = qosctest::WavyPriceBars(260);
    studytest::FakePrice whole(bars);
    CTBR full(&whole, nullptr, 2);
    full.stdDevAbove = full.stdDevBelow = 0.5;
    full.stdDevLength = 30;
    whole.Calculate();
    int signals = 0;
    for (int k = 0; k < CTBR::kKinds; ++k)
        signals += full.GetSignalBar(k) >= 0;
    EXPECT_GT(signals, 2);

    studytest::FakePrice growing;
    CTBR resumed(&growing, nullptr, 3);
    resumed.stdDevAbove = resumed.stdDevBelow = 0.5;
    resumed.stdDevLength = 30;
    for (size_t n = 1; n <= bars.size(); ++n)
    {
        growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
        growing.bars.back().close += 7;
        growing.bars.back().haClose -= 7;
        growing.Calculate();
        growing.bars.back() = bars[n - 1];
        growing.Calculate();
    }
    for (size_t o = 0; o < full.outputs.size(); ++o)
        osctest::ExpectSeries(*resumed.outputs[o], qosctest::Values(*full.outputs[o]), 1e-7);
}

TEST(TBR, AlertsNewSignalsOnlyWithinTheLimit)
{
    RecordingSound sound;
    std::vector<studytest::PriceBar> bars = tbrtest::UpWarningBars();
    studytest::FakePrice price(bars);
    auto study = tbrtest::MakeStudy(price);
    study->alert.fill(1);
    study->upSound = "up.wav";
    study->downSound = "down.wav";
    study->limitAlerts = 1;
    study->alertLimit = 600;
    price.Calculate();
    // Adding bars: a new down warning sounds once, as a down alert.
    tbrtest::AddDownWarning(price.bars);
    price.Calculate();
    ASSERT_TRUE(sound.WaitFor(1));
    EXPECT_GT(study->GetHighlightTime(CTBR::kDownWarningA), 0);
    // A new up warning inside the limit is swallowed, though it is another kind.
    price.bars.push_back(tbrtest::Candle(21, 22, 19, 20));
    price.bars.push_back(tbrtest::Candle(20, 21, 18, 19));
    price.bars.push_back(tbrtest::Candle(19, 21, 17, 20.5));
    price.Calculate();
    EXPECT_EQ(study->GetSignalBar(CTBR::kUpWarningA), 9);
    study.reset(); // waits for its alert threads
    EXPECT_EQ(sound.Played(), std::vector<std::string>{"down.wav"});
}

TEST(TBR, DestructionEndsARepeatingAlertAndOneSequencePlaysAtATime)
{
    RecordingSound sound;
    sound.hold = true;
    // Two charts of their own, so that the first sequence is surely playing before the second
    // one starts.
    studytest::FakePrice firstPrice(tbrtest::UpWarningBars());
    studytest::FakePrice secondPrice(tbrtest::UpWarningBars());
    auto first = tbrtest::MakeStudy(firstPrice);
    auto second = tbrtest::MakeStudy(secondPrice);
    for (CTBR* study : {first.get(), second.get()})
    {
        study->alert.fill(1);
        study->repeat.fill(5);
    }
    firstPrice.Calculate();
    secondPrice.Calculate();
    tbrtest::AddDownWarning(firstPrice.bars);
    firstPrice.Calculate();
    ASSERT_TRUE(sound.WaitFor(1));
    // The second sequence starts while the first plays: it ends at once.
    tbrtest::AddDownWarning(secondPrice.bars);
    secondPrice.Calculate();
    second.reset(); // joins its alert thread
    EXPECT_EQ(sound.Count(), 1U);
    // The first one's repetitions end with it, before the next one.
    first.reset();
    EXPECT_EQ(sound.Count(), 1U);
    EXPECT_EQ(sound.Played()[0], "") << "no sound chosen: the system sound";
}

// The platform plays a sound to its end and cannot be stopped: closing the chart does not
// wait for it.
TEST(TBR, DestructionDoesNotWaitForASoundThatPlaysToItsEnd)
{
    RecordingSound sound;
    sound.hold = true;
    sound.playsToTheEnd = true;
    studytest::FakePrice price(tbrtest::UpWarningBars());
    auto study = tbrtest::MakeStudy(price);
    study->alert.fill(1);
    price.Calculate();
    tbrtest::AddDownWarning(price.bars);
    price.Calculate();
    ASSERT_TRUE(sound.WaitFor(1));
    study.reset();
    EXPECT_EQ(sound.playing.load(), 1) << "the study waited for the sound to end";
    sound.Release();
    JoinAdoptedAlertThreads();
    EXPECT_EQ(sound.playing.load(), 0);
    EXPECT_EQ(sound.Count(), 1U);
}

TEST(TBR, RecordAndDefaultsRoundTrip)
{
    studytest::FakePrice price(tbrtest::UpWarningBars());
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kThreeBarReversal, &price, nullptr, 4);
    auto* saved = dynamic_cast<CTBR*>(made.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetDefaultFileName(), "ThreeBarReversal");
    EXPECT_EQ(saved->markers[5].markerType, 3);
    EXPECT_EQ(saved->markers[7].markerColor, static_cast<std::int32_t>(RGB(204, 51, 204)));
    saved->display[2] = 0;
    saved->alert[6] = 1;
    saved->repeat[7] = 9;
    saved->downSound = "/tmp/ding.wav";
    saved->upPattern = {1, 0, 2};
    saved->stdDevBelow = 1.25;
    saved->highlightTime = 12;
    CTBR loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(*saved, loaded);
    EXPECT_EQ(loaded.display[2], 0);
    EXPECT_EQ(loaded.alert[6], 1);
    EXPECT_EQ(loaded.repeat[7], 9);
    EXPECT_EQ(loaded.downSound, "/tmp/ding.wav");
    EXPECT_EQ(loaded.upPattern, (std::array<int, 3>{1, 0, 2}));
    EXPECT_EQ(loaded.stdDevBelow, 1.25);
    EXPECT_EQ(loaded.highlightTime, 12);

    studytest::TempFolder folder;
    ASSERT_TRUE(saved->SaveFile(folder.File("UserThreeBarReversal.kvs")));
    CTBRProperties defaults;
    ASSERT_TRUE(defaults.LoadFile(folder.File("UserThreeBarReversal.kvs")));
    EXPECT_EQ(defaults.repeat[7], 9);
    EXPECT_EQ(defaults.downSound, "/tmp/ding.wav");
}

class DlgPropTBRTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropTBRTest, SystemEmptiesTheSoundAndTheMenuAddsMarkers)
{
    CDlgPropTBR dialog(&parent);
    dialog.upSound = "/sounds/bell.wav";
    std::string shown;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.GetDlgItemText(CDlgPropTBR::kUpSoundId, shown);
                                    Click(dialog, CDlgPropTBR::kUpSystemId);
                                    dialog.SetDlgItemText(CDlgPropTBR::kRepeatIds[3], "4");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shown, "bell");
    EXPECT_EQ(dialog.upSound, "");
    EXPECT_EQ(dialog.repeat[3], 4);

    studytest::TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(chart.Open(feed, qosctest::WavyBars(200)));
    qosctest::AddFromMenu<CDlgPropTBR>(chart, study_ids::kThreeBarReversal);
    SetUserFolder(previousFolder);
    ASSERT_EQ(chart.GetPaneCount(), 1) << "an overlay of the price pane";
    CTBR* tbr = qosctest::FindPaneStudy<CTBR>(chart, 0);
    ASSERT_NE(tbr, nullptr);
    EXPECT_EQ(tbr->GetLastComputed(), 199);
    long painted = 0;
    for (int k = 0; k < CTBR::kKinds; ++k)
        if (tbr->GetSignalBar(k) >= 0)
            painted +=
                qosctest::CountPixels(chart.GetPane(0), static_cast<COLORREF>(tbr->markers[k].markerColor));
    EXPECT_GT(painted, 0);
}
