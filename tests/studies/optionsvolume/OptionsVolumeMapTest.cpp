// The options volume map and its day records on a daily chart of the fake
// feed, with dated chains from the fake data service behind the lookback
// manager: the chosen expirations and strike windows, the history days, the
// values and aggregates, the painted ladders, the presses on strikes and
// history slots, Ctrl+click and the marker drag to an earlier day, the hover
// texts, the context commands, the settings that keep the gathered days, and
// a queued option list that outlives its day's share.

#include "studies/optionsvolume/OptionsVolumeMap.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/ChartShell.h"
#include "studies/framework/DataPane.h"
#include "studies/optionsvolume/DlgPropOptionsVolumeMap.h"
#include "studies/optionsvolume/QPOptionsVolumeMap.h"
#include "tests/studies/optionsvolume/GammaSqzWorld.h"
#include "tests/studies/optionsvolume/OptionsVolumeChartWorld.h"
#include "tests/support/TempFolder.h"
#include "ui/theme/DrawUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ovmap_test
{
constexpr int kDay = gammasqz_world::kDaySeconds;

// Records what the map asks of the program above the chart.
class RecordingShell : public IChartShell
{
public:
    void OpenViewForSymbol(UINT command, const std::string& symbol, int) override
    {
        opened.push_back(std::to_string(command) + " " + symbol);
    }
    void OpenOptionChainAsOf(const std::string&, std::int32_t, int) override {}
    void OpenStrategyBuilder(const std::string&, double, std::int32_t, int) override {}
    void SendOptionOrderToTicket(const ChartTicketOrder& order) override { orders.push_back(order); }
    void SendStockOrderToTicket(const ChartTicketOrder&) override {}
    void OpenRiskGraph(const std::string&, const OptionSpread&, int) override {}

    std::vector<std::string> opened;
    std::vector<ChartTicketOrder> orders;
};

// A row of a hand-made day with its totals.
std::unique_ptr<OptionsVolumeExpiry> Row(std::int32_t expiration, double call, double put, size_t slots)
{
    auto row = std::make_unique<OptionsVolumeExpiry>();
    row->expiration = expiration;
    row->callTotal = call;
    row->putTotal = put;
    row->callsPerDay.assign(slots, 0.0);
    row->putsPerDay.assign(slots, 0.0);
    row->differencesPerDay.assign(slots, 0.0);
    return row;
}

class MapWorld : public gammasqz_world::GammaSqzWorld
{
protected:
    static constexpr int kDay = ovmap_test::kDay;

    // `count` daily bars ending today, closing at `close`, counted as in session.
    void OpenDaily(int count, double close = 100.0, bool beforeSession = false)
    {
        std::vector<CFakeFeed::Bar> bars;
        for (int i = 0; i < count; ++i)
            bars.push_back(
                {today - (count - 1 - i) * kDay, close, close + 6, close - 6, close, 1000, DBL_MIN});
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 1200, 700), nullptr, 0));
        chart.LayoutPanes();
        feed.SetHistory("IBM", bars);
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
        CDataSet* set = Set();
        set->Lock();
        // A session that starts at the day's last second has not begun yet.
        set->SetSession(beforeSession ? kDay - 1 : 0, kDay);
        set->Unlock();
    }

    template <class Map = COptionsVolumeMap> Map* AddMap(int strikeCount = 3)
    {
        std::unique_ptr<CStudy> made =
            CreateStudy(Map::kCommandId, chart.GetDefaultSource(), &chart.GetChartInfo(), 11);
        auto* map = dynamic_cast<Map*>(made.get());
        if (map == nullptr)
            return nullptr;
        map->strikeCount = strikeCount;
        chart.AddStudy(made.release());
        TimeAxis()->ResetSpacing(false);
        return map;
    }

    // Pumps until the selected day and its history days have their rows and values.
    template <class Map> bool Settle(Map& map)
    {
        const bool built = uitest::PumpUntil(
            [&]
            {
                const OptionsVolumeDay* day = map.SelectedDay();
                if (day == nullptr || !day->rowsBuilt || day->largestValue == NO_VALUE)
                    return false;
                return std::all_of(day->historyDays.begin(), day->historyDays.end(),
                                   [](const auto& h) { return h->rowsBuilt && h->largestValue > 0; });
            },
            20000);
        WorkerThread::WaitForAll(60000);
        uitest::Pump(50);
        return built;
    }

    // Live quotes, then pumps until the live day took them.
    template <class Map> bool Quote(Map& map)
    {
        PushLiveQuotes();
        return uitest::PumpUntil(
            [&]
            {
                const OptionsVolumeDay* day = map.FindDay(-1);
                return day != nullptr && !day->rows.empty() && day->rows[0]->callTotal > 0;
            });
    }

    CDataSet* Set() { return chart.GetChartInfo().GetDataSet(); }
    CTimeScalePane* TimeAxis() { return chart.GetChartInfo().timeScalePane; }
    CDataPane* Pane(CStudy& study)
    {
        return dynamic_cast<CDataPane*>(chart.GetChartInfo().FindPaneOfStudy(&study));
    }
    const CVerticalPriceScale& Axis(CStudy& study) { return Pane(study)->ScalePaneFor(study).GetAxis(); }
    int Y(CStudy& study, double value) { return Axis(study).ValueToY(study.valueScale, value); }

    template <class Map> bool Press(Map& map, int x, int y, UINT keys = 0)
    {
        return map.OnMouseDown(Pane(map), Axis(map), TimeAxis(), keys, x, y);
    }
    // The history box of row 0 of the selected day: its upper edge and the x of slot k.
    template <class Map> int BoxTop(Map& map)
    {
        const OptionsVolumeExpiry& row = *map.SelectedDay()->rows[0];
        return Y(map, row.FirstStrike() - row.strikeInterval / 2) + 2 * map.GetLineHeight();
    }
    template <class Map> int SlotX(Map& map, int k)
    {
        const OptionsVolumeDay& day = *map.SelectedDay();
        const auto block = map.BlockOf(0, *day.rows[0], TimeAxis());
        const int n = static_cast<int>(day.historyDays.size());
        return OvmHistorySlots::Start(block.left, block.halfWidth, n) +
               k * (OvmHistorySlots::Width(block.halfWidth, n) + 1) + 1;
    }

    uitest::WindowImage Paint() { return ovworld::PaintChart(chart); }
    static long Count(const uitest::WindowImage& image, COLORREF colour)
    {
        return ovworld::CountColour(image, colour);
    }
};
} // namespace ovmap_test

