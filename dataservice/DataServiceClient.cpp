/*
 * Runs the calls to the data service over HTTPS and keeps the session they need. A request method
 * queues a chore on the worker pool; the chore builds its path from the session, Execute tries
 * hosts in turn, RunAttempt makes one exchange and parses the JSON, and the status goes back to
 * the request. A login comes first, as its reply supplies the tokens and a new host list. Session
 * values, hosts and running calls each have their own lock. Shutdown cancels what runs and turns
 * new calls away until Reopen.
 */
#include "dataservice/DataServiceClient.h"

#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "core/util/JsonAccess.h"
#include "core/util/UserFolder.h"
#include "dataservice/DataServiceRequest.h"
#include "dataservice/Encrypter.h"
#include "dataservice/HttpRequest.h"
#include "dataservice/LoginRequest.h"
#include "platform/paint/Resources.h"
#include "platform/system/Crypto.h"
#include "platform/system/Event.h"
#include "platform/system/Folders.h"
#include "platform/system/Settings.h"
#include "platform/system/WorkerThread.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

namespace dataservice_detail
{
constexpr std::uint64_t kFailureResetMs = 60000;
// Multiplied by the number of hosts to give the attempts of one call; PickEndpoint decides how
// they fall on the hosts.
constexpr int kAttemptsPerHost = 4;
// Calls in flight at once: at least a few on any machine, as each mostly waits on the
// network, and never more than a small bound.
constexpr int kMinCallThreads = 4;
constexpr int kMaxCallThreads = 8;

// The runtime may report 0 cores when it cannot tell; the clamp turns that into 4. A machine with
// 16 gets 8.
int CallThreads()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, kMinCallThreads, kMaxCallThreads);
}

// Polls without waiting. No event counts as not signalled, so requests without a cancel event can
// be passed as they are.
bool IsSignalled(const std::shared_ptr<CEvent>& event)
{
    return event && event->Wait(0) == WAIT_OBJECT_0;
}

// "hosts.json" holds a short list; anything much longer is no host file of ours.
constexpr std::uintmax_t kHostsFileLimit = 1 << 20;

std::string WriteCompact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

const Json::Value& Member(const Json::Value& object, const char* key)
{
    return JsonMember(object, key);
}

// "%Y-%m-%d" (anything after it ignored); 1 January 2011 when it does not read.
std::int32_t EarliestDateOf(const Json::Value& reply)
{
    std::string text = JsonGetString(reply, "OptionsLookbackMaximum");
    int year = 0;
    int month = 0;
    int day = 0;
    std::int32_t date = -1;
    // All three numbers must be read and be in range. A date that MakeLocalTime answers with -1
    // falls back in the same way as an unreadable one.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &year, &month, &day) == 3 && month >= 1 && month <= 12 &&
        day >= 1 && day <= 31)
        date = MakeLocalTime(year, month, day, 0, 0, 0);
    return date == -1 ? MakeLocalTime(2011, 1, 1, 0, 0, 0) : date;
}
} // namespace dataservice_detail

// Accepts letters, digits, '-' and '.', up to the 253 characters a DNS name can have. A port, a
// path or a user part needs a character outside this set, so "host:8080" and "host/x" are refused;
// the port comes from the settings alone.
bool IsPlainHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    for (unsigned char c : host)
    {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// One attempt's input and outcome.
struct DataServiceClient::Attempt
{
    std::string host;
    int verb = 0;
    // These pointers borrow texts that belong to Execute, so an Attempt must not outlive the loop
    // pass that fills it.
    const std::string* path = nullptr;
    const std::string* headers = nullptr;
    const std::string* body = nullptr;
    std::shared_ptr<CEvent> cancel;
    int timeoutMs = -1;
    Json::Value* reply = nullptr;
    int result = 0;
    // Set once a body was read and parsed, whatever the status in result: an error status with a
    // JSON body also ends the attempts.
    bool succeeded = false;
};

// Built at the first call, on whichever thread makes it, and destroyed at process exit. The
// language makes other threads wait while it is being built.
DataServiceClient& DataServiceClient::GetInstance()
{
    static DataServiceClient instance;
    return instance;
}

DataServiceClient::DataServiceClient(DataServiceEnvironment environment)
    : environment_(std::move(environment)), tasks_(dataservice_detail::CallThreads())
{
    // Before this client is complete: the HTTP library's exit clean-up then comes after this
    // client's destructor, which may still wait for an exchange.
    InitHttpLibrary();
    CSettingsStore& settings = Settings();
    encrypter_ = std::make_unique<CEncrypter>(
        settings.GetProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_KEY,
                                  DATASERVICE_DEFAULT_PASSCODE_KEY),
        settings.GetProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_VECTOR,
                                  DATASERVICE_DEFAULT_PASSCODE_VECTOR));
    applicationKey_ = settings.GetProfileString(DATASERVICE_SECTION, DATASERVICE_APPLICATION_KEY,
                                                DATASERVICE_DEFAULT_APPLICATION_KEY);
    builtInHost_ = settings.GetProfileString(DATASERVICE_SECTION, DATASERVICE_HOST, DATASERVICE_DEFAULT_HOST);
    port_ = settings.GetProfileInt(DATASERVICE_SECTION, DATASERVICE_PORT, DATASERVICE_DEFAULT_PORT);
    const int replyLimit =
        settings.GetProfileInt(DATASERVICE_SECTION, DATASERVICE_REPLY_LIMIT, DATASERVICE_DEFAULT_REPLY_LIMIT);
    // A limit of 0 or less falls back to the default. Cast directly, -1 would become the largest
    // size there is, which is no limit at all.
    replyLimit_ = static_cast<std::size_t>(replyLimit > 0 ? replyLimit : DATASERVICE_DEFAULT_REPLY_LIMIT);
    HttpSessionOpen();
    // The built-in host has to be in the list before the file's hosts are added, since AppendHosts
    // takes index 1 for the first listed one.
    ResetEndpoints();
    LoadEndpoints();
    productCode_ = LoadString(IDS_PRODUCT_CODE);
    programVersion_ = LoadString(IDS_PROGRAM_VERSION);
}

