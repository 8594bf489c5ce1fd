#pragma once
// The fuzz entry of what the data service and the user folder hand the
// program, shared by the libFuzzer target and the unit test that runs it on
// seeded inputs. Every input is read three ways: as a reply body (the login
// reply and the historical-options reply parsers), and as "hosts.json". The
// oracle: nothing throws or crashes, a text either parses or is refused, and
// the host list stays a short list of distinct plain host names behind the
// built-in host.

#include "core/data/OptionsHistoricalRequest.h"
#include "core/util/InterestRate.h"
#include "core/util/JsonAccess.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/LoginRequest.h"
#include "platform/system/Settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <unistd.h>

namespace dataservice_fuzz
{
[[noreturn]] inline void CheckFailed(const char* what)
{
    std::fprintf(stderr, "data-service input check failed: %s\n", what);
    std::abort();
}

#define DATASERVICE_FUZZ_CHECK(condition)                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
            ::dataservice_fuzz::CheckFailed(#condition);                                                     \
    } while (0)

// A client of its own, whose settings and user folder live in a scratch folder
// (in memory where the system offers it) that goes with the scratch.
class Scratch
{
public:
    Scratch()
    {
        std::error_code ec;
        const std::filesystem::path memory("/dev/shm");
        const auto base =
            std::filesystem::is_directory(memory, ec) ? memory : std::filesystem::temp_directory_path();
        folder = (base / ("dataservice-fuzz-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder, ec);
        settings = std::make_unique<CSettingsStore>(folder + "/settings.ini");
        settings->WriteProfileString(DATASERVICE_SECTION, DATASERVICE_HOST, "builtin.invalid");
        DataServiceEnvironment environment;
        environment.settings = settings.get();
        environment.userFolder = folder;
        environment.tickCount = [] { return std::uint64_t(1000); };
        environment.random = [] { return 7; };
        client = std::make_unique<DataServiceClient>(environment);
    }
    ~Scratch()
    {
        client.reset();
        settings.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string folder;
    std::unique_ptr<CSettingsStore> settings;
    std::unique_ptr<DataServiceClient> client;
};

inline void CheckEndpoints(const DataServiceClient& client)
{
    const std::vector<DataServiceEndpoint> endpoints = client.GetEndpoints();
    DATASERVICE_FUZZ_CHECK(!endpoints.empty() && endpoints[0].builtIn == 1);
    DATASERVICE_FUZZ_CHECK(endpoints.size() <= 1 + DATASERVICE_MAX_LISTED_HOSTS);
    std::set<std::string> seen;
    for (const DataServiceEndpoint& endpoint : endpoints)
    {
        DATASERVICE_FUZZ_CHECK(seen.insert(endpoint.host).second);
        DATASERVICE_FUZZ_CHECK(endpoint.builtIn == 1 || IsPlainHostName(endpoint.host));
    }
}

inline void CheckReply(DataServiceClient& client, const std::string& text)
{
    Json::Value reply;
    if (!ParseJsonText(text, reply))
    {
        DATASERVICE_FUZZ_CHECK(reply.isNull()); // a refused text leaves nothing behind
        return;
    }
    DATASERVICE_FUZZ_CHECK(!reply.isNull());
    CLoginResponse login;
    client.ParseLoginReply(reply, login);
    DATASERVICE_FUZZ_CHECK(login.replied == 1);
    CheckEndpoints(client);

    auto response = std::make_shared<COptionsHistoricalResponse>();
    COptionsHistoricalRequest request(response, nullptr, std::string(), nullptr);
    request.ParseReply(reply);
    DATASERVICE_FUZZ_CHECK(response->ok == reply.isObject());
    const OptionsHistoricalBars bars = ParseOptionsHistoricalBars(reply);
    DATASERVICE_FUZZ_CHECK(bars.size() == (reply.isArray() ? reply.size() : 0u));
}

inline void CheckHostsFile(DataServiceClient& client, const std::string& folder, const std::string& text)
{
    std::ofstream(folder + "/hosts.json", std::ios::binary | std::ios::trunc) << text;
    client.ResetEndpoints();
    client.LoadEndpoints();
    CheckEndpoints(client);
}

// The client opens the process-wide HTTP session for as long as it lives, so a
// unit test keeps its scratch only for the test's own span.
inline int DataServiceFuzzInput(Scratch& scratch, const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The login reply sets the process-wide interest rate; it is put back.
    const double rate = GetInterestRatePercent();
    CheckReply(*scratch.client, text);
    SetInterestRatePercent(rate);
    CheckHostsFile(*scratch.client, scratch.folder, text);
    return 0;
}
} // namespace dataservice_fuzz
