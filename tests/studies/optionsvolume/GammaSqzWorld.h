#pragma once
// A daily chart of IBM whose last bar is today, with a live option chain on
// the fake feed (two weeklies and a monthly, strikes 80 to 120 by 5), the
// lookback manager asking the fake data service for dated chains (the same
// contracts, with the day's quotes and greeks), and a fake live valuation
// worker that the test drives: it records every request and delivers
// valuations on a thread of its own.

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/lookback/LookbackManager.h"
#include "dataservice/lookback/WorkerThread.h"
#include "platform/window/Application.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "studies/optionsvolume/GammaSqz.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/dataservice/DataServiceFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gammasqz_world
{
constexpr int kDaySeconds = 86400;
constexpr int kBarCount = 30;

// The live valuation worker as the test drives it.
class ScriptedValuation : public ILiveOptionValuation
{
public:
    struct Request
    {
        std::string symbol;
        OptionValueCallback callback;
        FeedUserWord user;
    };
    void Add(const std::string&, const std::string& optionSymbol, OptionValueCallback callback,
             FeedUserWord user) override
    {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back({optionSymbol, std::move(callback), user});
    }
    void RemoveSubscriber(FeedUserWord user) override
    {
        std::lock_guard<std::mutex> guard(lock);
        removed.push_back(user);
        std::erase_if(requests, [user](const Request& r) { return r.user == user; });
    }
    // Delivers to every request of the symbol from another thread, as the worker does.
    void Deliver(const std::string& symbol, double delta, double gamma)
    {
        std::vector<OptionValueCallback> targets;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (const Request& r : requests)
                if (r.symbol == symbol)
                    targets.push_back(r.callback);
        }
        OptionSpreadCalculatedNonsense values;
        values.delta = delta;
        values.gamma = gamma;
        std::thread worker(
            [&]
            {
                for (const OptionValueCallback& callback : targets)
                    callback(symbol, values);
            });
        worker.join();
    }
    std::vector<std::string> Symbols()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        for (const Request& r : requests)
            out.push_back(r.symbol);
        return out;
    }
    int CountFor(FeedUserWord user)
    {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                              [user](const Request& r) { return r.user == user; }));
    }

    std::mutex lock;
    std::vector<Request> requests;
    std::vector<FeedUserWord> removed;
};

inline std::string ContractSymbol(std::int32_t expiry, bool call, double strike)
{
    int year = 0, month = 0, day = 0, h = 0, m = 0, s = 0;
    SplitLocalTime(expiry, year, month, day, h, m, s);
    char text[64];
    std::snprintf(text, sizeof text, "IBM %02d%02d%02d%c%d", year % 100, month, day, call ? 'C' : 'P',
                  static_cast<int>(strike));
    return text;
}

class GammaSqzWorld : public DataServiceFixture
{
protected:
    class Chart : public CStudyChartPane
    {
    public:
        Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
    };

    void SetUp() override
    {
        DataServiceFixture::SetUp();
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        StartSession(MakeClient());
        manager = std::make_unique<LookbackManager>(client.get());
        manager->SetLiveValuation(&valuation);
        SetLookbackManager(manager.get());
        today = TodayLocal();
        // Two weeklies a few days out and the first third Friday at least three weeks out.
        weekly1 = NextOfType(today + 3 * kDaySeconds, 1);
        weekly2 = NextOfType(weekly1 + 7 * kDaySeconds, 1);
        monthly = NextOfType(today + 21 * kDaySeconds, 0);
        expiries = {weekly1, weekly2, monthly};
        std::vector<CFakeFeed::ChainOption> chain;
        for (std::int32_t expiry : expiries)
            for (double strike = 80; strike <= 120; strike += 5)
                for (bool call : {true, false})
                    chain.push_back({COption(ContractSymbol(expiry, call, strike), "IBM", strike, expiry,
                                             ExpirationTypeOfDate(expiry)),
                                     call});
        feed.SetOptionChain("IBM", chain);
        service.SetBuilder("/data/lookback", [this](const FakeDataServiceCall& call) { return Dated(call); });
    }

    void TearDown() override
    {
        // The studies go before the lookback manager whose records they hold.
        chart.DestroyWindow();
        chartHolder.reset();
        feed.WaitIdle();
        WorkerThread::WaitForAll(60000);
        if (client)
            client->WaitForQueuedRequests();
        SetLookbackManager(nullptr);
        manager.reset();
        DataServiceFixture::TearDown();
    }

    static std::int32_t NextOfType(std::int32_t from, int type)
    {
        std::int32_t day = from;
        while (ExpirationTypeOfDate(day) != type)
            day += kDaySeconds;
        return day;
    }

