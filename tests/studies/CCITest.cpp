// The commodity channel index study: its values against a plain calculation,
// the source it reads, title and default files, its scale with and without
// bands, its record (and an older one without input reference), its dialog,
// and the level shading painted on a chart fed by the fake feed.
#include "studies/classic/CCI.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropCCI.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/StudyFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

using studytest::FakeRoot;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// Closes of a small daily fixture.
std::vector<double> Fixture()
{
    return {10, 11, 12, 11, 13, 15, 14, 16, 17, 15, 14, 13, 12, 14, 16, 18, 19, 18, 20, 21};
}

// (x - mean) / (0.015 x mean absolute deviation) over the last n bars.
std::vector<double> PlainCCI(const std::vector<double>& x, int n)
{
    // Bars without an index keep NO_VALUE: those before the first full window, and windows of
    // equal values, whose deviation is 0. For n = 5 the first index is at bar 4, from bars 0 to 4;
    // n must be at least 1.
    std::vector<double> out(x.size(), NO_VALUE);
    for (size_t i = static_cast<size_t>(n - 1); i < x.size(); ++i)
    {
        double mean = 0;
        for (int k = 0; k < n; ++k)
            mean += x[i - static_cast<size_t>(k)];
        mean /= n;
        double deviation = 0;
        for (int k = 0; k < n; ++k)
            deviation += std::abs(x[i - static_cast<size_t>(k)] - mean);
        deviation /= n;
        if (deviation != 0)
            out[i] = (x[i] - mean) / (0.015 * deviation);
    }
    return out;
}

// The count is asserted first, since a shorter field would otherwise be read past its end; a
// failure leaves this helper, not the calling test. NO_VALUE is compared exactly, so that a
// missing value can't pass for a number.
void ExpectNear(const CField& field, const std::vector<double>& expected)
{
    ASSERT_EQ(field.count(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const double value = field.value(static_cast<int>(i));
        if (expected[i] == NO_VALUE)
            EXPECT_EQ(value, NO_VALUE) << "bar " << i;
        else
            EXPECT_NEAR(value, expected[i], 1e-9) << "bar " << i;
    }
}
} // namespace

TEST(CCI, MatchesThePlainCalculationAtOnceAndBarByBar)
{
    const std::vector<double> closes = Fixture();
    FakeRoot root(closes);
    CCCI whole(&root, nullptr, 2);
    whole.source = 0; // the root's only output
    whole.length = 5;
    root.Calculate();
    ExpectNear(*whole.outputs[CCCI::kCCI], PlainCCI(closes, 5));
    // The last five closes 18, 19, 18, 20 and 21 add up to 96, so the average is 19.2. Their mean
    // deviation is 1.04, which puts the index at this bar at 1.8 / 0.0156, about 115.4.
    EXPECT_NEAR(whole.outputs[CCCI::kAverage]->value(19), (18 + 19 + 18 + 20 + 21) / 5.0, 1e-12);

    FakeRoot growing({});
    CCCI resumed(&growing, nullptr, 3);
    resumed.source = 0;
    resumed.length = 5;
    // Each length is calculated twice, first with a wrong last close and then with the right one.
    // Whatever the first pass left in stored state for that bar must be undone by the second, or
    // later windows would still contain the 1000.
    for (size_t n = 1; n <= closes.size(); ++n)
    {
        growing.values.assign(closes.begin(), closes.begin() + static_cast<long>(n));
        growing.values.back() = 1000; // a tick far off, then the bar's final close
        growing.Calculate();
        growing.values.back() = closes[n - 1];
        growing.Calculate();
    }
    ExpectNear(*resumed.outputs[CCCI::kCCI], PlainCCI(closes, 5));
}

TEST(CCI, ComputesNothingWithoutItsSourceOutputOrEnoughBars)
{
    FakeRoot root(std::vector<double>(30, 5.0));
    CCCI cci(&root, nullptr, 2);
    std::string title;
    cci.GetTitle(title);
    EXPECT_EQ(title, "CCI(21,(H + L + C) / 3)");
    root.Calculate();
    EXPECT_FALSE(cci.IsComputed()) << "the root has no output 5";

    cci.source = 0;
    root.values.resize(20);
    root.Calculate();
    EXPECT_FALSE(cci.IsComputed()) << "21 bars are needed";
    root.values = Fixture();
    // Twenty fixture closes and this one make 21, so exactly one window is full, the one that ends
    // at bar 20.
    root.values.push_back(22);
    root.Calculate();
    EXPECT_EQ(cci.GetLastComputed(), 20);

    // The source removed: nothing is computed any more.
    root.DetachDependents();
    // Called on the study itself, as the root no longer drives it. The study must drop its earlier
    // result and not keep the old bars as computed.
    cci.Calculate();
    EXPECT_EQ(cci.input.source, nullptr);
    EXPECT_FALSE(cci.IsComputed());

    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kCCI, &root, nullptr, 5);
    ASSERT_NE(dynamic_cast<CCCI*>(made.get()), nullptr);
    EXPECT_EQ(made->input.outputIndex, 5);
    EXPECT_FALSE(made->overlay);
    EXPECT_EQ(made->GetDefaultFileName(), "CCI");
}

