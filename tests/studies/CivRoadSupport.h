#pragma once
// A chart fed by the fake feed whose volatility studies ask the fake data
// service: the service answers "/data/groupstrength" with continuous
// implied volatilities for the dates of the chart's daily bars (civm 0.30
// rising 0.001 a day, cciv 0.02 above it, cpiv 0.02 below), leaving out the
// dates a test names.

#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "platform/window/Application.h"
#include "studies/classic/CivDataPath.h"
#include "studies/framework/StudyChartPane.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/dataservice/DataServiceFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include <cmath>
#include <set>
#include <string>

namespace studytest
{
class CivRoadTest : public DataServiceFixture
{
protected:
    static constexpr int kBars = 60;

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
        SetCivRequestClient(client.get());
        service.SetBuilder("/data/groupstrength",
                           [this](const FakeDataServiceCall& call) { return Reply(call); });
    }

    void TearDown() override
    {
        // Requests still in flight end before the client goes.
        if (client)
            client->WaitForQueuedRequests();
        SetCivRequestClient(nullptr);
        DataServiceFixture::TearDown();
    }

    // The CIV of a code on the day `day` bars after the first bar.
    static double Civ(const std::string& code, int day)
    {
        const double mean = 0.30 + 0.001 * day;
        if (code == "cciv")
            return mean + 0.02;
        if (code == "cpiv")
            return mean - 0.02;
        return mean;
    }

    static std::int32_t DayTime(int day) { return chart_test::DailyBars(day + 1).back().time; }

    Json::Value Reply(const FakeDataServiceCall& call)
    {
        Json::Value data(Json::objectValue);
        for (int day = 0; day < kBars + 5; ++day)
        {
            if (missingDays.count(day) != 0)
                continue;
            Json::Value values(Json::objectValue);
            for (const std::string& code : {std::string("civm"), std::string("cciv"), std::string("cpiv")})
                values[code] = Civ(code, day);
            data[std::to_string(ToYyyymmdd(DayTime(day)))] = values;
        }
        Json::Value entries(Json::arrayValue);
        for (const std::string& symbol : call.GetAll("Symbols"))
        {
            Json::Value entry(Json::objectValue);
            entry["Symbol"] = symbol;
            entry["Data"] = data;
            entries.append(entry);
        }
        Json::Value reply(Json::objectValue);
        reply["GroupStrength"] = entries;
        return reply;
    }

    // The chart window on "IBM" with its daily bars loaded.
    void OpenChart(Chart& chart)
    {
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        feed.SetHistory("IBM", chart_test::DailyBars(kBars));
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
    }

    // Pumps the user-interface thread until the service was asked `calls`
    // times and every queued request has finished.
    void SettleRequests(int calls)
    {
        uitest::PumpUntil([&] { return service.CountCalls("/data/groupstrength") >= calls; }, 5000);
        client->WaitForQueuedRequests();
        uitest::Pump(50);
    }

    chart_test::InstalledFeed feed;
    std::set<int> missingDays;
};
} // namespace studytest