// The order matters: Shutdown waits for the workers, which use the host list and the HTTP session,
// before the list is saved and the session closed.
DataServiceClient::~DataServiceClient()
{
    Shutdown();
    SaveEndpoints();
    HttpSessionClose();
}

void DataServiceClient::Shutdown()
{
    std::vector<std::shared_ptr<CEvent>> running;
    {
        // The flag and the copy belong under one lock. A call then either registered earlier and
        // is in the copy, or registers later and finds the flag set; none can slip between.
        std::lock_guard guard(runningLock_);
        stopping_.store(true);
        running = runningCalls_;
    }
    // Signalled from the copy, without the lock, so calls that end meanwhile can take it to remove
    // themselves. The shared pointers keep their events alive.
    for (const std::shared_ptr<CEvent>& cancel : running)
        cancel->SetEvent();
    // Calls still queued are dropped; the running ones end at their cancellation.
    tasks_.Cancel();
    WaitForQueuedRequests();
}

// Admits calls again after Shutdown. Session and hosts are still as they were, so no new login is
// forced here.
void DataServiceClient::Reopen()
{
    std::lock_guard guard(runningLock_);
    stopping_.store(false);
}

CSettingsStore& DataServiceClient::Settings() const
{
    // The environment may bring its own settings, clock, random source and folder; where it has
    // none, the application's are used.
    return environment_.settings ? *environment_.settings : GetAppSettings();
}

std::uint64_t DataServiceClient::Ticks() const
{
    return environment_.tickCount ? environment_.tickCount() : GetTickCount64();
}

void DataServiceClient::SeedRandom()
{
    randomState_ = static_cast<std::uint32_t>(Ticks());
}

// The runtime's generator (0 .. 32767), kept per client.
int DataServiceClient::NextRandom()
{
    if (environment_.random)
        return environment_.random();
    // The unsigned product wraps around, as this kind of generator needs. From state 1 the next
    // state is 2745024, and its upper half gives 41.
    randomState_ = randomState_ * 214013u + 2531011u;
    return static_cast<int>((randomState_ >> 16) & 0x7FFF);
}

// ---- Hosts ----------------------------------------------------------------

void DataServiceClient::ResetEndpoints()
{
    // SetEndpoints calls this while it holds the same lock, so endpointLock_ must be one that its
    // owner can take again.
    std::lock_guard lock(endpointLock_);
    endpoints_.clear();
    currentEndpoint_ = 0;
    useCounter_.store(0);
    lastFailureTime_ = 0;
    // The built-in host is marked with 1 and has priority -1, below any value of the client's own
    // generator. It is not written to the hosts file.
    endpoints_.push_back(DataServiceEndpoint{builtInHost_, 1, -1, 0, 0});
}

// An empty result means there is no folder to keep the file in; loading and saving then both do
// nothing.
std::string DataServiceClient::GetHostsFilePath() const
{
    std::string folder = environment_.userFolder.empty() ? GetUserFolder() : environment_.userFolder;
    if (folder.empty())
        return {};
    return folder + "/hosts.json";
}

// Hosts that are not plain host names never enter the list: a host text must
// not be able to change the scheme, add credentials or redirect the path. A
// host already listed is not listed again, and the list stays short, since
// every call may try each host four times.
void DataServiceClient::AppendHosts(const Json::Value& hosts)
{
    // The caller must hold endpointLock_, since the list is read and extended here.
    SeedRandom();
    std::size_t listed = 0;
    for (const Json::Value& element : hosts)
    {
        if (listed == DATASERVICE_MAX_LISTED_HOSTS)
            break;
        std::string host = JsonAsString(element);
        // Hosts skipped here do not count towards the limit, so bad or repeated names at the front
        // do not crowd out good ones behind them.
        if (!IsPlainHostName(host) ||
            std::any_of(endpoints_.begin(), endpoints_.end(),
                        [&host](const DataServiceEndpoint& endpoint) { return endpoint.host == host; }))
            continue;
        // The random priority lets clients with the same list start with different hosts, as
        // PickEndpoint compares it when nothing else differs.
        endpoints_.push_back(DataServiceEndpoint{host, 0, NextRandom(), 0, 0});
        ++listed;
    }
    // Points the search at the first listed host; the built-in one at index 0 stays as the
    // fallback.
    if (endpoints_.size() > 1)
        currentEndpoint_ = 1;
}

