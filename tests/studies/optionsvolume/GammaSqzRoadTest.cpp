// The gamma squeeze study on a chart: chains from the fake feed and the fake
// data service, valuations from a scripted worker, the sums they give, the
// routing of valuations of several days, re-centring, the day selection and
// the copied strikes pasted into another chart.

#include "tests/studies/optionsvolume/GammaSqzWorld.h"

#include "chart/PriceScalePane.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Clipboard.h"
#include "studies/framework/BarPane.h"
#include "tests/chart/LineStudyFakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace gammasqz_road_test
{
using gammasqz_world::GammaSqzWorld;

class GammaSqzRoadTest : public GammaSqzWorld
{
protected:
    // The option record of a contract in a group, or null.
    static const GammaSqzOptionValues* FindContract(const GammaSqzGroup& group, std::int32_t expiry,
                                                    double strike, bool call)
    {
        for (const auto& expiration : group.expirations)
        {
            if (expiration->expiry != expiry)
                continue;
            for (const auto& entry : expiration->strikes)
                if (entry->strike == strike)
                    return call ? &entry->call : &entry->put;
        }
        return nullptr;
    }
};
} // namespace gammasqz_road_test

using gammasqz_road_test::GammaSqzRoadTest;
using namespace gammasqz;

TEST_F(GammaSqzRoadTest, LiveGroupTakesTwoWeekliesAndSumsTheValuations)
{
    OpenChart();
    CGammaSqz* study = AddStudy();
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    GammaSqzGroup* group = study->GetSelectedGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->asOfDay, -1);
    ASSERT_EQ(group->expirations.size(), 2u);
    EXPECT_EQ(group->expirations[0]->expiry, weekly1);
    EXPECT_EQ(group->expirations[1]->expiry, weekly2);
    EXPECT_TRUE(group->expirations[0]->weekly);
    EXPECT_EQ(group->expirations[0]->label.substr(group->expirations[0]->label.size() - 2), " w");
    ASSERT_EQ(group->rows.size(), 9u) << "ten strikes each side reach both ends of the chain";
    EXPECT_EQ(group->strikeStep, 5.0);
    EXPECT_EQ(group->expirations[0]->lowerBound, 97.5);
    EXPECT_EQ(group->expirations[0]->upperBound, 102.5);
    // Every put is the put of its own strike.
    for (const auto& entry : group->expirations[0]->strikes)
    {
        EXPECT_EQ(entry->put.current.strike, entry->strike);
        EXPECT_EQ(entry->put.current.symbol, gammasqz_world::ContractSymbol(weekly1, false, entry->strike));
        EXPECT_FALSE(entry->put.current.isCall);
    }
    // Live current contracts go to the worker: 2 expirations x 9 strikes x 2 sides.
    EXPECT_EQ(valuation.Symbols().size(), 36u);

    PushLiveQuotes();
    DeliverLive(0.05);
    ASSERT_TRUE(uitest::PumpUntil([&] { return group->rows[4].r[kOIGamma] != 0.0; }));
    uitest::Pump(50);
    const GammaSqzRow& atm = group->rows[4];
    EXPECT_EQ(atm.strike, 100.0);
    EXPECT_DOUBLE_EQ(atm.r[kOIGamma], 2 * 0.05 * 1000);
    EXPECT_DOUBLE_EQ(atm.r[kPutBase + kOIGamma], 2 * 0.05 * 500);
    EXPECT_DOUBLE_EQ(atm.r[kNetBase + kOIGamma], 50);
    EXPECT_DOUBLE_EQ(atm.r[kVolumeGamma], 2 * 0.05 * 100);

    // The previous day's chain came from the data service with its greeks: the
    // open products take today's open interest and that day's gamma.
    const GammaSqzOptionValues* call = FindContract(*group, weekly1, 100, true);
    ASSERT_NE(call, nullptr);
    ASSERT_NE(call->previousQuote, nullptr);
    int y = 0, m = 0, previousDay = 0, h = 0, mi = 0, s = 0;
    SplitLocalTime(today - gammasqz_world::kDaySeconds, y, m, previousDay, h, mi, s);
    ASSERT_TRUE(uitest::PumpUntil([&] { return call->frozen; }));
    EXPECT_DOUBLE_EQ(call->previousGamma, DatedGamma(previousDay));
    EXPECT_DOUBLE_EQ(call->products[kOpenOIGamma], DatedGamma(previousDay) * 1000);
    EXPECT_DOUBLE_EQ(call->products[kOpenPriceOIGamma], 3.5 * 1000 * DatedGamma(previousDay));
}