TEST(CCI, ScaleHoldsTheLevelsOnlyWhenBandsAreShown)
{
    struct Case
    {
        int displayType;
        double high;
        double low;
    };
    FakeRoot root(Fixture());
    CCCI cci(&root, nullptr, 2);
    cci.source = 0;
    cci.length = 5;
    // One value lies at most 5 / 2 = 2.5 mean deviations from the mean of five, so with this
    // length the index can't pass 2.5 / 0.015 = 166.7 either way. Levels of 300 and -250 are
    // therefore outside the data, and the range shows whether they were included.
    cci.upperLevel = 300;
    cci.lowerLevel = -250;
    root.Calculate();
    const std::vector<double> plain = PlainCCI(Fixture(), 5);
    double dataHigh = -DBL_MAX;
    double dataLow = DBL_MAX;
    for (double v : plain)
        if (v != NO_VALUE)
        {
            dataHigh = std::max(dataHigh, v);
            dataLow = std::min(dataLow, v);
        }
    const Case cases[] = {
        {CCCIProperties::kLine, dataHigh, dataLow},
        {CCCIProperties::kLineWithBands, 300, -250},
        {CCCIProperties::kLineWithBandsAndShading, 300, -250},
        {CCCIProperties::kLineWithShading, dataHigh, dataLow},
    };
    // The same study runs through the types without a new calculation. The last case follows two
    // with bands, so the range must shrink back to the data and not just grow.
    for (const Case& c : cases)
    {
        cci.displayType = c.displayType;
        cci.GetValueRange(0, 19);
        EXPECT_NEAR(cci.rangeHigh, c.high, 1e-9) << c.displayType;
        EXPECT_NEAR(cci.rangeLow, c.low, 1e-9) << c.displayType;
    }
    EXPECT_NEAR(cci.valueScale.GetBadge(1)->value, plain[19], 1e-9);
    EXPECT_EQ(cci.valueScale.GetBadge(1)->fillColor, RGB(51, 102, 204));

    DataWindowRows rows;
    cci.FillDataWindow(19, rows);
    // Bar 20 lies past the last one and must add no row, which leaves the single row of bar 19.
    cci.FillDataWindow(20, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "CCI");
    EXPECT_NEAR(rows.GetRow(0).value, plain[19], 1e-9);
}

TEST(CCI, RecordRoundTripsByteForByteAndAnOlderOneLinksToThePriceStudy)
{
    TempFolder folder;
    const auto write = [](const std::string& path, const std::function<void(CFlexiStore&)>& body)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        body(store);
        store.Close();
    };
    const auto read = [](const std::string& path, CCCI& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        EXPECT_TRUE(study.Load(store));
        store.Close();
    };

    FakeRoot root({1, 2, 3}, 7);
    CCCI saved(&root, nullptr, 12);
    saved.length = 14;
    saved.source = 3;
    saved.histogram = 1;
    saved.displayType = CCCIProperties::kLineWithShading;
    saved.upperLevel = 150;
    saved.lowerLevel = -120;
    saved.upperColor = RGB(1, 2, 3);
    saved.lowerColor = RGB(4, 5, 6);
    saved.zeroColor = RGB(7, 8, 9);
    saved.pen.width = 3;
    write(folder.File("first.kvs"), [&](CFlexiStore& s) { saved.Save(s); });

    // There is no source object here and the id is -1, so the 12 and the 7 checked below can come
    // from the record alone.
    CCCI loaded(nullptr, nullptr, -1);
    read(folder.File("first.kvs"), loaded);
    EXPECT_EQ(loaded.instanceId, 12);
    EXPECT_EQ(loaded.length, 14);
    EXPECT_EQ(loaded.source, 3);
    EXPECT_EQ(loaded.histogram, 1);
    EXPECT_EQ(loaded.displayType, CCCIProperties::kLineWithShading);
    EXPECT_EQ(loaded.upperLevel, 150);
    EXPECT_EQ(loaded.lowerLevel, -120);
    EXPECT_EQ(loaded.upperColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.lowerColor, RGB(4, 5, 6));
    EXPECT_EQ(loaded.zeroColor, RGB(7, 8, 9));
    EXPECT_EQ(loaded.pen.width, 3);
    EXPECT_EQ(loaded.input.sourceId, 7) << "the source is kept across the page";
    write(folder.File("second.kvs"), [&](CFlexiStore& s) { loaded.Save(s); });
    // Comparing the bytes also covers what has no check of its own above: a field lost in loading
    // shows up if its default differs from the saved value.
    EXPECT_EQ(ReadFileBytes(folder.File("first.kvs")), ReadFileBytes(folder.File("second.kvs")));

    // A record written without the input reference.
    write(folder.File("old.kvs"), [&](CFlexiStore& s) { saved.SaveStudyRecord(s, &saved, false); });
    CCCI old(nullptr, nullptr, -1);
    read(folder.File("old.kvs"), old);
    EXPECT_EQ(old.length, 14);
    // Without the reference the link falls back to source 0 and output 5, while settings such as
    // the length of 14 still load.
    EXPECT_EQ(old.input.sourceId, 0);
    EXPECT_EQ(old.input.outputIndex, 5);
}

