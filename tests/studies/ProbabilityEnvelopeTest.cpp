// The probability envelope and cone: the paths against an independent
// log-normal calculation, the hybrid band, the anchor rule and dragging it,
// weekly charts, the expiration lines once the option list loads, the
// implied-volatility source, the record and the two dialogs.
#include "studies/classic/ProbabilityEnvelope.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/InterestRate.h"
#include "platform/menus/Menu.h"
#include "studies/classic/DlgPropProbability.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/VolatilityKernels.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/CivRoadSupport.h"
#include "tests/studies/StudyFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <boost/math/distributions/normal.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using studytest::CivRoadTest;

namespace probabilitytest
{
// The log-normal edges worked out here, apart from the kernels.
double ExpectedEdge(double price, double z, int days, double volatility, double drift, bool lower)
{
    // Days are trading days out of 252 a year. For 10 days, z 1, volatility 0.30 and drift 0.05, t
    // is 0.0397 and the spread 0.0598; the drift term adds only 0.0002, so the upper edge is about
    // 1.062 times the price. At day 0 both terms vanish and both edges equal the price.
    const double t = days / 252.0;
    const double spread = z * volatility * std::sqrt(t);
    return price * std::exp((drift - volatility * volatility / 2) * t + (lower ? -spread : spread));
}

// The one-sided quantile of a two-sided probability in percent.
double Z(double percent)
{
    // Half of the probability lies on each side of the median, so 95.45 becomes 0.97725, whose
    // quantile is about 2.0. The result is finite only while percent stays below 100.
    return boost::math::quantile(boost::math::normal(), percent / 200.0 + 0.5);
}

// The two-sided probability (percent) whose one-sided quantile is z.
double TwoSidedPercent(double z)
{
    // The inverse of Z: z 1 gives 68.2689 and z 2 gives 95.44997, slightly less than the rounded
    // 95.45 the study has as a default.
    return 100.0 * std::erf(z / std::sqrt(2.0));
}

class ProbabilityRoadTest : public CivRoadTest
{
protected:
    void SetUp() override
    {
        CivRoadTest::SetUp();
        // With a zero rate a level that takes its drift from LIBOR has none, which is why most
        // tests below expect a drift of 0.0. Setting it here also undoes the rate that the first
        // test leaves behind.
        SetInterestRatePercent(0.0);
    }

    // The settings run before the study joins the chart, so that its first calculation already
    // sees them. The chart takes the study over; the returned pointer is a borrowed one, valid
    // while the chart keeps the study, and null when the factory made another type.
    CProbabilityEnvelope* AddStudy(Chart& chart, int commandId,
                                   const std::function<void(CProbabilityEnvelope&)>& settings = {})
    {
        std::unique_ptr<CStudy> made =
            CreateStudy(commandId, chart.GetDefaultSource(), &chart.GetChartInfo(), 7);
        // The typed pointer has to be taken before release() below empties the owner.
        auto* study = dynamic_cast<CProbabilityEnvelope*>(made.get());
        if (study != nullptr && settings)
            settings(*study);
        chart.AddStudy(made.release());
        // As adding it from the menu does: the view makes room for the future slots.
        if (study != nullptr && study->WantsViewReset())
            chart.ResetView();
        return study;
    }

    // Needed after a test writes to the study's fields directly, since nothing else tells the
    // study that they changed. The old results go first, then the data set is bound again, which
    // lets the study ask anew for what it loads, and only then are the paths worked out.
    static void Recalculate(Chart& chart, CProbabilityEnvelope& study)
    {
        study.Reset();
        study.OnDataSetBound(chart.GetChartInfo().GetDataSet());
        study.Calculate();
    }

    // Each level owns a pair of outputs, lower before upper: output 0 is the lower edge of the
    // first level and output 3 the upper edge of the second. A bar may lie beyond the last bar of
    // the chart, and a bar without a path reads as NO_VALUE.
    static double Lower(const CProbabilityEnvelope& study, int level, int bar)
    {
        return study.outputs[static_cast<size_t>(CProbabilityEnvelope::LowerOutput(level))]->value(bar);
    }
    static double Upper(const CProbabilityEnvelope& study, int level, int bar)
    {
        return study.outputs[static_cast<size_t>(CProbabilityEnvelope::UpperOutput(level))]->value(bar);
    }

