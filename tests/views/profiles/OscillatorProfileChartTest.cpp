// The oscillator profile's small charts: pane heights, the strip colour of a recent
// crossover (at the highlight boundary, as bars arrive, in both directions), the bar-pane
// interval text and the crossover settings dialog's checks.
#include "views/profiles/OscillatorProfileChart.h"
#include "views/profiles/OscillatorProfileDialog.h"

#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oscprofilecharttest
{
// All four prices of a bar equal its close, so a study gets the same value whichever price it
// reads.
std::vector<studytest::PriceBar> Closes(const std::vector<double>& closes)
{
    std::vector<studytest::PriceBar> bars;
    for (const double close : closes)
    {
        studytest::PriceBar bar;
        bar.open = bar.high = bar.low = bar.close = close;
        bars.push_back(bar);
    }
    return bars;
}

// A QOsc of half the bar-to-bar change: periods 1 and 2.
struct HalfChangeStudy
{
    // The study is given the address of root and notify captures this, so the object must stay
    // where it was built; a copy would still refer to the first one.
    explicit HalfChangeStudy(const std::vector<double>& closes, int highlightBars)
        : root(Closes(closes)), study(&root, nullptr, 2)
    {
        // Averages over 1 and 2 bars give c - (c + p) / 2 = (c - p) / 2 for a close c after a
        // close p: going from 8 to 9 gives 0.5, so the sign is simply the direction of the last
        // change.
        study.length1 = 1;
        study.length2 = 2;
        study.stdDevLength = 2;
        OscProfileCrossoverSettings settings;
        settings.highlightBars = highlightBars;
        study.ApplySettings(settings);
        study.notify = [this] { ++notified; };
    }
    void Calculate() { root.Calculate(); }

    // Declared before study, whose constructor takes its address; it is also destroyed after
    // study.
    studytest::FakePrice root;
    COscProfileStudy study;
    int notified = 0;
};

class OscProfileDialogTest : public chart_test::ModalDialogTest
{
};
} // namespace oscprofilecharttest

TEST(OscProfileChart, TwoPanesShareTheHeightUnlessTheChartIsTooLow)
{
    // The values fit (height - 4) / 2 rounded down, with 12 as the floor: 60 gives 28, 31 and 30
    // both give 13, and 0 still gives 12.
    const std::pair<int, int> cases[] = {{60, 28}, {31, 13}, {30, 13}, {29, 12}, {0, 12}};
    for (const auto& [height, pane] : cases)
        EXPECT_EQ(OscProfilePaneHeight(height), pane) << height;
}

