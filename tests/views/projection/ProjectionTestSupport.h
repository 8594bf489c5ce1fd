#pragma once
// A chart on the fake feed for the projection tests: daily bars of one
// symbol loaded into a chart state, with helpers for bar times; and the
// data service's leg histories answered by a fake.

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "dataservice/DataServiceClient.h"
#include "platform/system/Settings.h"
#include "studies/classic/CivDataPath.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/TempFolder.h"
#include "views/projection/LegIVHistory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace projtest
{
inline std::int32_t Day(int i)
{
    return MakeLocalTime(2024, 1, 2, 0, 0, 0) + i * 86400;
}

// n daily bars closing at 100 + i.
inline std::vector<CFakeFeed::Bar> Rising(int n, int firstDay = 0)
{
    std::vector<CFakeFeed::Bar> bars;
    for (int i = 0; i < n; ++i)
    {
        const double close = 100.0 + i;
        bars.push_back({Day(firstDay + i), close, close + 1, close - 1, close, 1000.0, 10.0});
    }
    return bars;
}

class ProjectionFeed : public CFakeFeed
{
public:
    ProjectionFeed() { SetDataFeed(this); }
    ~ProjectionFeed() override { SetDataFeed(nullptr); }
};

// While it lives, every leg history made gets this in place of the program's
// data service: requests are kept with their completions for the test to
// answer, under the fake's user name. No request leaves the process.
class FakeLegIVService
{
public:
    struct Started
    {
        HistoricalLegIVRequest request;
        LegIVHistory::Completion completion;
        std::shared_ptr<int> handle; // released when the history detaches the request
    };

    FakeLegIVService()
    {
        LegIVHistory::SetServicesSource([this] { return Services(); });
    }
    ~FakeLegIVService() { LegIVHistory::SetServicesSource(nullptr); }
    FakeLegIVService(const FakeLegIVService&) = delete;
    FakeLegIVService& operator=(const FakeLegIVService&) = delete;

    LegIVHistory::Services Services()
    {
        LegIVHistory::Services services;
        services.starter = [this](const HistoricalLegIVRequest& request, LegIVHistory::Completion done)
        {
            auto handle = std::make_shared<int>(0);
            started.push_back({request, std::move(done), handle});
            return std::shared_ptr<void>(handle);
        };
        services.userName = [this] { return userName; };
        return services;
    }

    std::string userName = "projection-test-user";
    std::vector<Started> started; // UI thread: histories start their requests there
};

// While it lives, the charts' volatility series (the probability envelope's, the volatility
// range's) are asked of a client of the test's own, closed before any call: no request
// reaches the network or the program's own client.
class ClosedCivClient
{
public:
    ClosedCivClient()
    {
        DataServiceEnvironment environment;
        environment.settings = &m_settings;
        environment.userFolder = m_folder.path.string();
        m_client = std::make_unique<DataServiceClient>(environment);
        m_client->Shutdown();
        SetCivRequestClient(m_client.get());
    }
    ~ClosedCivClient() { SetCivRequestClient(nullptr); }
    ClosedCivClient(const ClosedCivClient&) = delete;
    ClosedCivClient& operator=(const ClosedCivClient&) = delete;

private:
    testsupport::TempFolder m_folder{"kv-projection-service-"};
    CSettingsStore m_settings{(m_folder.path / "settings.ini").string()};
    std::unique_ptr<DataServiceClient> m_client;
};

// A chart state that has loaded `symbol`'s bars.
class ProjectionChartFixture : public testing::Test
{
protected:
    void LoadChart(const std::string& symbol, std::vector<CFakeFeed::Bar> bars)
    {
        feed.SetHistory(symbol, std::move(bars));
        ASSERT_TRUE(chart.LoadSymbol(symbol, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_NE(chart.GetDataSet(), nullptr);
    }

    // First: they outlive every study of the test.
    ClosedCivClient civClient;
    FakeLegIVService legIVService;
    ProjectionFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
};
} // namespace projtest