using ovmap_test::MapWorld;

TEST(OptionsVolumeMapGeometry, HistorySlots)
{
    const struct
    {
        int halfWidth, n, width, start, x, slot;
    } cases[] = {
        // Five history days and the day in a block 73 pixels wide; its last
        // pixel lies past the day's slot.
        {36, 5, 11, 1, 0, 0},
        {36, 5, 11, 1, 12, 1},
        {36, 5, 11, 1, 71, 5},
        {36, 5, 11, 1, 72, 6},
        // No history days: the day fills the block.
        {36, 0, 73, 0, 72, 0},
        // Two history days of a short chart; the block's last pixel lies past the day's slot.
        {18, 2, 11, 1, 0, 0},
        {18, 2, 11, 1, 13, 1},
        {18, 2, 11, 1, 35, 2},
        {18, 2, 11, 1, 36, 3},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(OvmHistorySlots::Width(c.halfWidth, c.n), c.width) << c.halfWidth << "/" << c.n;
        EXPECT_EQ(OvmHistorySlots::Start(0, c.halfWidth, c.n), c.start) << c.halfWidth << "/" << c.n;
        EXPECT_EQ(OvmHistorySlots::At(c.x, 0, c.halfWidth, c.n), c.slot) << c.x;
    }
}

// The aggregates of a day with two history days, the older lacking the
// expiration: its element stays 0 and it still counts in the averages.
TEST(OptionsVolumeDayRecords, AggregateOverHistoryDays)
{
    const std::int32_t expiry = MakeLocalTime(2030, 1, 18, 0, 0, 0);
    OptionsVolumeDay day(-1, 100, nullptr);
    day.historyDays.push_back(std::make_unique<OptionsVolumeDay>(1000, 99, nullptr));
    day.historyDays.push_back(std::make_unique<OptionsVolumeDay>(2000, 98, nullptr));
    day.historyDays[1]->rows.push_back(ovmap_test::Row(expiry, 300, 100, 3));
    day.rows.push_back(ovmap_test::Row(expiry, 50, 200, 3));
    day.Aggregate();
    const OptionsVolumeExpiry& r = *day.rows[0];
    EXPECT_EQ(r.callsPerDay, (std::vector<double>{0, 300, 50}));
    EXPECT_EQ(r.putsPerDay, (std::vector<double>{0, 100, 200}));
    EXPECT_EQ(r.differencesPerDay, (std::vector<double>{0, 200, -150}));
    EXPECT_DOUBLE_EQ(r.averageCallTotal, 150);
    EXPECT_DOUBLE_EQ(r.averagePutTotal, 50);
    EXPECT_DOUBLE_EQ(r.largestCallTotal, 300);
    EXPECT_DOUBLE_EQ(r.largestPutTotal, 200);
    EXPECT_DOUBLE_EQ(r.largestDifference, 200);
    EXPECT_DOUBLE_EQ(r.smallestDifference, -150);
    EXPECT_DOUBLE_EQ(r.largestRatio, 4);

    // A day without history days has no averages (not a division by 0).
    OptionsVolumeDay alone(-1, 100, nullptr);
    alone.rows.push_back(ovmap_test::Row(expiry, 50, 0, 1));
    alone.Aggregate();
    EXPECT_EQ(alone.rows[0]->averageCallTotal, NO_VALUE);
    EXPECT_EQ(alone.rows[0]->averagePutTotal, NO_VALUE);
    EXPECT_EQ(alone.rows[0]->callsPerDay, (std::vector<double>{50}));
}

