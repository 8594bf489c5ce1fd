// The QOsc crossover study: its QOsc equal to the QOsc study's, crossings
// with and without the deviation rule (against a plain walk back over the
// run), completed bars only, its alerts through a recording sound output,
// its record and shared default files, its dialog, and the road from the
// chart's menu to the shaded bars of its pane.
#include "studies/trend/QuensOscCross.h"

#include "core/util/UserFolder.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/AlertSound.h"
#include "studies/trend/DlgPropQuensOscCross.h"
#include "studies/trend/QuensOsc.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

namespace qosccrosstest
{
// A QOsc of half the bar-to-bar change: lengths 1 and 2, StdDev over 2 bars.
void HalfChange(CQuensOscCross& cross)
{
    // The average of one bar is the close itself and that of two is the midpoint with the close
    // before, so their difference is half the change: closes 10, 8 give 8 - 9 = -1 at bar 1. Bar 0
    // has no QOsc.
    cross.length1 = 1;
    cross.length2 = 2;
    cross.stdDevLength = 2;
}

// Replaces all three series together so that their lengths stay equal. Nothing is recalculated
// here: the caller runs root.Calculate() afterwards.
void SetCloses(osctest::PriceRoot& root, const std::vector<double>& closes)
{
    root.closes = closes;
    root.highs = root.lows = closes;
}

// Whether the run on the other side of zero before bar i reached level x StdDev.
bool PlainQualified(const COperator& qosc, const COperator& deviation, int i, double level)
{
    // The sign makes q * side positive all through the opposite run: before an upward crossing a
    // QOsc of -1 becomes 1 and can be compared with the level directly. Bar i must not be zero,
    // which holds because the caller asks only about crossing bars.
    const double side = qosc.value(i) > 0 ? -1.0 : 1.0;
    for (int j = i - 1; j >= 0; --j)
    {
        const double q = qosc.value(j);
        // A missing value, a zero or a value on bar i's own side ends the run. This test comes
        // before the level test, so a bar outside the run can never qualify the crossing.
        if (q == NO_VALUE || q * side <= 0)
            return false;
        const double d = deviation.value(j);
        // A bar without a deviation cannot qualify the crossing, but it does not end the run
        // either; the walk goes on to older bars.
        if (d != NO_VALUE && q * side >= level * d)
            return true;
    }
    return false;
}
} // namespace qosccrosstest

using qosctest::RecordingSound;

TEST(QuensOscCross, CrossingsWithAndWithoutTheDeviationRule)
{
    osctest::PriceRoot root = qosctest::WavyRoot(300);
    CQuensOsc plainStudy(&root, nullptr, 2);
    CQuensOscCross plain(&root, nullptr, 3);
    CQuensOscCross qualified(&root, nullptr, 4);
    qualified.qualified = 1;
    qualified.qualificationLevel = 1;
    qualified.bands[0].multiplier = 3.0; // the level rules, not the band multipliers
    root.Calculate();

    const CField& qosc = *plain.outputs[CQuensOscCross::kQOsc];
    const CField& deviation = *plain.outputs[CQuensOscCross::kStdDev];
    // The loop below derives its expected crossings from the study's own QOsc and StdDev, so both
    // are first checked against the other study. Otherwise a wrong series and the crossings found
    // on it could agree with each other.
    osctest::ExpectSeries(qosc, qosctest::Values(*plainStudy.outputs[CQuensOsc::kQOsc]));
    osctest::ExpectSeries(deviation, qosctest::Values(*plainStudy.outputs[CQuensOsc::kStdDev]));
    osctest::ExpectSeries(*plain.outputs[plain.BandOutput(2, false)],
                          qosctest::Values(*plainStudy.outputs[plainStudy.BandOutput(2, false)]));

    int crossings = 0;
    int kept = 0;
    int last = -1;
    for (int i = 1; i < 300; ++i)
    {
        const double q = qosc.value(i);
        const double before = qosc.value(i - 1);
        double expected = NO_VALUE;
        // The new side must be strict, but the bar before may be zero. So -1, 0, +0.5 crosses at
        // the third bar and not at the zero, and +1, 0, +0.5 counts as an upward crossing as well.
        if (q != NO_VALUE && before != NO_VALUE && q > 0 && before <= 0)
            expected = 1.0;
        if (q != NO_VALUE && before != NO_VALUE && q < 0 && before >= 0)
            expected = -1.0;
        EXPECT_EQ(plain.outputs[CQuensOscCross::kXOver]->value(i), expected) << "bar " << i;
        // The rule can only remove crossings. On a bar where the plain test finds none, the
        // qualified study must have none either.
        const bool keeps = expected != NO_VALUE && qosccrosstest::PlainQualified(qosc, deviation, i, 1.0);
        EXPECT_EQ(qualified.outputs[CQuensOscCross::kXOver]->value(i), keeps ? expected : NO_VALUE)
            << "bar " << i;
        crossings += expected != NO_VALUE;
        kept += keeps;
        if (expected != NO_VALUE)
            last = i;
    }
    // These bounds make sure the series puts the rule to work both ways: some crossings must pass
    // it and some must be dropped, or the comparisons in the loop would prove little.
    EXPECT_GT(crossings, 5);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, crossings);
    EXPECT_EQ(plain.GetLastCrossing(), last);
}

