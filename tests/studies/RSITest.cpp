// The RSI study: Wilder's index against a plain calculation (at once and
// tick by tick), its warm-up, title and Data Window, its fixed scale, its
// record with the input it was given, its dialog, and the level shading
// painted in its pane of a chart fed by the fake feed.
#include "studies/classic/RSI.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropRSI.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using osctest::PriceRoot;

namespace
{
// Changes of bars 1 .. n - 1 summed and divided by n seed the averages; from
// bar n on each is smoothed by (previous x (n - 1) + change) / n.
std::vector<double> PlainRSI(const std::vector<double>& x, int n)
{
    std::vector<double> out(x.size(), NO_VALUE);
    double gain = 0;
    double loss = 0;
    // The second condition keeps the seed loop inside inputs shorter than n; such inputs give a
    // result without values.
    for (int i = 1; i < n && i < static_cast<int>(x.size()); ++i)
    {
        const double change = x[static_cast<size_t>(i)] - x[static_cast<size_t>(i - 1)];
        (change >= 0 ? gain : loss) += std::abs(change);
    }
    gain /= n;
    loss /= n;
    // The first value is at bar n, after that bar's own change has been smoothed in. With n = 2
    // and closes 10, 12, 11 the seeds are gain 1 and loss 0; bar 2 makes both 0.5, and the index
    // is 50.
    for (size_t i = static_cast<size_t>(n); i < x.size(); ++i)
    {
        const double change = x[i] - x[i - 1];
        gain = (gain * (n - 1) + std::max(change, 0.0)) / n;
        // Losses are kept as positive amounts, so gain + loss is the total movement.
        loss = (loss * (n - 1) + std::max(-change, 0.0)) / n;
        // With no movement at all both averages are zero. The bar then keeps NO_VALUE instead of
        // dividing by zero.
        if (gain + loss > 0)
            out[i] = 100 * gain / (gain + loss);
    }
    return out;
}
} // namespace

// Each average depends on the one before it, so an error in one bar never quite leaves the later
// ones. That makes the bar by bar run a strict test of what the study remembers between
// calculations.
TEST(RSI, MatchesWildersIndexAtOnceAndTickByTick)
{
    PriceRoot root;
    CRSI whole(&root, nullptr, 2);
    whole.length = 5;
    root.Calculate();
    osctest::ExpectSeries(*whole.outputs[0], PlainRSI(osctest::Closes(), 5));

    PriceRoot growing;
    CRSI resumed(&growing, nullptr, 3);
    resumed.length = 5;
    const std::vector<double> closes = osctest::Closes();
    for (size_t n = 1; n <= closes.size(); ++n)
    {
        growing.Keep(n);
        // The wild tick is calculated first. The second calculation must start again from the
        // averages of the bar before; smoothing on top of the tick would leave a huge gain in the
        // series.
        growing.closes.back() = 1000; // a tick far off, then the bar's final close
        growing.Calculate();
        growing.closes.back() = closes[n - 1];
        growing.Calculate();
    }
    osctest::ExpectSeries(*resumed.outputs[0], PlainRSI(closes, 5));

    // A reset starts the averages afresh.
    root.ResetDependents();
    // The prices are unchanged, so the result has to be the same as before. Averages left over
    // from the last bar would show in the first values.
    root.Calculate();
    osctest::ExpectSeries(*whole.outputs[0], PlainRSI(closes, 5));
}

