// The chart state: symbol loading through the feed and the link-channel rule,
// adopting data sets from feed events, bar replay, the settings record in its
// older and current forms, and the Data Window rows.
#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/core/FlexiStoreTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
using chart_test::DailyBars;
using chart_test::InstalledFeed;
using flexi_test::Bytes;
using flexi_test::TempFolder;

// Broker-native option symbols carry their underlying before the '/'.
class OptionSymbolFeed : public InstalledFeed
{
public:
    // A symbol with a '/' anywhere in it counts as broker-native, so "IBM/240621C150" does and
    // "MSFT" does not.
    bool IsBrokerSymbol(const std::string& symbol) override { return symbol.find('/') != std::string::npos; }
    void GetSymbolKey(std::string& key, const std::string& symbol) override
    {
        // Takes the text before the first '/': "IBM/240621C150" gives "IBM". Without a '/' find
        // returns npos, and substr then copies the whole string, so a plain symbol is its own key.
        key = symbol.substr(0, symbol.find('/'));
    }
};

// What the chart's listener was told, from any thread.
struct EventLog
{
    // Guards events, which the listener fills on whatever thread the chart calls it from while the
    // test thread reads.
    std::mutex mutex;
    std::vector<std::pair<int, CDataSet*>> events;

    // The returned function captures this, so the log has to outlive each chart that holds it.
    CChartInfo::ChartListener Listener()
    {
        return [this](int code, CDataSet* set)
        {
            std::lock_guard guard(mutex);
            events.emplace_back(code, set);
        };
    }
    // Copies the codes under the lock, so a test compares a snapshot that later events cannot
    // alter. The set pointers are left out and never followed.
    std::vector<int> Codes()
    {
        std::lock_guard guard(mutex);
        std::vector<int> codes;
        for (const auto& event : events)
            codes.push_back(event.first);
        return codes;
    }
};

class ChartInfoTest : public testing::Test
{
protected:
    // IBM gets 100 bars, with indices 0 to 99. The replay figures below rest on that count.
    void SetUp() override { feed.SetHistory("IBM", DailyBars(100)); }

    // The order of these members matters. The feed installs itself before the chart is built, and
    // since members are destroyed in reverse, the chart goes first, while its feed and the log it
    // reports to still exist.
    OptionSymbolFeed feed;
    EventLog log;
    // The second argument allows bar replay; ChartReplay below passes 0 there and replay never
    // starts.
    CChartInfo chart{kLinkChannelAll, 1, log.Listener(), 1};
};

TEST(ChartChannelRule, AcceptsRequestsByChannel)
{
    struct Case
    {
        int chart;
        int request;
        bool accepted;
    };
    // A chart on 5 takes each request listed. One on 3 takes its own channel and a request sent on
    // 5, but refuses 2 and -1. One on -1 takes only -1, so even a request on 5 does not reach it.
    const Case cases[] = {
        {5, 0, true},  {5, 3, true},   {5, -1, true},  {3, 3, true},   {3, 5, true},
        {3, 2, false}, {3, -1, false}, {-1, -1, true}, {-1, 5, false}, {-1, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CChartInfo::AcceptsChannel(c.chart, c.request), c.accepted)
            << "chart " << c.chart << " request " << c.request;
}

TEST_F(ChartInfoTest, RefusedRequestsChangeNothing)
{
    chart.linkChannel = 3;
    // The channel matches and the last argument forces the load, so it is the empty symbol alone
    // that gets this refused.
    EXPECT_FALSE(chart.LoadSymbol("", 3, 0, 1));
    // Not forced, and a request on channel 2 does not reach a chart on 3.
    EXPECT_FALSE(chart.LoadSymbol("IBM", 2, 0, 0));
    EXPECT_TRUE(chart.symbol.empty());
    EXPECT_EQ(chart.GetRequestedDataSet(), nullptr);
    // The second count follows the data sets in being: it is 1 after a load and 0 after the
    // release in the tests below. Zero here means that a refusal does not even ask the feed for a
    // set.
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);

    // Forced, any channel loads.
    chart.linkChannel = kLinkChannelNone;
    // The last argument skips the channel rule, which would refuse channel 2 for a chart on no
    // channel.
    EXPECT_TRUE(chart.LoadSymbol("IBM", 2, 0, 1));
}

