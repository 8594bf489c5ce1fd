#pragma once
// The one client of the maker's data and authorization service: the session
// of the logged-in user, the service's hosts with their failure bookkeeping,
// and every call, one JSON request over verified HTTPS with failover from host
// to host, run on the caller's thread or on one of the client's own call threads
// (completions then run on that thread).

#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/TaskGroup.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CEncrypter;
class CEvent;
class CSettingsStore;
class CDataServiceRequest;
class CLoginRequest;
class CLoginResponse;
class IDataServiceTable;

// Settings (section, names and defaults) of the service's built-in host. The
// defaults are placeholders: the real values belong to the service operator.
inline constexpr const char* DATASERVICE_SECTION = "DataService";
inline constexpr const char* DATASERVICE_HOST = "Host";
inline constexpr const char* DATASERVICE_PORT = "Port";
inline constexpr const char* DATASERVICE_APPLICATION_KEY = "ApplicationKey";
inline constexpr const char* DATASERVICE_DEFAULT_HOST = "dataservice-host-not-configured.invalid";
inline constexpr int DATASERVICE_DEFAULT_PORT = 443;
inline constexpr const char* DATASERVICE_DEFAULT_APPLICATION_KEY = "00000000000000000000000000000000";
// Key and initialisation vector of the remembered password (16 characters
// each). Builds that must read each other's passcodes share these values.
inline constexpr const char* DATASERVICE_PASSCODE_KEY = "PasscodeKey";
inline constexpr const char* DATASERVICE_PASSCODE_VECTOR = "PasscodeVector";
inline constexpr const char* DATASERVICE_DEFAULT_PASSCODE_KEY = "Kv7Qv2mR9tLx4wPa";
inline constexpr const char* DATASERVICE_DEFAULT_PASSCODE_VECTOR = "Zp3Hn8Wc1Ye6uTb5";

// The remembered credentials: the user name in the clear, the password only
// encrypted. "password" is the clear-text form of earlier versions: it is
// read once, moved into "passcode" and deleted, and never written.
inline constexpr const char* MEMBERSHIP_SECTION = "Membership";
inline constexpr const char* MEMBERSHIP_USERNAME = "username";
inline constexpr const char* MEMBERSHIP_PASSCODE = "passcode";
inline constexpr const char* MEMBERSHIP_LEGACY_PASSWORD = "password";
// The most bytes of a reply body, as received and once inflated; a longer reply
// fails as one cut short. A value below 1 keeps the default.
inline constexpr const char* DATASERVICE_REPLY_LIMIT = "ReplyLimitBytes";
inline constexpr int DATASERVICE_DEFAULT_REPLY_LIMIT = 64 << 20;
// Hosts a host list (the login reply's, "hosts.json") adds at most besides the
// built-in one; repeated hosts count once.
inline constexpr std::size_t DATASERVICE_MAX_LISTED_HOSTS = 16;

// String-table entries read at construction.
inline constexpr unsigned IDS_PRODUCT_CODE = 121;
inline constexpr unsigned IDS_PROGRAM_VERSION = 129;

struct DataServiceEndpoint
{
    std::string host; // plain host name, without scheme or port
    std::uint8_t builtIn = 0;
    std::int32_t priority = 0; // -1 for the built-in host
    std::int32_t failures = 0;
    std::int32_t lastUse = 0; // use counter at the last choice; 0 = never
};

// Where the client finds what it depends on; empty members take the program's own.
struct DataServiceEnvironment
{
    CSettingsStore* settings = nullptr;       // null: GetAppSettings()
    std::string userFolder;                   // where "hosts.json" lives; empty: GetUserFolder()
    std::function<std::uint64_t()> tickCount; // null: GetTickCount64
    std::function<int()> random;              // host priorities; null: a generator seeded with the tick count
};

// True for a host name or IPv4 address alone: letters, digits, '-' and '.',
// nothing that could add a scheme, credentials, a port or a path.
bool IsPlainHostName(const std::string& host);

// The login's error code for a reply that accepted the user but started no
// session (no "Token"): the user may try again.
inline constexpr int LOGIN_NO_SESSION = -10;

// The result a queued call's owner receives when the call, or its reply step,
// threw instead of finishing.
inline constexpr int DATASERVICE_CALL_FAILED = -9;

class DataServiceClient
{
public:
    static DataServiceClient& GetInstance();