class DlgPropCCITest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropCCITest, ShowsTheSettingsAndTakesBackWhatWasEntered)
{
    CDlgPropCCI dialog(&parent);
    dialog.length = 14;
    dialog.upperLevel = 150;
    dialog.histogram = 1;
    std::string shownLength;
    std::string shownUpper;
    // The lambda runs while the modal dialog is up. Its controls can be read and set just in that
    // time, so the shown texts go into outer strings; the click on OK then ends the run.
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.GetDlgItemText(CDlgPropCCI::kLengthId, shownLength);
                                    dialog.GetDlgItemText(CDlgPropCCI::kUpperId, shownUpper);
                                    dialog.SetDlgItemText(CDlgPropCCI::kLengthId, "30");
                                    dialog.SetDlgItemText(CDlgPropCCI::kLowerId, "-80");
                                    // CB_SETCURSEL sends no CBN_SELCHANGE, so the dialog has to
                                    // read the combo itself on OK. The display type is used as the
                                    // row index, so row and type value must agree.
                                    dialog.GetDlgItem(CDlgPropCCI::kDisplayTypeId)
                                        ->SendMessage(CB_SETCURSEL, CCCIProperties::kLine, 0);
                                    dialog.CheckDlgButton(CDlgPropCCI::kHistogramId, BST_UNCHECKED);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownLength, "14");
    EXPECT_EQ(shownUpper, "150");
    EXPECT_EQ(dialog.length, 30);
    EXPECT_EQ(dialog.lowerLevel, -80);
    EXPECT_EQ(dialog.displayType, CCCIProperties::kLine);
    EXPECT_EQ(dialog.histogram, 0);
    EXPECT_EQ(dialog.upperColor, RGB(51, 204, 51)) << "the colour combos keep the block's colours";

    for (const char* length : {"0", "1001"})
    {
        CDlgPropCCI refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropCCI::kLengthId, length}}, ignored)) << length;
    }
}

TEST_F(DlgPropCCITest, LevelShadingIsPaintedInThePaneOfTheChart)
{
    chart_test::InstalledFeed feed;
    class Chart : public CStudyChartPane
    {
    public:
        Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
    } chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    // A steady rise keeps the index above 100.
    feed.SetHistory("IBM", chart_test::DailyBars(60));
    // The history must be in the feed before the symbol is set. Messages are then pumped until the
    // chart counts a load, so that the study added below finds its bars.
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));

    auto study = std::make_unique<CCCI>(chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
    CCCI* cci = study.get();
    chart.AddStudy(study.release());
    ASSERT_EQ(chart.GetPaneCount(), 2);
    EXPECT_EQ(cci->GetLastComputed(), 59);
    // If each bar rises by the same step, the last value of a 21-bar window lies 10 steps above
    // the mean, and the mean deviation is 110 / 21 = 5.24 steps. The index is then 10 / (0.015 x
    // 5.24), about 127.
    EXPECT_GT(cci->outputs[CCCI::kCCI]->value(59), 100.0);

    const auto count = [&](COLORREF colour)
    {
        const uitest::WindowImage image = uitest::PrintWindowToImage(chart.GetPane(1));
        return std::count(image.pixels.begin(), image.pixels.end(), colour);
    };
    const auto shaded = count(cci->upperColor);
    cci->displayType = CCCIProperties::kLineWithBands;
    // The type was written straight into the field, so the pane is told to redraw before the next
    // count.
    chart.GetPane(1)->Invalidate();
    const auto bandsOnly = count(cci->upperColor);
    EXPECT_GT(bandsOnly, 0) << "the upper level line";
    EXPECT_GT(shaded, bandsOnly + 100) << "the zone above the upper level";

    // A plain line must leave no pixel of this colour, which also ties the counts above to the
    // level and its zone.
    cci->displayType = CCCIProperties::kLine;
    chart.GetPane(1)->Invalidate();
    EXPECT_EQ(count(cci->upperColor), 0);
}
