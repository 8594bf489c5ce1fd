// The volume/open-interest study and the volume analysis: Vol/OI's copied
// columns, scale and rows and its settings that are never stored; the
// analysis on a chart of the fake feed (daily sums, too few bars), its reset
// bars set with Ctrl-clicks and dropped with another interval, its rows by
// mode and its record.
#include "studies/classic/VolumeAnalysis.h"
#include "studies/classic/VolOI.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFakes.h"
#include "tests/studies/StudyFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

using studytest::BarsOf;
using studytest::FakePrice;
using studytest::ReadFileBytes;
using studytest::TempFolder;

// The study is made through the factory from its id, and the cast proves that the id leads to a
// CVolOI. The outputs are filled by the price's Calculate, so length has to be set before that
// call.
TEST(VolOI, CopiesBothColumnsAndAveragesTheVolume)
{
    // With length 2 the average at bar 3 is (500 + 700) / 2 = 600.
    std::vector<studytest::PriceBar> bars = BarsOf({10, 11, 12, 13}, {100, 300, 500, 700});
    // Open interest runs 1000, 1100, 1200, 1300, so bar 3 holds the largest value of all the
    // columns.
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i].openInterest = 1000.0 + 100 * static_cast<double>(i);
    FakePrice price(bars);
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kVolOI, &price, nullptr, 3);
    auto* volOI = dynamic_cast<CVolOI*>(made.get());
    ASSERT_NE(volOI, nullptr);
    EXPECT_EQ(FindStudyType(study_ids::kVolOI)->menuText, nullptr) << "not offered in the menu";
    volOI->length = 2;
    price.Calculate();
    EXPECT_EQ(volOI->outputs[CVolOI::kVolume]->value(3), 700);
    EXPECT_EQ(volOI->outputs[CVolOI::kOpenInterest]->value(3), 1300);
    EXPECT_EQ(volOI->outputs[CVolOI::kAverage]->value(3), 600);
    EXPECT_EQ(volOI->EditProperties(nullptr, {}, true), kStudyDialogOk);

    // One scale serves both columns: its top is the open interest of 1300, not the highest volume
    // of 700, and its bottom is 0 although the smallest value is 100. The badge count is one more
    // than the number of columns with a value: 4 here for three columns, 2 further down where
    // volume stands alone.
    volOI->GetValueRange(0, 3);
    EXPECT_EQ(volOI->rangeLow, 0);
    EXPECT_EQ(volOI->rangeHigh, 1300);
    EXPECT_EQ(volOI->valueScale.usedBadges, 4);
    DataWindowRows rows;
    volOI->FillDataWindow(3, rows);
    ASSERT_EQ(rows.GetCount(), 3);
    EXPECT_STREQ(rows.GetRow(0).name, "Vol");
    EXPECT_STREQ(rows.GetRow(1).name, "VMa");
    EXPECT_STREQ(rows.GetRow(2).name, "OI");
    EXPECT_EQ(rows.GetRow(2).decimals, 4000);

    // Without open interest: "OI" stays missing and adds no badge (nor does
    // the average, two bars being fewer than its length).
    FakePrice noInterest(BarsOf({10, 11}, {100, 300}));
    // Keeps its default length of 20, as no setting is changed. Being declared after its price, it
    // is also destroyed before it.
    CVolOI plain(&noInterest, nullptr, 4);
    noInterest.Calculate();
    EXPECT_EQ(plain.outputs[CVolOI::kOpenInterest]->value(1), NO_VALUE);
    plain.GetValueRange(0, 1);
    EXPECT_EQ(plain.valueScale.usedBadges, 2);
}