// The live chain loads first and the study looks at both chains' states each time it
// computes, while the previous day's chain is filled on the download's thread. The group
// waits for it and then takes that day's contracts.
TEST_F(GammaSqzRoadTest, DatedChainArrivingWhileTheStudyComputesIsWaitedFor)
{
    struct Gate
    {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        bool asked = false;
    };
    const auto gate = std::make_shared<Gate>();
    const auto openGate = [gate]
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->open = true;
        gate->changed.notify_all();
    };
    // A test that fails early must not leave the service's thread waiting.
    struct Opener
    {
        std::function<void()> open;
        ~Opener() { open(); }
    } opener{openGate};
    service.SetBuilder("/data/lookback",
                       [this, gate](const FakeDataServiceCall& call)
                       {
                           std::unique_lock<std::mutex> guard(gate->lock);
                           gate->asked = true;
                           gate->changed.notify_all();
                           gate->changed.wait_for(guard, std::chrono::seconds(60),
                                                  [&] { return gate->open; });
                           return Dated(call);
                       });

    OpenChart();
    CGammaSqz* study = AddStudy();
    ASSERT_NE(study, nullptr);
    GammaSqzGroup* group = study->GetSelectedGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->currentChain, nullptr);
    ASSERT_NE(group->previousChain, nullptr);
    const auto stateOf = [](const COptionList* list)
    {
        list->Lock();
        const int state = list->state;
        list->Unlock();
        return state;
    };
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            std::lock_guard<std::mutex> guard(gate->lock);
            return gate->asked && stateOf(group->currentChain) == OPTIONLIST_LOADED;
        }));
    uitest::Pump(50);
    EXPECT_FALSE(group->built) << "the previous day's chain is still on its way";

    // The study computes again and again, as chart refreshes would, while the reply arrives.
    openGate();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto arrived = [&]
    {
        const int state = stateOf(group->previousChain);
        return state == OPTIONLIST_LOADED || state == OPTIONLIST_FAILED;
    };
    while (!arrived() && std::chrono::steady_clock::now() < deadline)
    {
        group->onListEvent();
        study->Calculate();
    }
    ASSERT_TRUE(Settle(*study));
    EXPECT_EQ(stateOf(group->previousChain), OPTIONLIST_LOADED);
    const GammaSqzOptionValues* call = FindContract(*group, weekly1, 100, true);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->previous.symbol, gammasqz_world::ContractSymbol(weekly1, true, 100));
    EXPECT_NE(call->previousQuote, nullptr);
}

