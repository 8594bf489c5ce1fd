/*
 * SetUp starts the fake service and writes its address, port and key into a settings file in a
 * fresh temporary folder. MakeClient then builds the client from those settings, and has to run
 * before Get, which goes through the stored client. StartSession hands the client a ready-made
 * login reply, so data calls carry tokens without a login call.
 */
#pragma once
// A data-service client pointed at the fake service: its own settings file and
// user folder, a tick counter the test moves, and host priorities it chooses.

#include "dataservice/DataServiceClient.h"
#include "dataservice/LoginRequest.h"
#include "platform/system/HttpClient.h"
#include "platform/paint/Resources.h"
#include "platform/system/Settings.h"
#include "tests/peers/FakeDataService.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

class DataServiceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string that outlives the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-dataservice-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        ASSERT_TRUE(service.Start());
        SetHttpExtraCaFile(service.CaFile());
        RegisterString(IDS_PRODUCT_CODE, service.productCode);
        RegisterString(IDS_PROGRAM_VERSION, "7.1.0");
        settings = std::make_unique<CSettingsStore>(folder + "/settings.ini");
        settings->WriteProfileString(DATASERVICE_SECTION, DATASERVICE_HOST, "127.0.0.1");
        settings->WriteProfileInt(DATASERVICE_SECTION, DATASERVICE_PORT, service.Port());
        settings->WriteProfileString(DATASERVICE_SECTION, DATASERVICE_APPLICATION_KEY,
                                     service.applicationKey);
    }

    void TearDown() override
    {
        // The client goes first: it was given a raw pointer to the settings and callbacks that
        // capture this fixture.
        client.reset();
        service.Stop();
        SetHttpExtraCaFile("");
        std::error_code ignored;
        // The error_code overloads keep a missing hosts.json, or a failed removal, from throwing
        // out of TearDown.
        std::filesystem::permissions(folder + "/hosts.json", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder, ignored);
    }

    DataServiceClient& MakeClient()
    {
        DataServiceEnvironment environment;
        environment.settings = settings.get();
        environment.userFolder = folder;
        environment.tickCount = [this] { return ticks.load(); };
        // Draws are taken from the front of the queue, and an empty queue gives 0: with priorities
        // {5, 2} the draws are 5, 2, 0, 0.
        environment.random = [this]
        {
            std::lock_guard<std::mutex> guard(randomLock);
            if (priorities.empty())
                return 0;
            int next = priorities.front();
            priorities.pop_front();
            return next;
        };
        // A second call destroys the earlier client, so references returned before it no longer
        // hold.
        client = std::make_unique<DataServiceClient>(environment);
        return *client;
    }

    void WriteHostsFile(const std::string& json)
    {
        // Opening truncates the old text, and the temporary stream closes at the end of the
        // statement, so the file is complete on return.
        std::ofstream(folder + "/hosts.json", std::ios::binary) << json;
    }

    std::string ReadHostsFile() const
    {
        // A file that can't be opened reads as an empty string.
        std::ifstream in(folder + "/hosts.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The session the login would leave behind.
    void StartSession(DataServiceClient& target)
    {
        target.SetUserCredentials(service.userName, service.password, false);
        Json::Value reply(Json::objectValue);
        reply["Error"] = 0;
        reply["Token"] = service.sessionToken;
        reply["DataBearerToken"] = service.dataBearerToken;
        CLoginResponse response;
        target.ParseLoginReply(reply, response);
    }

    // A data call with the session's common query.
    int Get(const std::string& path, Json::Value& reply)
    {
        // The path must come without a query, since the '?' is added here, and the values are
        // joined without escaping.
        std::string url = path + "?username=" + service.userName + "&token=" + service.sessionToken +
                          "&productcode=" + service.productCode;
        return client->Execute(HTTP_VERB_GET, url, nullptr, service.dataBearerToken, nullptr, reply, -1);
    }

    std::vector<std::string> HostsCalled() const
    {
        std::vector<std::string> hosts;
        for (const FakeDataServiceCall& call : service.Calls())
            hosts.push_back(call.host);
        return hosts;
    }

    std::string folder;
    FakeDataService service;
    std::unique_ptr<CSettingsStore> settings;
    std::unique_ptr<DataServiceClient> client;
    std::atomic<std::uint64_t> ticks{1000000};
    std::mutex randomLock;
    std::deque<int> priorities;
};