// The record carries the instance id and the id of the source but not the settings: length 50 and
// the changed colour are gone after loading, and the defaults stand in their place.
TEST(VolOI, ComesBackWithItsDefaultsAfterASave)
{
    TempFolder folder;
    FakePrice price({}, 5);
    CVolOI saved(&price, nullptr, 12);
    saved.length = 50;
    saved.volumeColor = RGB(1, 2, 3);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("volOI.kvs"), CFlexiStore::modeWrite));
        saved.Save(store);
        // The file is closed before it is opened again for reading.
        store.Close();
    }
    // Made without a source and with id -1, so that the 12 and the 5 checked below can only come
    // from the record.
    CVolOI loaded(nullptr, nullptr, -1);
    CFlexiStore store;
    ASSERT_TRUE(store.Open(folder.File("volOI.kvs"), CFlexiStore::modeRead));
    EXPECT_TRUE(loaded.Load(store));
    EXPECT_EQ(loaded.instanceId, 12);
    EXPECT_EQ(loaded.input.sourceId, 5);
    EXPECT_EQ(loaded.length, 20);
    EXPECT_EQ(loaded.volumeColor, RGB(204, 204, 51));
}

namespace
{
// Fixes the base constructor's arguments so that the fixture can hold the chart as a plain member.
class AnalysisChart : public CStudyChartPane
{
public:
    AnalysisChart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

class VolumeAnalysisChartTest : public chart_test::ModalDialogTest
{
protected:
    // Builds the chart window, loads the given number of daily bars for IBM through the fake feed
    // and adds the analysis to the chart. It has to return void because the ASSERT macros return
    // from the function they stand in.
    void Open(int bars)
    {
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        std::vector<CFakeFeed::Bar> history = chart_test::DailyBars(bars);
        // The closes run through 100 to 110 in a cycle of eleven bars (100, 107, 103, 110, ...),
        // and each bar spans six points.
        for (size_t i = 0; i < history.size(); ++i)
        {
            // Wide ranges so that bars reach beyond the bands.
            history[i].close = 100 + ((i * 7) % 11);
            history[i].high = history[i].close + 3;
            history[i].low = history[i].close - 3;
            history[i].volume = 1000 + 10 * static_cast<double>(i);
        }
        // The history must be in the feed before SetSymbol asks for it.
        feed.SetHistory("IBM", history);
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        // The feed being idle is not enough: messages are pumped until the chart has counted a
        // load, and only then is the study created on the chart's source.
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
        auto study = std::make_unique<CVolumeAnalysis>(chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
        // Kept as a plain pointer for the tests, since the unique_ptr gives up the study on the
        // next line.
        analysis = study.get();
        chart.AddStudy(study.release());
    }
    int XOf(int bar) const { return chart.GetTimeScale()->IndexToX(bar); }

    // Declared before the chart, so it is set up first and outlives it.
    chart_test::InstalledFeed feed;
    AnalysisChart chart;
    CVolumeAnalysis* analysis = nullptr;
};

// On daily bars each bar begins a new day, so the running sums must equal the bar's own buy and
// sell volumes.
TEST_F(VolumeAnalysisChartTest, DailySumsRestartEveryBar)
{
    Open(40);
    ASSERT_EQ(analysis->GetLastComputed(), 39);
    int checked = 0;
    for (int i = 20; i < 40; ++i)
    {
        const double buy = analysis->outputs[CVolumeAnalysis::kPos]->value(i);
        const double sell = analysis->outputs[CVolumeAnalysis::kNeg]->value(i);
        if (buy == NO_VALUE)
            continue;
        EXPECT_EQ(analysis->outputs[CVolumeAnalysis::kAccumPos]->value(i), buy) << i;
        EXPECT_EQ(analysis->outputs[CVolumeAnalysis::kAccumNeg]->value(i), sell) << i;
        ++checked;
    }
    // Bars without a value are skipped above, so this makes sure that more than half of the 20
    // bars were really compared.
    EXPECT_GT(checked, 10);
}

TEST_F(VolumeAnalysisChartTest, ComputesNothingWithFewerBarsThanLength)
{
    Open(19);
    EXPECT_FALSE(analysis->IsComputed());
}

TEST_F(VolumeAnalysisChartTest, CtrlClicksToggleAndDoubleClicksReplaceTheResetBars)
{
    Open(40);
    const CTimeScalePane* axis = chart.GetTimeScale();
    const CVerticalPriceScale valueAxis;
    EXPECT_FALSE(analysis->OnMouseDown(nullptr, valueAxis, axis, 0, XOf(30), 5)) << "without Ctrl";
    EXPECT_TRUE(analysis->IsComputed());

    struct Step
    {
        bool doubleClick;
        int bar;
        std::vector<int> expected;
    };
    // Traced: 30 is added, 25 is put in front of it because the list stays sorted, a second click
    // on 30 removes it, 35 is appended, and the double-click on 28 replaces both remaining bars.
    const Step steps[] = {
        {false, 30, {30}}, {false, 25, {25, 30}}, {false, 30, {25}}, {false, 35, {25, 35}}, {true, 28, {28}},
    };
    for (const Step& s : steps)
    {
        const bool handled = s.doubleClick
                                 ? analysis->OnDoubleClick(valueAxis, axis, MK_CONTROL, XOf(s.bar), 5)
                                 : analysis->OnMouseDown(nullptr, valueAxis, axis, MK_CONTROL, XOf(s.bar), 5);
        EXPECT_TRUE(handled);
        EXPECT_EQ(analysis->GetResetBars(), s.expected) << s.bar;
        EXPECT_FALSE(analysis->IsComputed()) << "cleared until the queued recalculation";
        EXPECT_EQ(analysis->outputs[0]->count(), 0);
        // The cleared state has to be checked before messages are pumped, because pumping runs the
        // recalculation. Waiting for it here lets the next step start from computed results, so
        // that its own clearing shows.
        ASSERT_TRUE(uitest::PumpUntil([&] { return analysis->IsComputed(); }));
    }
    EXPECT_EQ(analysis->GetLastComputed(), 39);

    // The same symbol and interval keep the bars; another interval or symbol drops them.
    const int interval = chart.GetChartInfo().GetDataSet()->GetInterval();
    // The list holds only bar 28 from the double-click at this point.
    CDataSet sameInterval("IBM", interval, false, 0, 0);
    analysis->OnDataSetBound(&sameInterval);
    EXPECT_EQ(analysis->GetResetBars().size(), 1u);
    CDataSet minutes("IBM", 5, false, 0, 0);
    analysis->OnDataSetBound(&minutes);
    EXPECT_TRUE(analysis->GetResetBars().empty());

    // Returns to the first interval and sets a new reset bar, because the list is empty by now.
    // The next binding then differs in the symbol alone.
    analysis->OnDataSetBound(&sameInterval);
    ASSERT_TRUE(analysis->OnMouseDown(nullptr, valueAxis, axis, MK_CONTROL, XOf(30), 5));
    ASSERT_EQ(analysis->GetResetBars(), std::vector<int>{30});
    CDataSet otherSymbol("MSFT", interval, false, 0, 0);
    analysis->OnDataSetBound(&otherSymbol);
    EXPECT_TRUE(analysis->GetResetBars().empty()) << "IBM's bar 30 is no reset point of MSFT";
    ASSERT_TRUE(uitest::PumpUntil([&] { return analysis->IsComputed(); }));
}

// Values set by hand on one computed bar.
class HandComputedAnalysis : public CVolumeAnalysis
{
public:
    // Gives every output a single cell of 5 and marks bar 0 as the last computed one, so rows,
    // badges and range can be tested without a source or a calculation.
    HandComputedAnalysis() : CVolumeAnalysis(nullptr, nullptr, 1)
    {
        for (auto& output : outputs)
        {
            output->SetCount(1);
            (*output)[0] = 5;
        }
        SetLastComputed(0);
    }
};

TEST(VolumeAnalysis, RowsBadgesAndTitleFollowTheModeAndTheDisplayFlags)
{
    HandComputedAnalysis analysis;
    EXPECT_EQ(analysis.GetDefaultFileName(), "VolumeAnalysis");
    struct Case
    {
        int alternative;
        int accumulate;
        int accumDifference;
        int accumMomentum;
        std::vector<std::string> rows;
        const char* title;
    };
    // With alternative 0 the rows are the accumulated sums, plus the difference and momentum when
    // switched on. With alternative 1 they are the bar's own two values, or the single net row
    // when accumulate is set, and accumDifference adds nothing.
    const Case cases[] = {
        {0, 0, 1, 0, {"VAAccumPos", "VAAccumNeg", "VAAccumDiff"}, "Volume Analysis"},
        {0, 0, 1, 1, {"VAAccumPos", "VAAccumNeg", "VAAccumDiff", "VAAccumMom"}, "Volume Analysis"},
        // Momentum only together with the difference.
        {0, 0, 0, 1, {"VAAccumPos", "VAAccumNeg"}, "Volume Analysis"},
        {1, 0, 1, 0, {"VAPos", "VANeg"}, "Volume Analysis(Alt)"},
        {1, 1, 1, 0, {"Accum"}, "Volume Analysis(Alt)"},
    };
    for (const Case& c : cases)
    {
        analysis.alternative = c.alternative;
        analysis.accumulate = c.accumulate;
        analysis.accumDifference = c.accumDifference;
        analysis.accumMomentum = c.accumMomentum;
        std::string title;
        analysis.GetTitle(title);
        EXPECT_EQ(title, c.title);
        DataWindowRows rows;
        analysis.FillDataWindow(0, rows);
        std::vector<std::string> names;
        for (int r = 0; r < rows.GetCount(); ++r)
            names.push_back(rows.GetRow(r).name);
        EXPECT_EQ(names, c.rows) << title;
        analysis.GetValueRange(0, 0);
        // For example, the case with four rows uses five badges.
        EXPECT_EQ(analysis.valueScale.usedBadges, 1 + static_cast<int>(c.rows.size())) << title;
        EXPECT_EQ(analysis.rangeLow, 0) << "the range always holds 0";
        EXPECT_EQ(analysis.rangeHigh, 5);
    }
    // The net sum above 0 is shown in the positive colour.
    DataWindowRows rows;
    // The flags of the last case still apply, so row 0 is the net row "Accum" with the value 5.
    analysis.FillDataWindow(0, rows);
    EXPECT_EQ(rows.GetRow(0).colour, static_cast<int>(analysis.positiveColor));
}

// Unlike Vol/OI, this study stores its settings: the changed values must come back in an object
// that began with the defaults.
TEST(VolumeAnalysis, RecordRoundTripsByteForByte)
{
    TempFolder folder;
    CVolumeAnalysis saved(nullptr, nullptr, 12);
    saved.alternative = 1;
    saved.k2 = 2.5;
    saved.w1 = 0.75;
    saved.medianShift = 4;
    saved.netSumPeriod = 9;
    saved.momentumPen.width = 5;
    saved.negativePen.color = static_cast<std::int32_t>(RGB(1, 2, 3));
    const auto write = [](const std::string& path, const CStudy& study)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    write(folder.File("first.kvs"), saved);
    CVolumeAnalysis loaded(nullptr, nullptr, -1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        EXPECT_TRUE(loaded.Load(store));
    }
    EXPECT_EQ(loaded.alternative, 1);
    EXPECT_EQ(loaded.k2, 2.5);
    EXPECT_EQ(loaded.w1, 0.75);
    EXPECT_EQ(loaded.medianShift, 4);
    EXPECT_EQ(loaded.netSumPeriod, 9);
    EXPECT_EQ(loaded.momentumPen.width, 5);
    EXPECT_EQ(loaded.negativePen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    // Saving the loaded study again and comparing the bytes also covers stored fields that are not
    // checked one by one above.
    write(folder.File("second.kvs"), loaded);
    EXPECT_EQ(ReadFileBytes(folder.File("first.kvs")), ReadFileBytes(folder.File("second.kvs")));
}
} // namespace