    explicit DataServiceClient(DataServiceEnvironment environment = {});
    ~DataServiceClient();
    DataServiceClient(const DataServiceClient&) = delete;
    DataServiceClient& operator=(const DataServiceClient&) = delete;

    // verb: HttpVerb index; body: null for none; cancel: tested before each
    // attempt and while one runs; timeoutMs: -1 for the defaults. Result: the
    // HTTP status of the last attempt, or -1 connect, -2 open, -3 send (also
    // for a bearer that holds CR or LF, which is never sent), -4 no (complete)
    // response, -5 reply not JSON or null (a success status with an empty body
    // included), -8 cancelled.
    int Execute(int verb, const std::string& path, const Json::Value* body, const std::string& bearer,
                std::shared_ptr<CEvent> cancel, Json::Value& reply, int timeoutMs);

    // Failover bookkeeping.
    void PickEndpoint(std::string& host);
    void MarkEndpointFailed(const std::string& host);
    void ResetEndpoints();
    void LoadEndpoints();
    void SetEndpoints(const Json::Value& hosts);
    void SaveEndpoints();
    std::string GetHostsFilePath() const;
    std::vector<DataServiceEndpoint> GetEndpoints() const;
    bool IsHostsFileKept() const { return keepHostsFile_ != 0; }

    // Queued calls: each returns at once; the call and then the completion run
    // on a worker thread of the client's task group. A call that throws (its
    // reply step included) is reported and ends for its owner as a failure with
    // the result DATASERVICE_CALL_FAILED: a request's status or reply step
    // runs again with it; a table's reply step gets it and then the completion
    // runs; a login gets the error response and then its completion. A table's
    // or a login's completion that throws is reported and not called again:
    // its owner has heard back. The calls queued behind go on either way; a
    // cancelled call still reports nothing.
    void RequestLogin(std::shared_ptr<CLoginRequest> request);
    void RequestEarnings(std::shared_ptr<CDataServiceRequest> request);
    void RequestHeatMap(std::shared_ptr<CDataServiceRequest> request);
    void RequestGroupStrength(std::shared_ptr<CDataServiceRequest> request);
    // The two directory requests need a completion; false (nothing queued) without one.
    bool RequestGroupSectors(std::function<void()> completion);
    bool RequestSymbolList(std::function<void()> completion);
    // Synchronous on the caller's thread, without cancel event.
    void ExecuteRequest(CDataServiceRequest& request);
    // With the request's own cancel event; a cancelled call reports nothing.
    void RequestOptionsHistorical(std::shared_ptr<CDataServiceRequest> request, bool asynchronous);
    void Logout();
    // Waits until every queued call has finished; the waiting thread may run
    // some of them itself. Never throws: each call's failure went to its owner.
    void WaitForQueuedRequests();
    // Ends the client's network work for good: exchanges running are cancelled, calls queued
    // are dropped, and every later call fails at once as cancelled; returns once the running
    // calls have ended. Run by the destructor, and by the program's exit before the libraries
    // go. Never throws.
    void Shutdown();
    // Takes calls again after a Shutdown: a program started again in the same process.
    void Reopen();

    // The login reply (status 200) into the session and the response. An
    // acceptance without a session token is turned into the failure
    // LOGIN_NO_SESSION and leaves the session and the hosts untouched.
    void ParseLoginReply(const Json::Value& reply, CLoginResponse& response);

    // The modal login dialog: IDOK accepted, IDCANCEL cancelled, 3 "Update
    // Now". When the user name or the password is empty, both come from the
    // remembered credentials. UI thread only.
    int Login(bool showReleaseNotes, bool automaticLogin, std::string userName, std::string password);
    // The remembered credentials; `saved` is set. A clear-text password of an
    // earlier version is moved into the encrypted form here. A passcode that
    // does not decrypt gives an empty password.
    void LoadSavedCredentials(std::string& userName, std::string& password, bool& saved);
    // After a confirmed login: the session's credentials and environment,
    // and the remembered user name and encrypted password (an empty passcode
    // when encryption failed). A clear-text password of an earlier version is
    // deleted only once the passcode reads back; so is the one moved by
    // LoadSavedCredentials. A configured key or vector shorter than 16 bytes is
    // first replaced by a fresh random one.
    void StoreCredentials(const std::string& userName, const std::string& password, bool liveEnvironment);

    // The tables the directory requests fill, installed by their owners.
    void SetSymbolListTable(IDataServiceTable* table);
    void SetGroupSectorTable(IDataServiceTable* table);
    // Receives the earliest as-of date of a login reply (local seconds).
    void SetEarliestDateSink(std::function<void(std::int32_t)> sink);