// Values by model on the live day and a past day, from one hand-made quote
// per side: the live premium takes the typical price, a past day and the
// strike history take Last; a missing field keeps the last value.
TEST(OptionsVolumeDayRecords, ValuesByModel)
{
    CSnapshotCache callCache("C"), putCache("P");
    for (CSnapshotCache* cache : {&callCache, &putCache})
    {
        cache->high = 3.0;
        cache->low = 1.0;
        cache->last = 2.6;
        cache->volume = 10;
        cache->openInterest = 700;
        cache->state = SNAPSHOT_LOADED;
    }
    putCache.volume = 4;
    const std::int32_t expiry = MakeLocalTime(2030, 1, 18, 0, 0, 0);
    const auto fill = [&](OptionsVolumeDay& day)
    {
        day.rows.push_back(ovmap_test::Row(expiry, 0, 0, 1));
        auto entry = std::make_unique<OptionsVolumeStrike>();
        entry->strike = 100;
        entry->call = callCache.AddHandle();
        entry->put = putCache.AddHandle();
        day.rows[0]->strikes.push_back(std::move(entry));
    };
    OptionsVolumeDay live(-1, 100, nullptr), past(1000, 100, nullptr);
    fill(live);
    fill(past);
    const OptionsVolumeStrike& liveEntry = *live.rows[0]->strikes[0];
    const OptionsVolumeStrike& pastEntry = *past.rows[0]->strikes[0];

    live.ComputePremium();
    past.ComputePremium();
    EXPECT_DOUBLE_EQ(liveEntry.callValue, (3.0 + 1.0 + 2.6) / 3 * 1000);
    EXPECT_DOUBLE_EQ(pastEntry.callValue, 10 * 100 * 2.6);
    EXPECT_DOUBLE_EQ(live.rows[0]->putTotal, (3.0 + 1.0 + 2.6) / 3 * 400);
    EXPECT_DOUBLE_EQ(live.largestValue, liveEntry.callValue);
    live.SelectStrike(0, 100, kOvmPriceVolume);
    EXPECT_DOUBLE_EQ(live.selected.calls.back(), 10 * 100 * 2.6);

    const struct
    {
        int field;
        double call, put;
    } fields[] = {{SSX_VOLUME, 10, 4}, {SSX_OPEN_INTEREST, 700, 700}};
    for (const auto& f : fields)
    {
        live.ComputeQuoteField(f.field);
        EXPECT_DOUBLE_EQ(liveEntry.callValue, f.call) << f.field;
        EXPECT_DOUBLE_EQ(liveEntry.putValue, f.put) << f.field;
    }
    // No open interest any more: the value stays, the total takes nothing.
    callCache.openInterest = DBL_MIN;
    live.ComputeQuoteField(SSX_OPEN_INTEREST);
    EXPECT_DOUBLE_EQ(liveEntry.callValue, 700);
    EXPECT_DOUBLE_EQ(live.rows[0]->callTotal, 0);
}

// A quote that changed only its volume asks for no refresh; a new Last does.
TEST(OptionsVolumeDayRecords, OnlyANewLastAsksForARefresh)
{
    int refreshes = 0;
    OptionsVolumeDayList records([&] { ++refreshes; });
    CSnapshotCache cache("C");
    CSnapshot* handle = cache.AddHandle();
    const FeedUserWord user = reinterpret_cast<FeedUserWord>(&records);
    cache.BeginUpdate();
    cache.UpdateField(12, cache.volume, SSX_VOLUME);
    OptionsVolumeDayList::OnQuoteEvent(CSN_UPDATED, handle, user);
    EXPECT_EQ(refreshes, 0);
    cache.BeginUpdate();
    cache.UpdateField(2.5, cache.last, SSX_LAST);
    OptionsVolumeDayList::OnQuoteEvent(CSN_UPDATED, handle, user);
    EXPECT_EQ(refreshes, 1);
    OptionsVolumeDayList::OnQuoteEvent(CSN_LOADED, handle, user);
    EXPECT_EQ(refreshes, 2);
}