void DataServiceClient::LoadEndpoints()
{
    std::string path = GetHostsFilePath();
    if (path.empty())
        return;
    bool readOnly = false;
    // A read-only file fixes the host list: the flag makes SetEndpoints ignore the hosts of a
    // login and SaveEndpoints leave the file alone. Its hosts are still loaded below.
    if (GetReadOnly(path, readOnly) && readOnly)
        keepHostsFile_ = 1;
    std::error_code error;
    // This form reports through the error code and does not throw, so a missing file just leaves
    // the built-in host. The size is checked before the file is read into memory.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > dataservice_detail::kHostsFileLimit)
        return;
    std::string text;
    Json::Value root;
    if (!ReadWholeFile(path, text) || !ParseJsonText(text, root, dataservice_detail::kHostsFileLimit))
        return;
    const Json::Value& hosts = dataservice_detail::Member(root, "endpoints");
    if (!hosts.isArray() || hosts.empty())
        return;
    std::lock_guard lock(endpointLock_);
    AppendHosts(hosts);
}

// Replaces the listed hosts, and with them their failure counts. A missing or empty array changes
// nothing, so a reply without hosts cannot leave the client with fewer than it had.
void DataServiceClient::SetEndpoints(const Json::Value& hosts)
{
    if (keepHostsFile_ || !hosts.isArray() || hosts.empty())
        return;
    std::lock_guard lock(endpointLock_);
    // With just the built-in host in the list there is nothing to clear, and its failure count
    // survives.
    if (endpoints_.size() > 1)
        ResetEndpoints();
    AppendHosts(hosts);
}

void DataServiceClient::SaveEndpoints()
{
    std::string path = GetHostsFilePath();
    if (keepHostsFile_ || path.empty())
        return;
    Json::Value root(Json::objectValue);
    // Becomes an array with the first append. Without listed hosts it stays null, which
    // LoadEndpoints passes over because it is no array.
    Json::Value hosts(Json::nullValue);
    {
        // The lock covers just the copying of the names, so calls on other threads need not wait
        // for the file to be written.
        std::lock_guard lock(endpointLock_);
        for (const DataServiceEndpoint& endpoint : endpoints_)
        {
            if (endpoint.builtIn == 0)
                hosts.append(endpoint.host);
        }
    }
    root["endpoints"] = hosts;
    root["time"] = FormatDateAndTime(NowLocal(), true);
    WriteFileAtomically(path, dataservice_detail::WriteCompact(root));
}

std::vector<DataServiceEndpoint> DataServiceClient::GetEndpoints() const
{
    std::lock_guard lock(endpointLock_);
    return endpoints_;
}

// Ranks by fewest failures, then listed before built-in, then least recent use, then highest
// priority. With unused hosts A (priority 100) and B (200), B wins and gets use 1; next time A
// wins with use 0, so the two take turns. The built-in host gets a call only when each listed host
// has failed more often than it.
void DataServiceClient::PickEndpoint(std::string& host)
{
    std::lock_guard lock(endpointLock_);
    std::uint64_t now = Ticks();
    // A last failure time of 0 means none is on record. The minute runs from the latest failure of
    // any host, so ongoing failures keep all the counts alive.
    if (lastFailureTime_ != 0 && now - lastFailureTime_ >= dataservice_detail::kFailureResetMs)
    {
        lastFailureTime_ = 0;
        for (DataServiceEndpoint& endpoint : endpoints_)
            endpoint.failures = 0;
    }
    // The index may be left from a longer list, so it is checked before use. The list itself is
    // never empty, as a reset puts the built-in host in.
    std::size_t best = currentEndpoint_ < endpoints_.size() ? currentEndpoint_ : 0;
    for (std::size_t i = 0; i < endpoints_.size(); ++i)
    {
        if (i == best)
            continue;
        const DataServiceEndpoint& candidate = endpoints_[i];
        const DataServiceEndpoint& current = endpoints_[best];
        bool better = false;
        if (candidate.failures != current.failures)
            better = candidate.failures < current.failures;
        else if (candidate.builtIn != current.builtIn)
            better = candidate.builtIn == 0;
        else if (candidate.lastUse != current.lastUse)
            better = candidate.lastUse < current.lastUse;
        else
            better = candidate.priority > current.priority;
        if (better)
            best = i;
    }
    currentEndpoint_ = static_cast<std::uint32_t>(best);
    // Counting starts at 1, so that 0 marks a host not used yet and such a host ranks first.
    endpoints_[best].lastUse = useCounter_.fetch_add(1) + 1;
    host = endpoints_[best].host;
}