    // Daily closes of chart_test::DailyBars: 100 + i.
    static double Close(int bar) { return 100.0 + bar; }
};

// The first three levels take a fixed volatility and rate, so only their z differs; the fourth
// takes both from outside. Together they cover both ways of finding each input of the formula.
TEST_F(ProbabilityRoadTest, ConePathsFollowTheLogNormalMoveAtOneTwoAndThreeDeviations)
{
    Chart chart;
    OpenChart(chart);
    const double zs[] = {1.0, 2.0, 3.0};
    CProbabilityEnvelope* study = AddStudy(chart, study_ids::kProbabilityCone,
                                           [&](CProbabilityEnvelope& s)
                                           {
                                               for (int k = 0; k < 3; ++k)
                                               {
                                                   ProbabilityLevel& level = s.levels[static_cast<size_t>(k)];
                                                   level.enabled = 1;
                                                   // The study takes a probability and not a z, so the
                                                   // percentage is worked out unrounded. The rounded
                                                   // 95.45 would give a z slightly off 2 and could miss
                                                   // the tolerance of 1e-6.
                                                   level.probability = TwoSidedPercent(zs[k]);
                                                   level.source = ProbabilityLevel::kUser;
                                                   level.userVolatility = 30.0;
                                                   // With LIBOR off the level's own rate is the drift,
                                                   // so 5.0 percent shows up as 0.05 in the expected
                                                   // edges, just as the volatility of 30.0 shows up as
                                                   // 0.30.
                                                   level.useLibor = 0;
                                                   level.interestRate = 5.0;
                                               }
                                               // Level 4: historical volatility over 20 bars, drift from
                                               // LIBOR.
                                               s.levels[3].enabled = 1;
                                               // Source, probability and LIBOR switch stay at their
                                               // defaults here, and the expected value further down
                                               // depends on them: historical volatility, 99.9937
                                               // percent and the LIBOR rate.
                                               s.levels[3].hvLength = 20;
                                           });
    ASSERT_NE(study, nullptr);
    // The rate changes after the study was added and calculated, so it reaches the fourth level
    // only through the recalculation that follows.
    SetInterestRatePercent(2.0);
    Recalculate(chart, *study);
    ASSERT_TRUE(study->IsComputed());
    EXPECT_EQ(study->GetFutureBarsNeeded(), 55);
    EXPECT_TRUE(study->WantsViewReset());

    const int anchor = kBars - 1;
    for (int k = 0; k < 3; ++k)
        for (int d : {0, 1, 10, 54, 200})
        {
            const int bar = anchor + d;
            EXPECT_NEAR(Lower(*study, k, bar), ExpectedEdge(Close(anchor), zs[k], d, 0.30, 0.05, true), 1e-6)
                << "z " << zs[k] << " day " << d;
            EXPECT_NEAR(Upper(*study, k, bar), ExpectedEdge(Close(anchor), zs[k], d, 0.30, 0.05, false), 1e-6)
                << "z " << zs[k] << " day " << d;
        }
    EXPECT_EQ(Lower(*study, 0, anchor - 1), NO_VALUE) << "nothing before the anchor";

    // The sample deviation of the last 20 log returns, annualised.
    std::vector<double> returns;
    // Twenty returns need twenty-one closes: the first return, at anchor - 19, divides by the
    // close at anchor - 20.
    for (int i = anchor - 19; i <= anchor; ++i)
        returns.push_back(std::log(Close(i) / Close(i - 1)));
    double mean = 0.0;
    for (double r : returns)
        mean += r / 20.0;
    double squares = 0.0;
    for (double r : returns)
        squares += (r - mean) * (r - mean);
    // The squares are divided by 19, one less than the number of returns, and the daily deviation
    // is scaled by the root of the same 252 days that ExpectedEdge uses for a year.
    const double hv = std::sqrt(squares / 19.0) * std::sqrt(252.0);
    // 99.9937 percent two-sided is a z of about 4, and the drift of 0.02 is the LIBOR rate of 2
    // percent set above.
    const double expected = ExpectedEdge(Close(anchor), Z(99.9937), 30, hv, 0.02, false);
    EXPECT_NEAR(Upper(*study, 3, anchor + 30), expected, 1e-6);

    std::string title;
    study->GetTitle(title);
    // The title rounds to one decimal: the exact two-deviation value of 95.44997 shows as 95.4 and
    // 99.9937 as 100.0. The default of 95.45 shows as 95.5 in the next title.
    EXPECT_EQ(title, "Probability Cone(68.3,95.4,99.7,100.0)");
    CProbabilityEnvelope defaults(nullptr, nullptr, 1, true);
    defaults.GetTitle(title);
    // All four probabilities are listed although the fourth level is off by default, so the title
    // does not depend on which levels are enabled.
    EXPECT_EQ(title, "Probability Cone(68.3,95.5,99.7,100.0)");
    EXPECT_EQ(defaults.levels[2].enabled, 1);
    EXPECT_EQ(defaults.levels[3].enabled, 0);
    CProbabilityEnvelope envelope(nullptr, nullptr, 1, false);
    envelope.GetTitle(title);
    // An envelope names only its first level, the one that is on by default.
    EXPECT_EQ(title, "Probability Envelope(68.3)");
    EXPECT_EQ(envelope.levels[1].enabled, 0);
    // Output names keep the probability unrounded, unlike the title, and number the levels from
    // the second on.
    EXPECT_EQ(envelope.outputs[0]->Name(), "Env Lower(68.2689)");
    EXPECT_EQ(defaults.outputs[3]->Name(), "Env2 Upper(95.45)");
}

TEST_F(ProbabilityRoadTest, TheHybridBandWidensToSixtyEightPercentOverItsLengthInEnvelopeModeOnly)
{
    Chart chart;
    OpenChart(chart);
    const auto hybrid = [](CProbabilityEnvelope& s)
    {
        s.levels[0].source = ProbabilityLevel::kUser;
        s.levels[0].userVolatility = 40.0;
        // Deliberately far from 68 percent: an envelope that used the level's own probability,
        // with a z of about 2, would fail the checks against z68.
        s.levels[0].probability = 95.45;
        s.useHybrid = 1;
        s.hybridLength = 44;
    };
    CProbabilityEnvelope* envelope = AddStudy(chart, study_ids::kProbabilityEnvelope, hybrid);
    ASSERT_TRUE(envelope->IsComputed());
    const int anchor = kBars - 1;
    // At the anchor no time has passed, so the band has no width and both edges are the close
    // itself.
    EXPECT_DOUBLE_EQ(Lower(*envelope, 0, anchor), Close(anchor));
    EXPECT_DOUBLE_EQ(Upper(*envelope, 0, anchor), Close(anchor));
    // 68 percent two-sided leaves 16 percent above, hence the quantile of 0.84, about 0.9945. It
    // is not the 1.0 that 68.2689 percent would give, and the tolerance is tight enough to tell
    // them apart.
    const double z68 = boost::math::quantile(boost::math::normal(), 0.84);
    // Day 44 is the hybrid length, where the full width is first reached; day 60 shows that the
    // band stays on the 68 percent path afterwards. On day 44 the edge is about 1.164 times the
    // close.
    for (int d : {44, 60})
        EXPECT_NEAR(Upper(*envelope, 0, anchor + d), ExpectedEdge(Close(anchor), z68, d, 0.40, 0.0, false),
                    1e-6)
            << d;
    // Only the direction is checked inside the length, so the test does not fix the way in which
    // the band widens.
    EXPECT_LT(Upper(*envelope, 0, anchor + 20), ExpectedEdge(Close(anchor), z68, 20, 0.40, 0.0, false))
        << "still narrower while it widens";

    // The cone ignores the hybrid setting and draws its level's probability.
    CProbabilityEnvelope* cone = AddStudy(chart, study_ids::kProbabilityCone, hybrid);
    ASSERT_TRUE(cone->IsComputed());
    // The same settings as the envelope, yet already on day 10 the edge has the full z of about 2,
    // with neither a gradual widening nor the 68 percent limit.
    EXPECT_NEAR(Upper(*cone, 0, anchor + 10), ExpectedEdge(Close(anchor), Z(95.45), 10, 0.40, 0.0, false),
                1e-6);
}

TEST_F(ProbabilityRoadTest, TheAnchorFollowsTheLastBarOrTheStoredDateAndMovesByDragging)
{
    Chart chart;
    OpenChart(chart);
    CProbabilityEnvelope* study = AddStudy(chart, study_ids::kProbabilityEnvelope,
                                           [](CProbabilityEnvelope& s) { s.levels[0].hvLength = 10; });
    ASSERT_TRUE(study->IsComputed());
    const CDataSet& set = *chart.GetChartInfo().GetDataSet();
    const int last = kBars - 1;
    // An edge equals the close exactly at the anchor, where the spread is zero. The rest of this
    // test uses that to find out which bar the study has taken as its anchor.
    EXPECT_DOUBLE_EQ(Upper(*study, 0, last), Close(last));

    // A stored date is used only while Follow Last Bar is off.
    study->anchorDate = set.GetTime(40);
    Recalculate(chart, *study);
    EXPECT_DOUBLE_EQ(Upper(*study, 0, last), Close(last));
    study->followLastBar = 0;
    Recalculate(chart, *study);
    EXPECT_DOUBLE_EQ(Upper(*study, 0, 40), Close(40));
    // The bar before the anchor has no value, so the path really starts at bar 40 and does not
    // merely pass through that close.
    EXPECT_EQ(Upper(*study, 0, 39), NO_VALUE);
    study->anchorDate = set.GetTime(last) + 10 * SECONDS_PER_DAY;
    Recalculate(chart, *study);
    EXPECT_DOUBLE_EQ(Upper(*study, 0, last), Close(last)) << "a date past the bars takes the last bar";

    // Grab the upper path at its anchor and drag it three bars left.
    study->followLastBar = 1;
    Recalculate(chart, *study);
    CTimeScalePane& time = *chart.GetTimeScale();
    CBarPane& bars = *chart.GetBarPane();
    // The mouse methods work in pixels, so the axis must be the one the study is drawn against,
    // and the value is converted with the study's own scale. Otherwise the click would not land on
    // the path.
    const CVerticalPriceScale& axis = bars.ScalePaneFor(*study).GetAxis();
    const int grabbed = last;
    const int x = time.IndexToX(grabbed);
    const int y = axis.ValueToY(study->valueScale, Upper(*study, 0, grabbed));
    EXPECT_FALSE(study->OnMouseDown(&bars, axis, &time, 0, x, y + 40)) << "away from the paths";
    ASSERT_TRUE(study->OnMouseDown(&bars, axis, &time, 0, x, y));
    EXPECT_TRUE(study->IsDragging());
    EXPECT_FALSE(study->OnMouseDrag(0.0, grabbed)) << "the same bar moves nothing";
    // The drag counts in bars from the one that was grabbed: three bars to the left move the
    // anchor from last to last - 3. It also stores that bar's date and turns following off, since
    // a followed last bar would override the date.
    ASSERT_TRUE(study->OnMouseDrag(0.0, grabbed - 3));
    EXPECT_EQ(study->followLastBar, 0);
    EXPECT_EQ(study->anchorDate, set.GetTime(last - 3));
    // After a drag a plain Calculate is enough to move the paths; unlike a direct change of the
    // fields it needs no Recalculate.
    study->Calculate();
    EXPECT_DOUBLE_EQ(Upper(*study, 0, last - 3), Close(last - 3));

    // Dragging beyond the last bar follows it again.
    ASSERT_TRUE(study->OnMouseDrag(0.0, grabbed + 20));
    EXPECT_EQ(study->followLastBar, 1);
    EXPECT_TRUE(study->OnMouseUp(&bars));
    EXPECT_FALSE(study->IsDragging());
    // Without a drag in progress the release is not the study's, so a second one is refused.
    EXPECT_FALSE(study->OnMouseUp(&bars));
}

TEST_F(ProbabilityRoadTest, ImpliedVolatilityLevelsWaitForTheReplyAndTakeTheAnchorDatesValue)
{
    Chart chart;
    OpenChart(chart);
    // Marked before the study is added, so that the reply already lacks the value of the last
    // bar's day, which is the first anchor.
    missingDays.insert(kBars - 1);
    CProbabilityEnvelope* study = AddStudy(chart, study_ids::kProbabilityCone,
                                           [](CProbabilityEnvelope& s)
                                           {
                                               s.levels[0].source = ProbabilityLevel::kCivMean;
                                               s.levels[1].source = ProbabilityLevel::kCivCalls;
                                               // The third level needs no reply. It is the control
                                               // that shows the empty levels come from missing
                                               // implied volatility and not from a study that
                                               // failed to calculate.
                                               s.levels[2].source = ProbabilityLevel::kUser;
                                               s.levels[2].userVolatility = 25.0;
                                           });
    const int last = kBars - 1;
    EXPECT_EQ(Upper(*study, 0, last + 5), NO_VALUE) << "no reply yet";
    EXPECT_NE(Upper(*study, 2, last + 5), NO_VALUE);
    SettleRequests(1);
    // One request asks for all three series at once, even though no level here uses the puts.
    EXPECT_EQ(service.Calls().back().Get("Fields"), "civm,cciv,cpiv");
    // The anchor's date has no value: the implied levels stay empty.
    EXPECT_EQ(Upper(*study, 0, last + 5), NO_VALUE);
    EXPECT_EQ(Upper(*study, 1, last + 5), NO_VALUE);
    EXPECT_NE(Upper(*study, 2, last + 5), NO_VALUE);

    study->followLastBar = 0;
    // Bar 50 has implied values. Bar 60, checked below, is then day 10 of the paths.
    study->anchorDate = chart.GetChartInfo().GetDataSet()->GetTime(50);
    Recalculate(chart, *study);
    // The recalculation binds the data set again, which leads to a second request; its reply has
    // to be in before the implied levels can have values.
    SettleRequests(2);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Upper(*study, 1, 60) != NO_VALUE; }));
    // Each level must use its own series at the anchor's bar, the mean for the first and the calls
    // for the second, with the default probabilities of 68.2689 and 95.45.
    EXPECT_NEAR(Upper(*study, 0, 60), ExpectedEdge(Close(50), Z(68.2689), 10, Civ("civm", 50), 0.0, false),
                1e-6);
    EXPECT_NEAR(Upper(*study, 1, 60), ExpectedEdge(Close(50), Z(95.45), 10, Civ("cciv", 50), 0.0, false),
                1e-6);
}