TEST(OptionsVolumeDayRecords, HoverPiecesNeverDivideByZero)
{
    const struct
    {
        double value, divisor;
        const char* ratio;
    } ratios[] = {
        {300, 150, "\nRatio:\t2.00"}, {300, 0, ""}, {300, NO_VALUE, ""}, {0, 150, "\nRatio:\t0.00"}};
    for (const auto& c : ratios)
    {
        std::string text;
        OvmAppendRatio(text, c.value, c.divisor);
        EXPECT_EQ(text, c.ratio) << c.value << "/" << c.divisor;
    }
    const struct
    {
        double call, put;
        const char* imbalance;
    } imbalances[] = {{300, 100, "\nImb:\t3.00 (Call)"},
                      {100, 400, "\nImb:\t4.00 (Put)"},
                      {100, 100, "\nImb:\t1.00 (Put)"},
                      {300, 0, ""},
                      {0, 0, ""}};
    for (const auto& c : imbalances)
    {
        std::string text;
        OvmAppendImbalance(text, c.call, c.put);
        EXPECT_EQ(text, c.imbalance) << c.call << "/" << c.put;
    }
}

TEST(OptionsVolumeMapRecord, TagsInOrderAndBackIntoANewStudy)
{
    testsupport::TempFolder folder;
    COptionsVolumeMap map(nullptr, nullptr, 4);
    map.strikeCount = 0x7FFFFFFF;
    map.historicColor = RGB(1, 2, 3);
    map.fontSize = 12.0;
    CFlexiStore out;
    ASSERT_TRUE(out.Open(folder.File("map.kvp"), CFlexiStore::modeWrite));
    map.Save(out);
    out.Close();

    CFlexiStore in;
    ASSERT_TRUE(in.Open(folder.File("map.kvp"), CFlexiStore::modeRead));
    in.BeginGroup();
    in.BeginGroup();
    std::vector<std::int32_t> tags;
    while (const FlexiRecord* record = in.ReadNext())
        tags.push_back(record->tag);
    in.Close();
    const std::vector<std::int32_t> expected = {136, 137, 138, 375, 385, 450, 451, 112, 381, 419,
                                                452, 453, 128, 382, 383, 391, 392, 352, 389, 384,
                                                388, 390, 420, 449, 371, 171, 336, 115};
    EXPECT_EQ(tags, expected);

    COptionsVolumeMap back(nullptr, nullptr, 5);
    ASSERT_TRUE(in.Open(folder.File("map.kvp"), CFlexiStore::modeRead));
    EXPECT_TRUE(back.Load(in));
    EXPECT_EQ(back.strikeCount, 0x7FFFFFFF);
    EXPECT_EQ(back.historicColor, RGB(1, 2, 3));
    EXPECT_EQ(back.fontSize, 12.0);
    EXPECT_EQ(back.instanceId, 4);
}