void DataServiceClient::MarkEndpointFailed(const std::string& host)
{
    std::lock_guard lock(endpointLock_);
    // Looked up by name, not by index, because a login on another thread may have replaced the
    // list during the exchange. A host no longer listed is then simply not found.
    for (DataServiceEndpoint& endpoint : endpoints_)
    {
        if (endpoint.host == host)
            ++endpoint.failures;
    }
    lastFailureTime_ = Ticks();
}

void DataServiceClient::ResetFailures(const std::string& host)
{
    std::lock_guard lock(endpointLock_);
    for (DataServiceEndpoint& endpoint : endpoints_)
    {
        if (endpoint.host == host)
            endpoint.failures = 0;
    }
}

// ---- Calls ----------------------------------------------------------------

void DataServiceClient::RunAttempt(Attempt& attempt)
{
    *attempt.reply = Json::Value();
    // Checked again although AppendHosts filters its hosts, because the built-in host comes
    // straight from the settings. The reply was cleared above so that nothing of an earlier
    // attempt remains in it.
    if (!IsPlainHostName(attempt.host))
    {
        attempt.result = HTTP_CONNECT_FAILED;
        return;
    }
    HttpRequest request;
    // The cancel event and the size limit are set before the connection is made, so that they
    // apply from the first step on. Each step that fails below leaves its own code, which tells
    // the caller how far the exchange got.
    request.SetCancelEvent(attempt.cancel);
    request.SetReplyLimit(replyLimit_);
    if (!request.Connect(attempt.host, HTTP_SCHEME_HTTPS, port_))
    {
        attempt.result = HTTP_CONNECT_FAILED;
        return;
    }
    if (!request.Open(attempt.verb, *attempt.path, attempt.timeoutMs))
    {
        attempt.result = HTTP_OPEN_FAILED;
        return;
    }
    if (!request.Send(*attempt.headers, *attempt.body))
    {
        attempt.result = HTTP_SEND_FAILED;
        return;
    }
    if (!request.ReceiveResponse())
    {
        attempt.result = HTTP_RECEIVE_FAILED;
        return;
    }
    // The HTTP status stands unless the body gives a reason to replace it, so callers must check
    // for 200 themselves even after a successful attempt.
    attempt.result = request.GetStatus();
    std::string text;
    if (request.ReadBody(text))
    {
        if (!ParseJsonText(text, *attempt.reply, replyLimit_))
        {
            attempt.result = HTTP_REPLY_NOT_JSON;
            return;
        }
        attempt.succeeded = true;
        ResetFailures(attempt.host);
    }
    else if (request.BodyWasIncomplete())
    {
        // A reply cut short (or past the size limit) is no reply, whatever its status said.
        attempt.result = HTTP_RECEIVE_FAILED;
    }
    else if (attempt.result >= 200 && attempt.result < 300)
    {
        // Success without a body carries nothing a caller could read.
        attempt.result = HTTP_REPLY_NOT_JSON;
    }
    request.Close();
}

// Returns the HTTP status of the last attempt or one of the HTTP_ codes, and blocks until then.
// The reply holds what the last attempt parsed.
int DataServiceClient::Execute(int verb, const std::string& path, const Json::Value* body,
                               const std::string& bearer, std::shared_ptr<CEvent> cancel, Json::Value& reply,
                               int timeoutMs)
{
    // Counted once, so a host list replaced meanwhile does not change the number of attempts: 3
    // hosts give 12.
    std::size_t hostCount = GetEndpoints().size();
    std::string headers = "Accept: application/json\r\nAccept-Encoding: gzip";
    // A bearer that could end its header line and add others is never sent.
    if (!AppendHeader(headers, "Authorization", "Bearer " + bearer))
        return HTTP_SEND_FAILED;
    std::string bodyText;
    if (body != nullptr)
    {
        // GET calls pass no body, so they send neither this header nor any content.
        headers += "\r\nContent-Type: application/json";
        bodyText = dataservice_detail::WriteCompact(*body);
    }
    // The event the exchanges watch: the caller's, or one of the call's own. Shutdown signals
    // it, so that no exchange outlives the client.
    if (!cancel)
        cancel = std::make_shared<CEvent>(false, true);
    // Registers the event for as long as this function runs. The destructor removes it on each way
    // out, including an exception.
    RunningCall running(*this, cancel);
    if (!running.Admitted())
        return HTTP_CANCELLED;
    int result = 0;
    // A failure raises the host's count, which makes PickEndpoint prefer another one. With 3 hosts
    // that all fail and no other calls, each gets 4 of the 12 attempts.
    for (std::size_t attempts = dataservice_detail::kAttemptsPerHost * hostCount; attempts > 0; --attempts)
    {
        if (stopping_.load() || dataservice_detail::IsSignalled(cancel))
            return HTTP_CANCELLED;
        Attempt attempt;
        PickEndpoint(attempt.host);
        attempt.verb = verb;
        attempt.path = &path;
        attempt.headers = &headers;
        attempt.body = &bodyText;
        attempt.cancel = cancel;
        attempt.timeoutMs = timeoutMs;
        attempt.reply = &reply;
        RunAttempt(attempt);
        result = attempt.result;
        if (attempt.succeeded)
            break;
        // A cancelled exchange says nothing about the host.
        if (stopping_.load() || dataservice_detail::IsSignalled(cancel))
            return HTTP_CANCELLED;
        MarkEndpointFailed(attempt.host);
    }
    // Covers a cancellation that arrives during a successful exchange: the caller then hears of
    // the cancellation, not of a status it no longer wants.
    if (stopping_.load() || dataservice_detail::IsSignalled(cancel))
        result = HTTP_CANCELLED;
    return result;
}

