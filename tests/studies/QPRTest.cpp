// The pattern reversal study: a Long and a mirrored Short pattern on a small
// Heikin-Ashi series, the stop level that voids one, the level that waits
// for the bar after the signal bars, the alert, resumed against full on a
// long series, record, dialog, and the zones painted after the menu.
#include "studies/trend/QPR.h"

#include "core/util/UserFolder.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropQPR.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qprtest
{
using studytest::PriceBar;

// A Heikin-Ashi candle (the plain candle the same); `mirror` turns it upside down.
PriceBar HA(double open, double high, double low, double close, bool mirror)
{
    PriceBar b;
    if (mirror)
    {
        open = -open;
        close = -close;
        std::swap(high, low);
        high = -high;
        low = -low;
    }
    b.open = b.haOpen = open;
    b.high = b.haHigh = high;
    b.low = b.haLow = low;
    b.close = b.haClose = close;
    return b;
}

// An opening down run (bars 0, 1) ended by bar 2, a rise of four bars, a
// pullback of three down bars whose low at bar 8 is `low8`, then bars 10 and
// 11 resume the rise: a Long at bar 10 at the high of bar 11 (14.5) once bar
// 12 exists.
std::vector<PriceBar> LongPattern(double low8, bool mirror = false)
{
    const double rows[][4] = {{12, 12.5, 10, 10.5}, {11, 11.5, 9.5, 10},      {10, 11, 9.8, 10.8},
                              {11, 12, 10.8, 11.8}, {12, 13, 11.8, 12.8},     {13, 14, 12.8, 13.8},
                              {14, 15, 13.8, 14.8}, {14.5, 14.8, 13.5, 13.8}, {13.8, 14, low8, 13},
                              {13, 13.2, 12, 12.2}, {12.2, 13.5, 12, 13.3},   {13.3, 14.5, 13.2, 14.3},
                              {14.3, 15, 14, 14.8}};
    std::vector<PriceBar> bars;
    for (const auto& r : rows)
        bars.push_back(HA(r[0], r[1], r[2], r[3], mirror));
    return bars;
}

// Short averages so that a few bars suffice; no oscillator test.
void Quick(CQPR& study)
{
    study.length1 = 1;
    study.length2 = 2;
    study.longStdDev = 0;
    study.shortStdDev = 0;
}
} // namespace qprtest

using qosctest::RecordingSound;

TEST(QPR, FindsTheLongAndTheMirroredShortUnlessTheStopBreaks)
{
    struct Case
    {
        double low8;
        double hardStopPercent;
        bool found;
    };
    // The stop is the lower low of the opening run's last two bars (9.5),
    // less the wider of their ranges (2.5) times the percent.
    const Case cases[] = {{12.8, 0, true}, {9.4, 0, false}, {9.4, 10, true}, {9.2, 10, false}};
    for (const Case& c : cases)
        for (const bool mirror : {false, true})
        {
            studytest::FakePrice price(qprtest::LongPattern(c.low8, mirror));
            CQPR study(&price, nullptr, 2);
            qprtest::Quick(study);
            study.hardStopPercent = c.hardStopPercent;
            price.Calculate();
            const CField& level = *study.outputs[mirror ? CQPR::kShort : CQPR::kLong];
            EXPECT_EQ(level.value(10), c.found ? (mirror ? -14.5 : 14.5) : NO_VALUE)
                << c.low8 << " " << c.hardStopPercent << " " << mirror;
            EXPECT_EQ(level.count(), 14);
            EXPECT_EQ((mirror ? study.GetLastShortPattern() : study.GetLastLongPattern()), c.found ? 2 : -1);
        }
}

TEST(QPR, TheLevelWaitsForTheNextBarAndANewOneSounds)
{
    RecordingSound sound;
    const std::vector<studytest::PriceBar> bars = qprtest::LongPattern(12.8);
    studytest::FakePrice price;
    CQPR study(&price, nullptr, 2);
    qprtest::Quick(study);
    study.audibleAlert = 1;
    study.atrLength = 3;
    for (size_t n = 2; n <= 12; ++n)
    {
        price.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
        price.Calculate();
    }
    EXPECT_EQ(study.outputs[CQPR::kLong]->value(10), NO_VALUE) << "the signal bars end on the last bar";
    EXPECT_EQ(sound.Count(), 0U);
    price.bars = bars;
    price.Calculate();
    EXPECT_EQ(study.outputs[CQPR::kLong]->value(10), 14.5);
    ASSERT_EQ(sound.Count(), 1U);
    EXPECT_EQ(sound.Played()[0], "");
    EXPECT_NE(study.outputs[CQPR::kATR]->value(12), NO_VALUE);

    // After a reset the whole history is searched again, quietly.
    study.Reset();
    price.Calculate();
    EXPECT_EQ(study.outputs[CQPR::kLong]->value(10), 14.5);
    EXPECT_EQ(sound.Count(), 1U);
}

