#include "broker/TavroFeed.h"

#include "broker/BrokerJson.h"
#include "broker/DebugOutput.h"
#include "broker/StreamRecord.h"
#include "broker/cxx17/WebSocketClient.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "platform/system/HttpClient.h"
#include "platform/system/WorkerThread.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tavrostreaming_detail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

// The handler map's lock stays a reader-writer lock (every record looks its handler up) and
// is checked as a leaf of the lock order.
constexpr const char* HANDLER_LOCK_NAME = "the broker's stream handlers";
template <typename Lock> class CheckedHandlerLock
{
public:
    explicit CheckedHandlerLock(std::shared_mutex& mutex)
    {
        if constexpr (lockorder::CHECKED)
            lockorder::Acquiring(&mutex, lockorder::RANK_LEAF, 0, HANDLER_LOCK_NAME);
        m_lock = Lock(mutex);
    }
    ~CheckedHandlerLock()
    {
        std::shared_mutex* mutex = m_lock.mutex();
        m_lock.unlock();
        if constexpr (lockorder::CHECKED)
            lockorder::Released(mutex);
    }
    CheckedHandlerLock(const CheckedHandlerLock&) = delete;
    CheckedHandlerLock& operator=(const CheckedHandlerLock&) = delete;

private:
    Lock m_lock;
};
using HandlerWriter = CheckedHandlerLock<std::unique_lock<std::shared_mutex>>;
using HandlerReader = CheckedHandlerLock<std::shared_lock<std::shared_mutex>>;

constexpr const char* PING_PAYLOAD = "KV_Client_Ping";
constexpr int STOP_CLOSE_WAIT_STEPS = 25; // of 200 ms: the stop waits this long for the close
// Messages received and not yet dispatched; their bytes are bounded as well (a setting), as
// a message may be as large as the connection takes (16 MiB): the count alone would let the
// queue hold far more than a burst of quotes ever needs.
constexpr std::size_t STREAM_QUEUE_LIMIT = 10000;
constexpr std::size_t KEPT_RECORD_SLOTS = 64; // of a message's records, kept for the next one
constexpr int TOKEN_CHECK_CYCLES = 11;        // the token's expiry is looked at every this many cycles

// A restart is asked for at 9 to 11 stale findings of a segment, the end at 12 or more.
constexpr int SEGMENT_RESTART_STALE = 8;
constexpr int SEGMENT_SHUTDOWN_STALE = 11;

std::string EnvironmentValue(const char* lower, const char* upper)
{
    const char* value = std::getenv(lower);
    if (!value || !*value)
        value = std::getenv(upper);
    return value ? value : "";
}