TEST_F(ChartInfoTest, LoadsThroughTheFeedAndAdoptsTheSetWhenLoaded)
{
    int symbolSignals = 0;
    chart.symbolChanged.connect([&] { ++symbolSignals; });

    ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
    // The signal comes from within LoadSymbol, before any data has arrived, so listeners cannot
    // count on bars being there when it fires.
    EXPECT_EQ(symbolSignals, 1);
    EXPECT_EQ(chart.symbol, "IBM");
    // The requested set exists as soon as LoadSymbol returns. It becomes the current set only when
    // its loaded event comes in, which is why the two getters are separate.
    CDataSet* requested = chart.GetRequestedDataSet();
    ASSERT_NE(requested, nullptr);
    EXPECT_EQ(requested->GetInterval(), 0);
    // The chart's extra key goes into the request, as part of what identifies the set.
    EXPECT_EQ(requested->GetExtraKey(), chart.extraKey);

    // The feed answers asynchronously; the checks on the current set, the bar count and the event
    // log hold only once it is idle.
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(chart.GetDataSet(), requested);
    EXPECT_EQ(chart.GetBarCount(), 100);
    EXPECT_EQ(log.Codes(), std::vector<int>{CBN_LOADED});
    EXPECT_NE(chart.GetOptionList(), nullptr);
}

TEST_F(ChartInfoTest, LoadingTheSameSetAgainGivesItsReferenceBack)
{
    ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // The request leads to the set the chart already holds, so LoadSymbol returns false, and the
    // feed still counts one set.
    EXPECT_FALSE(chart.LoadSymbol("IBM", 0, 0, 0));
    EXPECT_EQ(feed.GetDataSetCounts().second, 1);

    // Had the second reference been kept, the set would outlive the chart's release.
    chart.ReleaseData();
    // The wait comes before the count so that the feed has finished its work on the release.
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
    EXPECT_EQ(chart.GetDataSet(), nullptr);
}

TEST_F(ChartInfoTest, LinkOnlyUnderlyingLoadsTheUnderlyingOfAnOptionSymbol)
{
    chart.linkOnlyUnderlying = true;
    // The symbol passes IsBrokerSymbol because of its '/', and GetSymbolKey cuts it to "IBM". Both
    // the chart and the requested set carry the short form.
    ASSERT_TRUE(chart.LoadSymbol("IBM/240621C150", 0, 0, 0));
    EXPECT_EQ(chart.symbol, "IBM");
    EXPECT_EQ(chart.GetRequestedDataSet()->GetSymbol(), "IBM");

    // A plain symbol is loaded as it stands even with the switch on. It also moves the chart off
    // IBM, so the next load is a real change.
    ASSERT_TRUE(chart.LoadSymbol("MSFT", 0, 0, 0));
    EXPECT_EQ(chart.symbol, "MSFT");

    chart.linkOnlyUnderlying = false;
    // With the switch off, the same option symbol is loaded whole.
    ASSERT_TRUE(chart.LoadSymbol("IBM/240621C150", 0, 0, 0));
    EXPECT_EQ(chart.symbol, "IBM/240621C150");
}