TEST_F(MapWorld, LiveDayTakesTheMonthlyAndFiveDatedHistoryDays)
{
    OpenDaily(30);
    COptionsVolumeMap* map = AddMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(Settle(*map));
    const OptionsVolumeDay& day = *map->SelectedDay();
    EXPECT_EQ(day.date, -1);
    // Weeklies are off: only the monthly is within three months.
    ASSERT_EQ(day.rows.size(), 1u);
    const OptionsVolumeExpiry& row = *day.rows[0];
    EXPECT_EQ(row.expiration, monthly);
    ASSERT_EQ(row.strikes.size(), 7u);
    EXPECT_EQ(row.FirstStrike(), 85);
    EXPECT_EQ(row.LastStrike(), 115);
    EXPECT_EQ(row.strikeInterval, 5);
    EXPECT_EQ(day.strikeInterval, 5);
    // The expiration's bar counts the projected slots: on its actual date the block stands right of the bars.
    EXPECT_GT(row.barIndex, Set()->GetCount() - 1);
    map->expirationsOnActualDate = 1;
    EXPECT_EQ(map->BlockOf(0, row, TimeAxis()).index, row.barIndex);
    map->expirationsOnActualDate = 0;
    // The five bars before the last one, oldest first, from the dated chains.
    ASSERT_EQ(day.historyDays.size(), 5u);
    for (int j = 0; j < 5; ++j)
    {
        const OptionsVolumeDay& history = *day.historyDays[static_cast<size_t>(j)];
        EXPECT_EQ(history.date, today - (5 - j) * kDay);
        ASSERT_EQ(history.rows.size(), 1u);
        EXPECT_DOUBLE_EQ(history.rows[0]->callTotal, 7 * 150.0);
    }

    ASSERT_TRUE(Quote(*map));
    uitest::Pump(50);
    EXPECT_DOUBLE_EQ(row.callTotal, 7 * 100.0);
    EXPECT_DOUBLE_EQ(row.putTotal, 7 * 50.0);
    EXPECT_DOUBLE_EQ(day.largestValue, 100);
    EXPECT_EQ(row.callsPerDay, (std::vector<double>{1050, 1050, 1050, 1050, 1050, 700}));
    EXPECT_DOUBLE_EQ(row.averageCallTotal, 1050);

    // The ladder and the history box lie within the value range.
    map->GetValueRange(TimeAxis()->GetFirstVisibleIndex(), TimeAxis()->GetLastVisibleIndex());
    EXPECT_DOUBLE_EQ(map->rangeHigh, 117.5);
    EXPECT_LT(map->rangeLow, 82.5);

    const auto block = map->BlockOf(0, row, TimeAxis());
    ASSERT_TRUE(block.visible);
    const uitest::WindowImage image = Paint();
    EXPECT_GT(Count(image, map->volumeCallColor), 0);
    EXPECT_GT(Count(image, map->volumePutColor), 0);
    // Open interest: every bar in its own colours.
    map->model = kOvmOpenInterest;
    map->Calculate();
    const uitest::WindowImage oi = Paint();
    EXPECT_EQ(Count(oi, map->volumeCallColor), 0);
    EXPECT_GT(Count(oi, map->oiCallColor), 0);
    EXPECT_GT(Count(oi, map->oiPutColor), 0);
}

TEST_F(MapWorld, StrikeWindowsAtTheChainEndsAndForAll)
{
    OpenDaily(30);
    COptionsVolumeMap* map = AddMap();
    ASSERT_TRUE(Settle(*map));
    COptionList* list = map->SelectedDay()->optionList;
    OptionsVolumeDayList records(nullptr);
    const struct
    {
        double price;
        int count;
        double first, last;
    } cases[] = {
        {100, 3, 85, 115},
        // Cut at the low end, not shifted; the nearest call (80) and put (85)
        // differ, so the window spans from 3 below the one to 3 above the other.
        {82, 3, 80, 100},
        {119, 3, 105, 120},
        {100, 0x7FFFFFFF, 80, 120},
        {101, 1, 95, 105},
    };
    for (const auto& c : cases)
    {
        OptionsVolumeDay day(-1, c.price, nullptr);
        day.optionList = list;
        records.AddExpiration(day, monthly, Set(), c.count);
        ASSERT_EQ(day.rows.size(), 1u) << c.price;
        EXPECT_EQ(day.rows[0]->FirstStrike(), c.first) << c.price << " " << c.count;
        EXPECT_EQ(day.rows[0]->LastStrike(), c.last) << c.price << " " << c.count;
        EXPECT_NE(day.rows[0]->strikes[0]->call, nullptr);
    }
}

TEST_F(MapWorld, WeeksOutAddsTheWeekliesAndAShortChartHasFewerHistoryDays)
{
    OpenDaily(3);
    COptionsVolumeMap* map = AddMap();
    map->useWeeklies = 1;
    map->OnDataSetBound(Set());
    ASSERT_TRUE(Settle(*map));
    const OptionsVolumeDay& day = *map->SelectedDay();
    ASSERT_EQ(day.rows.size(), 3u);
    EXPECT_EQ(day.rows[0]->expiration, weekly1);
    EXPECT_EQ(day.rows[1]->expiration, weekly2);
    EXPECT_EQ(day.rows[2]->expiration, monthly);
    ASSERT_EQ(day.historyDays.size(), 2u);
    EXPECT_EQ(day.rows[0]->callsPerDay.size(), 3u);
}