TEST_F(GammaSqzRoadTest, BeforeTheSessionTheLastBarIsThePreviousDay)
{
    if (NowLocal() % gammasqz_world::kDaySeconds >= gammasqz_world::kDaySeconds - 60)
        GTEST_SKIP() << "the world's session starts in the day's last seconds";
    OpenChart(100.0, false);
    CGammaSqz* study = AddStudy();
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(Settle(*study));
    GammaSqzGroup* group = study->GetSelectedGroup();
    ASSERT_NE(group, nullptr);
    const std::int32_t yesterday = today - gammasqz_world::kDaySeconds;
    EXPECT_EQ(group->previousDay, yesterday);
    EXPECT_EQ(group->firstBar, gammasqz_world::kBarCount) << "the live day starts past the last bar";

    const GammaSqzOptionValues* call = FindContract(*group, weekly1, 100, true);
    ASSERT_NE(call, nullptr);
    int y = 0, m = 0, dayOfMonth = 0, h = 0, mi = 0, s = 0;
    SplitLocalTime(yesterday, y, m, dayOfMonth, h, mi, s);
    ASSERT_TRUE(uitest::PumpUntil([&] { return call->previousGamma == DatedGamma(dayOfMonth); }));

    // The last bar is yesterday's own day, not the live one.
    EXPECT_TRUE(study->SelectDayAtBar(gammasqz_world::kBarCount - 1));
    EXPECT_EQ(study->GetSelectedDay(), yesterday);
}

TEST_F(GammaSqzRoadTest, NonFiniteValuationsAreIgnored)
{
    OpenChart();
    CGammaSqz* study = AddStudy();
    ASSERT_TRUE(Settle(*study));
    GammaSqzGroup* group = study->GetSelectedGroup();
    PushLiveQuotes();
    DeliverLive(0.05);
    ASSERT_TRUE(uitest::PumpUntil([&] { return group->rows[4].r[kOIGamma] != 0.0; }));
    const std::string symbol = gammasqz_world::ContractSymbol(weekly1, true, 100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    valuation.Deliver(symbol, 0.5, inf);
    valuation.Deliver(symbol, 0.5, nan);
    valuation.Deliver(symbol, nan, 0.07); // gamma taken, delta kept
    uitest::Pump(100);
    study->Calculate();
    const GammaSqzOptionValues* call = FindContract(*group, weekly1, 100, true);
    EXPECT_DOUBLE_EQ(call->gamma, 0.07);
    EXPECT_DOUBLE_EQ(call->delta, 0.5);
    EXPECT_TRUE(std::isfinite(group->rows[4].r[kOIGamma]));
    EXPECT_TRUE(std::isfinite(group->rows[4].r[kOIDelta]));
    EXPECT_DOUBLE_EQ(group->rows[4].r[kOIGamma], 0.07 * 1000 + 0.05 * 1000);
}

TEST_F(GammaSqzRoadTest, CtrlClickLoadsAnEarlierDayAndEachDayKeepsItsOwnValuations)
{
    OpenChart();
    CGammaSqz* study = AddStudy();
    ASSERT_TRUE(Settle(*study));
    DeliverLive(0.05);

    // An earlier day: its chain and the chain of the day before come from the service.
    const int bar = gammasqz_world::kBarCount - 11;
    const int calls = service.CountCalls("/data/lookback");
    EXPECT_TRUE(study->SelectDayAtBar(bar));
    const std::int32_t day = today - 10 * gammasqz_world::kDaySeconds;
    EXPECT_EQ(study->GetSelectedDay(), day);
    ASSERT_TRUE(Settle(*study, 2));
    EXPECT_GE(service.CountCalls("/data/lookback"), calls + 1);
    EXPECT_FALSE(study->SelectDayAtBar(bar)) << "the same day again";

    GammaSqzGroup* dated = study->GetSelectedGroup();
    ASSERT_NE(dated, nullptr);
    EXPECT_EQ(dated->asOfDay, day);
    EXPECT_EQ(dated->firstBar, bar);
    EXPECT_EQ(dated->lastBar, bar);
    ASSERT_FALSE(dated->expirations.empty());
    int y = 0, m = 0, dayOfMonth = 0, h = 0, mi = 0, s = 0;
    SplitLocalTime(day, y, m, dayOfMonth, h, mi, s);
    const std::int32_t expiry = dated->expirations[0]->expiry;
    const GammaSqzOptionValues* old = FindContract(*dated, expiry, 100, true);
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(uitest::PumpUntil([&] { return old->gamma == DatedGamma(dayOfMonth); }));

    // The same contract in the live group keeps the live worker's value, and a
    // new live value does not reach the earlier day.
    DeliverLive(0.06);
    uitest::Pump(50);
    const GammaSqzOptionValues* live = FindContract(*study->FindGroup(-1), expiry, 100, true);
    if (live != nullptr)
    {
        EXPECT_DOUBLE_EQ(live->gamma, 0.06);
    }
    EXPECT_DOUBLE_EQ(old->gamma, DatedGamma(dayOfMonth));

    // Ctrl+click on today's bar goes back to the live group.
    EXPECT_TRUE(study->SelectDayAtBar(gammasqz_world::kBarCount - 1));
    EXPECT_EQ(study->GetSelectedDay(), -1);
    EXPECT_EQ(study->GetGroupCount(), 2);
}

TEST_F(GammaSqzRoadTest, RecentringRequestsOnlyTheLiveGroupAgain)
{
    OpenChart();
    CGammaSqz* study = AddStudy();
    ASSERT_TRUE(Settle(*study));
    ASSERT_TRUE(study->SelectDayAtBar(gammasqz_world::kBarCount - 6));
    ASSERT_TRUE(Settle(*study, 2));
    ASSERT_TRUE(study->SelectDayAtBar(gammasqz_world::kBarCount - 1));
    GammaSqzGroup* live = study->FindGroup(-1);
    const auto liveWord = reinterpret_cast<FeedUserWord>(live);
    const int liveRequests = valuation.CountFor(liveWord);
    ASSERT_GT(liveRequests, 0);

    // A close exactly on the band's bound keeps the window.
    CFakeFeed::Bar bar{today, 100, 103, 99, 102.5, 1000, DBL_MIN};
    feed.PushBar("IBM", bar);
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return live->underlyingPrice == 102.5; }));
    EXPECT_TRUE(valuation.removed.empty());

    // Beyond it the live window moves: the old live requests go, new ones come.
    bar.close = 106;
    bar.high = 107;
    feed.PushBar("IBM", bar);
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return !valuation.removed.empty(); }));
    ASSERT_TRUE(uitest::PumpUntil([&] { return live->built; }));
    {
        std::lock_guard<std::mutex> guard(valuation.lock);
        for (FeedUserWord removed : valuation.removed)
            EXPECT_EQ(removed, liveWord) << "the earlier day keeps its requests";
    }
    EXPECT_EQ(valuation.CountFor(liveWord), liveRequests);
    EXPECT_EQ(live->expirations[0]->lowerBound, 102.5);
    EXPECT_EQ(live->expirations[0]->upperBound, 107.5);
}