TEST(OscProfileChart, TheStripColoursOnlyWhileTheCrossoverLiesWithinTheHighlightBars)
{
    const COLORREF up = RGB(128, 0, 0);
    const COLORREF down = RGB(0, 51, 51);
    struct Case
    {
        int last;
        int crossing;
        int highlight;
        double xover;
        COLORREF colour;
    };
    // A colour needs last - crossing < highlight: 100 - 97 = 3 is not below 3, but 100 - 98 = 2
    // is. The sign of xover then picks up or down.
    const Case cases[] = {
        {100, 97, 3, 1.0, 0},      // exactly highlight bars back: no longer recent
        {100, 98, 3, 1.0, up},     // one bar later
        {100, 100, 1, -1.0, down}, // on the last bar
        {100, 99, 1, -1.0, 0},     {100, -1, 100, 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OscProfileSignalColor(c.last, c.crossing, c.highlight, c.xover, up, down), c.colour)
            << c.last << " " << c.crossing << " " << c.highlight;
}

TEST(OscProfileChart, TheStudyColoursItsStripAtTheHighlightBoundaryAndTellsItsRow)
{
    struct Case
    {
        std::vector<double> closes; // QOsc = half the change
        COLORREF colour;
    };
    const Case cases[] = {
        {{10, 8, 9, 10, 11, 12}, 0},             // up at bar 2, last bar 5: three bars back
        {{10, 9, 8, 9, 10, 11}, RGB(128, 0, 0)}, // up at bar 3: two bars back
        {{8, 9, 10, 9, 8, 7}, RGB(0, 51, 51)},   // down at bar 3
    };
    for (const Case& c : cases)
    {
        oscprofilecharttest::HalfChangeStudy osc(c.closes, 3);
        osc.Calculate();
        EXPECT_EQ(osc.study.GetSignalColor(), c.colour) << c.closes[1];
        // The notice follows a change of colour: a strip that starts uncoloured and stays so sends
        // none, one that takes a colour sends one.
        EXPECT_EQ(osc.notified, c.colour != 0 ? 1 : 0) << c.closes[1];
    }
}

TEST(OscProfileChart, ANewBarMovesTheCrossoverOutOfTheHighlightBars)
{
    oscprofilecharttest::HalfChangeStudy osc({10, 9, 8, 9, 10, 11}, 3);
    osc.Calculate();
    ASSERT_EQ(osc.study.GetSignalColor(), RGB(128, 0, 0));
    // The crossing stays at bar 3 while the last bar moves from 5 to 6, so it is now 3 bars back.
    // Losing the colour is a change too, hence the second notice.
    osc.root.bars = oscprofilecharttest::Closes({10, 9, 8, 9, 10, 11, 12});
    osc.Calculate();
    EXPECT_EQ(osc.study.GetSignalColor(), 0u);
    EXPECT_EQ(osc.notified, 2);
    // A bar that changes nothing tells nobody.
    osc.root.bars = oscprofilecharttest::Closes({10, 9, 8, 9, 10, 11, 12, 13});
    osc.Calculate();
    EXPECT_EQ(osc.notified, 2);
}

TEST(OscProfileChart, TheBarPaneNamesMinutesAsMinutesAndDaysAsDaily)
{
    EXPECT_EQ(OscProfileBarPaneText(380), "380 Minutes");
    EXPECT_EQ(OscProfileBarPaneText(120), "120 Minutes");
    EXPECT_EQ(OscProfileBarPaneText(0), "Daily");
}

using oscprofilecharttest::OscProfileDialogTest;

TEST_F(OscProfileDialogTest, HighlightBarsOutsideOneToAHundredAreRefused)
{
    // Both values lie one step outside the range; the upper limit itself, 100, is accepted in the
    // next test.
    for (const char* text : {"0", "101"})
    {
        CDlgPropOscProfile dialog(OscProfileCrossoverSettings{}, &parent);
        int result = 0;
        EXPECT_TRUE(OkStaysOpen(dialog, {{CDlgPropOscProfile::kHighlightBarsId, text}}, result)) << text;
        EXPECT_EQ(result, IDCANCEL) << text;
    }
}

TEST_F(OscProfileDialogTest, OkTakesTheEditedValuesWithTheLevelFromTheList)
{
    OscProfileCrossoverSettings settings;
    settings.qualifiedLevel = 3;
    CDlgPropOscProfile dialog(settings, &parent);
    // CB_GETCURSEL also returns -1 when nothing is selected, so the check for 2 fails both for
    // that and for a callback that did not run.
    int level = -1;
    const int result =
        RunShown(dialog,
                 [&]
                 {
                     level = static_cast<int>(
                         dialog.GetDlgItem(CDlgPropOscProfile::kLevelId)->SendMessage(CB_GETCURSEL));
                     dialog.SetDlgItemText(CDlgPropOscProfile::kHighlightBarsId, "100");
                     dialog.CheckDlgButton(CDlgPropOscProfile::kQualifiedId, BST_CHECKED);
                     // List positions count from 0 and levels from 1: level 3 showed as position
                     // 2, and position 0 comes back as level 1. CB_SETCURSEL sends the parent no
                     // selection notice, so the dialog cannot rely on one to learn the level.
                     dialog.GetDlgItem(CDlgPropOscProfile::kLevelId)->SendMessage(CB_SETCURSEL, 0);
                     Click(dialog, IDOK);
                 });
    EXPECT_EQ(level, 2);
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetSettings().highlightBars, 100);
    EXPECT_EQ(dialog.GetSettings().qualified, 1);
    EXPECT_EQ(dialog.GetSettings().qualifiedLevel, 1);
    EXPECT_EQ(dialog.GetSettings().crossUpColor, RGB(128, 0, 0));
    EXPECT_TRUE(refusals.empty());
}