TEST_F(ChartInfoTest, UntilTheNewSetAnswersNothingIsShownAndOldEventsAreDropped)
{
    ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // Kept so that events can be sent in the old set's name after the chart has moved on.
    CDataSet* old = chart.GetDataSet();
    ASSERT_NE(old, nullptr);

    // The new set's answer stays queued for the rest of the test.
    feed.SetAnswerDelay(3600 * 1000);
    ASSERT_TRUE(chart.LoadSymbol("MSFT", 0, 0, 0));
    // The old set is let go at once, not when the new one answers. In between the chart has no
    // current set and reports 0 bars, so drawing code must cope with both.
    EXPECT_EQ(chart.GetDataSet(), nullptr);
    EXPECT_EQ(chart.GetBarCount(), 0);

    // Calls the feed callback by hand, with the chart's address as the user word by which the
    // callback finds its chart. The set passed is no longer the requested one, so both events are
    // dropped, even CBN_LOADED, which would otherwise make that set current.
    CChartInfo::OnChartDataSetEvent(CBN_LAST_BAR_CHANGED, old, reinterpret_cast<FeedUserWord>(&chart));
    CChartInfo::OnChartDataSetEvent(CBN_LOADED, old, reinterpret_cast<FeedUserWord>(&chart));
    // The single code is the one from IBM's own load, before the change.
    EXPECT_EQ(log.Codes(), std::vector<int>{CBN_LOADED});
    EXPECT_EQ(chart.GetDataSet(), nullptr);
}