TEST_F(GammaSqzRoadTest, CopiedStrikesPasteIntoAnotherChartOfTheSameSymbolOnly)
{
    line_test::RegisterPlainLine(GetLineStudyPrototypes(), line_tool::kExtendedLine, LineSegment::kExtended);
    std::vector<std::string> messages;
    const MessageBoxHook previous = SetMessageBoxHook(
        [&](CWnd*, const std::string& text, const std::string&, UINT)
        {
            messages.push_back(text);
            return IDOK;
        });
    OpenChart();
    CGammaSqz* study = AddStudy();
    ASSERT_TRUE(Settle(*study));
    PushLiveQuotes();
    DeliverLive(0.05);
    GammaSqzGroup* group = study->GetSelectedGroup();
    ASSERT_TRUE(uitest::PumpUntil([&] { return group->rows[4].r[kOIGamma] != 0.0; }));
    study->source = CGammaSqzProperties::kSourceLast;
    study->Calculate();
    ASSERT_TRUE(study->CopyStrikesToClipboard());
    const std::string text = GetClipboardText();
    EXPECT_EQ(text.substr(0, 9), "{\"lines\":");
    EXPECT_NE(text.find("\"source\":\"gammasqz\",\"symbol\":\"IBM\",\"type\":\"chartLines\"}\n"),
              std::string::npos);

    Chart second;
    ASSERT_TRUE(second.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    second.LayoutPanes();
    ASSERT_TRUE(second.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return second.GetRoadCounts().loads >= 1; }));
    second.OnChartCommand(ID_CHART_PASTE);
    int total = 0;
    int selected = 0;
    second.GetBarPane()->CountLineStudies(total, selected);
    EXPECT_EQ(total, 9) << "every strike's net is 50: all kept by the 25 % threshold";
    EXPECT_TRUE(messages.empty());

    feed.SetHistory("MSFT", chart_test::DailyBars(20));
    ASSERT_TRUE(second.SetSymbol("MSFT", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return second.GetRoadCounts().loads >= 2; }));
    second.OnChartCommand(ID_CHART_PASTE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Symbols Don't Match.\nLines can not be pasted.");
    second.DestroyWindow();
    SetMessageBoxHook(previous);

    // Sources without a line quantity copy "lines":null.
    study->source = CGammaSqzProperties::kSourcePriceVol;
    EXPECT_EQ(study->BuildCopyText().substr(0, 13), "{\"lines\":null");
    study->source = CGammaSqzProperties::kSourceDual;
    EXPECT_EQ(study->BuildCopyText(), "");
}