    // Daily bars closing at `close`, ending today once the session has begun,
    // or yesterday while the clock is still before today's session.
    void OpenChart(double close = 100.0, bool sessionBegun = true)
    {
        const std::int32_t last = sessionBegun ? today : today - kDaySeconds;
        std::vector<CFakeFeed::Bar> bars;
        for (int i = 0; i < kBarCount; ++i)
        {
            const std::int32_t time = last - (kBarCount - 1 - i) * kDaySeconds;
            bars.push_back({time, close, close + 6, close - 6, close, 1000, DBL_MIN});
        }
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 800, 500), nullptr, 0));
        chart.LayoutPanes();
        feed.SetHistory("IBM", bars);
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
        // The study reads the wall clock against the session: the whole day, so
        // that today's bar is never taken for the previous day's, or a session
        // starting in the day's last seconds, so that it has not begun.
        CDataSet* set = chart.GetChartInfo().GetDataSet();
        ASSERT_NE(set, nullptr);
        set->Lock();
        if (sessionBegun)
            set->SetSession(0, kDaySeconds - 1);
        else
            set->SetSession(kDaySeconds - 2, kDaySeconds - 1);
        set->Unlock();
    }

    CGammaSqz* AddStudy()
    {
        std::unique_ptr<CStudy> made =
            CreateStudy(CGammaSqz::kCommandId, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
        auto* study = dynamic_cast<CGammaSqz*>(made.get());
        if (study != nullptr)
            chart.AddStudy(made.release());
        return study;
    }

    // The day's chain from the service: every contract with the day's greeks
    // (gamma 0.01 x day of month), volume 150, open interest 2400, last 3.5.
    Json::Value Dated(const FakeDataServiceCall& call)
    {
        int month = 0, day = 0, year = 0;
        std::sscanf(call.Get("asofdate").c_str(), "%d/%d/%d", &month, &day, &year);
        Json::Value rows(Json::arrayValue);
        for (std::int32_t expiry : expiries)
        {
            int ey = 0, em = 0, ed = 0, h = 0, m = 0, s = 0;
            SplitLocalTime(expiry, ey, em, ed, h, m, s);
            for (double strike = 80; strike <= 120; strike += 5)
            {
                for (bool isCall : {true, false})
                {
                    Json::Value row(Json::arrayValue);
                    row.append(isCall ? "C" : "P");
                    row.append(ey * 10000 + em * 100 + ed);
                    row.append(strike);
                    row.append(150);
                    row.append(2400.0);
                    row.append(3.5);
                    row.append(0.25);
                    row.append(isCall ? 0.5 : -0.5);
                    row.append(DatedGamma(day));
                    row.append(-0.05);
                    row.append(0.11);
                    row.append(0.02);
                    row.append(3.4);
                    row.append(3.6);
                    row.append(ContractSymbol(expiry, isCall, strike));
                    rows.append(row);
                }
            }
        }
        Json::Value reply(Json::objectValue);
        reply["AsOf"] = (2000 + year) * 10000 + month * 100 + day;
        reply["Sym"] = "IBM";
        reply["Last"] = 100.0;
        reply["OptionData"] = rows;
        return reply;
    }
    static double DatedGamma(int dayOfMonth) { return 0.01 * dayOfMonth; }

    // Quotes for every live contract: calls (open interest 1000, volume 100,
    // last 2), puts (500, 50, 1).
    void PushLiveQuotes()
    {
        for (std::int32_t expiry : expiries)
            for (double strike = 80; strike <= 120; strike += 5)
                for (bool call : {true, false})
                {
                    CFakeFeed::Quote quote;
                    quote.openInterest = call ? 1000 : 500;
                    quote.volume = call ? 100 : 50;
                    quote.last = call ? 2 : 1;
                    quote.time = NowLocal();
                    feed.PushQuote(ContractSymbol(expiry, call, strike), quote);
                }
        ASSERT_TRUE(feed.WaitIdle());
    }

    void DeliverLive(double gamma)
    {
        for (const std::string& symbol : valuation.Symbols())
            valuation.Deliver(symbol, symbol.find('C', 4) != std::string::npos ? 0.5 : -0.5, gamma);
    }

    // Pumps until the study's selected group is built and every download ended.
    bool Settle(CGammaSqz& study, int groups = 1)
    {
        const bool built = uitest::PumpUntil(
            [&]
            {
                if (study.GetGroupCount() < groups)
                    return false;
                for (int i = 0; i < study.GetGroupCount(); ++i)
                    if (!study.GetGroup(i)->built)
                        return false;
                return true;
            },
            20000);
        WorkerThread::WaitForAll(60000);
        uitest::Pump(50);
        return built;
    }

    chart_test::InstalledFeed feed;
    ScriptedValuation valuation;
    std::unique_ptr<LookbackManager> manager;
    std::unique_ptr<Chart> chartHolder = std::make_unique<Chart>();
    Chart& chart = *chartHolder;
    std::int32_t today = 0;
    std::int32_t weekly1 = 0;
    std::int32_t weekly2 = 0;
    std::int32_t monthly = 0;
    std::vector<std::int32_t> expiries;
};
} // namespace gammasqz_world