TEST(QuensOscCross, AZeroJustBeforeTheCrossingCountsOnlyForThePlainTest)
{
    struct Case
    {
        std::vector<double> closes; // QOsc = half the change
        int bar;
        double plain;
        double qualified;
    };
    // With the deviation taken as PlainStdDev takes it, a lone QOsc of -1 over two bars gives
    // sqrt((1 - 1/2) / 1), about 0.71. So -1 reaches one deviation and the first case qualifies.
    // In the second the walk back meets the zero at bar 2 first and stops before it gets to the
    // -1.
    const Case cases[] = {
        {{10, 8, 9}, 2, 1.0, 1.0},         // -1 then +0.5
        {{10, 8, 8, 9}, 3, 1.0, NO_VALUE}, // -1, 0, +0.5: the run before is not below zero
        {{8, 10, 9}, 2, -1.0, -1.0},       // +1 then -0.5
    };
    for (const Case& c : cases)
    {
        osctest::PriceRoot root({}, {}, {});
        CQuensOscCross plain(&root, nullptr, 2);
        CQuensOscCross qualified(&root, nullptr, 3);
        qosccrosstest::HalfChange(plain);
        qosccrosstest::HalfChange(qualified);
        qualified.qualified = 1;
        qualified.qualificationLevel = 1;
        qosccrosstest::SetCloses(root, c.closes);
        root.Calculate();
        EXPECT_EQ(plain.outputs[CQuensOscCross::kXOver]->value(c.bar), c.plain) << c.closes.size();
        EXPECT_EQ(qualified.outputs[CQuensOscCross::kXOver]->value(c.bar), c.qualified) << c.closes.size();
    }
}

TEST(QuensOscCross, AlertsSoundOnceForNewCrossingsAndNeverForHistory)
{
    // Declared before the root and the study so that it is destroyed after them: its destructor
    // joins the remaining alert threads and puts the previous sound output back.
    RecordingSound sound;
    osctest::PriceRoot root({}, {}, {});
    CQuensOscCross cross(&root, nullptr, 2);
    qosccrosstest::HalfChange(cross);
    cross.audibleAlert = 1;
    // Half the changes are +1, -0.5, +1, -0.5, +1, so bars 2 to 5 all cross. Bar 1 does not,
    // having no QOsc before it.
    std::vector<double> closes = {10, 12, 11, 13, 12, 14};
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    EXPECT_EQ(cross.GetLastCrossing(), 5);
    EXPECT_EQ(sound.Count(), 0U) << "the first calculation finds only history";

    // Two new crossings in one calculation: one sound, the system one.
    closes.insert(closes.end(), {13, 15});
    // Bar 6 falls to -0.5 and bar 7 rises to +1, so both cross within this one calculation.
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    EXPECT_EQ(cross.GetLastCrossing(), 7);
    // The count is read without waiting, so the alert has to reach the sound output before
    // Calculate returns.
    ASSERT_EQ(sound.Count(), 1U);
    EXPECT_EQ(sound.Played()[0], "");

    // The forming bar's crossing vanishes quietly, and sounds again when it comes back.
    closes.push_back(14); // down: a crossing at bar 8
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    EXPECT_EQ(sound.Count(), 2U);
    closes.back() = 16; // the tick turns up: no crossing at bar 8 any more
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    // 16 after 15 gives +0.5, the same side as bar 7, so the last crossing must step back from 8
    // to 7. Unless the study forgets bar 8 here, its return below would not count as new.
    EXPECT_EQ(cross.GetLastCrossing(), 7);
    EXPECT_EQ(sound.Count(), 2U);
    closes.back() = 14;
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    EXPECT_EQ(sound.Count(), 3U);

    // Without the alert setting, or without crossovers shown, nothing sounds.
    cross.audibleAlert = 0;
    // 16 after 14 is a real upward crossing at bar 9, and the 14 added further down is a downward
    // one at bar 10. Only the settings can keep these two quiet.
    closes.push_back(16);
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    cross.audibleAlert = 1;
    cross.displayCrossovers = 0;
    closes.push_back(14);
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    EXPECT_EQ(sound.Count(), 3U);

    // After a reset the history is not news again.
    cross.displayCrossovers = 1;
    // The calculation after the reset finds the crossings at bars 2 to 10 all over again, with
    // alerts and crossovers both switched on, and must still leave the count at 3.
    cross.Reset();
    root.Calculate();
    EXPECT_EQ(cross.GetLastCrossing(), 10);
    EXPECT_EQ(sound.Count(), 3U);
}