TEST_F(ProbabilityRoadTest, WeeklyChartsShowNothing)
{
    // The chart is set up by hand because it needs another period than the one the other tests of
    // this fixture open.
    Chart chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    feed.SetHistory("IBM", chart_test::DailyBars(kBars));
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, -1, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // The load has to be finished first, or the study would be empty merely because no bars had
    // arrived.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
    CProbabilityEnvelope* study = AddStudy(chart, study_ids::kProbabilityEnvelope);
    EXPECT_FALSE(study->IsComputed());
    EXPECT_EQ(study->outputs[0]->count(), 0);
}

// Counts the pixels of one colour in a column of an image.
int CountInColumn(const uitest::WindowImage& image, int x, COLORREF colour)
{
    int n = 0;
    // Pixels are stored row by row, so the column is reached by stepping one width at a time. The
    // caller must keep x between 0 and the width less one.
    for (int y = 0; y < image.height; ++y)
        n += image.pixels[static_cast<size_t>(y * image.width + x)] == colour ? 1 : 0;
    return n;
}

TEST_F(ProbabilityRoadTest, ExpirationLinesAppearOnceTheOptionListLoads)
{
    Chart chart;
    OpenChart(chart);
    const std::int32_t lastTime = chart_test::DailyBars(kBars).back().time;
    const std::int32_t monthly = lastTime + 10 * SECONDS_PER_DAY;
    const std::int32_t weekly = lastTime + 20 * SECONDS_PER_DAY;
    // The delay has to be set before the study is added: it keeps the option list back long enough
    // for the first picture to be taken without lines.
    feed.SetAnswerDelay(400);
    feed.SetOptionChain("IBM", {{COption("IBM_M", "IBM", 100.0, monthly, EXPIRATION_MONTHLY), true},
                                {COption("IBM_W", "IBM", 100.0, weekly, EXPIRATION_WEEKLY), true}});
    CProbabilityEnvelope* study =
        AddStudy(chart, study_ids::kProbabilityEnvelope,
                 [](CProbabilityEnvelope& s) { s.levels[0].source = ProbabilityLevel::kUser; });
    CBarPane& bars = *chart.GetBarPane();
    const uitest::WindowImage before = uitest::PrintWindowToImage(&bars);
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            const auto list = study->GetExpirations();
            // The list is null until the options have loaded, so it is tested before its size. Two
            // entries mean that both the monthly and the weekly date have arrived.
            return list && list->size() == 2;
        }));
    // The list can be there before the pane has been painted again, so pending messages get time
    // to run before the second picture.
    uitest::Pump(50);
    const uitest::WindowImage after = uitest::PrintWindowToImage(&bars);
    const COLORREF green = RGB(51, 204, 51);
    CTimeScalePane& time = *chart.GetTimeScale();
    for (std::int32_t expiry : {monthly, weekly})
    {
        const int x = time.TimeToX(expiry);
        // Both bounds guard the pixel lookup in CountInColumn, which does not check x itself.
        ASSERT_GT(x, 0);
        ASSERT_LT(x, after.width);
        EXPECT_EQ(CountInColumn(before, x, green), 0);
        EXPECT_GT(CountInColumn(after, x, green), after.height / 4) << "a dashed line over the pane";
        // Three pixels to the right the colour is all but gone, so what was counted is a thin
        // upright line and not a filled area.
        EXPECT_LT(CountInColumn(after, x + 3, green), 3);
    }

    // Weekly expirations can be left out.
    study->hideWeeklies = 1;
    Recalculate(chart, *study);
    // The shorter list is not expected at once, since the recalculation may have to load the
    // options again.
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            const auto list = study->GetExpirations();
            return list && list->size() == 1;
        }));
    EXPECT_EQ(study->GetExpirations()->front(), monthly);
}