TEST(RSI, ShortInputComputesNothingButTheScaleStaysAtZeroToHundred)
{
    PriceRoot root;
    // One bar short of the default length of 14.
    root.Keep(13);
    CRSI rsi(&root, nullptr, 2);
    root.Calculate();
    EXPECT_FALSE(rsi.IsComputed());
    // The scale does not depend on the data, so it is valid even with nothing computed. Only the
    // value badge is absent.
    rsi.GetValueRange(0, 12);
    EXPECT_EQ(rsi.rangeHigh, 100.0);
    EXPECT_EQ(rsi.rangeLow, 0.0);
    EXPECT_EQ(rsi.valueScale.GetBadge(1), nullptr);

    root.Keep(40);
    root.Calculate();
    EXPECT_EQ(rsi.GetLastComputed(), 39);
    // The range ends at bar 30 although 39 is computed, so the badge must show the last visible
    // value and not the newest one.
    rsi.GetValueRange(0, 30);
    EXPECT_EQ(rsi.rangeHigh, 100.0);
    const std::vector<double> plain = PlainRSI(osctest::Closes(), 14);
    ASSERT_NE(rsi.valueScale.GetBadge(1), nullptr);
    EXPECT_NEAR(rsi.valueScale.GetBadge(1)->value, plain[30], 1e-9);
    EXPECT_EQ(rsi.valueScale.GetBadge(1)->formatCode, 2);

    std::string title;
    rsi.GetTitle(title);
    EXPECT_EQ(title, "RSI(14)");
    DataWindowRows rows;
    rsi.FillDataWindow(39, rows);
    // Bar 40 is one past the end and adds no row, which leaves the single row from bar 39.
    rsi.FillDataWindow(40, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "RSI(14)");
    EXPECT_NEAR(rows.GetRow(0).value, plain[39], 1e-9);
    std::vector<std::string> headers;
    EXPECT_EQ(rsi.GetExportHeaders(headers), 0);
}

TEST(RSI, IsBuiltByItsCommandOnTheCloseWithFormatTwo)
{
    PriceRoot root;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kRSI, &root, nullptr, 5);
    ASSERT_NE(dynamic_cast<CRSI*>(made.get()), nullptr);
    // Output 3 of the price root is the close, the input a new RSI gets when none is chosen.
    EXPECT_EQ(made->input.outputIndex, 3);
    EXPECT_EQ(made->input.source, &root);
    EXPECT_FALSE(made->overlay);
    EXPECT_EQ(made->numberFormat, 2);
    EXPECT_EQ(made->GetDefaultFileName(), "RSI");
    // The format is its own, whatever the source's.
    root.numberFormat = 5;
    root.ResetDependents();
    EXPECT_EQ(made->numberFormat, 2);
}

TEST(RSI, RecordRoundTripsAndKeepsTheChosenInput)
{
    PriceRoot root;
    root.instanceId = 7;
    CRSI saved(&root, nullptr, 12);
    saved.SetSource(&root, 1); // the highs, chosen when the study was added
    saved.length = 9;
    saved.displayType = oscillator_display::kLineWithShading;
    saved.upperLevel = 75.5;
    saved.lowerLevel = 80.25; // not checked against the upper level
    saved.upperColor = RGB(1, 2, 3);
    saved.lowerColor = RGB(4, 5, 6);
    saved.pen.width = 3;

    // Without source or id of its own, so what the checks find was read from the record.
    CRSI loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.instanceId, 12);
    EXPECT_EQ(loaded.length, 9);
    EXPECT_EQ(loaded.displayType, oscillator_display::kLineWithShading);
    EXPECT_EQ(loaded.upperLevel, 75.5);
    EXPECT_EQ(loaded.lowerLevel, 80.25);
    EXPECT_EQ(loaded.upperColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.lowerColor, RGB(4, 5, 6));
    EXPECT_EQ(loaded.pen.width, 3);
    EXPECT_EQ(loaded.input.sourceId, 7);
    EXPECT_EQ(loaded.input.outputIndex, 1) << "the chosen input survives the page";
    StudyInputChoices choices;
    root.ListOutputs(choices);
    // Loading restores only the id and output number of the input. The pointer is set here, by
    // finding id 7 among the listed outputs, so the sources must be listed first.
    loaded.RelinkSource(choices);
    EXPECT_EQ(loaded.input.source, &root);
    EXPECT_EQ(loaded.outputs[0]->Name(), "RSI(9)");

    CRSI old(nullptr, nullptr, -1);
    // The saved study is linked to id 7, output 1. The expected 0 and 3 therefore show the
    // fallback for a record without an input, not a link that happened to match.
    osctest::LoadOldRecord(saved, saved, old);
    EXPECT_EQ(old.length, 9);
    EXPECT_EQ(old.input.sourceId, 0);
    EXPECT_EQ(old.input.outputIndex, 3) << "older records link to the price study's Close";
}

