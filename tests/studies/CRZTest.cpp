// The cross reference zone: the zone rule on small ratio series, the two sets
// against the plain oscillator and deviation, a forming bar that leaves no
// stale zone behind (resumed equals full), record, dialog, and the strip
// painted in a pane of its own after the chart's menu added it.
#include "studies/trend/CRZ.h"

#include "core/util/UserFolder.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropCRZ.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/QOscTestSupport.h"
#include "ui/theme/DrawUtils.h"

#include <gtest/gtest.h>

namespace crztest
{
// Feeds a fixed series to CalcZoneState. value does not check its index, so i must stay below
// count.
class Ratio : public COperator
{
public:
    explicit Ratio(std::vector<double> values) : m_values(std::move(values)) {}
    double value(int i) const override { return m_values[static_cast<size_t>(i)]; }
    int count() const override { return static_cast<int>(m_values.size()); }

private:
    std::vector<double> m_values;
};

// Highs and lows are set to the closes too, so the three series keep the same length.
void SetCloses(osctest::PriceRoot& root, const std::vector<double>& closes)
{
    root.closes = closes;
    root.highs = root.lows = closes;
}
} // namespace crztest

TEST(CRZ, ZoneRuleEntersAtTheThresholdAndLeavesBelowTheStop)
{
    constexpr double M = NO_VALUE;
    struct Case
    {
        double threshold;
        double stop;
        std::vector<double> ratio;
        std::vector<double> zone;
    };
    // In the first case 2 enters, 1.9 leaves and -2 enters the downward side; a missing ratio has
    // no zone. In the second, 2 enters although it is below the stop of 3, as the stop is not
    // applied to the entering bar. 2.5 then fails it and gets no zone, though it is above 1.5, and
    // 3 enters again.
    const Case cases[] = {
        {2, 2, {1, 2, 2, 1.9, -2, M, -2.5, -1.9}, {M, 1, 1, M, -1, M, -1, M}},
        // Below the stop at once after entering.
        {1.5, 3, {1, 2, 2.5, 3}, {M, 1, M, 1}},
    };
    for (const Case& c : cases)
    {
        const crztest::Ratio ratio(c.ratio);
        CField zone("zone");
        int state = 0;
        int before = 0;
        CalcZoneState(ratio, zone, 0, c.threshold, c.stop, state, before);
        osctest::ExpectSeries(zone, c.zone);
    }
}

TEST(CRZ, SetsFollowTheirOscillatorsAndTheFormingBarLeavesNoStaleZone)
{
    osctest::PriceRoot whole = qosctest::WavyRoot(260);
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kCrossReferenceZone, &whole, nullptr, 2);
    auto& full = dynamic_cast<CCRZ&>(*made);
    whole.Calculate();
    const std::vector<double> fast = qosctest::PlainQOsc(whole.closes, 8, 55);
    osctest::ExpectSeries(*full.outputs[CCRZ::kFastOsc], fast);
    osctest::ExpectSeries(*full.outputs[CCRZ::kFastOsc + CCRZ::kStdDev], qosctest::PlainStdDev(fast, 100));
    osctest::ExpectSeries(*full.outputs[CCRZ::kSlowOsc], qosctest::PlainQOsc(whole.closes, 13, 90));
    // The deviation takes 100 oscillator values, and bar 99 is the earliest that can have them, so
    // bar 98 can't have a ratio.
    EXPECT_EQ(full.outputs[CCRZ::kFastOsc + CCRZ::kRatio]->value(98), NO_VALUE);
    int zoned = 0;
    for (int i = 0; i < 260; ++i)
        zoned += full.outputs[CCRZ::kZone1]->value(i) != NO_VALUE;
    // Without a single zone, the comparison with the resumed study below would prove nothing about
    // zones.
    EXPECT_GT(zoned, 0);

    // Each new bar first ticks far off, into a zone or out of one, then settles.
    osctest::PriceRoot growing({}, {}, {});
    CCRZ resumed(&growing, nullptr, 3);
    // The first round computes 99 bars at once, up to the last one without a ratio; after that
    // each round adds a single bar.
    for (size_t n = 99; n <= whole.closes.size(); ++n)
    {
        std::vector<double> part(whole.closes.begin(), whole.closes.begin() + static_cast<long>(n));
        // The jump of 0 has to come last, as it leaves the true close behind for the bars that
        // follow.
        for (const double jump : {60.0, -60.0, 0.0})
        {
            part.back() = whole.closes[n - 1] + jump;
            crztest::SetCloses(growing, part);
            growing.Calculate();
        }
    }
    for (size_t o = 0; o < full.outputs.size(); ++o)
        osctest::ExpectSeries(*resumed.outputs[o], qosctest::Values(*full.outputs[o]), 1e-7);
}

TEST(CRZ, RecordRoundTripsAndTheScaleIsFixed)
{
    osctest::PriceRoot root;
    CCRZ saved(&root, nullptr, 4);
    saved.threshold = 1.5;
    saved.stop = 0.5;
    saved.longColor = RGB(1, 2, 3);
    CCRZ loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.threshold, 1.5);
    EXPECT_EQ(loaded.stop, 0.5);
    EXPECT_EQ(loaded.longColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.GetDefaultFileName(), "CrossReferenceZone");
    // The study has no source and no bars here, so the range can't come from data; the zone values
    // 1 and -1 lie within it.
    loaded.GetValueRange(0, 10);
    EXPECT_EQ(loaded.rangeLow, -2.0);
    EXPECT_EQ(loaded.rangeHigh, 2.0);
}

class DlgPropCRZTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropCRZTest, TakesFreeLevelsAndPaintsTheStripAfterTheMenu)
{
    CDlgPropCRZ dialog(&parent);
    const int result = RunShown(dialog,
                                [&]
                                {
                                    // A negative threshold is accepted. The stop is not touched
                                    // and keeps its 2.0.
                                    dialog.SetDlgItemText(CDlgPropCRZ::kThresholdId, "-0.25");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.threshold, -0.25);
    EXPECT_EQ(dialog.stop, 2.0);

    studytest::TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    // The user folder is the temporary one while the menu adds the study, and the previous one
    // returns right after.
    SetUserFolder(folder.path.string());
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(chart.Open(feed, qosctest::WavyBars(200)));
    qosctest::AddFromMenu<CDlgPropCRZ>(chart, study_ids::kCrossReferenceZone);
    SetUserFolder(previousFolder);
    ASSERT_EQ(chart.GetPaneCount(), 2);
    auto* crz = dynamic_cast<CCRZ*>(chart.GetPane(1)->GetStudy(0));
    ASSERT_NE(crz, nullptr);
    EXPECT_EQ(crz->GetLastComputed(), 199);
    const COLORREF background = crz->ChartBackground();
    // The strip may show a zone colour or its blend with the background, in either direction, so
    // the pixels of all four colours are added up.
    long painted = 0;
    for (const COLORREF colour :
         {crz->longColor, crz->shortColor, BlendColor(background, crz->longColor, 127),
          BlendColor(background, crz->shortColor, 127)})
        painted += qosctest::CountPixels(chart.GetPane(1), colour);
    EXPECT_GT(painted, 50);
}