    // Session. The user name and password are set by the login once it is
    // confirmed; they and the tokens are never written to any log.
    void SetUserCredentials(const std::string& userName, const std::string& password, bool liveEnvironment);
    std::string GetUserName() const;
    std::string GetPassword() const;
    std::string GetSessionToken() const;
    std::string GetDataBearerToken() const;
    const std::string& GetProductCode() const { return productCode_; }
    const std::string& GetProgramVersion() const { return programVersion_; }
    bool IsLiveEnvironment() const { return liveEnvironment_.load(); }
    bool GetOpenDefaultPage() const { return openDefaultPage_.load(); }
    void SetOpenDefaultPage(bool open) { openDefaultPage_.store(open); }

private:
    struct Attempt;
    void RunAttempt(Attempt& attempt);
    void RunDataCall(CDataServiceRequest& request);
    void QueueDataCall(std::shared_ptr<CDataServiceRequest> request);
    void RunLogin(CLoginRequest& request, bool& completing);
    static void SetLoginFailure(CLoginResponse& response, int result);
    void RunTable(IDataServiceTable* table);
    void QueueTable(IDataServiceTable* table, std::function<void()> completion);
    void ResetFailures(const std::string& host);
    void AppendHosts(const Json::Value& hosts);
    void SeedRandom();
    int NextRandom();
    std::uint64_t Ticks() const;
    CSettingsStore& Settings() const;
    // A configured passcode key or vector too short to use is replaced by a fresh
    // random one in the settings; false when none could be made or stored.
    bool ReplaceUnusablePasscodeKey();
    // Encrypts and stores the password (an empty passcode when encryption fails);
    // true only when the stored passcode decrypts back to the password.
    bool WritePasscode(const std::string& password);

    DataServiceEnvironment environment_;
    std::unique_ptr<CEncrypter> encrypter_;
    std::uint8_t keepHostsFile_ = 0;
    std::vector<DataServiceEndpoint> endpoints_;
    std::uint32_t currentEndpoint_ = 0;
    std::atomic<std::int32_t> useCounter_{0};
    std::uint64_t lastFailureTime_ = 0;
    std::atomic<bool> openDefaultPage_{true};
    std::string productCode_;
    std::string programVersion_;
    std::string applicationKey_;
    std::string builtInHost_;
    int port_ = DATASERVICE_DEFAULT_PORT;
    std::size_t replyLimit_ = DATASERVICE_DEFAULT_REPLY_LIMIT;
    std::uint32_t randomState_ = 1;

    // Leaves of the program's lock order: nothing else is taken under either, and neither is
    // held across a request.
    mutable lockorder::OrderedLock endpointLock_{lockorder::RANK_LEAF, 0, "the data service's hosts"};
    mutable lockorder::OrderedLock sessionLock_{lockorder::RANK_LEAF, 0, "the data service's session"};
    std::string dataBearerToken_;
    std::string sessionToken_;
    std::string userName_;
    std::string password_;
    std::atomic<bool> liveEnvironment_{false};

    IDataServiceTable* symbolListTable_ = nullptr;
    IDataServiceTable* groupSectorTable_ = nullptr;
    std::function<void(std::int32_t)> earliestDateSink_;

    // Holds a call's cancel event among the running ones for the call's length; a call
    // that starts once the client is shutting down is not admitted.
    class RunningCall
    {
    public:
        RunningCall(DataServiceClient& client, std::shared_ptr<CEvent> cancel);
        ~RunningCall();
        RunningCall(const RunningCall&) = delete;
        RunningCall& operator=(const RunningCall&) = delete;
        bool Admitted() const { return admitted_; }

    private:
        DataServiceClient& client_;
        std::shared_ptr<CEvent> cancel_;
        bool admitted_ = false;
    };

    // The cancel events of the exchanges running now, signalled by Shutdown.
    lockorder::OrderedLock runningLock_{lockorder::RANK_LEAF, 0, "the data service's running calls"};
    std::vector<std::shared_ptr<CEvent>> runningCalls_;
    std::atomic<bool> stopping_{false};

    // Last, so that it is gone (its chores finished) before the rest. Calls wait on the
    // network, so they get threads of their own rather than a share of the cores: one call
    // that hangs never holds up the others.
    CWaitingTaskGroup tasks_;
};