TEST_F(ChartInfoTest, AFailedSetStillBecomesCurrent)
{
    feed.SetHistoryFails("BAD");
    ASSERT_TRUE(chart.LoadSymbol("BAD", 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // Failure ends the wait just as success does: the requested set is adopted and the listener
    // hears CBN_FAILED instead of CBN_LOADED.
    EXPECT_EQ(chart.GetDataSet(), chart.GetRequestedDataSet());
    EXPECT_EQ(log.Codes(), std::vector<int>{CBN_FAILED});
}

TEST_F(ChartInfoTest, BarReplayHidesAndRevealsBars)
{
    std::vector<bool> controlShown;
    chart.replayControlCallback = [&](bool shown) { controlShown.push_back(shown); };
    ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // Remembers how many events the load itself sent, so that they can be cut from the log before
    // the replay codes are compared.
    const size_t loadEvents = log.Codes().size();

    chart.ReplayStartAt(60);
    EXPECT_TRUE(chart.IsReplayOn());
    // Starting at index 60 keeps bars 0 to 60, which is 61 bars, and hides the other 100 - 61 =
    // 39.
    EXPECT_EQ(chart.GetHiddenBars(), 39);
    EXPECT_EQ(chart.GetBarCount(), 61);

    // Asks for 39 + 200 hidden bars. The count stops at 99, since at least one bar has to stay
    // visible.
    chart.ReplayHideBars(200);
    EXPECT_EQ(chart.GetHiddenBars(), 99);

    chart.ReplayRevealBars(98);
    // 99 - 98 leaves one bar hidden, which is still replay.
    EXPECT_EQ(chart.GetHiddenBars(), 1);
    chart.ReplayRevealBars(1);
    // Revealing the last hidden bar ends replay without a separate call.
    EXPECT_FALSE(chart.IsReplayOn());
    EXPECT_EQ(chart.GetBarCount(), 100);

    std::vector<int> replayCodes = log.Codes();
    replayCodes.erase(replayCodes.begin(), replayCodes.begin() + static_cast<long>(loadEvents));
    // The four calls above leave these four codes in all, and the order counts as well as the
    // number.
    EXPECT_EQ(replayCodes,
              (std::vector<int>{kReplayEventMore, kReplayEventFewer, kReplayEventMore, kReplayEventFewer}));
    // The control is told only when replay starts and when it ends; hiding or revealing bars in
    // between does not call it.
    EXPECT_EQ(controlShown, (std::vector<bool>{true, false}));

    // Out-of-range starts are refused; step 0 ends replay.
    chart.ReplayStartAt(99);
    // Index 99 is the last bar, so starting there would hide nothing. Index 0 is refused as well.
    chart.ReplayStartAt(0);
    EXPECT_FALSE(chart.IsReplayOn());
    // A step of -1 while replay is off starts it with one bar hidden.
    chart.StepTrainingMode(-1);
    EXPECT_EQ(chart.GetHiddenBars(), 1);
    chart.StepTrainingMode(0);
    EXPECT_FALSE(chart.IsReplayOn());
}

TEST_F(ChartInfoTest, ApplyingAFormatReloadsOnlyForANewDataSetKey)
{
    int formatSignals = 0;
    int symbolSignals = 0;
    chart.formatChanged.connect([&] { ++formatSignals; });
    chart.symbolChanged.connect([&] { ++symbolSignals; });
    ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    CDataSet* first = chart.GetDataSet();

    // Starts from the chart's present format, so only the fields changed below can have an effect.
    ChartFormat format = chart.GetFormat();
    format.fontSize = 5; // below the least size: ignored
    format.grid = 0;
    format.colours.grid = RGB(9, 9, 9);
    chart.ApplyFormat(format);
    // A size that is too small is ignored here and the old one kept, whereas loading a record
    // raises such a size to the least allowed, as the test of out-of-range values shows.
    EXPECT_EQ(chart.fontSize, 10.0);
    EXPECT_EQ(chart.grid, 0);
    EXPECT_EQ(chart.GetOwnColors().grid, RGB(9, 9, 9));
    // The same pointer as before: grid and colours do not belong to the data set's key, so the
    // format is applied without a reload and symbolChanged stays at 1.
    EXPECT_EQ(chart.GetDataSet(), first);
    EXPECT_EQ(formatSignals, 1);
    EXPECT_EQ(symbolSignals, 1);

    // The price side does belong to the key. The chart therefore requests another set and fires
    // symbolChanged again, although the symbol is still IBM.
    format.priceSide = 1;
    chart.ApplyFormat(format);
    EXPECT_EQ(symbolSignals, 2);
    // Looks at the requested set, not the current one, because the new set need not have answered
    // yet.
    ASSERT_NE(chart.GetRequestedDataSet(), first);
    EXPECT_EQ(chart.GetRequestedDataSet()->GetPriceSide(), 1);
    EXPECT_EQ(chart.symbol, "IBM");
    EXPECT_EQ(formatSignals, 2);
}

TEST(ChartReplay, NeedsAChartThatAllowsIt)
{
    InstalledFeed feed;
    feed.SetHistory("IBM", DailyBars(10));
    // The 0 forbids replay. The listener is left empty, which the chart accepts.
    CChartInfo chart(kLinkChannelAll, 0, {}, 1);
    ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // Tries starting at a bar, hiding bars and switching training mode on; each has to leave all
    // 10 bars visible.
    chart.ReplayStartAt(5);
    chart.ReplayHideBars(3);
    chart.EnableTrainingMode(true, false);
    EXPECT_FALSE(chart.IsReplayOn());
    EXPECT_EQ(chart.GetBarCount(), 10);
}

// ---------------------------------------------------------------------------
// Settings record

class ChartRecordTest : public testing::Test
{
protected:
    // Loads a record from a file image into `chart`.
    void LoadBytes(CChartInfo& target, const Bytes& bytes)
    {
        const std::string path = folder.File("chart.rec");
        flexi_test::WriteFileBytes(path, bytes.bytes);
        // The bytes go through a file because the store opens a path, so hand-built records are
        // read the same way as saved ones.
        CFlexiStore store;
        // A failed ASSERT returns from this helper, so Load never runs on a store that did not
        // open.
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        target.Load(store);
    }
    void SaveLoad(const CChartInfo& source, CChartInfo& target, int templateMode, bool defaultTemplate)
    {
        const std::string path = folder.File("saved.rec");
        {
            // The inner scope ends the writing store before a second one opens the same path for
            // reading.
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
            source.Save(store, templateMode, defaultTemplate);
            store.Close();
        }
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        target.Load(store);
    }

    TempFolder folder;
};

TEST_F(ChartRecordTest, RoundTripsEverySetting)
{
    CChartInfo source(2, 1, {}, 1);
    // The values are picked to differ from the defaults that ChartDefaults checks, such as font
    // size 10, spacing 6, width 1 and candles. A field lost in saving or loading would then show
    // up as its default.
    source.symbol = "MSFT";
    source.interval = 15;
    source.allSessions = 1;
    source.fontSize = 12.5;
    source.grid = 0;
    source.followTheme = false;
    source.crossHairs = 0;
    source.dataWindow = 1;
    source.barSpacing = 9;
    source.barWidth = 3;
    source.chartType = ID_CHART_AREA;
    source.logScale = 1;
    source.reservedFlag = 7;
    source.rightOffset = 12;
    source.focusOption = 1;
    source.secondOption = 1;
    source.barsToLoad = 900;
    source.linkOnlyUnderlying = true;
    source.extraKey = 4;
    source.priceSide = 2;
    source.toolBarsShown = 0;
    source.toolBarMask = 21;
    source.GetOwnColors().grid = RGB(1, 2, 3);
    source.GetOwnColors().candleOutlineOn = 1;

    // Starts on channel -1, so channel 2 can only have come from the record.
    CChartInfo loaded(-1, 1, {}, 1);
    SaveLoad(source, loaded, 0, false);
    EXPECT_EQ(loaded.symbol, "MSFT");
    EXPECT_EQ(loaded.interval, 15);
    EXPECT_EQ(loaded.allSessions, 1);
    EXPECT_EQ(loaded.linkChannel, 2);
    EXPECT_EQ(loaded.fontSize, 12.5);
    EXPECT_EQ(loaded.grid, 0);
    EXPECT_FALSE(loaded.followTheme);
    EXPECT_EQ(loaded.crossHairs, 0);
    EXPECT_EQ(loaded.dataWindow, 1);
    EXPECT_EQ(loaded.barSpacing, 9);
    EXPECT_EQ(loaded.barWidth, 3);
    EXPECT_EQ(loaded.chartType, ID_CHART_AREA);
    EXPECT_EQ(loaded.logScale, 1);
    EXPECT_EQ(loaded.reservedFlag, 7);
    EXPECT_EQ(loaded.rightOffset, 12);
    EXPECT_EQ(loaded.focusOption, 1);
    EXPECT_EQ(loaded.secondOption, 1);
    EXPECT_EQ(loaded.barsToLoad, 900);
    EXPECT_TRUE(loaded.linkOnlyUnderlying);
    EXPECT_EQ(loaded.extraKey, 4);
    EXPECT_EQ(loaded.priceSide, 2);
    EXPECT_EQ(loaded.toolBarsShown, 0);
    EXPECT_EQ(loaded.toolBarMask, 21);
    // Compares the whole table byte by byte, so every colour and switch counts, not just the two
    // changed above.
    EXPECT_EQ(std::memcmp(&loaded.GetOwnColors(), &source.GetOwnColors(), sizeof(ChartColorTable)), 0);
    // With followTheme off, GetColors returns the chart's own table itself; the addresses are
    // equal, not only the contents.
    EXPECT_EQ(&loaded.GetColors(), &loaded.GetOwnColors());
}

TEST_F(ChartRecordTest, TemplatesLeaveOutTheSymbolAndTheDefaultTemplateTheChannel)
{
    CChartInfo source(2, 1, {}, 1);
    source.symbol = "MSFT";
    source.interval = 15;
    source.allSessions = 1;

    CChartInfo target(4, 1, {}, 1);
    target.symbol = "IBM";
    target.interval = -1;
    // Template mode leaves the symbol, the interval and the session choice out of the record, so
    // the target keeps "IBM", -1 and 0. The link channel is still written and changes 4 to 2.
    SaveLoad(source, target, 1, false);
    EXPECT_EQ(target.symbol, "IBM");
    EXPECT_EQ(target.interval, -1);
    EXPECT_EQ(target.allSessions, 0);
    EXPECT_EQ(target.linkChannel, 2);

    CChartInfo fromDefault(4, 1, {}, 1);
    // The default template drops the channel too, so the chart stays on the 4 it was made with.
    SaveLoad(source, fromDefault, 1, true);
    EXPECT_EQ(fromDefault.linkChannel, 4);
}

// The record as older program versions wrote it, and as it is written now:
// each loads, taking what it holds and keeping defaults for what it lacks.
TEST_F(ChartRecordTest, RecordsOfEveryVersionLoad)
{
    constexpr std::uint64_t kTwelvePoints = 0x4028000000000000; // 12.0

    // Oldest: the channel under tag 105, no font size, theme switch,
    // load parameters or tool bars, and the first colour set only.
    Bytes oldest;
    // A record is one outer group holding two inner ones: the settings, then the colours. The End
    // and Begin pair further down closes the first and opens the second.
    oldest.Begin().Begin();
    oldest.String(102, "IBM").Int(103, 0).Int(105, 3).Int(108, 1).Int(109, 0).Int(110, 8).Int(111, 2);
    oldest.Int(112, ID_CHART_OHLC).Int(113, 0).Int(114, 0).Int(115, 5);
    oldest.End().Begin();
    // Each colour is stored with its own tag as its value, so a check for 116 or 127 also proves
    // which tag filled which field.
    for (std::int32_t tag : {116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127})
        oldest.Int(tag, tag);
    oldest.End().End();

    // Middle: the channel under both tags (105 wins), font size, gradients.
    Bytes middle;
    middle.Begin().Begin();
    // Tag 357 says 4 and tag 105 says 1. The chart must end on 1, whichever of the two comes
    // first.
    middle.String(102, "IBM").Int(103, -1).Int(358, 1).Int(357, 4).Int(105, 1);
    middle.Double(371, kTwelvePoints).Int(345, 0).Int(110, 7).Int(111, 1).Int(231, 500);
    middle.End().Begin();
    for (std::int32_t tag : CChartInfo::kColorTags)
        middle.Int(tag, tag);
    middle.End().End();

    // Current: everything, plus a tag and a group it does not know.
    Bytes current;
    current.Begin().Begin();
    current.String(102, "IBM").Int(103, 30).Int(358, 0).Int(357, 2).Double(371, kTwelvePoints);
    current.Int(345, 1).Int(370, 1).Int(108, 1).Int(109, 1).Int(110, 6).Int(111, 1).Int(112, ID_CHART_LINE);
    current.Int(113, 1).Int(114, 0).Int(115, 10).Int(215, 0).Int(216, 0).Int(231, 2000).Int(421, 1);
    // Tag 999 and the group nested after it are unknown to the loader. It has to step over both,
    // or the colour group behind them would be misread.
    current.Int(446, 0).Int(169, 1).Int(447, 1).Int(448, 7).Int(999, 5).Begin().Int(1, 1).End();
    current.End().Begin();
    for (std::int32_t tag : CChartInfo::kColorTags)
        current.Int(tag, tag);
    current.End().End();

    struct Case
    {
        const char* name;
        const Bytes& bytes;
        int interval;
        int channel;
        double fontSize;
        int spacing;
        bool followTheme;
        COLORREF gradient; // tag 341, the chart gradient colour
    };
    // The oldest record has no tag 341, so its gradient must stay what a new chart has. That value
    // is taken from a chart made with the same arguments, not written out here.
    const COLORREF paletteGradient = CChartInfo(5, 1, {}, 1).GetOwnColors().chartGradient;
    // The oldest record has no theme switch and loads as not following the theme, so old charts
    // keep the colours stored with them.
    const Case cases[] = {
        {"oldest", oldest, 0, 3, 10.0, 8, false, paletteGradient},
        {"middle", middle, -1, 1, 12.0, 7, false, 341},
        {"current", current, 30, 2, 12.0, 6, true, 341},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts on channel 5, which none of the three records holds, so each expected channel
        // must have been loaded.
        CChartInfo chart(5, 1, {}, 1);
        LoadBytes(chart, c.bytes);
        EXPECT_EQ(chart.symbol, "IBM");
        EXPECT_EQ(chart.interval, c.interval);
        EXPECT_EQ(chart.linkChannel, c.channel);
        EXPECT_EQ(chart.fontSize, c.fontSize);
        EXPECT_EQ(chart.barSpacing, c.spacing);
        EXPECT_EQ(chart.followTheme, c.followTheme);
        EXPECT_EQ(chart.GetOwnColors().chartBackground, 116u);
        EXPECT_EQ(chart.GetOwnColors().chartGradient, c.gradient);
        EXPECT_EQ(chart.GetOwnColors().dataWindowText, 127u);
    }
}

// A page is outside input: stored values outside their ranges are clamped
// (a bar spacing of 0 would divide by zero in the axis mapping).
TEST_F(ChartRecordTest, OutOfRangeValuesAreClampedOnLoad)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t nanBits = 0;
    // Copies the bit pattern; a plain conversion would not keep it. The record builder takes
    // doubles as 64 raw bits.
    std::memcpy(&nanBits, &nan, sizeof nanBits);
    constexpr std::uint64_t kTwoPoints = 0x4000000000000000;  // 2.0
    constexpr std::uint64_t kHugePoints = 0x7FE0000000000000; // about 9e307

    struct Case
    {
        const char* name;
        Bytes record;
        int spacing, width, offset, bars, chartType, priceSide, channel;
        double fontSize;
        int interval;
    };
    // Builds a record with just the tags under test and an empty colour group. The channel goes
    // under tag 357 alone, as tag 105 would override it.
    auto record = [](std::int32_t spacing, std::int32_t width, std::int32_t offset, std::int32_t bars,
                     std::int32_t type, std::int32_t side, std::int32_t channel, std::uint64_t font,
                     std::int32_t interval)
    {
        Bytes b;
        b.Begin().Begin().Int(103, interval);
        b.Int(110, spacing).Int(111, width).Int(115, offset).Int(231, bars).Int(112, type).Int(169, side);
        b.Int(357, channel).Double(371, font);
        b.End().Begin().End().End();
        return b;
    };
    // Sizes and counts move to the nearest limit: spacing 0 becomes 1 and 51 becomes 50, bars 0
    // become 50 and 99999 become 10000. Settings that are a choice fall back to a fixed value:
    // types 0 and 40000 become candles, sides -1 and 3 become 0, channels -2 and 6 become -1. A
    // font size that is not a number has no nearest limit and becomes 10.
    const Case cases[] = {
        {"zeros", record(0, 0, -3, 0, 0, -1, -2, kTwoPoints, -5), 1, 1, 0, 50, ID_CHART_CANDLES, 0, -1, 6.0,
         0},
        {"too large", record(51, 99, 500, 99999, 40000, 3, 6, kHugePoints, 30), 50, 50, 100, 10000,
         ID_CHART_CANDLES, 0, -1, 400.0, 30},
        {"not a number", record(6, 1, 5, 300, ID_CHART_LINE, 1, 5, nanBits, -2), 6, 1, 5, 300, ID_CHART_LINE,
         1, 5, 10.0, -2},
        // A minute interval is at most a week long: more overflows the seconds its bars span.
        {"a week of minutes", record(6, 1, 5, 300, ID_CHART_LINE, 1, 5, nanBits, 10080), 6, 1, 5, 300,
         ID_CHART_LINE, 1, 5, 10.0, 10080},
        {"minutes past a week", record(6, 1, 5, 300, ID_CHART_LINE, 1, 5, nanBits, INT_MAX), 6, 1, 5, 300,
         ID_CHART_LINE, 1, 5, 10.0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChartInfo chart(5, 1, {}, 1);
        LoadBytes(chart, c.record);
        EXPECT_EQ(chart.barSpacing, c.spacing);
        EXPECT_EQ(chart.barWidth, c.width);
        EXPECT_EQ(chart.rightOffset, c.offset);
        EXPECT_EQ(chart.barsToLoad, c.bars);
        EXPECT_EQ(chart.chartType, c.chartType);
        EXPECT_EQ(chart.priceSide, c.priceSide);
        EXPECT_EQ(chart.linkChannel, c.channel);
        EXPECT_EQ(chart.fontSize, c.fontSize);
        // The longest minute interval is 7 * 24 * 60 = 10080, which is kept. INT_MAX and -5 become
        // 0, not the nearest limit, while -2 is in range and stays.
        EXPECT_EQ(chart.interval, c.interval);
        // The fonts must still give a usable text height, whatever size the record held.
        EXPECT_GT(chart.textHeight, 0);
    }
}

TEST(ChartDefaults, ResetRestoresDisplaySettingsAndKeepsTheDataKey)
{
    CChartInfo chart(3, 1, {}, 1);
    chart.barSpacing = 20;
    chart.barWidth = 5;
    chart.fontSize = 20;
    chart.followTheme = false;
    chart.chartType = ID_CHART_LINE;
    chart.priceSide = 2;
    chart.allSessions = 1;
    chart.GetOwnColors().grid = RGB(1, 2, 3);
    // Display settings go back to their defaults. The price side, the sessions and the link
    // channel stay, since they decide which data the chart shows.
    chart.ResetToDefaults();
    EXPECT_EQ(chart.barSpacing, 6);
    EXPECT_EQ(chart.barWidth, 1);
    EXPECT_EQ(chart.fontSize, 10.0);
    EXPECT_TRUE(chart.followTheme);
    EXPECT_EQ(chart.chartType, ID_CHART_CANDLES);
    EXPECT_EQ(chart.priceSide, 2);
    EXPECT_EQ(chart.allSessions, 1);
    EXPECT_EQ(chart.linkChannel, 3);
    EXPECT_NE(chart.GetOwnColors().grid, RGB(1, 2, 3));
}

TEST(ChartMetrics, ScaleWidthOnlyGrowsUntilFontsAreRebuilt)
{
    CChartInfo chart(5, 1, {}, 1);
    int calls = 0;
    chart.scaleWidthCallback = [&] { ++calls; };
    const int base = chart.maxScaleLabelWidth;
    EXPECT_GT(chart.lineHeight, chart.textHeight);
    chart.GrowScaleWidth(base + 10);
    // Less than the width already reached, so it changes nothing and does not call back. Only real
    // growth does, hence one call.
    chart.GrowScaleWidth(base + 5);
    EXPECT_EQ(chart.maxScaleLabelWidth, base + 10);
    EXPECT_EQ(calls, 1);
    // New fonts drop the width gained so far and start again from the base, the only way here for
    // the scale to become narrower.
    chart.RebuildFonts();
    EXPECT_EQ(chart.maxScaleLabelWidth, base);
}

TEST(DataWindowRowsTest, SkipsMissingValuesCutsNamesAndReusesRecords)
{
    DataWindowRows rows;
    rows.skipMissing = true;
    // DBL_MIN marks a missing value. With skipMissing set the row is not added at all, so the rows
    // after it move up.
    rows.AddRow("Close", 1, DBL_MIN, 2);
    EXPECT_EQ(rows.GetCount(), 0);

    const std::string longName(80, 'x');
    rows.AddRow(longName.c_str(), 2, 1.5, 2);
    rows.AddRow("Open", 3, 2.5, 4);
    ASSERT_EQ(rows.GetCount(), 2);
    // Names are cut to 63 characters; the 80 given here lose 17.
    EXPECT_EQ(std::string(rows.GetRow(0).name), std::string(63, 'x'));
    EXPECT_EQ(rows.GetRow(1).decimals, 4);

    // Reset sets the count to 0 but keeps the records, and the next AddRow writes into the first
    // of them. A row reference therefore stays usable across a reset while its contents change.
    const DataWindowRows::Row* first = &rows.GetRow(0);
    rows.Reset();
    EXPECT_EQ(rows.GetCount(), 0);
    rows.AddRow("High", 4, 3.5, 2);
    EXPECT_EQ(&rows.GetRow(0), first);
    EXPECT_STREQ(rows.GetRow(0).name, "High");
}
} // namespace
