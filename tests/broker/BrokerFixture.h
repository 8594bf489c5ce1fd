/*
 * Starts a loopback broker for each test and builds, on request, a feed that talks to it. SetUp
 * starts the broker before anything else, because the CA file and the port in Settings come from
 * it; MakeFeed then creates the feed and hooks up its status callback. Status reports and debug
 * lines land in vectors guarded by recordLock, which tests read as copies through the accessors.
 */
#pragma once
// A broker feed pointed at the fake broker: the gateway is the fake on loopback, its test
// authority is trusted, the access token is the one the fake expects, and the feed's status
// reports and diagnostics are recorded.

#include "broker/DebugOutput.h"
#include "broker/TavroFeed.h"
#include "platform/system/HttpClient.h"
#include "tests/peers/FakeBroker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class BrokerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(broker.Start());
        SetHttpExtraCaFile(broker.CaFile());
        SetDebugOutputSink(
            [this](const std::string& line)
            {
                std::lock_guard guard(recordLock);
                debugLines.push_back(line);
                // With the variable set, each line is also echoed with a millisecond clock that
                // wraps every 100 seconds.
                if (std::getenv("KV_BROKER_TRACE"))
                    std::fprintf(
                        stderr, "%lld %s",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now().time_since_epoch())
                                                   .count() %
                                               100000),
                        line.c_str());
            });
    }

    void TearDown() override
    {
        // The feed goes first, while the broker still runs and the debug sink, whose lambda holds
        // this fixture, is still in place.
        feed.reset();
        broker.Stop();
        SetDebugOutputSink(nullptr);
        SetHttpExtraCaFile("");
    }

    BrokerSettings Settings() const
    {
        BrokerSettings settings;
        settings.gatewayHost = "127.0.0.1";
        settings.streamingHost = "127.0.0.1";
        settings.port = broker.Port();
        settings.streamingPort = broker.Port();
        return settings;
    }

    CTavroFeed& MakeFeed() { return MakeFeed(Settings()); }

    // A second call replaces the feed, so a reference from an earlier call dangles.
    CTavroFeed& MakeFeed(const BrokerSettings& settings)
    {
        feed = std::make_unique<CTavroFeed>(settings);
        feed->SetAccessToken(broker.tokenType, broker.accessToken);
        feed->SetStatusCallback(
            [this](int code, const char* text)
            {
                std::lock_guard guard(recordLock);
                statuses.emplace_back(code, text ? text : "");
            });
        return *feed;
    }

    std::vector<std::pair<int, std::string>> Statuses()
    {
        std::lock_guard guard(recordLock);
        return statuses;
    }

    // Compares whole lines, so the expected text needs the line's own ending, such as \r\n.
    bool Logged(const std::string& line)
    {
        std::lock_guard guard(recordLock);
        return std::find(debugLines.begin(), debugLines.end(), line) != debugLines.end();
    }

    std::vector<std::string> DebugLines()
    {
        std::lock_guard guard(recordLock);
        return debugLines;
    }

    FakeBroker broker;
    std::unique_ptr<CTavroFeed> feed;
    std::mutex recordLock;
    std::vector<std::pair<int, std::string>> statuses;
    std::vector<std::string> debugLines;
};