DataServiceClient::RunningCall::RunningCall(DataServiceClient& client, std::shared_ptr<CEvent> cancel)
    : client_(client), cancel_(std::move(cancel))
{
    // The flag is read under the lock that Shutdown sets it under; read outside, a call could
    // register after Shutdown has copied the list and would not be signalled.
    std::lock_guard guard(client_.runningLock_);
    admitted_ = !client_.stopping_.load();
    if (admitted_)
        client_.runningCalls_.push_back(cancel_);
}

DataServiceClient::RunningCall::~RunningCall()
{
    if (!admitted_)
        return;
    std::lock_guard guard(client_.runningLock_);
    auto& calls = client_.runningCalls_;
    // Removes one entry only. Two calls that share a caller's event have two entries, and the one
    // still running must keep its own.
    const auto found = std::find(calls.begin(), calls.end(), cancel_);
    if (found != calls.end())
        calls.erase(found);
}

// Every chore is queued with RunQueued, so no failure reaches the wait.
void DataServiceClient::WaitForQueuedRequests()
{
    tasks_.Wait();
}

// The path is built when the chore runs, not when it is queued, so a token from a login in between
// is used. OnStatus also receives HTTP_CANCELLED.
void DataServiceClient::RunDataCall(CDataServiceRequest& request)
{
    std::string path;
    request.BuildUrl(path, GetUserName(), GetSessionToken(), productCode_);
    int status = Execute(HTTP_VERB_GET, path, nullptr, GetDataBearerToken(), request.GetCancelEvent(),
                         request.GetReplyValue(), -1);
    request.OnStatus(status);
}

// Both functions hold the request through a shared pointer, so it lives until the chore is done
// even if the owner lets go. The second reports a failure of the first.
void DataServiceClient::QueueDataCall(std::shared_ptr<CDataServiceRequest> request)
{
    tasks_.RunQueued([this, request] { RunDataCall(*request); },
                     [request] { request->OnStatus(DATASERVICE_CALL_FAILED); });
}

void DataServiceClient::RequestEarnings(std::shared_ptr<CDataServiceRequest> request)
{
    QueueDataCall(std::move(request));
}

void DataServiceClient::RequestHeatMap(std::shared_ptr<CDataServiceRequest> request)
{
    QueueDataCall(std::move(request));
}

void DataServiceClient::RequestGroupStrength(std::shared_ptr<CDataServiceRequest> request)
{
    QueueDataCall(std::move(request));
}

// Runs on the caller's thread and blocks it. The request's own cancel event is not passed on, so
// only Shutdown can end this call early.
void DataServiceClient::ExecuteRequest(CDataServiceRequest& request)
{
    std::string path;
    request.BuildUrl(path, GetUserName(), GetSessionToken(), productCode_);
    int status =
        Execute(HTTP_VERB_GET, path, nullptr, GetDataBearerToken(), nullptr, request.GetReplyValue(), -1);
    request.OnStatus(status);
}

// The two ways differ in how they report: a direct call ends in OnStatus on the caller's thread, a
// queued one in OnReply on a worker. Neither reports a cancelled call.
void DataServiceClient::RequestOptionsHistorical(std::shared_ptr<CDataServiceRequest> request,
                                                 bool asynchronous)
{
    // Holds the request by shared pointer, because the queued form copies this function and runs
    // it after the method has returned.
    auto run = [this, request]
    {
        std::string path;
        request->BuildUrl(path, GetUserName(), GetSessionToken(), productCode_);
        return Execute(HTTP_VERB_GET, path, nullptr, GetDataBearerToken(), request->GetCancelEvent(),
                       request->GetReplyValue(), -1);
    };
    if (!asynchronous)
    {
        int status = run();
        if (status != HTTP_CANCELLED)
            request->OnStatus(status);
        return;
    }
    tasks_.RunQueued(
        [run, request]
        {
            int status = run();
            if (status != HTTP_CANCELLED)
                request->OnReply(status);
        },
        [request]
        {
            // A cancelled request reports nothing, whatever ended it.
            if (!dataservice_detail::IsSignalled(request->GetCancelEvent()))
                request->OnReply(DATASERVICE_CALL_FAILED);
        });
}