TEST_F(GammaSqzRoadTest, HistogramZonesAndMarkerArePainted)
{
    OpenChart();
    CGammaSqz* study = AddStudy();
    ASSERT_TRUE(Settle(*study));
    PushLiveQuotes();
    DeliverLive(0.05);
    GammaSqzGroup* group = study->GetSelectedGroup();
    ASSERT_TRUE(uitest::PumpUntil([&] { return group->rows[4].r[kOIGamma] != 0.0; }));
    // The price between two strikes (on the band's bound: no re-centring).
    feed.PushBar("IBM", {today, 100, 106, 94, 102.5, 1000, DBL_MIN});
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return group->underlyingPrice == 102.5; }));
    study->source = CGammaSqzProperties::kSourceLast; // net OI gamma: 50 at every strike
    CBarPane* pane = chart.GetBarPane();
    const auto paint = [&]
    {
        study->Calculate();
        pane->Invalidate(FALSE);
        return uitest::PrintWindowToImage(pane);
    };
    uitest::WindowImage image = paint();
    CRect plot;
    pane->GetPlotRect(plot);
    const CVerticalPriceScale& axis = pane->ScalePaneFor(*study).GetAxis();
    const GammaSqzLayout layout = study->ComputeLayout(*group, plot, axis);
    const int atm = axis.ValueToY(study->valueScale, 100.0);
    const int between = axis.ValueToY(study->valueScale, 102.5);
    // Pixels of a colour along a row between two x.
    const auto count = [&](int y, int from, int to, COLORREF color)
    {
        int n = 0;
        for (int x = from; x < to; ++x)
            n += image.Pixel(x, y) == color ? 1 : 0;
        return n;
    };
    // Net: a call bar left of the axis, nothing of the puts right of it.
    EXPECT_GT(count(atm, layout.histogram.left, layout.axisX, study->callsLastColor), 0);
    EXPECT_EQ(count(atm, layout.axisX + 1, plot.right, study->putsLastColor), 0);
    // Between strikes no bar; the marker at the histogram's left edge takes
    // the calls colour, as every strike is strong and the zone holds the price.
    EXPECT_GT(count(between, layout.histogram.left - 20, layout.histogram.left + 3, study->callsLastColor),
              0);
    EXPECT_EQ(count(between, layout.histogram.left + 3, layout.axisX, study->callsLastColor), 0);

    // Raw: the puts right of the axis.
    study->mode = CGammaSqzProperties::kModeRaw;
    image = paint();
    EXPECT_GT(count(atm, layout.axisX + 1, plot.right, study->putsLastColor), 0);
}