TEST_F(ProbabilityRoadTest, AnOptionListThatLoadsAfterTheStudyWentReachesNothing)
{
    Chart chart;
    OpenChart(chart);
    // The answer comes later than the end of the block below, so the study is already destroyed
    // when the list arrives.
    feed.SetAnswerDelay(150);
    feed.SetOptionChain("IBM", {{COption("IBM_M", "IBM", 100.0, DayTime(kBars + 5)), true}});
    {
        // Lives on the stack and never joins the chart, so the closing brace destroys it. Binding
        // the data set is enough to start its loading.
        CProbabilityEnvelope study(chart.GetDefaultSource(), &chart.GetChartInfo(), 3, true);
        study.OnDataSetBound(chart.GetChartInfo().GetDataSet());
    }
    // Under the address sanitizer a late event would be a use after free.
    ASSERT_TRUE(feed.WaitIdle());
    // An answer may still wait as a posted message after the feed has gone idle; pumping delivers
    // it while the test can still notice the damage.
    uitest::Pump(50);
    SettleRequests(1);
}

TEST(ProbabilityEnvelope, RecordRoundTripsAndTheConeWritesNoHybridBand)
{
    studytest::TempFolder folder;
    // ASSERT_TRUE inside these helpers leaves only the helper and not the test, so a file that
    // will not open is followed by further failures from the checks on the values.
    const auto write = [](const std::string& path, const CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    const auto read = [](const std::string& path, CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        EXPECT_TRUE(study.Load(store));
        store.Close();
    };
    CProbabilityEnvelope saved(nullptr, nullptr, 4, false);
    EXPECT_EQ(saved.GetDefaultFileName(), "ProbabilityEnvelope");
    saved.useHybrid = 1;
    saved.hybridLength = 30;
    saved.anchorDate = 1700000000;
    saved.followLastBar = 0;
    saved.levels[0].source = ProbabilityLevel::kCivPuts;
    saved.levels[0].probability = 86.6385;
    // Levels that an envelope leaves off by default are changed as well, because their settings
    // must survive the file too.
    saved.levels[2].hvLength = 77;
    saved.levels[3].pen.color = RGB(1, 2, 3);
    write(folder.File("envelope.kvs"), saved);
    CProbabilityEnvelope loaded(nullptr, nullptr, -1, false);
    read(folder.File("envelope.kvs"), loaded);
    EXPECT_EQ(loaded.useHybrid, 1);
    EXPECT_EQ(loaded.hybridLength, 30);
    EXPECT_EQ(loaded.anchorDate, 1700000000);
    EXPECT_EQ(loaded.followLastBar, 0);
    EXPECT_EQ(loaded.levels[0].source, ProbabilityLevel::kCivPuts);
    EXPECT_DOUBLE_EQ(loaded.levels[0].probability, 86.6385);
    EXPECT_EQ(loaded.levels[2].hvLength, 77);
    EXPECT_EQ(loaded.levels[3].pen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    // The name carries the loaded probability, so loading must also rename the outputs and not
    // just fill the fields.
    EXPECT_EQ(loaded.outputs[0]->Name(), "Env Lower(86.6385)");
    write(folder.File("again.kvs"), loaded);
    // Saving the loaded study again and comparing bytes covers the fields that are not checked one
    // by one above.
    EXPECT_EQ(studytest::ReadFileBytes(folder.File("envelope.kvs")),
              studytest::ReadFileBytes(folder.File("again.kvs")));

    // A cone keeps no hybrid band, neither in its file nor read from one.
    CProbabilityEnvelope cone(nullptr, nullptr, 5, true);
    EXPECT_EQ(cone.GetDefaultFileName(), "ProbabilityCone");
    // Forced on directly, past ApplyProperties, to show that saving itself writes 0 for a cone. An
    // envelope reads the file back because it would keep a 1 if one were there.
    cone.useHybrid = 1;
    write(folder.File("cone.kvs"), cone);
    CProbabilityEnvelope envelopeReader(nullptr, nullptr, -1, false);
    read(folder.File("cone.kvs"), envelopeReader);
    EXPECT_EQ(envelopeReader.useHybrid, 0) << "tag 422 is written as 0";
    CProbabilityEnvelope coneReader(nullptr, nullptr, -1, true);
    // The opposite direction: this file does hold a hybrid band of 30 days, and a cone has to drop
    // it on loading.
    read(folder.File("envelope.kvs"), coneReader);
    EXPECT_EQ(coneReader.useHybrid, 0);
}

TEST(ProbabilityEnvelope, OkOnAConeLeavesItsHybridSettingsAtZero)
{
    CProbabilityEnvelope cone(nullptr, nullptr, 5, true);
    // The settings come from an envelope, so applying them must neither turn the cone into one nor
    // bring the hybrid band along, while the level values are still taken over.
    CProbabilityEnvelopeProperties edited(false);
    edited.useHybrid = 1;
    edited.hybridLength = 20;
    edited.levels[1].probability = 90.0;
    cone.ApplyProperties(edited);
    EXPECT_EQ(cone.cone, 1);
    EXPECT_EQ(cone.useHybrid, 0);
    EXPECT_EQ(cone.hybridLength, 0);
    EXPECT_DOUBLE_EQ(cone.levels[1].probability, 90.0);
}

class DlgPropProbabilityTest : public chart_test::ModalDialogTest
{
protected:
    void SetUp() override
    {
        chart_test::ModalDialogTest::SetUp();
        SetInterestRatePercent(5.25);
    }
    void TearDown() override
    {
        // The rate is not part of the fixture and would otherwise stay at 5.25 for tests that run
        // later.
        SetInterestRatePercent(0.0);
        chart_test::ModalDialogTest::TearDown();
    }

    // Runs `action` on the UI thread once a menu shows (inside the menu's own
    // loop); gives up after `attempts` looks.
    static void WhenMenuOpen(std::function<void()> action, int attempts = 5000)
    {
        // An open menu runs its own message loop inside the click, so code after the click cannot
        // reach it. The look is therefore posted, and posts itself again until a menu shows; each
        // attempt is one trip through the message queue.
        PostToUiThread(
            [action, attempts]
            {
                if (GetOpenMenu() != nullptr)
                    action();
                else if (attempts > 0)
                    WhenMenuOpen(action, attempts - 1);
            });
    }
    // Presses a "Probability:" button and picks the menu item once it shows.
    static void PickProbability(CDialog& dialog, int buttonId, UINT command)
    {
        bool chosen = false;
        // Has to be queued before the click, because the click does not return while the menu is
        // open.
        WhenMenuOpen([&] { chosen = ChooseMenuItem(command) != FALSE; });
        Click(dialog, buttonId);
        EXPECT_TRUE(uitest::PumpUntil([&] { return chosen && GetOpenMenu() == nullptr; }, 3000));
        uitest::Pump(20);
    }
    // OK, and Cancel when the dialog refused it (saying why), so that it always ends.
    void Confirm(CDialog& dialog)
    {
        // Refusals and message boxes pile up over a test, so only a growth of their number during
        // this click means that OK was refused.
        const size_t said = refusals.size() + boxes.size();
        Click(dialog, IDOK);
        if (refusals.size() + boxes.size() == said)
            return;
        ADD_FAILURE() << "OK refused: " << (refusals.empty() ? boxes.back() : refusals.back());
        Click(dialog, IDCANCEL);
    }
    static bool Shown(CDialog& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    static bool Enabled(CDialog& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
};

TEST_F(DlgPropProbabilityTest, TheEnvelopeTakesAMenuProbabilityAndTheLiborRules)
{
    CDlgPropProbabilityEnvelope dialog(&parent);
    // The callback only records what it sees, and the checks follow once the dialog has closed.
    // The flags start at the opposite of what is expected, so a callback that never ran cannot
    // pass.
    std::string rateAfterTyping;
    bool liborAfterTyping = true;
    std::string rateAfterChecking;
    bool liborAfterChecking = false;
    bool hideEnabled = true;
    bool dateEnabled = true;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dateEnabled = Enabled(dialog, 1928);
                                    PickProbability(dialog, 4542, 34624);
                                    dialog.SetDlgItemText(1970, "3.5");
                                    dialog.GetDlgItemText(1970, rateAfterTyping);
                                    liborAfterTyping = dialog.IsDlgButtonChecked(4674) == BST_CHECKED;
                                    // Checking LIBOR again must replace the typed 3.5 with the
                                    // current rate, the 5.25 from SetUp, written with four
                                    // decimals.
                                    Click(dialog, 4674);
                                    dialog.GetDlgItemText(1970, rateAfterChecking);
                                    liborAfterChecking = dialog.IsDlgButtonChecked(4674) == BST_CHECKED;
                                    Click(dialog, 1930);
                                    // Either control still being enabled counts as a failure,
                                    // since both depend on the expirations being shown.
                                    hideEnabled = Enabled(dialog, 1932) || Enabled(dialog, 1931);
                                    Confirm(dialog);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_FALSE(dateEnabled) << "the date is for a fixed anchor only";
    EXPECT_DOUBLE_EQ(dialog.levels[0].probability, 95.45);
    EXPECT_FALSE(liborAfterTyping) << "typing a rate switches LIBOR off";
    EXPECT_TRUE(liborAfterChecking);
    EXPECT_EQ(rateAfterChecking, "5.2500");
    EXPECT_EQ(dialog.levels[0].useLibor, 1);
    EXPECT_FALSE(hideEnabled);
    EXPECT_EQ(dialog.showExpirations, 0);

    CProbabilityEnvelope study(nullptr, nullptr, 1, false);
    study.ApplyProperties(dialog);
    std::string title;
    study.GetTitle(title);
    EXPECT_EQ(title, "Probability Envelope(95.5)");
}

TEST_F(DlgPropProbabilityTest, TheConeShowsEachLevelsControlsAndChangesOnlyTheLevelOfItsMenu)
{
    CDlgPropProbabilityCone dialog(&parent);
    struct Seen
    {
        bool length;
        bool userVolatility;
    };
    std::vector<Seen> seen;
    std::string level3;
    std::string level1;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    // Level 2: User, then CIV Puts.
                                    for (int index : {1, 4})
                                    {
                                        dialog.SendDlgItemMessage(1264, CB_SETCURSEL, index, 0);
                                        // CB_SETCURSEL does not notify the parent, so the
                                        // selection change is sent by hand; without it the dialog
                                        // would not switch its controls.
                                        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1264, CBN_SELCHANGE),
                                                           reinterpret_cast<LPARAM>(dialog.GetDlgItem(1264)));
                                        seen.push_back({Shown(dialog, 1074), Shown(dialog, 1933)});
                                    }
                                    // Read after the second level was changed twice, to show that
                                    // the first level's controls were left alone.
                                    seen.push_back({Shown(dialog, 1067), Shown(dialog, 1929)});
                                    PickProbability(dialog, 4544, 34625);
                                    dialog.GetDlgItemText(1812, level3);
                                    dialog.GetDlgItemText(1810, level1);
                                    Confirm(dialog);
                                });
    ASSERT_EQ(result, IDOK);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].length);
    EXPECT_TRUE(seen[0].userVolatility);
    EXPECT_FALSE(seen[1].length) << "CIV Puts hides both";
    EXPECT_FALSE(seen[1].userVolatility);
    EXPECT_TRUE(seen[2].length) << "level 1 stays historical";
    EXPECT_FALSE(seen[2].userVolatility);
    EXPECT_EQ(level1, "68.2689");
    EXPECT_DOUBLE_EQ(dialog.levels[2].probability, 99.73);
    EXPECT_DOUBLE_EQ(dialog.levels[0].probability, 68.2689);
    EXPECT_EQ(dialog.levels[1].source, ProbabilityLevel::kCivPuts);
}

TEST_F(DlgPropProbabilityTest, ValuesOutsideTheirRangesKeepTheDialogOpen)
{
    const std::pair<int, const char*> cone[] = {{1811, "100"}, {1076, "1001"}, {1067, "0"}};
    for (const auto& [id, text] : cone)
    {
        // A fresh dialog for each value, so that each refusal can only come from the one entry
        // that was changed.
        CDlgPropProbabilityCone dialog(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(dialog, {{id, text}}, ignored)) << id << " " << text;
    }
    CDlgPropProbabilityEnvelope envelope(&parent);
    int ignored = 0;
    // The hybrid length is tried on the envelope's dialog alone, since a cone has no hybrid band.
    EXPECT_TRUE(OkStaysOpen(envelope, {{CDlgPropProbabilityEnvelope::kHybridLengthId, "501"}}, ignored));
}
} // namespace probabilitytest