// True when no_proxy names the host (exactly, as a domain suffix, or "*").
bool BypassesProxy(const std::string& host)
{
    const std::string list = EnvironmentValue("no_proxy", "NO_PROXY");
    std::size_t start = 0;
    while (start <= list.size())
    {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        entry.erase(0, entry.find_first_not_of(' '));
        entry.erase(entry.find_last_not_of(' ') + 1);
        if (!entry.empty() && entry.front() == '.')
            entry.erase(0, 1);
        if (entry == "*" || entry == host ||
            (!entry.empty() && host.size() > entry.size() &&
             host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
             host[host.size() - entry.size() - 1] == '.'))
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace tavrostreaming_detail

// ---- Handlers by reference id -----------------------------------------------------------

bool CTavroFeed::FindHandlerSlot(int referenceId, std::size_t& slot) const
{
    const auto it = std::lower_bound(m_handlerIds.begin(), m_handlerIds.end(), referenceId);
    slot = static_cast<std::size_t>(it - m_handlerIds.begin());
    return it != m_handlerIds.end() && *it == referenceId;
}

void CTavroFeed::RegisterStreamHandler(int referenceId, std::shared_ptr<IStreamHandler> handler)
{
    tavrostreaming_detail::HandlerWriter guard(m_handlerLock);
    std::size_t slot = 0;
    if (FindHandlerSlot(referenceId, slot))
    {
        m_handlers[slot] = std::move(handler);
        return;
    }
    const auto at = static_cast<std::ptrdiff_t>(slot);
    m_handlerIds.insert(m_handlerIds.begin() + at, referenceId);
    m_handlers.insert(m_handlers.begin() + at, std::move(handler));
}

void CTavroFeed::UnregisterStreamHandler(int referenceId)
{
    tavrostreaming_detail::HandlerWriter guard(m_handlerLock);
    std::size_t slot = 0;
    if (!FindHandlerSlot(referenceId, slot))
        return;
    const auto at = static_cast<std::ptrdiff_t>(slot);
    m_handlerIds.erase(m_handlerIds.begin() + at);
    m_handlers.erase(m_handlers.begin() + at);
}

bool CTavroFeed::HasStreamHandler(int referenceId) const
{
    tavrostreaming_detail::HandlerReader guard(m_handlerLock);
    std::size_t slot = 0;
    return FindHandlerSlot(referenceId, slot);
}

// Every record looks its handler up: readers share the lock.
std::shared_ptr<IStreamHandler> CTavroFeed::FindStreamHandler(int referenceId) const
{
    tavrostreaming_detail::HandlerReader guard(m_handlerLock);
    std::size_t slot = 0;
    return FindHandlerSlot(referenceId, slot) ? m_handlers[slot] : nullptr;
}

// ---- Messages ---------------------------------------------------------------------------

// The records' list is kept from one message to the next on the thread, so that a message
// costs no allocation; it holds no views once the message is dispatched, and a long one's
// storage is not kept.
void CTavroFeed::OnStreamMessage(const std::string& message)
{
    thread_local StreamMessage parsed;
    struct Done
    {
        StreamMessage& parsed;
        ~Done()
        {
            if (parsed.records.capacity() > tavrostreaming_detail::KEPT_RECORD_SLOTS)
                parsed = StreamMessage();
            else
                parsed.records.clear();
        }
    } done{parsed};
    ParseStreamMessage(message, parsed);
    NoteMessageIds(parsed);
    DispatchStreamMessage(parsed, message.size());
}

// The resumption after a reconnection starts behind the last record received (those still
// queued will be dispatched all the same).
void CTavroFeed::NoteMessageIds(const StreamMessage& parsed)
{
    if (!parsed.records.empty())
        m_lastMessageId.store(parsed.records.back().messageId, std::memory_order_release);
}

// The framing is read once, here: the worker dispatches the records parsed with the bytes.
void CTavroFeed::QueueStreamMessage(std::string&& message)
{
    if (m_exiting.load())
        return;
    ParsedStreamMessage entry(std::move(message));
    NoteMessageIds(entry.Parsed());
    const std::size_t size = entry.Bytes().size();
    const std::size_t byteLimit = static_cast<std::size_t>(std::max(0, m_settings.streamQueueBytes));
    std::unique_lock guard(m_streamQueueLock);
    // A message larger than the byte bound still goes in once the queue is empty.
    m_streamQueueChanged.wait(guard,
                              [&]
                              {
                                  return m_streamWorkerStop || m_streamQueue.empty() ||
                                         (m_streamQueue.size() < tavrostreaming_detail::STREAM_QUEUE_LIMIT &&
                                          m_streamQueueBytes + size <= byteLimit);
                              });
    if (m_streamWorkerStop)
        return;
    m_streamQueueBytes += size;
    m_streamQueue.push_back(std::move(entry));
    m_streamQueueChanged.notify_all();
}

std::size_t CTavroFeed::GetQueuedStreamBytes()
{
    std::lock_guard guard(m_streamQueueLock);
    return m_streamQueueBytes;
}

void CTavroFeed::StreamWorker()
{
    for (;;)
    {
        ParsedStreamMessage message;
        {
            std::unique_lock guard(m_streamQueueLock);
            m_streamQueueChanged.wait(guard, [this] { return !m_streamQueue.empty() || m_streamWorkerStop; });
            if (m_streamWorkerStop)
                return;
            message = std::move(m_streamQueue.front());
            m_streamQueue.pop_front();
            m_streamQueueBytes -= message.Bytes().size();
            m_streamQueueChanged.notify_all();
        }
        try
        {
            DispatchStreamMessage(message.Parsed(), message.Bytes().size());
        }
        catch (const std::exception& error)
        {
            DebugOutputF("Stream message failed: %s\r\n", error.what());
        }
    }
}

void CTavroFeed::DispatchStreamMessage(const StreamMessage& parsed, std::size_t messageSize)
{
    if (m_exiting.load())
        return;
    if (parsed.records.empty() && parsed.truncated)
    {
        DebugOutputF("Dropped a stream message of %d bytes shorter than its record\r\n",
                     static_cast<int>(messageSize));
        return;
    }
    Json::Value payload;
    for (const StreamRecord& record : parsed.records)
    {
        m_lastDispatchedId.store(record.messageId, std::memory_order_release);
        const int referenceId = StreamReferenceNumber(record.referenceId);
        const bool control = referenceId == 0;
        if (!ParseBrokerJson(record.payload, payload) || payload.isNull())
        {
            DebugOutput("Stream record is not JSON, dropping the rest of its message\r\n");
            return;
        }
        if (const std::shared_ptr<IStreamHandler> handler =
                control ? nullptr : FindStreamHandler(referenceId))
        {
            if (payload.isArray())
                for (const Json::Value& element : payload)
                    handler->Handle(element, referenceId);
            else
                handler->Handle(payload, referenceId);
        }
        else if (control && payload.isArray() && !payload.empty() && payload[0].isObject() &&
                 payload[0].isMember("ReferenceId"))
            HandleControl(JsonGetString(payload[0], "ReferenceId"), payload[0]);
        else if (control && payload.isObject() && payload.isMember("ReferenceId"))
            ScheduleRestart("Restarting from Improbable place\r\n");
        else if (!control && !payload.isArray())
            StampBalances(referenceId, &payload);
    }
    if (parsed.truncated)
        DebugOutput("Stream message ends in a truncated record, dropped it\r\n");
}

void CTavroFeed::HandleControl(const std::string& referenceId, const Json::Value& payload)
{
    if (referenceId == "_resetsubscriptions")
    {
        ScheduleRestart("Received _resetsubscription from server\r\n");
        return;
    }
    if (referenceId != "_heartbeat")
        return;
    // A heartbeat is a sign of life: the subscription's handler stamps its last update.
    for (const Json::Value& heartbeat : JsonMember(payload, "Heartbeats"))
    {
        if (!JsonHasMember(heartbeat, "OriginatingReferenceId"))
            continue;
        const int id = StreamReferenceNumber(JsonGetString(heartbeat, "OriginatingReferenceId"));
        if (id != 0)
            StampBalances(id, nullptr);
        if (const std::shared_ptr<IStreamHandler> handler = id != 0 ? FindStreamHandler(id) : nullptr)
            handler->Handle(heartbeat, id);
    }
}

void CTavroFeed::ClearAccountLists(bool positions, bool orders)
{
    std::lock_guard guard(m_accountLock);
    for (TavroAccount& account : m_accounts)
    {
        if (orders && account.orderCache)
            account.orderCache->Clear();
        if (positions && account.positionCache)
            account.positionCache->Clear();
        if (positions && account.netPositionCache)
            account.netPositionCache->Clear();
    }
}

// The restart waits and makes REST calls, so it runs on a thread of its own.
void CTavroFeed::ScheduleRestart(const char* why)
{
    ClearAccountLists();
    DebugOutput(why);
    // Earlier restarts are joined without the thread lock: one that has only just started
    // runs its whole restart (requests and pause) first, and the stop needs the lock meanwhile.
    std::vector<std::thread> earlier;
    {
        std::lock_guard guard(m_threadLock);
        if (m_exiting.load())
            return;
        if (m_restarting.load() == 0)
            earlier.swap(m_restartThreads);
        m_restartThreads.emplace_back([this] { RestartStreaming(); });
    }
    for (std::thread& thread : earlier)
        thread.join();
}

// No feed lock is held through the pause or the calls; the price segments are marked once
// the account streams are back, under the set's lock alone.
void CTavroFeed::RestartStreaming()
{
    int expected = 0;
    if (!m_restarting.compare_exchange_strong(expected, 1))
    {
        DebugOutput("Already Restarting Streaming, exiting\r\n");
        return;
    }
    DebugOutput("Restarting Streaming\r\n");
    // The supervisor may be making a failed account subscription again: it ends first.
    while (m_accountRetrying.load() && !m_exiting.load())
        Sleep(10);
    try
    {
        UnsubscribePositions();
        UnsubscribeOrders();
        UnsubscribeBalances();
        ClearAccountLists();
        if (!PauseForResubscription())
        {
            SubscribePositions();
            SubscribeOrders();
            SubscribeBalances();
            for (const auto& segment : m_priceSegments.GetSegments())
            {
                DebugOutputF("Restarting Price segment %d\r\n", segment->GetReferenceId());
                segment->AddState(CTavroStreamingPriceSegment::SUBSCRIBE |
                                  CTavroStreamingPriceSegment::UNSUBSCRIBE);
            }
            std::lock_guard guard(m_queueLock);
            m_segmentsDirty = true;
        }
    }
    catch (const std::exception& error)
    {
        DebugOutputF("Restart failed: %s\r\n", error.what());
    }
    m_restarting.store(0);
}

// ---- The websocket ----------------------------------------------------------------------

std::string CTavroFeed::BuildStreamingUrl() const
{
    std::string url = "wss://" + m_settings.streamingHost;
    if (m_settings.streamingPort != 443)
        url += ":" + std::to_string(m_settings.streamingPort);
    url += m_restBasePath + "streamingws/connect?contextId=" + m_contextId;
    const std::int64_t last = m_lastMessageId.load();
    if (last >= 0)
        url += "&messageid=" + std::to_string(last);
    return url;
}

// The HTTP proxy of the environment, as the REST calls use it; none for hosts that
// no_proxy names, and none of another scheme.
std::string CTavroFeed::ProxyForWebSocket() const
{
    if (tavrostreaming_detail::BypassesProxy(m_settings.streamingHost))
        return {};
    std::string proxy = tavrostreaming_detail::EnvironmentValue("https_proxy", "HTTPS_PROXY");
    if (proxy.empty())
        proxy = tavrostreaming_detail::EnvironmentValue("http_proxy", "HTTP_PROXY");
    if (proxy.empty())
        return {};
    if (proxy.find("://") == std::string::npos)
        proxy = "http://" + proxy;
    return proxy.rfind("http://", 0) == 0 ? proxy : std::string();
}

void CTavroFeed::StartWebSocketTask()
{
    // The task before this one has ended (the count was 0); its thread is at its end, and is
    // joined without the thread lock all the same.
    std::thread previous;
    {
        std::lock_guard guard(m_threadLock);
        previous = std::move(m_webSocketThread);
    }
    if (previous.joinable())
        previous.join();
    std::lock_guard guard(m_threadLock);
    m_webSocketThread = std::thread([this] { WebSocketTask(); });
}

// The count the starter took is given back here, whatever happened, so a failed start
// never leaves streaming without a task for good.
void CTavroFeed::WebSocketTask()
{
    if (!m_exiting.load())
    {
        const std::int32_t started = NowLocal();
        try
        {
            ConnectWebSocket();
        }
        catch (const std::exception& error)
        {
            DebugOutputF("WebSocket Exception: %s\r\n", error.what());
            bool expected = false;
            if (m_exiting.compare_exchange_strong(expected, true))
            {
                DebugOutput("Setting m_bExiting true in Websocket exception handler\r\n");
                ReportStatus(FEED_STATUS_CLIENT_ERROR, nullptr);
            }
        }
        WebSocketEndLogic(started);
    }
    --m_streamingTasks;
}

void CTavroFeed::ConnectWebSocket()
{
    auto client = std::make_shared<CWebSocketClient>();
    WebSocketOptions options;
    options.url = BuildStreamingUrl();
    {
        std::lock_guard guard(m_tokenLock);
        options.headers.emplace_back("Authorization", "Bearer " + m_accessToken);
    }
    options.proxy = ProxyForWebSocket();
    options.extraCaFile = GetHttpExtraCaFile();
    // Whether this connection is open as the counters see it: a connection stopped without
    // its close handler is taken off the open count here.
    auto opened = std::make_shared<std::atomic<bool>>(false);
    WebSocketEvents events;
    events.onOpen = [this, opened]
    {
        opened->store(true);
        OnWebSocketOpen();
    };
    events.onMessage = [this](std::string&& message) { QueueStreamMessage(std::move(message)); };
    events.onClose = [this, opened](int, const std::string&)
    {
        if (opened->exchange(false))
            OnWebSocketClose();
    };
    events.onFail = [this](const std::string& error) { OnWebSocketFail(error); };
    events.onInterrupt = [] { DebugOutput("Websocket OnInterruptc\r\n"); };
    std::string error;
    if (!client->Connect(options, std::move(events), error))
    {
        DebugOutputF("WebSocket cannot connect: %s\r\n", error.c_str());
        return;
    }
    {
        std::lock_guard guard(m_connectionLock);
        m_connection = client;
    }
    if (m_exiting.load())
        return; // the stop looked for a connection before there was one
    DebugOutput("WebSocket connecting \r\n");
    const std::size_t handlers = client->Run();
    {
        std::lock_guard guard(m_connectionLock);
        m_connection.reset();
    }
    if (opened->exchange(false))
        --m_openCount;
    if (handlers == 0)
        DebugOutput("run() Runsize was 0, allowing restart of streaming\r\n");
}

// Six tasks in a row that each ended soon after they started end the broker connection.
void CTavroFeed::WebSocketEndLogic(std::int32_t started)
{
    DebugOutput("Websocket end logic\r\n");
    if (NowLocal() - started >= m_settings.quickEndSeconds)
    {
        m_quickEnds = 0;
        return;
    }
    if (m_quickEnds++ < 5)
        return;
    bool expected = false;
    if (m_exiting.compare_exchange_strong(expected, true))
    {
        DebugOutput("Setting m_bExiting true in Websocket end logic\r\n");
        ReportStatus(FEED_STATUS_CLIENT_ERROR, nullptr);
    }
}

void CTavroFeed::OnWebSocketOpen()
{
    tavrostreaming_detail::Guard guard(m_streamingLock);
    ++m_openCount;
    ++m_pingCount;
    DebugOutput("Websocket Opening\r\n");
    m_closing.store(0);
}

void CTavroFeed::OnWebSocketClose()
{
    --m_openCount;
    tavrostreaming_detail::Guard guard(m_streamingLock);
    int expected = 0;
    m_closing.compare_exchange_strong(expected, 1);
    DebugOutput("Websocket closing\r\n");
}

void CTavroFeed::OnWebSocketFail(const std::string& error)
{
    tavrostreaming_detail::Guard guard(m_streamingLock);
    if (m_closing.load() != 0)
        return;
    m_closing.store(1);
    DebugOutputF("Websocket OnFail: %s\r\n", error.c_str());
    if (CloseWebSocket(1001, "Startup Failure"))
        DebugOutput("Websocket OnFail Close\r\n");
    else
        DebugOutput("Websocket OnFail NO CLOSE\r\n");
}

bool CTavroFeed::CloseWebSocket(int code, const std::string& reason)
{
    std::lock_guard guard(m_connectionLock);
    return m_connection && m_connection->Close(code, reason);
}

// ---- Supervisor -------------------------------------------------------------------------

void CTavroFeed::StartStreaming()
{
    std::lock_guard guard(m_threadLock);
    if (m_supervisor.joinable() || m_exiting.load())
        return;
    m_stopEvent.ResetEvent();
    m_streamWorker = std::thread([this] { StreamWorker(); });
    m_supervisor = std::thread([this] { StreamSupervisor(); });
}

// The supervisor keeps going whatever one cycle meets: a cycle that fails is written to the
// debugger output and the next one follows, so the token refresh and the checks never stop
// while the program runs. It ends on the stop, or with the shut-down it reports itself.
void CTavroFeed::StreamSupervisor()
{
    m_supervisorRunning.store(true);
    // Each subscription is made whatever the one before met.
    const std::function<void()> subscriptions[] = {
        [this] { SubscribePositions(); }, [this] { SubscribeOrders(); }, [this] { SubscribeBalances(); }};
    for (const auto& subscribe : subscriptions)
    {
        if (m_exiting.load())
            break;
        try
        {
            subscribe();
        }
        catch (const std::exception& error)
        {
            DebugOutputF("Account subscription failed: %s\r\n", error.what());
        }
    }
    if (!m_exiting.load())
        SupervisorCycles();
    m_supervisorRunning.store(false);
}

void CTavroFeed::SupervisorCycles()
{
    const DWORD cycle = static_cast<DWORD>(std::max(1, m_settings.supervisorCycleMs));
    const int checkCycles = std::max(1, m_settings.streamCheckCycles);
    int checkCycle = 0;
    int tokenCycle = 0;
    while (!m_exiting.load())
    {
        if (m_stopEvent.Wait(cycle) == WAIT_OBJECT_0 || m_exiting.load())
            return;
        try
        {
            if (m_streamingTasks.load() == 0)
            {
                ++m_streamingTasks;
                StartWebSocketTask();
            }
            if (m_priceTasks.load() == 0)
                SubscribePendingQuotes();
            if (tokenCycle == tavrostreaming_detail::TOKEN_CHECK_CYCLES - 1)
            {
                tokenCycle = 0;
                RefreshTokenIfDue();
            }
            else
                ++tokenCycle;
            RetryAccountSubscriptions(NowLocal());
            if (checkCycle != checkCycles - 1)
            {
                ++checkCycle;
                continue;
            }
            checkCycle = 0;
            if (m_openCount.load() > 0 && m_pingCount.load() > 0)
            {
                std::lock_guard guard(m_connectionLock);
                // A connection going down meanwhile refuses the ping; its close handler lets
                // the next cycle start a new one.
                if (m_connection && !m_connection->Ping(tavrostreaming_detail::PING_PAYLOAD))
                    DebugOutput("Websocket ping failed\r\n");
            }
            if (m_streamingTasks.load() == 0)
                continue;
            bool restart = false, shutDown = false;
            CheckStreams(restart, shutDown);
            if (restart)
            {
                RestartWebSocket();
                continue;
            }
            if (!shutDown)
                continue;
            DebugOutput("Shutting down - too many failures on streaming\r\n");
            bool expected = false;
            if (m_exiting.compare_exchange_strong(expected, true))
            {
                DebugOutput("Setting m_bExiting true: too many streaming failures\r\n");
                ReportStatus(FEED_STATUS_SERVER_ERROR, nullptr);
            }
            return;
        }
        catch (const std::exception& error)
        {
            DebugOutputF("Stream supervisor cycle failed: %s\r\n", error.what());
        }
    }
}

// The next cycle opens a new connection, which resumes after the last message and so brings
// no snapshots: the account streams are subscribed again, on the restart's own thread, and
// their snapshots refill the lists that the restart empties.
void CTavroFeed::RestartWebSocket()
{
    DebugOutput("Increasing RestartWebSocket Count\r\n");
    CloseWebSocket(1001, "No Positions");
    ++m_restartCount;
    ScheduleRestart("Subscribing the account streams again after the restart\r\n");
}

// Waits the pause between dropping and re-creating subscriptions; true when the stop came
// meanwhile (nothing is to be subscribed then).
bool CTavroFeed::PauseForResubscription()
{
    return m_stopEvent.Wait(static_cast<DWORD>(std::max(0, m_settings.resubscribePauseMs))) ==
               WAIT_OBJECT_0 ||
           m_exiting.load();
}

// Failures of a stream that come within the reset period of the one before climb the
// stages; one after a longer quiet starts again from the bottom.
CTavroFeed::StreamStage CTavroFeed::NoteStreamFailure(int stream, std::int32_t now)
{
    static const char* const resetTexts[] = {"Resetting Position Fail Count\r\n",
                                             "Resetting Order Fail Count\r\n",
                                             "Resetting Balances Fail Count\r\n"};
    StreamFailures& failures = m_streamFailures[static_cast<std::size_t>(stream)];
    if (failures.last == INT32_MAX || now - failures.last < m_settings.failureResetSeconds)
        ++failures.count;
    else
    {
        DebugOutput(resetTexts[stream]);
        failures.count = 0;
    }
    failures.last = now;
    if (failures.count.load() <= 2)
        return StreamStage::Resubscribe;
    return failures.count.load() <= 5 ? StreamStage::Restart : StreamStage::ShutDown;
}

// No lock is held through the pause or the subscription calls: the balance records are
// looked at under the balances lock, then acted on.
void CTavroFeed::CheckAccountStreams(std::int32_t now, bool& restart, bool& shutDown)
{
    const int limit = m_settings.silenceLimitSeconds;
    const struct
    {
        int stream;
        std::atomic<std::int32_t>& lastUpdate;
        const char* failedText;
        bool positions;
    } streams[] = {
        {ACCOUNT_STREAM_POSITIONS, m_positionsLastUpdate, "Failed Getting Position Data\r\n", true},
        {ACCOUNT_STREAM_ORDERS, m_ordersLastUpdate, "Failed Getting Order Data\r\n", false},
    };
    for (const auto& stream : streams)
    {
        if (static_cast<std::int64_t>(now) - stream.lastUpdate.load() <= limit)
            continue;
        DebugOutput(stream.failedText);
        // Windows showing the stream's data say so until the next subscription refills them.
        EmitAccountSignal({}, stream.positions ? ACCOUNT_CODE_POSITIONS_FAILED : ACCOUNT_CODE_ORDERS_FAILED);
        switch (NoteStreamFailure(stream.stream, now))
        {
        case StreamStage::Resubscribe:
            stream.positions ? UnsubscribePositions() : UnsubscribeOrders();
            if (PauseForResubscription())
                return;
            ClearAccountLists(stream.positions, !stream.positions);
            stream.positions ? SubscribePositions() : SubscribeOrders();
            break;
        case StreamStage::Restart:
            restart = true;
            break;
        case StreamStage::ShutDown:
            shutDown = true;
            break;
        }
    }
    std::vector<std::string> stale;
    {
        tavrostreaming_detail::Guard guard(m_balancesLock);
        for (const auto& [referenceId, record] : m_balancesMap)
            if (static_cast<std::int64_t>(now) - record->lastUpdate > limit)
                stale.push_back(record->accountId);
    }
    for (std::size_t i = 0; i < stale.size(); ++i)
    {
        DebugOutput("Failed Getting Balance Data\r\n");
        EmitAccountSignal(stale[i], ACCOUNT_CODE_BALANCES_FAILED);
        const StreamStage stage = NoteStreamFailure(ACCOUNT_STREAM_BALANCES, now);
        if (stage == StreamStage::Resubscribe)
        {
            // Every account's subscription is made anew: the other stale entries are gone.
            UnsubscribeBalances();
            if (PauseForResubscription())
                return;
            SubscribeBalances();
            break;
        }
        (stage == StreamStage::Restart ? restart : shutDown) = true;
    }
}

// Silence is the only health signal: each silent stream climbs its stages (re-subscribe,
// restart the websocket, end the session).
void CTavroFeed::CheckStreams(bool& restart, bool& shutDown)
{
    const std::int32_t now = NowLocal();
    CheckAccountStreams(now, restart, shutDown);
    bool dirty = false;
    for (const auto& segment : m_priceSegments.GetSegments())
    {
        if (!segment->CheckStale(now, m_settings.silenceLimitSeconds, m_settings.failureResetSeconds))
            continue;
        DebugOutputF("Detected segment %d is stale\r\n", segment->GetReferenceId());
        const int count = segment->GetStaleCount();
        if (count > tavrostreaming_detail::SEGMENT_SHUTDOWN_STALE)
        {
            DebugOutput("Exiting Stale Count > 11\r\n");
            shutDown = true;
            continue;
        }
        if (count > tavrostreaming_detail::SEGMENT_RESTART_STALE)
        {
            DebugOutput("Restarting WebSocket Stale Count > 8\r\n");
            restart = true;
        }
        else
        {
            DebugOutput("Reset InfoPrice Stream Count <= 8\r\n");
            segment->AddState(CTavroStreamingPriceSegment::SUBSCRIBE |
                              CTavroStreamingPriceSegment::UNSUBSCRIBE);
        }
        segment->MarkFresh();
        dirty = true;
    }
    if (dirty)
    {
        std::lock_guard guard(m_queueLock);
        m_segmentsDirty = true;
    }
    if (RestartStaleBarStreams() < 0)
        restart = true;
}

// ---- Stop -------------------------------------------------------------------------------

void CTavroFeed::StopAll()
{
    DebugOutput("Setting m_bExiting true in StopAll()\r\n");
    m_exiting.store(true);
    m_stopEvent.SetEvent();
    m_restCancel->SetEvent();
    {
        tavrostreaming_detail::Guard guard(m_streamingLock);
        if (m_openCount.load() > 0 && m_closing.load() == 0)
        {
            ++m_closing;
            CloseWebSocket(1000, "App Close");
        }
    }
    // The closing handshake, within bounds: a broker that never answers does not hold
    // the program's exit.
    for (int i = 0; i < tavrostreaming_detail::STOP_CLOSE_WAIT_STEPS && m_openCount.load() > 0; ++i)
        Sleep(200);
    StopThreads();
    DebugOutput("Exiting StopAll\r\n");
}

void CTavroFeed::StopThreads()
{
    m_exiting.store(true);
    m_stopEvent.SetEvent();
    std::thread supervisor, webSocket;
    std::vector<std::thread> restarts;
    {
        std::lock_guard guard(m_threadLock);
        supervisor = std::move(m_supervisor);
        restarts = std::move(m_restartThreads);
    }
    if (supervisor.joinable())
        supervisor.join();
    // No task starts any more: the supervisor has ended.
    {
        std::lock_guard guard(m_connectionLock);
        if (m_connection)
            m_connection->Stop();
    }
    {
        std::lock_guard guard(m_threadLock);
        webSocket = std::move(m_webSocketThread);
    }
    if (webSocket.joinable())
        webSocket.join();
    for (std::thread& thread : restarts)
        thread.join();
    {
        std::lock_guard guard(m_streamQueueLock);
        m_streamWorkerStop = true;
        m_streamQueue.clear();
        m_streamQueueBytes = 0;
    }
    m_streamQueueChanged.notify_all();
    std::thread worker;
    {
        std::lock_guard guard(m_threadLock);
        worker = std::move(m_streamWorker);
    }
    if (worker.joinable())
        worker.join();
}