// Without a table no call is made. With one, OnReply gets any outcome, including a cancellation,
// so the table has to check the status before it uses the reply.
void DataServiceClient::RunTable(IDataServiceTable* table)
{
    if (table == nullptr)
        return;
    std::string path;
    table->BuildQuery(path, GetUserName(), GetSessionToken(), productCode_);
    Json::Value reply;
    int status = Execute(HTTP_VERB_GET, path, nullptr, GetDataBearerToken(), nullptr, reply, -1);
    table->OnReply(status, reply);
}

// The completion has no failed form: once it has been called, the owner has heard back.
void DataServiceClient::QueueTable(IDataServiceTable* table, std::function<void()> completion)
{
    // Touched by the chore and then by its failure path, both on the same worker.
    auto completing = std::make_shared<bool>(false);
    tasks_.RunQueued(
        [this, table, completion, completing]
        {
            // The flag is set between the two calls. If the table step throws, the failure path
            // still informs the owner; if the completion itself throws, it is not called a second
            // time.
            RunTable(table);
            *completing = true;
            completion();
        },
        [table, completion, completing]
        {
            if (*completing)
                return;
            // The table is a plain pointer, so it must stay alive until the completion has run.
            if (table != nullptr)
                table->OnReply(DATASERVICE_CALL_FAILED, Json::Value());
            completion();
        });
}

// False means just that there is no completion to call. A table that is not set still counts as
// accepted: the chore then does no exchange and calls the completion.
bool DataServiceClient::RequestGroupSectors(std::function<void()> completion)
{
    if (!completion)
        return false;
    IDataServiceTable* table = nullptr;
    {
        std::lock_guard lock(sessionLock_);
        table = groupSectorTable_;
    }
    QueueTable(table, std::move(completion));
    return true;
}

bool DataServiceClient::RequestSymbolList(std::function<void()> completion)
{
    if (!completion)
        return false;
    // Read when the call is queued and copied under the lock, which is released before the queue
    // is touched.
    IDataServiceTable* table = nullptr;
    {
        std::lock_guard lock(sessionLock_);
        table = symbolListTable_;
    }
    QueueTable(table, std::move(completion));
    return true;
}

// Affects later requests only: a chore already queued keeps the pointer it was given, so the old
// table must outlive it.
void DataServiceClient::SetSymbolListTable(IDataServiceTable* table)
{
    std::lock_guard lock(sessionLock_);
    symbolListTable_ = table;
}

void DataServiceClient::SetGroupSectorTable(IDataServiceTable* table)
{
    std::lock_guard lock(sessionLock_);
    groupSectorTable_ = table;
}

void DataServiceClient::SetEarliestDateSink(std::function<void(std::int32_t)> sink)
{
    std::lock_guard lock(sessionLock_);
    earliestDateSink_ = std::move(sink);
}

// ---- Login and logout -----------------------------------------------------

void DataServiceClient::RequestLogin(std::shared_ptr<CLoginRequest> request)
{
    // Touched by the chore and then by its failure path, both on the same worker.
    auto completing = std::make_shared<bool>(false);
    tasks_.RunQueued([this, request, completing] { RunLogin(*request, *completing); },
                     [request, completing]
                     {
                         // Quiet after a cancellation, as RunLogin is, and also when the
                         // completion has already been called. Otherwise a login that threw would
                         // leave its owner waiting.
                         if (*completing || dataservice_detail::IsSignalled(request->cancel))
                             return;
                         SetLoginFailure(*request->response, DATASERVICE_CALL_FAILED);
                         if (request->completion)
                             request->completion();
                     });
}

// Overwrites all four fields, so nothing of a half-parsed reply remains. A result of 503 gives
// "Server Error 503".
void DataServiceClient::SetLoginFailure(CLoginResponse& response, int result)
{
    char message[64];
    std::snprintf(message, sizeof(message), "Server Error %d", result);
    response.replied = 0;
    response.responseText = "Can not reach servers.";
    response.errorMessage = message;
    response.errorCode = result;
}

// Sends the application key as bearer, since there is no session yet. A cancelled login leaves the
// response untouched and does not call the completion.
void DataServiceClient::RunLogin(CLoginRequest& request, bool& completing)
{
    Json::Value body(Json::objectValue);
    body["username"] = request.userName;
    body["password"] = request.password;
    body["productcode"] = productCode_;
    body["productversion"] = programVersion_;
    body["getfullresponse"] = true;
    Json::Value reply;
    int result =
        Execute(HTTP_VERB_POST, "/authorization/login", &body, applicationKey_, request.cancel, reply, -1);
    if (result == HTTP_CANCELLED)
        return;
    // A 200 whose reply is not an object carries no session: it is no acceptance.
    if (result == 200 && !reply.isObject())
        result = HTTP_REPLY_NOT_JSON;
    CLoginResponse& response = *request.response;
    if (result == 200)
        ParseLoginReply(reply, response);
    else
        SetLoginFailure(response, result);
    // Set after the response is filled and before the completion runs: an exception while parsing
    // still becomes a reported failure, one from the completion does not start it again.
    completing = true;
    if (request.completion)
        request.completion();
}