class DlgPropRSITest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropRSITest, ShowsTheSettingsAndTakesBackWhatWasEntered)
{
    CDlgPropRSI dialog(&parent);
    dialog.length = 21;
    dialog.upperLevel = 72.5;
    std::string shownLength;
    std::string shownUpper;
    // Texts shown at the start are captured before new ones are entered, all within the callback,
    // because the controls are gone once the dialog closes.
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.GetDlgItemText(CDlgPropRSI::kLengthId, shownLength);
                                    dialog.GetDlgItemText(CDlgPropRSI::kUpperId, shownUpper);
                                    dialog.SetDlgItemText(CDlgPropRSI::kLengthId, "30");
                                    dialog.SetDlgItemText(CDlgPropRSI::kLowerId, "25.5");
                                    // The display type doubles as the index in the list, so the
                                    // constant can be sent as the selection.
                                    dialog.GetDlgItem(CDlgPropRSI::kDisplayTypeId)
                                        ->SendMessage(CB_SETCURSEL, oscillator_display::kLine, 0);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownLength, "21");
    EXPECT_EQ(shownUpper, "72.5");
    EXPECT_EQ(dialog.length, 30);
    EXPECT_EQ(dialog.lowerLevel, 25.5);
    EXPECT_EQ(dialog.displayType, oscillator_display::kLine);

    // The nearest values outside the accepted lengths of 1 to 1000. The dialog has to stay open on
    // OK.
    for (const char* length : {"0", "1001"})
    {
        CDlgPropRSI refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropRSI::kLengthId, length}}, ignored)) << length;
    }
}

// Colours are counted in the painted pane in three display modes: level lines only, lines with
// shading, and neither. Each mode is judged against the first count or against zero.
TEST_F(DlgPropRSITest, LevelShadingIsPaintedInThePaneOfTheChart)
{
    // Declared ahead of the chart, so it is still there when the chart is destroyed.
    chart_test::InstalledFeed feed;
    class Chart : public CStudyChartPane
    {
    public:
        Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
    } chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    // A steady rise keeps the index above 70.
    feed.SetHistory("IBM", chart_test::DailyBars(60));
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // An idle feed does not yet mean that the chart has its bars. Pumping messages until a load is
    // counted makes sure the study is added to a filled chart.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));

    auto study = std::make_unique<CRSI>(chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
    // A plain pointer is kept for the checks, because release() below hands the study over to the
    // chart.
    CRSI* rsi = study.get();
    rsi->upperColor = RGB(10, 200, 10);
    chart.AddStudy(study.release());
    ASSERT_EQ(chart.GetPaneCount(), 2);
    EXPECT_EQ(rsi->GetLastComputed(), 59);
    // On a steady rise the average loss is zero, so the index is 100 * gain / gain = 100, well
    // inside the upper zone.
    EXPECT_GT(rsi->outputs[0]->value(59), 70.0);

    // Repaints the study pane with the current settings and counts the pixels of exactly this
    // colour; a blended shade would not count.
    const auto count = [&](COLORREF colour)
    {
        chart.GetPane(1)->Invalidate();
        const uitest::WindowImage image = uitest::PrintWindowToImage(chart.GetPane(1));
        return std::count(image.pixels.begin(), image.pixels.end(), colour);
    };
    // The default display draws the level lines without shading, which gives the base count for
    // the comparison below.
    const auto bandsOnly = count(rsi->upperColor);
    EXPECT_GT(bandsOnly, 0) << "the upper level line";
    rsi->displayType = oscillator_display::kLineWithBandsAndShading;
    // The margin of 100 pixels asks for a filled area, more than a slightly different line could
    // add.
    EXPECT_GT(count(rsi->upperColor), bandsOnly + 100) << "the zone above the upper level";
    rsi->displayType = oscillator_display::kLine;
    // The plain line mode draws neither level nor zone, so the colour must vanish completely.
    EXPECT_EQ(count(rsi->upperColor), 0);
}
