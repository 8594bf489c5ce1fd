// The intraday options volume map on a five-minute chart of the fake feed:
// its strike window and split, the map and panel painted into an image, the
// clicks on the map's header lines and on the panel's buttons, restart bars,
// the data window, valuations that follow the strike window, and the pure
// texts and geometry of the map.

#include "studies/optionsvolume/IntraOptionsVolumeMap.h"

#include "chart/ChartInfo.h"
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/window/Application.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "studies/optionsvolume/BuySellOptionsVolumeMap.h"
#include "studies/optionsvolume/KVOptionsVolumeSentiment.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/studies/optionsvolume/OptionsVolumeChartWorld.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace intramap_test
{
constexpr int kBars = 12;
using ovworld::Contract;
using ovworld::kDay;

class IntraMapWorld : public ovworld::ChartWorld
{
protected:
    // Today's bars closing at 100 (up bars), with options every strike 90..110.
    void OpenChart(int interval = 5)
    {
        std::vector<CFakeFeed::Bar> bars;
        for (int i = 0; i < kBars; ++i)
            bars.push_back({today + 34200 + i * 300, 99.5, 101, 99, 100, 1000, DBL_MIN});
        ChartWorld::OpenChart(interval, bars, Chain(), CRect(0, 0, 1000, 600));
    }

    CIntraOptionsVolumeMap* AddStudy(int strikeCount)
    {
        std::unique_ptr<CStudy> made = CreateStudy(CIntraOptionsVolumeMap::kCommandId,
                                                   chart.GetDefaultSource(), &chart.GetChartInfo(), 7);
        auto* study = dynamic_cast<CIntraOptionsVolumeMap*>(made.get());
        if (study == nullptr)
            return nullptr;
        study->strikeCount = strikeCount;
        chart.AddStudy(made.release());
        // The time axis makes room for the map right of the last bar.
        chart.GetChartInfo().timeScalePane->ResetSpacing(false);
        return study;
    }

    // Pumps until the split reached the last bar with every option bar
    // loaded, and the options' quotes (sent once the study listens) arrived.
    bool Settle(CIntraOptionsVolumeMap& study)
    {
        if (!quotesSent && uitest::PumpUntil([&] { return study.GetStore().ready; }, 20000))
        {
            quotesSent = true;
            for (double strike = 90; strike <= 110; strike += 1)
                for (bool call : {true, false})
                {
                    CFakeFeed::Quote quote;
                    quote.last = 2.0;
                    quote.volume = call ? 300.0 : 100.0;
                    quote.openInterest = call ? 1000.0 : 2000.0;
                    feed.PushQuote(Contract(call, strike), quote);
                }
        }
        return uitest::PumpUntil(
                   [&]
                   {
                       feed.WaitIdle();
                       const OptionsVolumeSeriesStore& store = study.GetStore();
                       return store.ready && study.GetSplitStart() == LastBar() && store.maxQuoteVolume > 0 &&
                              store.Get(OptionsVolumeSeriesStore::kCallVol).value(LastBar()) != DBL_MIN;
                   },
                   20000) ||
               (Dump(study), false);
    }
    void Dump(CIntraOptionsVolumeMap& study)
    {
        const OptionsVolumeSeriesStore& store = study.GetStore();
        printf("ready %d split %d last %d maxq %s call %s sources %zu pending %d computed %d\n", store.ready,
               study.GetSplitStart(), LastBar(), NumberToGeneralText(store.maxQuoteVolume).c_str(),
               NumberToGeneralText(store.Get(OptionsVolumeSeriesStore::kCallVol).value(LastBar())).c_str(),
               store.Sources().size(), study.IsPending(), study.GetLastComputed());
    }

    CDataPane* Pane(CIntraOptionsVolumeMap& study)
    {
        return dynamic_cast<CDataPane*>(chart.GetChartInfo().FindPaneOfStudy(&study));
    }
    const CVerticalPriceScale& Axis(CIntraOptionsVolumeMap& study)
    {
        return Pane(study)->ScalePaneFor(study).GetAxis();
    }
    CTimeScalePane* TimeAxis() { return chart.GetChartInfo().timeScalePane; }
    bool Click(CIntraOptionsVolumeMap& study, int x, int y, UINT keys = 0)
    {
        const bool grabbed = study.OnMouseDown(Pane(study), Axis(study), TimeAxis(), keys, x, y);
        if (grabbed)
            study.OnMouseUp(Pane(study));
        return grabbed;
    }
    uitest::WindowImage Paint() { return ovworld::PaintChart(chart); }
    static long Count(const uitest::WindowImage& image, COLORREF colour)
    {
        return ovworld::CountColour(image, colour);
    }

    bool quotesSent = false;
};

using IOM = CIntraOptionsVolumeMap;

TEST(IntraOptionsVolumeMap, TitlesAndRatioTicks)
{
    const std::int32_t expiry = MakeLocalTime(2024, 12, 20, 0, 0, 0);
    EXPECT_EQ(IntraMapTitle(expiry, IOM::kContractVolume), "12/20/24:CV");
    EXPECT_EQ(IntraMapTitle(expiry, IOM::kGammaNetSingle), "12/20/24:GAMMANET(S)");
    EXPECT_STREQ(IntraMapLabelHeader(IOM::kGamma, 0), "VOLxGAMMA");
    EXPECT_STREQ(IntraMapLabelHeader(IOM::kGamma, 1), "PRICE");
    EXPECT_STREQ(IntraMapLabelHeader(IOM::kGamma, 2), "STRIKE");

    const struct
    {
        double largest;
        int step;
    } cases[] = {{7, 1}, {10, 5}, {30, 5}, {50, 10}, {80, 10}, {100, 10}, {100.5, 0}, {DBL_MIN, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(RatioTickStep(c.largest), c.step) << c.largest;
}

TEST(IntraOptionsVolumeMap, MapColumnWithLabelsOff)
{
    IOM study(nullptr, nullptr, 1);
    study.displayLabels = 0;
    study.widthFactor = 18;
    const IOM::MapColumn column = study.GetMapColumn(100);
    EXPECT_EQ(column.first, 101);
    EXPECT_EQ(column.centre, 119);
    EXPECT_EQ(column.last, 137);
}

TEST_F(IntraMapWorld, SplitsTheWindowAndPaintsMapAndPanel)
{
    OpenChart();
    IOM* study = AddStudy(3);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    const OptionsVolumeSeriesStore& store = study->GetStore();
    ASSERT_EQ(store.Sources().size(), 7u);
    EXPECT_DOUBLE_EQ(store.LowestStrike(), 97.0);
    EXPECT_DOUBLE_EQ(store.HighestStrike(), 103.0);
    EXPECT_EQ(study->GetSelectedExpiration(), expiry);
    // Accumulated: seven strikes of 10 call contracts a bar through the day.
    EXPECT_DOUBLE_EQ(store.Get(OptionsVolumeSeriesStore::kCallVol).value(LastBar()), 7 * 10.0 * kBars);
    EXPECT_DOUBLE_EQ(store.Get(OptionsVolumeSeriesStore::kPutVol).value(LastBar()), 7 * 4.0 * kBars);
    // Each strike's call and put take a valuation.
    EXPECT_EQ(study->ValuationCount(), 14u);

    study->GetValueRange(TimeAxis()->GetFirstVisibleIndex(), TimeAxis()->GetLastVisibleIndex());
    EXPECT_DOUBLE_EQ(study->rangeHigh, 103.5);
    EXPECT_DOUBLE_EQ(study->rangeLow, 96.5);

    // The contract-volume map: calls left, puts right; the panel below the bars.
    const uitest::WindowImage image = Paint();
    EXPECT_GT(Count(image, study->volumeCallColor), 0);
    EXPECT_GT(Count(image, study->volumePutColor), 0);
    EXPECT_GT(Count(image, study->buyCallColor), 0);
    EXPECT_GT(Count(image, study->atmCallColor), 0);
    EXPECT_GT(Count(image, study->atmPutColor), 0);

    // Open interest paints in its own colours.
    study->model = IOM::kOpenInterest;
    const uitest::WindowImage oi = Paint();
    EXPECT_GT(Count(oi, study->oiCallColor), 0);
    EXPECT_GT(Count(oi, study->oiPutColor), 0);

    // The data window's difference is positive and takes the larger side's colour.
    study->model = IOM::kContractVolume;
    DataWindowRows rows;
    study->FillDataWindow(LastBar(), rows);
    ASSERT_EQ(rows.GetCount(), 3);
    EXPECT_STREQ(rows.GetRow(2).name, "Diff");
    EXPECT_DOUBLE_EQ(rows.GetRow(2).value, 7 * 6.0 * kBars);
    EXPECT_EQ(static_cast<COLORREF>(rows.GetRow(2).colour), study->volumeCallColor);
}

TEST_F(IntraMapWorld, HeaderClicksCycleLabelsAndModels)
{
    OpenChart();
    IOM* study = AddStudy(3);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    Paint();
    const OptionsVolumeSeriesStore& store = study->GetStore();
    const IOM::MapColumn column = study->GetMapColumn(LastBar() + 1);
    const int x = TimeAxis()->IndexToX(static_cast<int>(column.centre));
    const int upper = Axis(*study).ValueToY(study->valueScale, store.HighestStrike() + store.strikeGap / 2);
    const int line = study->GetAxisExtraWidth();

    // The label line just above the map cycles the label kind.
    for (int expected : {1, 2, 0})
    {
        EXPECT_FALSE(Click(*study, x, upper - line / 2));
        EXPECT_EQ(study->labelKind, expected);
    }
    // The title line above it cycles the model; nine clicks come back round.
    const int first = study->model;
    for (int k = 1; k <= 9; ++k)
    {
        EXPECT_FALSE(Click(*study, x, upper - line - line / 2));
        EXPECT_EQ(study->model, (first + k) % 9);
    }
    // Every model paints something of its own.
    for (int model = 0; model < 9; ++model)
    {
        study->model = model;
        const uitest::WindowImage image = Paint();
        EXPECT_GT(Count(image, study->currentColor), 0) << model;
    }

    // A press on a strike selects it while held.
    const int y = Axis(*study).ValueToY(study->valueScale, 101.0);
    EXPECT_TRUE(study->OnMouseDown(Pane(*study), Axis(*study), TimeAxis(), 0, x, y));
    EXPECT_DOUBLE_EQ(study->GetSelectedStrike(), 101.0);
    study->OnMouseUp(Pane(*study));
    EXPECT_EQ(study->GetSelectedStrike(), DBL_MIN);
    // A double click pins it past the release.
    EXPECT_TRUE(study->OnDoubleClick(Axis(*study), TimeAxis(), 0, x, y));
    study->OnMouseUp(Pane(*study));
    EXPECT_DOUBLE_EQ(study->GetSelectedStrike(), 101.0);
}

TEST_F(IntraMapWorld, RestartBarsAndPanelButtons)
{
    OpenChart();
    IOM* study = AddStudy(2);
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    Paint();
    const int y = 40;
    const auto xOf = [&](int bar) { return TimeAxis()->IndexToX(bar); };

    // Ctrl+click: not on the day's first bar nor the last, only between.
    EXPECT_FALSE(Click(*study, xOf(0), y, MK_CONTROL));
    EXPECT_TRUE(study->GetRestartBars().empty());
    Click(*study, xOf(LastBar()), y, MK_CONTROL);
    EXPECT_TRUE(study->GetRestartBars().empty());
    EXPECT_TRUE(Click(*study, xOf(5), y, MK_CONTROL));
    EXPECT_EQ(study->GetRestartBars(), std::vector<int>{5});
    ASSERT_TRUE(Settle(*study));
    // The accumulated series start again at the restart bar.
    const CField& calls = study->GetStore().Get(OptionsVolumeSeriesStore::kCallVol);
    EXPECT_DOUBLE_EQ(calls.value(5), 5 * 10.0);
    EXPECT_DOUBLE_EQ(calls.value(4), 5 * 10.0 * 5);
    EXPECT_GT(Count(Paint(), study->historicColor), 0);
    // Ctrl+click on a restart bar removes it.
    EXPECT_TRUE(Click(*study, xOf(5), y, MK_CONTROL));
    EXPECT_TRUE(study->GetRestartBars().empty());
    ASSERT_TRUE(Settle(*study));

    // The panel's buttons: the height factor climbs to 100 and falls to 10.
    CRect plot;
    Pane(*study)->GetPlotRect(plot);
    const auto press = [&](int button)
    {
        const IOM::PanelGeometry g = study->GetPanelGeometry(plot, TimeAxis());
        const CPoint at = g.buttons[static_cast<size_t>(button)].CenterPoint();
        EXPECT_FALSE(Click(*study, at.x, at.y)) << button;
    };
    EXPECT_DOUBLE_EQ(study->heightFactor, 25.0);
    for (int k = 0; k < 20; ++k)
        press(1);
    EXPECT_DOUBLE_EQ(study->heightFactor, 100.0);
    for (int k = 0; k < 30; ++k)
        press(2);
    EXPECT_DOUBLE_EQ(study->heightFactor, 10.0);
    press(0);
    EXPECT_EQ(study->position, 1);

    // Dragging the time cursor from the last bar and releasing on a bar sets a restart there.
    EXPECT_TRUE(study->OnMouseDown(Pane(*study), Axis(*study), TimeAxis(), 0, xOf(LastBar()), y));
    EXPECT_EQ(study->GetMouseState(), IOM::kMouseCursor);
    EXPECT_TRUE(study->OnMouseDrag(0, 7));
    EXPECT_EQ(study->GetCursorBar(), 7);
    EXPECT_FALSE(study->OnMouseDrag(0, 7));
    EXPECT_TRUE(study->OnMouseUp(Pane(*study)));
    EXPECT_EQ(study->GetRestartBars(), std::vector<int>{7});
    ASSERT_TRUE(Settle(*study));
    // The clear button empties them.
    press(3);
    EXPECT_TRUE(study->GetRestartBars().empty());
    ASSERT_TRUE(Settle(*study));

    // The titles left of the panel toggle its series.
    Paint();
    const CPoint accum = study->GetTitleRects()[0].CenterPoint();
    EXPECT_FALSE(Click(*study, accum.x, accum.y));
    EXPECT_EQ(study->accumulated, 0);
    ASSERT_TRUE(Settle(*study));
    EXPECT_DOUBLE_EQ(study->GetStore().Get(OptionsVolumeSeriesStore::kCallVol).value(LastBar()),
                     2 * 2 * 10.0 + 10.0);
    Paint();
    const CPoint buySell = study->GetTitleRects()[2].CenterPoint();
    Click(*study, buySell.x, buySell.y);
    EXPECT_EQ(study->buySellMode, 1);
    EXPECT_GT(Count(Paint(), study->sellCallColor), 0);

    // Hide.
    press(4);
    EXPECT_EQ(study->historicVolume, 0);
    DataWindowRows rows;
    study->FillDataWindow(LastBar(), rows);
    EXPECT_EQ(rows.GetCount(), 0);
}

TEST_F(IntraMapWorld, RecentringDropsTheValuationsOfRemovedStrikes)
{
    OpenChart();
    IOM* study = AddStudy(2);
    ASSERT_NE(study, nullptr);
    study->autoReadjust = 1;
    ASSERT_TRUE(Settle(*study));
    ASSERT_EQ(study->ValuationCount(), 10u);
    EXPECT_TRUE(study->StoreGamma(Contract(true, 98), 0.05));
    EXPECT_FALSE(study->StoreGamma(Contract(true, 98), 0.05));
    EXPECT_FALSE(study->StoreGamma(Contract(true, 98), std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(study->StoreGamma("NOT LISTED", 0.05));

    // The price moves up four strikes: the window follows.
    feed.PushBar("IBM", {today + 34200 + kBars * 300, 103.5, 104.2, 103.4, 104, 1000, DBL_MIN});
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            feed.WaitIdle();
            return study->GetStore().LowestStrike() == 102.0;
        },
        20000));
    EXPECT_DOUBLE_EQ(study->GetStore().HighestStrike(), 106.0);
    EXPECT_EQ(study->ValuationCount(), 10u);
    EXPECT_FALSE(study->StoreGamma(Contract(true, 98), 0.07)) << "the removed strike's leg is gone";
    EXPECT_TRUE(study->StoreGamma(Contract(false, 105), 0.07));
}

TEST_F(IntraMapWorld, DailyChartRequestsNothing)
{
    OpenChart(0);
    IOM* study = AddStudy(3);
    ASSERT_NE(study, nullptr);
    uitest::Pump(100);
    feed.WaitIdle();
    EXPECT_EQ(study->GetStore().GetOptionList(), nullptr);
    EXPECT_FALSE(study->GetStore().ready);
}

TEST_F(IntraMapWorld, TheStudiesComeFromTheChartMenu)
{
    OpenChart();
    const std::vector<int>& menu = GetAddStudyMenuOrder();
    for (int id :
         {IOM::kCommandId, CKVOptionsVolumeSentiment::kCommandId, CBuySellOptionsVolumeMap::kCommandId})
    {
        EXPECT_NE(std::find(menu.begin(), menu.end(), id), menu.end()) << id;
        // The new study's dialog opens; OK keeps the study on the chart.
        EXPECT_TRUE(ovworld::AddFromMenu(chart, id)) << id;
        EXPECT_NE(chart.FindStudy(id), nullptr) << id;
    }
}

} // namespace intramap_test