// Works in stages, and a refusal or a missing token ends it before anything shared is changed: the
// session, hosts, interest rate and earliest date then stay as they were. Otherwise the tokens are
// stored first.
void DataServiceClient::ParseLoginReply(const Json::Value& reply, CLoginResponse& response)
{
    response.replied = 1;
    response.responseText = JsonGetString(reply, "Response");
    response.errorMessage = JsonGetString(reply, "ErrorMessage");
    response.errorCode = JsonGetInt(reply, "Error");
    if (response.errorCode != 0)
        return;
    std::string token = JsonGetString(reply, "Token");
    if (token.empty())
    {
        // Every later call needs the token: without one the login has not happened.
        response.errorCode = LOGIN_NO_SESSION;
        response.responseText = "The service did not start a session. Please try again.";
        return;
    }
    {
        // Both tokens are replaced under one lock. Chores that build their path from now on use
        // the new session.
        std::lock_guard lock(sessionLock_);
        sessionToken_ = std::move(token);
        dataBearerToken_ = JsonGetString(reply, "DataBearerToken");
    }
    const Json::Value& hostFile = dataservice_detail::Member(reply, "HostFile");
    // Returns at once if the hosts file is read-only. Otherwise calls on other threads take a new
    // host at their next attempt.
    if (!hostFile.isNull())
        SetEndpoints(dataservice_detail::Member(hostFile, "endpoints"));
    const Json::Value& libors = dataservice_detail::Member(reply, "Libors");
    if (!libors.isNull())
    {
        double rate = JsonGetDouble(libors, "LIBOR3M");
        // DBL_MIN stands for a rate that was not given; the rate in use is then kept.
        if (rate != DBL_MIN)
            SetInterestRatePercent(rate);
    }
    std::function<void(std::int32_t)> sink;
    {
        std::lock_guard lock(sessionLock_);
        // Copied so that the sink runs without the lock. It may then call the getters of this
        // client, which take the same lock.
        sink = earliestDateSink_;
    }
    if (sink)
        sink(dataservice_detail::EarliestDateOf(reply));
}

// Blocks until the service answers or the attempts run out, and ignores the outcome. It has to
// come before Shutdown, after which Execute turns the call away. The tokens kept here are not
// cleared.
void DataServiceClient::Logout()
{
    Json::Value body(Json::objectValue);
    body["username"] = GetUserName();
    body["productcode"] = productCode_;
    body["token"] = GetSessionToken();
    Json::Value reply;
    Execute(HTTP_VERB_POST, "/authorization/logout", &body, applicationKey_, nullptr, reply, -1);
}

// ---- Session --------------------------------------------------------------

void DataServiceClient::SetUserCredentials(const std::string& userName, const std::string& password,
                                           bool liveEnvironment)
{
    // Changes the name and password together, but not the tokens: those come with the next
    // accepted login.
    std::lock_guard lock(sessionLock_);
    userName_ = userName;
    password_ = password;
    liveEnvironment_.store(liveEnvironment);
}

// ---- Remembered credentials -------------------------------------------

namespace dataservice_detail
{
// Sixteen random letters and digits: a key or vector text the settings file keeps as typed.
bool RandomKeyText(std::string& text)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The terminating zero is not a letter, which leaves 62. The usable range below is then 256 /
    // 62 * 62 = 248, so bytes 248 to 255 are dropped and each letter stands for exactly four byte
    // values.
    constexpr unsigned kLetters = sizeof(kAlphabet) - 1;
    // Bytes from the last whole multiple of the alphabet up would favour its first letters.
    constexpr unsigned kUsable = 256 / kLetters * kLetters;
    text.clear();
    while (text.size() < CEncrypter::kBlockLength)
    {
        // 32 bytes are usually enough for the 16 letters even after some are dropped; if not, the
        // loop fetches more. When the random source fails, the text may be half filled and must
        // not be used.
        unsigned char bytes[32];
        if (!RandomBytes(bytes, sizeof(bytes)))
            return false;
        for (const unsigned char byte : bytes)
            if (unsigned{byte} < kUsable && text.size() < CEncrypter::kBlockLength)
                text += kAlphabet[unsigned{byte} % kLetters];
    }
    return true;
}
} // namespace dataservice_detail