TEST(QuensOscCross, CompletedBarsOnlyWaitsForTheNextBar)
{
    RecordingSound sound;
    osctest::PriceRoot root({}, {}, {});
    CQuensOscCross cross(&root, nullptr, 2);
    qosccrosstest::HalfChange(cross);
    cross.completedBarsOnly = 1;
    cross.audibleAlert = 1;
    // The QOsc is +1, +0.5, +0.5, with no crossing. This first calculation takes up the history,
    // so that the crossing added next is news.
    std::vector<double> closes = {10, 12, 13, 14};
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    closes.push_back(13); // a downward crossing on the forming bar
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    EXPECT_EQ(cross.outputs[CQuensOscCross::kXOver]->value(4), NO_VALUE);
    EXPECT_EQ(sound.Count(), 0U);
    // 12 keeps the QOsc at -0.5, so bar 5 is no crossing of its own. Its arrival completes bar 4,
    // whose crossing is marked and sounded only now.
    closes.push_back(12);
    qosccrosstest::SetCloses(root, closes);
    root.Calculate();
    EXPECT_EQ(cross.outputs[CQuensOscCross::kXOver]->value(4), -1.0);
    EXPECT_EQ(cross.outputs[CQuensOscCross::kXOver]->value(5), NO_VALUE);
    EXPECT_EQ(sound.Count(), 1U);
}

TEST(QuensOscCross, ResumedBarByBarEqualsOneFullCalculation)
{
    for (const int qualifiedSetting : {0, 1})
    {
        osctest::PriceRoot whole = qosctest::WavyRoot(200);
        CQuensOscCross full(&whole, nullptr, 2);
        full.qualified = qualifiedSetting;
        full.stdDevLength = 30;
        whole.Calculate();

        osctest::PriceRoot growing({}, {}, {});
        CQuensOscCross resumed(&growing, nullptr, 3);
        resumed.qualified = qualifiedSetting;
        resumed.stdDevLength = 30;
        // Starting from a single bar also takes the resumed study through the stretch where its
        // averages and deviation do not have enough bars yet.
        for (size_t n = 1; n <= whole.closes.size(); ++n)
        {
            std::vector<double> part(whole.closes.begin(), whole.closes.begin() + static_cast<long>(n));
            // The forming bar first closes 40 lower, which can create a crossing or a deep run
            // that the settled bar lacks. The second calculation must undo all of it before the
            // next bar builds on it.
            part.back() -= 40;
            qosccrosstest::SetCloses(growing, part);
            growing.Calculate();
            part.back() = whole.closes[n - 1];
            qosccrosstest::SetCloses(growing, part);
            growing.Calculate();
        }
        for (size_t o = 0; o < full.outputs.size(); ++o)
            osctest::ExpectSeries(*resumed.outputs[o], qosctest::Values(*full.outputs[o]), 1e-7);
        // The last crossing is kept apart from the outputs, so it could still point at a crossing
        // that was withdrawn even when every series matches.
        EXPECT_EQ(resumed.GetLastCrossing(), full.GetLastCrossing());
    }
}

