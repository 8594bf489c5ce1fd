#pragma once
// A stand-in for the maker's data and authorization service on 127.0.0.1 over
// HTTPS (certificate of the shared test authority). It serves the login, the
// logout and the "/data/..." endpoints from small synthetic data, checks the
// common query (username, token, productcode) and the bearer token as the
// real service does, and can misbehave on demand: 500 with a JSON or an HTML
// body, gzip and damaged gzip bodies, replies cut short, slow replies and
// dropped connections, for every host or only for one Host header.
//
// Endpoints are a table of path -> reply builder: add a path with SetBuilder,
// or fix one reply with SetReply.

#include "tests/peers/TestHttpServer.h"

#include <functional>
#include <json/json.h>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One call as the reply builders see it.
struct FakeDataServiceCall
{
    std::string host; // the Host header without the port
    std::string path;
    std::vector<std::pair<std::string, std::string>> query; // decoded, in order
    Json::Value body;                                       // parsed JSON body, null when none

    // The first value of a key; empty when absent.
    std::string Get(const std::string& key) const;
    // Every value of a key, in order.
    std::vector<std::string> GetAll(const std::string& key) const;
    bool Has(const std::string& key) const;
};

enum class FakeFault
{
    None,
    Json500,           // status 500 with a JSON body
    Html500,           // status 500 with an HTML page
    Gzip,              // the right reply, gzip-compressed
    TruncatedGzip,     // a gzip stream cut in half (its length announced honestly)
    CutShort,          // more bytes announced than sent
    EmptyBody,         // status 200 without a body
    CloseWithoutReply, // the connection ends before any reply
    RawBody,           // status 200 with rawBody as it stands
};

// How a served file is sent.
enum class FakeFileMode
{
    Whole,    // the bytes with their length
    NoLength, // the bytes without a length: the end of the connection ends them
    CutShort, // the length of the whole, then half the bytes and the end
    Slow,     // half the bytes, then a pause of slowPauseMs (Stop ends it), then the rest
};

// One stock of the symbol list, and one entry of the group/sector directory, written in the
// service's shape; the fake's own answers and the demo market's share them.
struct FakeSymbolListEntry
{
    std::string symbol;
    std::string name;
    int group = 0;
    int sector = 0;
    std::string groupIndex;
    std::string sectorIndex;
    std::string exchange = "NYSE";
    bool optionable = false;
};
Json::Value FakeSymbolListRecord(const FakeSymbolListEntry& entry);

struct FakeDirectoryEntry
{
    int group = 0;
    int sector = 0; // 1 for a sector
    std::string symbol;
    std::string name;
};
// The group/sector reply: the market as its root, then every entry.
Json::Value FakeGroupSectorReply(const std::vector<FakeDirectoryEntry>& entries);

class FakeDataService
{
public:
    using Builder = std::function<Json::Value(const FakeDataServiceCall&)>;

    FakeDataService();
    ~FakeDataService();
    FakeDataService(const FakeDataService&) = delete;
    FakeDataService& operator=(const FakeDataService&) = delete;

    bool Start();
    void Stop();
    int Port() const { return server_.Port(); }
    // The authority to trust (SetHttpExtraCaFile) to reach the service.
    const std::string& CaFile() const;
    // A loopback port on which connections are refused.
    static int RefusingPort() { return TestHttpServer::ClosedPort(); }

    // What the service expects and hands out. Change before the calls that use them.
    std::string applicationKey = "0123456789abcdef0123456789abcdef";
    std::string productCode = "KVTEST";
    std::string userName = "tester";
    std::string password = "secret";
    std::string sessionToken = "session-token-1";
    std::string dataBearerToken = "data-bearer-1";
    Json::Value loginHosts; // "HostFile"/"endpoints" of the login reply; null: no "HostFile"
    std::string lookbackMaximum = "2015-01-02";
    double libor3m = 5.25;
    int symbolListVersion = 13;
    std::string rawBody; // the body of FakeFault::RawBody

    // host: the Host header's name ("127.0.0.1", "localhost", ...); empty: every host.
    void SetFault(FakeFault fault, const std::string& host = {});
    void SetDelay(int ms, const std::string& host = {});
    void ClearFaults();

    // Called for every call before it is answered (on the server's thread).
    void SetObserver(std::function<void(const FakeDataServiceCall&)> observer);

    // A file anyone may fetch (downloads carry no session), sent as `mode` says.
    void ServeFile(const std::string& path, std::string bytes, FakeFileMode mode = FakeFileMode::Whole);
    int slowPauseMs = 30000;

    void SetBuilder(const std::string& path, Builder builder);
    void SetReply(const std::string& path, const Json::Value& reply);

    // Requests served so far, in order of arrival.
    std::vector<TestHttpRequest> Requests() const { return server_.Requests(); }
    std::vector<FakeDataServiceCall> Calls() const;
    int CountCalls(const std::string& path) const;

    static FakeDataServiceCall Decode(const TestHttpRequest& request);

private:
    TestHttpResponse Serve(const std::string& path, const TestHttpRequest& request);
    bool Authorized(const FakeDataServiceCall& call, const TestHttpRequest& request) const;
    void InstallBuilders();
    static std::string JsonText(const Json::Value& object, const char* key);

    TestHttpServer server_;
    mutable std::mutex lock_;
    std::map<std::string, Builder> builders_;
    std::map<std::string, FakeFault> faults_; // by host; "" for every host
    std::map<std::string, int> delays_;
    std::function<void(const FakeDataServiceCall&)> observer_;
};