// Does nothing while the current encrypter works, so a passcode stored with its key stays
// readable.
bool DataServiceClient::ReplaceUnusablePasscodeKey()
{
    if (encrypter_->IsInitialized())
        return true;
    CSettingsStore& settings = Settings();
    std::string key = settings.GetProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_KEY,
                                                DATASERVICE_DEFAULT_PASSCODE_KEY);
    std::string vector = settings.GetProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_VECTOR,
                                                   DATASERVICE_DEFAULT_PASSCODE_VECTOR);
    // A text that is long enough is kept, and just the short one is replaced.
    if (key.size() < CEncrypter::kBlockLength && !dataservice_detail::RandomKeyText(key))
        return false;
    if (vector.size() < CEncrypter::kBlockLength && !dataservice_detail::RandomKeyText(vector))
        return false;
    auto fresh = std::make_unique<CEncrypter>(key, vector);
    if (!fresh->IsInitialized() ||
        !settings.WriteProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_KEY, key) ||
        !settings.WriteProfileString(DATASERVICE_SECTION, DATASERVICE_PASSCODE_VECTOR, vector))
        return false;
    // Taken over only after both texts are in the settings. Otherwise a passcode could be
    // encrypted with a key that the next start does not find.
    encrypter_ = std::move(fresh);
    return true;
}

bool DataServiceClient::WritePasscode(const std::string& password)
{
    std::string cipher;
    const bool encrypted =
        ReplaceUnusablePasscodeKey() && encrypter_->Encrypt(password, cipher) == CEncrypter::kOk;
    // An empty value is written in this case, so that the passcode of an earlier password does not
    // stay behind and pass for the current one.
    if (!encrypted)
        cipher.clear();
    CSettingsStore& settings = Settings();
    settings.WriteProfileBinary(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE, cipher.data(), cipher.size());
    if (!encrypted)
        return false;
    // Written is not yet kept: only a passcode that reads back as the password is.
    std::vector<std::uint8_t> bytes;
    std::string readBack;
    // The order is needed: read the bytes, decrypt them, then compare. A settings store that cuts
    // or changes the value is found out here, and the caller then keeps its older copy.
    return settings.GetProfileBinary(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE, bytes) &&
           encrypter_->Decrypt(std::string(bytes.begin(), bytes.end()), readBack) == CEncrypter::kOk &&
           readBack == password;
}

void DataServiceClient::LoadSavedCredentials(std::string& userName, std::string& password, bool& saved)
{
    CSettingsStore& settings = Settings();
    userName = settings.GetProfileString(MEMBERSHIP_SECTION, MEMBERSHIP_USERNAME);
    saved = true;
    // A password in the old form takes precedence over the passcode and is returned even when
    // converting it fails; the value then stays, and the next load tries again.
    if (settings.GetValueType(MEMBERSHIP_SECTION, MEMBERSHIP_LEGACY_PASSWORD) != SettingType::None)
    {
        std::string legacy = settings.GetProfileString(MEMBERSHIP_SECTION, MEMBERSHIP_LEGACY_PASSWORD);
        // Encrypted first, and deleted only once the passcode reads back, so that a
        // failed write cannot lose the only copy.
        if (legacy.empty() || WritePasscode(legacy))
            settings.DeleteValue(MEMBERSHIP_SECTION, MEMBERSHIP_LEGACY_PASSWORD);
        if (!legacy.empty())
        {
            password = std::move(legacy);
            return;
        }
    }
    std::string cipher;
    // The passcode may be stored as binary, which is how WritePasscode writes it, or as text; the
    // type decides how it is read.
    if (settings.GetValueType(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE) == SettingType::Binary)
    {
        std::vector<std::uint8_t> bytes;
        settings.GetProfileBinary(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE, bytes);
        cipher.assign(bytes.begin(), bytes.end());
    }
    else
    {
        cipher = settings.GetProfileString(MEMBERSHIP_SECTION, MEMBERSHIP_PASSCODE);
    }
    // Cleared first, so that without a stored passcode the caller gets an empty password and not
    // its own old text.
    password.clear();
    if (!cipher.empty())
        encrypter_->Decrypt(cipher, password);
}

// The running session takes the credentials first, so they serve this run even if they cannot be
// stored. The old form is deleted only once the new passcode has been read back.
void DataServiceClient::StoreCredentials(const std::string& userName, const std::string& password,
                                         bool liveEnvironment)
{
    SetUserCredentials(userName, password, liveEnvironment);
    CSettingsStore& settings = Settings();
    settings.WriteProfileString(MEMBERSHIP_SECTION, MEMBERSHIP_USERNAME, userName);
    if (WritePasscode(password))
        settings.DeleteValue(MEMBERSHIP_SECTION, MEMBERSHIP_LEGACY_PASSWORD);
}

// This getter and those below return copies made under the lock, because a login or a change of
// user on another thread may replace the text at any moment.
std::string DataServiceClient::GetUserName() const
{
    std::lock_guard lock(sessionLock_);
    return userName_;
}

std::string DataServiceClient::GetPassword() const
{
    std::lock_guard lock(sessionLock_);
    return password_;
}

// Empty until a login has been accepted. A call made before that is still sent, with an empty
// token in its path.
std::string DataServiceClient::GetSessionToken() const
{
    std::lock_guard lock(sessionLock_);
    return sessionToken_;
}

std::string DataServiceClient::GetDataBearerToken() const
{
    std::lock_guard lock(sessionLock_);
    return dataBearerToken_;
}