TEST_F(MapWorld, PressesOnAStrikeAHistorySlotAndTheLabelLines)
{
    OpenDaily(30);
    COptionsVolumeMap* map = AddMap();
    ASSERT_TRUE(Settle(*map));
    ASSERT_TRUE(Quote(*map));
    OptionsVolumeDay& day = *map->SelectedDay();
    const OptionsVolumeExpiry& row = *day.rows[0];
    const auto block = map->BlockOf(0, row, TimeAxis());

    // A strike: its own six days, Volume x 1 from the dated chains and today's quote.
    ASSERT_TRUE(Press(*map, block.xc, Y(*map, 105)));
    EXPECT_EQ(map->GetMouseState(), 3);
    EXPECT_EQ(map->GetSelectedStrike(), 105);
    EXPECT_EQ(day.selected.calls, (std::vector<double>{150, 150, 150, 150, 150, 100}));
    EXPECT_EQ(day.selected.differences.back(), 50);
    const uitest::WindowImage pressed = Paint();
    EXPECT_GT(Count(pressed, map->historicColor), 0);
    EXPECT_TRUE(map->OnMouseUp(Pane(*map)));
    EXPECT_TRUE(day.selected.Empty());
    EXPECT_EQ(map->GetSelectedStrike(), NO_VALUE);

    // A history slot shows that day's ladders until the release.
    const int boxY = BoxTop(*map) + 2;
    ASSERT_TRUE(Press(*map, SlotX(*map, 1), boxY));
    EXPECT_EQ(map->GetMouseState(), 2);
    EXPECT_EQ(map->GetPressedHistory(), 1);
    EXPECT_TRUE(map->OnMouseUp(Pane(*map)));
    EXPECT_EQ(map->GetPressedHistory(), -1);
    // The day's own slot cannot be pressed.
    EXPECT_FALSE(Press(*map, SlotX(*map, 5), boxY));

    // Header line: Volume -> Price -> Strike Price; expiration line: the model.
    const int upper = Y(*map, row.LastStrike() + row.strikeInterval / 2);
    const int h = map->GetLineHeight();
    for (int expected : {1, 2, 0})
    {
        EXPECT_FALSE(Press(*map, block.xc, upper - 1));
        EXPECT_EQ(map->labelKind, expected);
    }
    const struct
    {
        int from, to;
    } models[] = {{1, 2}, {2, 1}, {0, 1}};
    for (const auto& m : models)
    {
        map->model = m.from;
        EXPECT_FALSE(Press(*map, block.xc, upper - h - 1));
        EXPECT_EQ(map->model, m.to) << m.from;
    }
    // The line below the box steps the history mode.
    const int below = BoxTop(*map) + 2 * map->historicHeightFactor * h + 1;
    EXPECT_TRUE(Press(*map, block.xc, below));
    EXPECT_EQ(map->historicDisplay, 1);
    map->OnMouseUp(Pane(*map));

    // Without "Display Historic Volume" a strike selects nothing.
    map->historicVolume = 0;
    EXPECT_FALSE(Press(*map, block.xc, Y(*map, 105)));
    EXPECT_EQ(map->GetMouseState(), 0);
}

TEST_F(MapWorld, CtrlClickAndMarkerDragLookAtEarlierDays)
{
    OpenDaily(30);
    COptionsVolumeMap* map = AddMap();
    ASSERT_TRUE(Settle(*map));
    CDataSet* set = Set();
    const int last = set->GetCount() - 1;

    // Ctrl+click on history slot 2 of the live day: that date becomes the as-of date.
    const std::int32_t slotDate = map->SelectedDay()->historyDays[2]->date;
    ASSERT_TRUE(Press(*map, SlotX(*map, 2), BoxTop(*map) + 2, MK_CONTROL));
    EXPECT_EQ(map->GetSelectedDate(), slotDate);
    ASSERT_TRUE(Settle(*map));
    const OptionsVolumeDay& past = *map->SelectedDay();
    EXPECT_EQ(past.date, slotDate);
    EXPECT_EQ(past.historyDays.size(), 5u);
    // A past day values Volume x 100 x Last in the premium model.
    map->model = kOvmPriceVolume;
    map->Calculate();
    EXPECT_DOUBLE_EQ(past.rows[0]->strikes[3]->callValue, 150 * 100 * 3.5);
    map->model = kOvmContractVolume;

    // Drag the marker from the past date to bar 20, then back to the live day.
    const int x = TimeAxis()->IndexToX(map->DayBarIndex(slotDate));
    ASSERT_TRUE(Press(*map, x, 100));
    EXPECT_EQ(map->GetMouseState(), 1);
    EXPECT_TRUE(map->OnMouseDrag(0, 20));
    EXPECT_FALSE(map->OnMouseDrag(0, 20));
    EXPECT_EQ(map->GetDragDate(), set->GetTime(20));
    const uitest::WindowImage dragging = Paint();
    EXPECT_GT(Count(dragging,
                    BlendColor(chart.GetChartInfo().GetColors().chartBackground, map->historicColor, 127)),
              0);
    EXPECT_TRUE(map->OnMouseUp(Pane(*map)));
    EXPECT_EQ(map->GetSelectedDate(), set->GetTime(20));
    ASSERT_TRUE(Settle(*map));
    EXPECT_EQ(map->SelectedDay()->referencePrice, 100);
    // The earlier day's record stays for a return.
    EXPECT_NE(map->FindDay(slotDate), nullptr);

    // Ctrl+click on the last bar returns to the live day; the same day again does nothing.
    const int lastX = TimeAxis()->IndexToX(last);
    EXPECT_TRUE(Press(*map, lastX, 100, MK_CONTROL));
    EXPECT_EQ(map->GetSelectedDate(), -1);
    EXPECT_EQ(map->GetDays().Days().size(), 3u);
}