TEST(QuensOscCross, RecordRoundTripsAndSharesTheQOscDefaultFiles)
{
    osctest::PriceRoot root;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kQuensOscCross, &root, nullptr, 5);
    auto* cross = dynamic_cast<CQuensOscCross*>(made.get());
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->GetDefaultFileName(), "QOsc");
    EXPECT_EQ(cross->bands[3].enabled, 1) << "all four bands are on by default";
    EXPECT_EQ(cross->outputs[CQuensOscCross::kXOver]->Name(), "XOver");
    EXPECT_EQ(cross->outputs[cross->BandOutput(0, true)]->Name(), "1 StdDevs");

    cross->qualified = 1;
    cross->qualificationLevel = 4;
    cross->completedBarsOnly = 1;
    cross->audibleAlert = 1;
    cross->crossUpColor = RGB(1, 2, 3);
    cross->stdDevLength = 40;
    CQuensOscCross loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(*cross, loaded);
    EXPECT_EQ(loaded.qualificationLevel, 4);
    EXPECT_EQ(loaded.qualified, 1);
    EXPECT_EQ(loaded.completedBarsOnly, 1);
    EXPECT_EQ(loaded.audibleAlert, 1);
    EXPECT_EQ(loaded.crossUpColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.stdDevLength, 40);

    // A QOsc default file fills the shared fields and leaves the crossover ones.
    studytest::TempFolder folder;
    CQuensOscProperties qoscDefaults;
    qoscDefaults.length2 = 50;
    ASSERT_TRUE(qoscDefaults.SaveFile(folder.File("UserQOsc.kvs")));
    CQuensOscCrossProperties shared;
    ASSERT_TRUE(shared.LoadFile(folder.File("UserQOsc.kvs")));
    EXPECT_EQ(shared.length2, 50);
    // The QOsc file has no such field, so the default of 2 stays. The band flags are in the file
    // and replace this block's own default, which has all four bands on.
    EXPECT_EQ(shared.qualificationLevel, 2);
    EXPECT_EQ(shared.bands[0].enabled, 0) << "the QOsc file's band flags";
}

class DlgPropQuensOscCrossTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropQuensOscCrossTest, TheLevelTravelsAsTheListIndex)
{
    CDlgPropQuensOscCross dialog(&parent);
    dialog.qualificationLevel = 3;
    int shownIndex = -1;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     CWnd* levels = dialog.GetDlgItem(CDlgPropQuensOscCross::kLevelId);
                     // Read before the next line changes the selection. Level 3 shows as index 2,
                     // and choosing index 0 must come back as level 1, so the offset of one is
                     // checked in both directions.
                     shownIndex = static_cast<int>(levels->SendMessage(CB_GETCURSEL, 0, 0));
                     levels->SendMessage(CB_SETCURSEL, 0, 0);
                     dialog.CheckDlgButton(CDlgPropQuensOscCross::kAudibleAlertId, BST_CHECKED);
                     dialog.SetDlgItemText(QOscDialogControls::kLength1Id, "7");
                     Click(dialog, IDOK);
                 });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownIndex, 2);
    EXPECT_EQ(dialog.qualificationLevel, 1);
    EXPECT_EQ(dialog.audibleAlert, 1);
    EXPECT_EQ(dialog.length1, 7);
    EXPECT_EQ(dialog.crossDownColor, RGB(0, 51, 51)) << "the colour combos keep the block's colours";
}

TEST_F(DlgPropQuensOscCrossTest, AddedFromTheMenuItShadesTheCrossingBars)
{
    studytest::TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    // The folder is empty, so no saved QOsc defaults can change the lengths or colours that the
    // checks below rely on.
    SetUserFolder(folder.path.string());
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(chart.Open(feed, qosctest::WavyBars(80)));
    qosctest::AddFromMenu<CDlgPropQuensOscCross>(chart, study_ids::kQuensOscCross);
    SetUserFolder(previousFolder);

    ASSERT_EQ(chart.GetPaneCount(), 2);
    auto* cross = dynamic_cast<CQuensOscCross*>(chart.GetPane(1)->GetStudy(0));
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->GetLastComputed(), 79);
    // Without a crossing there would be nothing to shade, so this is settled before any pixels are
    // counted.
    ASSERT_GT(cross->GetLastCrossing(), 34);
    const long up = qosctest::CountPixels(chart.GetPane(1), cross->crossUpColor);
    const long down = qosctest::CountPixels(chart.GetPane(1), cross->crossDownColor);
    // The two colours are added together because the test does not fix which direction the visible
    // crossings take.
    EXPECT_GT(up + down, 100);

    // Only the flag changes and nothing is recalculated, so the painting itself has to obey it.
    // Counts of zero also show that the pixels found above came from the crossings and not from
    // something else in the pane.
    cross->displayCrossovers = 0;
    chart.GetPane(1)->Invalidate();
    EXPECT_EQ(qosctest::CountPixels(chart.GetPane(1), cross->crossUpColor), 0);
    EXPECT_EQ(qosctest::CountPixels(chart.GetPane(1), cross->crossDownColor), 0);
}