TEST(QPR, ResumedBarByBarEqualsOneFullCalculation)
{
    const std::vector<studytest::PriceBar> bars = qosctest::WavyPriceBars(400);
    const auto configure = [](CQPR& study)
    {
        study.trendLength = 3;
        study.trendStop = 2;
        study.reversalLength = 2;
        study.signalLength = 1;
        study.longStdDev = study.shortStdDev = 0.2;
        study.stdDevLength = 30;
        study.hardStopPercent = 20;
    };
    studytest::FakePrice whole(bars);
    CQPR full(&whole, nullptr, 2);
    configure(full);
    whole.Calculate();
    EXPECT_GT(full.GetLastLongPattern(), 0);
    EXPECT_GT(full.GetLastShortPattern(), 0);

    studytest::FakePrice growing;
    CQPR resumed(&growing, nullptr, 3);
    configure(resumed);
    for (size_t n = 1; n <= bars.size(); ++n)
    {
        growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
        growing.bars.back().haClose = growing.bars.back().haOpen - 5; // a first tick far down
        growing.bars.back().haLow -= 5;
        growing.Calculate();
        growing.bars.back() = bars[n - 1];
        growing.Calculate();
    }
    for (size_t o = 0; o < full.outputs.size(); ++o)
        osctest::ExpectSeries(*resumed.outputs[o], qosctest::Values(*full.outputs[o]), 1e-7);
}

TEST(QPR, RecordAndDefaultsRoundTrip)
{
    osctest::PriceRoot root;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kPatternReversal, &root, nullptr, 4);
    auto* saved = dynamic_cast<CQPR*>(made.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetDefaultFileName(), "Quen'sPatternReversal");
    saved->trendStop = 4;
    saved->hardStopPercent = 12.5;
    saved->shortColor = RGB(1, 2, 3);
    saved->audibleAlert = 1;
    CQPR loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(*saved, loaded);
    EXPECT_EQ(loaded.trendStop, 4);
    EXPECT_EQ(loaded.hardStopPercent, 12.5);
    EXPECT_EQ(loaded.shortColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.audibleAlert, 1);
    studytest::TempFolder folder;
    ASSERT_TRUE(saved->SaveFile(folder.File("defaults.kvs")));
    CQPRProperties defaults;
    ASSERT_TRUE(defaults.LoadFile(folder.File("defaults.kvs")));
    EXPECT_EQ(defaults.hardStopPercent, 12.5);
}

class DlgPropQPRTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropQPRTest, TakesTheCountsAndTheMenuPaintsZones)
{
    CDlgPropQPR dialog(&parent);
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.SetDlgItemText(CDlgPropQPR::kHardStopId, "5");
                                    dialog.SetDlgItemText(CDlgPropQPR::kSignalLengthId, "3");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.hardStopPercent, 5.0);
    EXPECT_EQ(dialog.signalLength, 3);

    studytest::TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    CQPRProperties defaults;
    defaults.trendLength = 3;
    defaults.trendStop = 2;
    defaults.reversalLength = 2;
    defaults.signalLength = 1;
    defaults.longStdDev = defaults.shortStdDev = 0;
    defaults.longColor = RGB(250, 10, 200);
    defaults.shortColor = RGB(10, 250, 200);
    std::filesystem::create_directories(folder.path / "Study Defaults");
    ASSERT_TRUE(
        defaults.SaveFile((folder.path / "Study Defaults" / "UserQuen'sPatternReversal.kvs").string()));
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(chart.Open(feed, qosctest::WavyBars(200)));
    qosctest::AddFromMenu<CDlgPropQPR>(chart, study_ids::kPatternReversal);
    SetUserFolder(previousFolder);
    CQPR* qpr = qosctest::FindPaneStudy<CQPR>(chart, 0);
    ASSERT_NE(qpr, nullptr);
    EXPECT_EQ(qpr->trendLength, 3) << "the user's defaults";
    EXPECT_GT(qpr->GetLastLongPattern() + qpr->GetLastShortPattern(), 0);
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(0), qpr->longColor) +
                  qosctest::CountPixels(chart.GetPane(0), qpr->shortColor),
              0);
}