TEST_F(MapWorld, BeforeTheSessionTheLastBarIsAPastDate)
{
    OpenDaily(30, 100.0, true);
    COptionsVolumeMap* map = AddMap();
    ASSERT_TRUE(Settle(*map));
    ASSERT_TRUE(map->IsBeforeSession());
    const int count = Set()->GetCount();
    EXPECT_EQ(map->DayBarIndex(-1), count);
    EXPECT_TRUE(Press(*map, TimeAxis()->IndexToX(count - 1), 100, MK_CONTROL));
    EXPECT_EQ(map->GetSelectedDate(), Set()->GetTime(count - 1));
}

TEST_F(MapWorld, HoverTextsOfStrikesAndHistorySlots)
{
    OpenDaily(30);
    COptionsVolumeMap* map = AddMap();
    ASSERT_TRUE(Settle(*map));
    ASSERT_TRUE(Quote(*map));
    const OptionsVolumeExpiry& row = *map->SelectedDay()->rows[0];
    const auto block = map->BlockOf(0, row, TimeAxis());
    std::string title, text;
    ASSERT_TRUE(map->HoverText(Axis(*map), TimeAxis(), block.xc, Y(*map, 100), title, text));
    EXPECT_EQ(title, FormatDate(monthly, false));
    EXPECT_EQ(text, "Strike:\t100.00\nCall:\t2.00\nPut:\t1.00");

    // The day's own slot is "Today"; calls 700 against an average of 1050.
    ASSERT_TRUE(map->HoverText(Axis(*map), TimeAxis(), SlotX(*map, 5), BoxTop(*map) + 2, title, text));
    EXPECT_EQ(title, "Today");
    EXPECT_EQ(text.rfind("Call:\t" + OvmPriceText(700, 4000) + "\nCall Avg:\t", 0), 0u) << text;
    EXPECT_NE(text.find("\nRatio:\t0.67\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nImb:\t2.00 (Call)"), std::string::npos) << text;
    ASSERT_TRUE(map->HoverText(Axis(*map), TimeAxis(), SlotX(*map, 0), BoxTop(*map) + 2, title, text));
    EXPECT_EQ(title, FormatDate(today - 5 * kDay, false));
}

TEST_F(MapWorld, ASingleBarHasNoAveragesToHoverOrMark)
{
    OpenDaily(1);
    COptionsVolumeMap* map = AddMap();
    ASSERT_TRUE(Settle(*map));
    ASSERT_TRUE(Quote(*map));
    const OptionsVolumeExpiry& row = *map->SelectedDay()->rows[0];
    EXPECT_TRUE(map->SelectedDay()->historyDays.empty());
    EXPECT_EQ(row.averageCallTotal, NO_VALUE);
    std::string title, text;
    ASSERT_TRUE(map->HoverText(Axis(*map), TimeAxis(), SlotX(*map, 0), BoxTop(*map) + 2, title, text));
    EXPECT_EQ(title, "Today");
    EXPECT_EQ(text.find("Avg"), std::string::npos) << text;
    EXPECT_EQ(text.find("Ratio"), std::string::npos) << text;
    const uitest::WindowImage image = Paint();
    EXPECT_GT(Count(image, map->volumeCallColor), 0);
}

TEST_F(MapWorld, ContextCommandsFillTheTicketAndChartTheOption)
{
    OpenDaily(30);
    COptionsVolumeMap* map = AddMap();
    ASSERT_TRUE(Settle(*map));
    ovmap_test::RecordingShell shell;
    SetChartShell(&shell);
    map->RunContextCommand(COptionsVolumeMap::kSellToOpenCommand, monthly, 105, false);
    map->RunContextCommand(COptionsVolumeMap::kChartOptionCommand, monthly, 95, true);
    map->RunContextCommand(COptionsVolumeMap::kChartOptionCommand, monthly, 42, true); // no such strike
    SetChartShell(nullptr);
    ASSERT_EQ(shell.orders.size(), 1u);
    EXPECT_EQ(shell.orders[0].symbol, "IBM");
    EXPECT_EQ(shell.orders[0].side, 2);
    EXPECT_EQ(shell.orders[0].strike, 105);
    EXPECT_EQ(shell.orders[0].expiration, monthly);
    EXPECT_FALSE(shell.orders[0].isCall);
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], "34435 " + gammasqz_world::ContractSymbol(monthly, true, 95));
}

TEST_F(MapWorld, DisplaySettingsKeepTheAsOfDateAndDataSettingsReturnToLive)
{
    OpenDaily(30);
    COptionsVolumeMap* map = AddMap();
    ASSERT_TRUE(Settle(*map));
    const std::int32_t past = Set()->GetTime(25);
    ASSERT_TRUE(Press(*map, TimeAxis()->IndexToX(25), 100, MK_CONTROL));
    ASSERT_TRUE(Settle(*map));

    const auto applyAndRebind = [&](auto change)
    {
        COptionsVolumeMapProperties edited = *map;
        change(edited);
        map->ApplyProperties(edited);
        map->Reset();
        map->OnDataSetBound(Set());
        map->Calculate();
    };
    applyAndRebind(
        [](COptionsVolumeMapProperties& p)
        {
            p.historicColor = RGB(9, 9, 9);
            p.model = 2;
        });
    EXPECT_EQ(map->GetSelectedDate(), past);
    EXPECT_EQ(map->GetDays().Days().size(), 2u);
    // A display change kept for this set does not keep the days over another one.
    COptionsVolumeMapProperties display = *map;
    display.labelKind = 2;
    map->ApplyProperties(display);
    map->OnDataSetBound(nullptr);
    EXPECT_TRUE(map->GetDays().Days().empty());
    map->OnDataSetBound(Set());
    ASSERT_TRUE(Press(*map, TimeAxis()->IndexToX(25), 100, MK_CONTROL));
    ASSERT_TRUE(Settle(*map));
    applyAndRebind([](COptionsVolumeMapProperties& p) { p.monthsOut = 5; });
    EXPECT_EQ(map->GetSelectedDate(), -1);
    ASSERT_EQ(map->GetDays().Days().size(), 1u);
    EXPECT_EQ(map->GetDays().Days()[0]->date, -1);
}

TEST_F(MapWorld, ANewBarRebuildsFromTheLiveDay)
{
    OpenDaily(30);
    COptionsVolumeMap* map = AddMap();
    ASSERT_TRUE(Settle(*map));
    ASSERT_TRUE(Press(*map, TimeAxis()->IndexToX(25), 100, MK_CONTROL));
    feed.PushBar("IBM", CFakeFeed::Bar{today + kDay, 100, 106, 94, 100, 1000, DBL_MIN});
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return map->GetSelectedDate() == -1 && map->GetDays().Days().size() == 1u; }));
    ASSERT_TRUE(Settle(*map));
    EXPECT_EQ(map->SelectedDay()->historyDays.back()->date, today);
}

// A list that arrived for a day whose own share was released before the list
// was processed: the queue keeps it valid until then, and releases it after.
TEST_F(MapWorld, AQueuedListOutlivesItsDaysShare)
{
    OpenDaily(30);
    int refreshes = 0;
    OptionsVolumeDayList records([&] { ++refreshes; });
    const std::int32_t past = Set()->GetTime(20);
    OptionsVolumeDay* day = records.CreateDay(Set(), past);
    ASSERT_NE(day, nullptr);
    ASSERT_EQ(day->historyDays.size(), 5u);
    // The dated chain arrives on a data-service thread and is queued.
    ASSERT_TRUE(uitest::PumpUntil([&] { return records.PendingCount() == 1u; }, 20000));
    ASSERT_EQ(manager->GetOptionListCount(), 1);
    day->Clear();
    EXPECT_EQ(manager->GetOptionListCount(), 1) << "the queue holds the list";
    records.ProcessPendingLists(Set(), OptionsVolumeWindow());
    // The thread that delivered the list may still be on its way out of the delivery,
    // holding it until then.
    EXPECT_TRUE(uitest::PumpUntil([&] { return manager->GetOptionListCount() == 0; }, 20000))
        << "released once processed";
    EXPECT_FALSE(day->rowsBuilt);
    EXPECT_GE(refreshes, 1);
}

TEST_F(MapWorld, BothMapsAreAddedFromTheChartsMenu)
{
    OpenDaily(30);
    const std::vector<int>& menu = GetAddStudyMenuOrder();
    for (int id : {COptionsVolumeMap::kCommandId, CQPOptionsVolumeMap::kCommandId})
    {
        EXPECT_NE(std::find(menu.begin(), menu.end(), id), menu.end()) << id;
        // The new study's dialog opens; OK keeps the study on the chart.
        EXPECT_TRUE(ovworld::AddFromMenu(chart, id)) << id;
        EXPECT_NE(chart.FindStudy(id), nullptr) << id;
    }
}
