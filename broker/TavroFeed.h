#pragma once
// The broker feed: the one implementation of the feed interface. It keeps the broker-side
// state behind the data model: the REST engine and its rate-limit counters, the instrument
// tables that bridge the broker's instrument ids and the program's symbols, option chains,
// the accounts and the dispatch of their stream messages.
//
// Threads: REST calls block and run only on worker threads (the feed's tasks), apart from the
// sign-in's, which run on the UI thread at start-up before any window exists. No feed lock is
// held while a request is in flight, save the token lock during a token refresh, so that no
// request goes out with the old token meanwhile. Streaming runs on threads of its own: the
// supervisor, one websocket task at a time, the stream worker that dispatches records, and the
// restart after a broker reset. Lock order: the feed's registry lock (base), then the
// instrument lock; the price-segment set's lock, then a segment's; the streaming lock, then
// the connection's. The instrument, token, handler-map and queue locks are leaves (the token
// lock's refresh requests take no other feed lock).

#include "broker/BarStreams.h"
#include "broker/BrokerLockOrder.h"
#include "broker/BrokerSettings.h"
#include "broker/InstrumentRecord.h"
#include "broker/OrderOperations.h"
#include "broker/PriceSegments.h"
#include "broker/StreamHandler.h"
#include "broker/StreamRecord.h"
#include "broker/TavroAccount.h"
#include "broker/WaitDialog.h"

#include "core/data/DataFeed.h"
#include "core/util/BoostSignal.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "platform/system/HttpClient.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <json/json.h>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CLoopbackListener;
class CWebSocketClient;
struct LoopbackRequest;

// Results of RestRequest besides the HTTP status (the transport codes are HTTP_* of the
// HTTP client: -1 connect, -2 open, -3 send, -4 no response, -5 reply not JSON or null).
// The feed is stopping: nothing was sent. Callers tell it from a broker's 403.
inline constexpr int REST_STOPPING = -6;

// Feed status codes reported through the status callback.
inline constexpr int FEED_STATUS_CLIENT_ERROR = 3;
inline constexpr int FEED_STATUS_SERVER_ERROR = 9;
inline constexpr int FEED_STATUS_TOO_MANY_REQUESTS = 10;
inline constexpr const char* TOO_MANY_REQUESTS_TEXT =
    "Too many requests submitted.  Please wait a few moments and try again. ";

// Codes of the account-data signal when an account stream fell silent (any account).
inline constexpr int ACCOUNT_CODE_POSITIONS_FAILED = 8;
inline constexpr int ACCOUNT_CODE_ORDERS_FAILED = 16;
inline constexpr int ACCOUNT_CODE_BALANCES_FAILED = 32;

// The broker's asset-type texts.
namespace BrokerAsset
{
inline constexpr const char* Stock = "Stock";
inline constexpr const char* Index = "Index";
inline constexpr const char* StockOption = "StockOption";
inline constexpr const char* MutualFund = "MutualFund";
inline constexpr const char* ContractFutures = "ContractFutures";
inline constexpr const char* Bond = "Bond";
inline constexpr const char* FxSpot = "FxSpot";
inline constexpr const char* StockIndexOption = "StockIndexOption";
inline constexpr const char* FuturesOption = "FuturesOption";
inline constexpr const char* Etf = "ETF";
inline constexpr const char* Right = "Right";
} // namespace BrokerAsset

// The rate-limit reply headers, in the order of the counters.
enum RateLimitCounter
{
    RATE_APPDAY_LIMIT,
    RATE_APPDAY_REMAINING,
    RATE_APPDAY_RESET,
    RATE_CHART_LIMIT,
    RATE_CHART_REMAINING,
    RATE_CHART_RESET,
    RATE_REFDATA_LIMIT,
    RATE_REFDATA_REMAINING,
    RATE_REFDATA_RESET,
    RATE_INFOPRICES_LIMIT,
    RATE_INFOPRICES_REMAINING,
    RATE_INFOPRICES_RESET,
    RATE_COUNTER_COUNT,
};
extern const char* const RateLimitHeaders[RATE_COUNTER_COUNT];
inline constexpr const char* RATE_LIMIT_REMAINING_HEADER = "X-RateLimit-Remaining";
inline constexpr const char* RATE_LIMIT_RESET_HEADER = "X-RateLimit-Reset";
inline constexpr const char* LOCATION_HEADER = "Location";

class CTavroFeed : public IDataFeed, public IStreamHandler
{
public:
    // The hosts come from the settings; the simulation environment is chosen until the
    // sign-in says otherwise.
    explicit CTavroFeed(BrokerSettings settings);
    CTavroFeed();
    ~CTavroFeed() override;

    // ---- Feed interface ------------------------------------------------------------------
    int Connect() override;
    void StopAll() override;
    bool IsBrokerSymbol(const std::string& symbol) override;
    void GetSymbolKey(std::string& key, const std::string& symbol) override;
    bool ParseOptionSymbol(const std::string& symbol, std::string& root, double& strike, std::int32_t& expiry,
                           bool& isCall) override;
    void MarkTimeSalesLoaded(CTimeSales* entry) override;
    void SpareF() override {}
    void SpareG(std::uintptr_t, std::uintptr_t) override {}
    void SpareH() override {}
    void RequestOptionList(COptionList* list) override;
    // Queues the data set's history task: its bars, paged backwards in time, then its bar stream.
    void RequestHistory(CDataSetHeader* entry) override;
    // The last subscriber left the set: its bar stream ends (the broker is told on a worker).
    void StopBarStreaming(const std::string& symbol, std::uint16_t requestId) override;
    bool IsConnected() override { return true; }
    // The quote queue: symbols wait there until the price-segment task places them.
    void SubscribeQuote(const std::string& symbol) override;
    bool RequestAltQuote(const std::string& symbol) override { return false; }
    bool MayRequestQuote(const std::string& symbol) override { return true; }
    bool IsRefusedSymbol(const std::string& symbol) override { return m_priceSegments.IsFull(); }
    void UnsubscribeQuote(CSnapshotCache* entry) override;
    void ReleaseAltQuote(const std::string& symbol) override {}

    // ---- Symbols (pure functions of their arguments) -------------------------------------
    // root/DDMYY{C|P}strike[suffix], e.g. "ABC/15F25C42.5:XYZ"; month letters "FGHJKMNQUVXZ".
    static std::string MakeOptionSymbol(const std::string& root, const std::string& suffix, double strike,
                                        std::int32_t expiry, bool isCall);
    static std::string MakeOptionSymbol(const std::string& root, double strike, std::int32_t expiry,
                                        bool isCall);
    static std::string FormatExpiryCode(std::int32_t expiry);
    // "C150", "P42.5".
    static std::string FormatStrikeText(double strike, bool isCall);
    static int AssetTypeCode(const std::string& assetType);
    static bool IsBrokerSymbolText(const std::string& symbol);
    static std::string SymbolKeyOf(const std::string& symbol);
    static bool ParseOptionSymbolText(const std::string& symbol, std::string& root, double& strike,
                                      std::int32_t& expiry, bool& isCall);

    // ---- Environment and tokens ----------------------------------------------------------
    // Chooses the simulation or live paths, logon host and client id.
    void SelectEnvironment(bool live);
    bool IsLiveEnvironment() const { return m_live; }
    const std::string& GetRestBasePath() const { return m_restBasePath; }
    const std::string& GetLogonHost() const { return m_logonHost; }
    const std::string& GetClientId() const { return m_clientId; }
    const std::string& GetContextId() const { return m_contextId; }
    const BrokerSettings& GetSettings() const { return m_settings; }
    // The authorization every REST call carries; the token never reaches any log.
    void SetAccessToken(const std::string& tokenType, const std::string& accessToken);

    // ---- Sign-in -------------------------------------------------------------------------
    // Connect (above) signs the user in: OAuth 2.0 with PKCE through the default browser, whose
    // redirect reaches a listener on 127.0.0.1; then the tokens, the user's permissions, client
    // key and accounts, and the instrument lists. It runs on the UI thread at start-up, before
    // any window exists; the token and account requests block it meanwhile.
    // Result of Connect: 2 signed in, 3 failed, 0 not tried or stopped without a verdict.
    int GetConnectionState() const { return m_connectionState.load(); }
    // The first wait dialog's work: chooses the environment, makes a fresh verifier and state,
    // and opens the authorize page in the browser.
    void BuildAuthorizeUrl(IWaitDialog& dialog);
    // Listens on 127.0.0.1 for the browser's redirect, which ends `dialog`; the port, 0 when
    // no port could be had.
    int StartRedirectListener(CLoopbackListener& listener, IWaitDialog& dialog);
    void CloseRedirectListener(CLoopbackListener& listener);
    // The token request: an authorization code, or the refresh token when `isRefresh`. False
    // unless the broker answered 201 with a usable access token.
    bool ExchangeToken(const std::string& value, bool isRefresh);
    // The supervisor's token check: once the access token has expired, waits for the REST
    // calls in flight, refreshes it and re-authorises the streaming connection.
    void RefreshTokenIfDue();
    // Exchange wall-clock seconds (NowLocal) past which the tokens are no longer good.
    std::int32_t GetAccessExpiry() const { return m_accessExpiry.load(); }
    std::int32_t GetRefreshExpiry() const { return m_refreshExpiry.load(); }
    const std::string& GetRedirectUri() const { return m_redirectUri; }
    // Seconds west of UTC of the machine's zone in daylight-saving time, read at sign-in.
    std::int32_t GetTimeZoneBias() const { return m_timeZoneBias.load(); }
    // Where the choice of the live environment comes from; by default the data-service
    // login's. For tests and the demo.
    void SetLiveEnvironmentSource(std::function<bool()> source);
    // Makes the sign-in's wait dialogs; by default CDlgMsgThrobber.
    void SetWaitDialogFactory(WaitDialogFactory factory);

    // ---- REST engine ---------------------------------------------------------------------
    // One call of the broker's REST service (verb: HttpVerb index), retried as the broker's rules say. `path`
    // is the base path followed by the resource and its (encoded) query; `body` null for none. Result: the
    // HTTP status, a transport code (-1 to -4), -5 for a 2xx/403 reply that is not JSON or is null, or
    // REST_STOPPING once the feed is stopping. The reply holds the parsed body of a 2xx or 403 reply, and the
    // error body of a 4xx reply (JSON when it is, else its text); otherwise it is left as given. Blocks; call
    // only on worker threads.
    int RestRequest(int verb, bool formBody, const std::string& path, const std::string* body,
                    Json::Value& reply, bool streamingHost = false);
    // For requests that move money (placing, changing or cancelling an order): the request is
    // sent again only when it cannot have reached the broker (no connection was made); any
    // other failure is the caller's to report, and does not end the broker connection.
    int RestRequestOnce(int verb, bool formBody, const std::string& path, const std::string* body,
                        Json::Value& reply);
    bool IsExiting() const { return m_exiting.load(); }
    int GetLastResult() const { return m_lastResult.load(); }
    int GetLastFailure() const { return m_lastFailure.load(); }
    int GetInFlightCount() const { return m_inFlight.load(); }
    int GetRateLimit(RateLimitCounter counter) const { return m_rateLimits[counter].load(); }
    // Attempts sent again after a failed one; calls that failed after their last attempt;
    // replies 429 (a request quota exceeded). Each only grows.
    int GetRetryCount() const { return m_retryCount.load(); }
    int GetFailureCount() const { return m_failureCount.load(); }
    int GetQuotaViolationCount() const { return m_quotaViolations.load(); }

    // ---- Instruments ---------------------------------------------------------------------
    // The sign-in's lists (stock exchanges, the FX venue, option roots); progress texts go to
    // `progress`. Runs before anything else reads the tables.
    void LoadSymbolLists(const std::function<void(const std::string&)>& progress);
    // The same as a task of the feed; `finished` runs on its worker when the lists are in.
    void StartSymbolListLoad(std::function<void(const std::string&)> progress,
                             std::function<void()> finished);
    void GetPagedInstruments(const std::string& exchangeId, bool allAssetTypes);
    void LoadOptionRoots();
    // The symbol's record: from the table, else found by keyword search; its details are
    // fetched when not loaded. Null when the broker does not know the symbol.
    const InstrumentRecord* GetInstrument(const std::string& symbol);
    const InstrumentRecord* GetInstrumentByUic(std::int32_t instrumentId, const std::string& assetType);
    const InstrumentRecord* GetInstrumentByUicLocked(std::int32_t instrumentId, const std::string& assetType)
    {
        return GetInstrumentByUic(instrumentId, assetType);
    }
    void FetchInstrumentDetails(const InstrumentRecord* record);
    // A consistent copy of a record's fields (taken under the instrument lock).
    InstrumentRecord ReadInstrument(const InstrumentRecord* record) const;
    // The table only; no request.
    const InstrumentRecord* FindInstrument(const std::string& keySymbol) const;
    int GetInstrumentCount() const;
    void LoadOptionSpace(const std::string& symbol);
    void SearchInstruments(const std::string& keywords,
                           const std::function<void(std::vector<TavroSearchHit>)>& completion);
    void StartInstrumentSearch(std::string keywords,
                               std::function<void(std::vector<TavroSearchHit>)> completion);

    // Parsers (public for their table tests).
    static bool ParseInstrument(const Json::Value& element, InstrumentRecord& record);
    static void ParseTradingSessions(InstrumentRecord& record, const Json::Value& sessions);

    // Accessors over the tables.
    std::int32_t FindInstrumentId(const std::string& symbol) const;
    std::string GetAssetTypeName(std::int32_t instrumentId) const;
    std::int32_t GetOptionRootId(const std::string& symbol);
    bool CanTradeMultileg(const std::string& symbol);
    bool IsIndexSymbol(const std::string& symbol) const;

    // ---- Accounts ------------------------------------------------------------------------
    // The user's permissions, client key and accounts, and the trading session capability.
    bool ReadUserInfo();
    bool ReadClientKey();
    bool FetchAccounts();
    bool RequestTradeLevel();
    bool IsMarketDataAccepted() const { return m_marketDataAccepted; }
    bool AreStocksAllowed() const { return m_stocksAllowed; }
    bool AreStockOptionsAllowed() const { return m_stockOptionsAllowed; }
    bool AreIndexOptionsAllowed() const { return m_indexOptionsAllowed; }
    std::string GetClientKey() const;

    lockorder::OrderedLock& GetAccountLock() { return m_accountLock; }
    // Callers hold the account lock while they use the result.
    std::vector<TavroAccount>& GetAccounts() { return m_accounts; }
    // By "AccountId"; the first account when none matches; null without accounts.
    TavroAccount* FindAccount(const std::string& accountId);
    // Position in the list counted from 1 -> "AccountId".
    std::string GetAccountIdByIndex(int index) const;

    // By "AccountId" only; null when no account has that id.
    TavroAccount* FindAccountExact(const std::string& accountId);

    // The account streams' dispatch: positions and orders reach their account's cache.
    int Handle(const Json::Value& message, int referenceId) override
    {
        return OnAccountStreamMessage(message, referenceId);
    }
    int OnAccountStreamMessage(const Json::Value& message, int referenceId);
    void SetAccountReferenceIds(int positions, int orders);
    void MapPositionToAccount(std::int32_t positionId, const std::string& accountId);
    void MapOrderToAccount(std::int32_t orderId, const std::string& accountId);
    std::int32_t GetPositionsLastUpdate() const { return m_positionsLastUpdate.load(); }
    std::int32_t GetOrdersLastUpdate() const { return m_ordersLastUpdate.load(); }

    // ---- Account streams ------------------------------------------------------------------
    // Positions and orders for the whole client, balances per account. A subscription is
    // made when the broker answers 201 with a snapshot, which fills the caches; the stream's
    // messages then keep them current. Worker threads only (they make REST calls).
    bool SubscribePositions();
    void UnsubscribePositions();
    bool SubscribeOrders();
    void UnsubscribeOrders();
    void SubscribeBalances();
    void UnsubscribeBalances();
    // Whether the stream is subscribed: positions and orders for the whole client, balances
    // for the account. False from a subscription that failed until a later one succeeds: the
    // supervisor makes it again every SegmentRetrySeconds, as it does a refused price segment.
    bool IsAccountStreamSubscribed(AccountStream stream, const std::string& accountId) const;
    // Makes again the account subscriptions that failed and are due (the supervisor's cycle).
    void RetryAccountSubscriptions(std::int32_t now);
    // One position or order of a snapshot (or new in an update) into its account's cache; the
    // account's id joins `touched`. One of an account the user does not have is dropped.
    void AddPositionFromJson(const Json::Value& position, std::vector<std::string>& touched);
    void AddOrderFromJson(const Json::Value& order, std::vector<std::string>& touched);
    // The balance values the object carries into the record; false (and no signal) when it
    // carries none. The caller holds the balances lock.
    bool ApplyBalances(const Json::Value& balances, AccountBalances& record);
    // While set, the stream's messages are dropped (between an unsubscription and the next
    // subscription).
    bool IsIgnoringPositions() const { return m_ignorePositions.load(); }
    bool IsIgnoringOrders() const { return m_ignoreOrders.load(); }
    int GetPositionsReferenceId() const { return m_positionsReferenceId.load(); }
    int GetOrdersReferenceId() const { return m_ordersReferenceId.load(); }
    // Reference ids of the balance subscriptions, with the account id each serves.
    std::vector<std::pair<int, std::string>> GetBalanceSubscriptions() const;
    // A copy of the account's balance record; false when there is no such account.
    bool ReadBalances(const std::string& accountId, AccountBalances& out);

    // The account-data signal: (account id, 1 positions, 2 orders, 4 balances, 128 history; 8, 16
    // and 32 when the positions, orders or balances stream failed), raised on the
    // feed's threads; receivers must not touch windows.
    using AccountSignal = boost::signals2::signal<void(const std::string& accountId, int code)>;
    boost::signals2::connection ConnectAccountSignal(const AccountSignal::slot_type& slot);
    void EmitAccountSignal(const std::string& accountId, int code);

    // Runs a caller's work that may make requests (a window's look-ups) on the feed's tasks,
    // off the caller's thread; should `chore` throw, `failed` runs on the same worker.
    void RunTask(std::function<void()> chore, std::function<void()> failed)
    {
        GetTasks().RunQueued(std::move(chore), std::move(failed));
    }

    // ---- Order operations -----------------------------------------------------------------
    // Taken on the UI thread; the request runs on the feed's tasks and its callback once, on
    // the task's worker. The task keeps its own copies of the body and the callback.
    void PreviewOrderTask(const OrderTicketBase& ticket, OrderPreviewCallback callback);
    // A placement or change given a claim is not sent once the claim is withdrawn.
    void PlaceOrderTask(const OrderTicketBase& ticket, OrderResultCallback callback,
                        std::shared_ptr<OrderSendClaim> claim = nullptr);
    void ChangeOrderTask(const OrderTicketBase& ticket, OrderResultCallback callback,
                         std::shared_ptr<OrderSendClaim> claim = nullptr);
    void CancelOrder(std::int32_t orderId, const std::string& accountKey, bool multiLeg,
                     const std::string& orderText, CancelOrderCallback callback);
    // The requests themselves, on the caller's thread.
    void RunOrderPrecheck(std::int32_t kind, const std::string& body, const OrderPreviewCallback& callback);
    void RunPlaceOrder(std::int32_t kind, const std::string& body, const OrderResultCallback& callback);
    void RunChangeOrder(std::int32_t kind, const std::string& body, const OrderResultCallback& callback);
    void RunCancelOrder(const std::string& path, bool multiLeg, const std::string& orderText,
                        const CancelOrderCallback& callback);

    // ---- Streaming ------------------------------------------------------------------------
    // Starts the stream supervisor on its own thread: it keeps one websocket task running,
    // hands queued quotes to the price-segment task and restarts streams that fall silent.
    void StartStreaming();
    // Every subscription's reference id comes from this one counter, so two live
    // subscriptions never share an id, whatever their kind.
    int NextReferenceId() { return ++m_referenceIds; }
    // Records of the reference id go to the handler, which stays alive while one runs.
    void RegisterStreamHandler(int referenceId, std::shared_ptr<IStreamHandler> handler);
    void UnregisterStreamHandler(int referenceId);
    bool HasStreamHandler(int referenceId) const;
    // One websocket message: its records, dispatched by reference id, on the caller's thread.
    void OnStreamMessage(const std::string& message);
    // The streaming connection's way in: the message ids are noted at once, the records are
    // dispatched in order on the feed's stream worker, so that the connection keeps reading
    // while a burst is written into the records. A full queue holds the connection back.
    void QueueStreamMessage(std::string&& message);
    // Bytes of the messages received and not yet dispatched.
    std::size_t GetQueuedStreamBytes();
    std::int64_t GetLastMessageId() const { return m_lastMessageId.load(); }
    // The id of the last record dispatched to its handler (received ones may wait in the queue).
    std::int64_t GetLastDispatchedId() const { return m_lastDispatchedId.load(); }
    std::string BuildStreamingUrl() const;
    int GetStreamingTaskCount() const { return m_streamingTasks.load(); }
    int GetOpenCount() const { return m_openCount.load(); }
    int GetRestartCount() const { return m_restartCount.load(); }
    bool CloseWebSocket(int code, const std::string& reason);
    // Every subscription is created anew (the broker asked with "_resetsubscriptions").
    void RestartStreaming();
    // The supervisor's answer to streams that stay silent past their re-subscriptions: closes
    // the connection (the next cycle opens a new one) and subscribes the account streams
    // again, whose snapshots refill the account lists.
    void RestartWebSocket();
    bool IsSupervisorRunning() const { return m_supervisorRunning.load(); }
    // Failures counted against the account streams (positions, orders, balances).
    int GetStreamFailureCount(int stream) const
    {
        return m_streamFailures[static_cast<std::size_t>(stream)].count.load();
    }

    // ---- History and bar streams ---------------------------------------------------------
    // The history task: pages of bars into the set (subscribers told after each page), then
    // the set's bar stream. No lock is held while a page is on its way.
    void FetchHistoryBars(const BarStreamContext& context, int count);
    bool StartBarStreaming(CTavroBarStream& stream);
    void StopBarSubscription(const CTavroBarStream& stream);
    // A streamed bar: the last bar updated (3), a bar appended (4) or an earlier bar
    // rewritten (9). 1 when applied, 0 when ignored.
    int OnBarStreamMessage(CTavroBarStream& stream, const Json::Value& message, int referenceId);
    // Restarts the bar streams that went silent; -1 when the websocket should restart.
    int RestartStaleBarStreams();
    BarStreamRegistry& GetBarStreams() { return m_barStreams; }

    // ---- Price segments ------------------------------------------------------------------
    void SubscribePendingQuotes();
    void ProcessPriceSegments(std::vector<std::pair<std::string, int>> items);
    bool OnPriceSegmentMessage(CTavroStreamingPriceSegment& segment, const Json::Value& message,
                               int referenceId);
    // The symbol's quote record, locked (the caller unlocks); null when there is none.
    CSnapshotCache* FindQuoteCache(const std::string& symbol, QuoteCacheHint& hint);
    PriceSegmentSet& GetPriceSegments() { return m_priceSegments; }
    int GetPriceTaskCount() const { return m_priceTasks.load(); }

private:
    struct RestAttempt;
    int RestCall(int verb, bool formBody, const std::string& path, const std::string* body,
                 Json::Value& reply, bool streamingHost, bool repeatable);
    void RunRestAttempt(RestAttempt& attempt);
    std::unique_ptr<IWaitDialog> MakeWaitDialog(WaitDialogWork work, bool cancelable);
    bool IsRedirectRequest(const LoopbackRequest& request) const;
    void OnRedirect(const LoopbackRequest& request, IWaitDialog& dialog);
    bool SignInWithCode(const std::string& code);
    bool CheckEntitlements();
    bool LoadListsWithDialog();
    void ReadRateLimits(const class HttpRequest& request);
    void ReportRestOutcome(int result);
    // The header every call carries, and the generation of the token in it.
    std::string AuthorizationHeader(std::uint64_t* generation = nullptr) const;
    // After a 401: whether the token has changed since `generation` (waiting for a refresh
    // that is running to end first), so that the call can be sent again with the new one.
    bool TokenReplacedSince(std::uint64_t generation);
    void SetRefreshing(bool refreshing);

    // Instrument table changes, under the instrument lock.
    const InstrumentRecord* Enter(std::unique_ptr<InstrumentRecord> record, const std::string& key);
    void ApplyDetails(const InstrumentRecord* record, const Json::Value& details);
    // Runs the writer on the registered list of the key with the registry's and the list's
    // locks held; not at all when no list is registered for it.
    void FillOptionList(const std::string& key, const std::function<void(COptionList&)>& writer);
    bool ParseSpecificOptions(const Json::Value& element, COptionList& list, const std::string& root,
                              const std::string& suffix, const std::string& exchangeId,
                              const InstrumentRecord& underlying, double factor);
    std::string InstrumentPath(const std::string& resource) const;

    // Streaming.
    void StreamSupervisor();
    void CheckStreams(bool& restart, bool& shutDown);
    void CheckAccountStreams(std::int32_t now, bool& restart, bool& shutDown);
    enum class StreamStage
    {
        Resubscribe,
        Restart,
        ShutDown,
    };
    StreamStage NoteStreamFailure(int stream, std::int32_t now);
    bool PauseForResubscription();
    void SupervisorCycles();
    bool StampBalances(int referenceId, const Json::Value* payload);
    void StartWebSocketTask();
    void WebSocketTask();
    void ConnectWebSocket();
    void WebSocketEndLogic(std::int32_t started);
    void OnWebSocketOpen();
    void OnWebSocketClose();
    void OnWebSocketFail(const std::string& error);
    void NoteMessageIds(const StreamMessage& parsed);
    void DispatchStreamMessage(const StreamMessage& parsed, std::size_t messageSize);
    void StreamWorker();
    void HandleControl(const std::string& referenceId, const Json::Value& payload);
    void ScheduleRestart(const char* why);
    void ClearAccountLists(bool positions = true, bool orders = true);
    // A subscription that failed (or succeeded): its retry time, and the accounts told.
    void NoteSubscription(AccountStream stream, bool subscribed);
    void SubscribeBalancesOf(const std::vector<std::string>& accountIds);
    std::vector<std::string> AccountIds();
    std::shared_ptr<IStreamHandler> FindStreamHandler(int referenceId) const;
    // Under the handler lock: where the id is or would go among m_handlerIds; true when there.
    bool FindHandlerSlot(int referenceId, std::size_t& slot) const;
    void StopThreads();
    std::string ProxyForWebSocket() const;
    // One page of bars into the set; false when the set is gone or the page held none.
    bool ParseHistoryBars(CTavroBarStream& stream, const Json::Value& data, bool bidAsk, int& received,
                          std::int32_t& earliest);
    void FetchHistoryPages(const BarStreamContext& context, const std::shared_ptr<CTavroBarStream>& stream,
                           const InstrumentRecord& info, int count);
    void FailUnansweredHistory(const HistoryRequestTicket& ticket);
    void DropBarStream(const std::shared_ptr<CTavroBarStream>& stream);
    void SubscribeSegment(const std::shared_ptr<CTavroStreamingPriceSegment>& segment,
                          const std::string& resource, const std::string& body, std::int32_t now);
    struct PriceUpdateMembers;
    void ApplyPriceGroups(CSnapshotCache& cache, const PriceUpdateMembers& members, bool snapshot,
                          bool& applied, bool& withoutTradeTime);

    BrokerSettings m_settings;
    std::string m_contextId;
    bool m_live = false;
    std::string m_restBasePath;
    std::string m_logonHost;
    std::string m_clientId;
    std::string m_streamingAuthorizePath;
    std::string m_streamingConnectAddress;

    // REST engine.
    std::atomic<bool> m_exiting{false};
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_lastResult{0};
    std::atomic<int> m_lastFailure{0};
    std::array<std::atomic<int>, RATE_COUNTER_COUNT> m_rateLimits{};
    std::atomic<int> m_retryCount{0};
    std::atomic<int> m_failureCount{0};
    std::atomic<int> m_quotaViolations{0};
    mutable lockorder::OrderedLock m_tokenLock{lockorder::RANK_LEAF, 0, "the broker's token lock"};
    std::string m_authorization; // "Authorization: <type> <token>"
    std::string m_accessToken;
    std::uint64_t m_tokenGeneration = 0; // grows with every new access token; under the token lock
    // While a token refresh runs; a call refused for its token waits for it to end.
    std::atomic<bool> m_refreshing{false};
    mutable lockorder::OrderedLock m_refreshLock{lockorder::RANK_LEAF, 0, "the broker's token refresh"};
    std::condition_variable_any m_refreshEnded;

    // Instruments: the records live until the feed goes; the maps point into them.
    mutable lockorder::OrderedLock m_instrumentLock{lockorder::RANK_LEAF, 0, "the broker's instrument lock"};
    std::deque<std::unique_ptr<InstrumentRecord>> m_instruments;
    std::map<std::string, InstrumentRecord*> m_bySymbol;
    std::map<std::int32_t, InstrumentRecord*> m_byUic;

    // Accounts.
    mutable lockorder::OrderedLock m_accountLock{lockorder::RANK_VIEW, brokerlocks::ORDER_ACCOUNTS,
                                                 "the broker's account lock"};
    std::vector<TavroAccount> m_accounts;
    std::map<int, std::string> m_accountIndex;
    std::string m_clientKey;
    bool m_marketDataAccepted = false;
    bool m_stocksAllowed = false;
    bool m_stockOptionsAllowed = false;
    bool m_indexOptionsAllowed = false;
    std::atomic<int> m_positionsReferenceId{-1};
    std::atomic<int> m_ordersReferenceId{-1};
    std::map<std::int32_t, std::string> m_positionAccounts;
    std::map<std::int32_t, std::string> m_orderAccounts;
    std::atomic<std::int32_t> m_positionsLastUpdate{0};
    std::atomic<std::int32_t> m_ordersLastUpdate{0};
    std::atomic<bool> m_ignorePositions{false};
    std::atomic<bool> m_ignoreOrders{false};
    // The balances map and the records' values and times.
    mutable lockorder::OrderedLock m_balancesLock{lockorder::RANK_LEAF, 0, "the broker's balances lock"};
    std::map<int, std::shared_ptr<AccountBalances>> m_balancesMap;
    // Failed account subscriptions and when each is made again (local seconds; 0: none
    // failed). Balances by account id, under the balances lock.
    std::atomic<std::int32_t> m_positionsRetryAt{0};
    std::atomic<std::int32_t> m_ordersRetryAt{0};
    std::map<std::string, std::int32_t> m_balancesRetryAt;
    // Set while the supervisor makes failed subscriptions again; a restart waits for it.
    std::atomic<bool> m_accountRetrying{false};
    AccountSignal m_accountSignal;

    // Streaming.
    std::atomic<int> m_referenceIds{0};
    // Read for every record, changed only when a subscription comes or goes.
    mutable std::shared_mutex m_handlerLock;
    // By reference id, the ids (ascending) apart from their handlers: every record looks its
    // id up, and the ids stay in a cache line or two rather than one tree node each.
    std::vector<int> m_handlerIds;
    std::vector<std::shared_ptr<IStreamHandler>> m_handlers;
    // Orders the open, close and fail handlers and the stop.
    mutable lockorder::OrderedLock m_streamingLock{lockorder::RANK_VIEW, brokerlocks::ORDER_STREAMING,
                                                   "the broker's streaming lock"};
    std::atomic<int> m_streamingTasks{0};
    std::atomic<int> m_closing{0};
    std::atomic<int> m_openCount{0};
    std::atomic<int> m_pingCount{0};
    std::atomic<std::int64_t> m_lastMessageId{-1};
    std::atomic<std::int64_t> m_lastDispatchedId{-1};
    int m_quickEnds = 0;
    std::atomic<int> m_restartCount{0};
    std::atomic<int> m_restarting{0};
    std::atomic<bool> m_supervisorRunning{false};
    // The supervisor is their only writer.
    struct StreamFailures
    {
        std::atomic<int> count{0}; // read by the status window
        std::int32_t last = INT32_MAX;
    };
    std::array<StreamFailures, 3> m_streamFailures{};
    // Signalled at stop: REST exchanges still on their way are abandoned.
    std::shared_ptr<CEvent> m_restCancel = std::make_shared<CEvent>(false, true);
    // The connection of the running websocket task.
    lockorder::OrderedLock m_connectionLock{lockorder::RANK_VIEW, brokerlocks::ORDER_CONNECTION,
                                            "the broker's connection lock"};
    std::shared_ptr<CWebSocketClient> m_connection;
    CEvent m_stopEvent{false, true};
    // The threads below are started and handed over under it, and joined without it.
    lockorder::OrderedLock m_threadLock{lockorder::RANK_LEAF, 0, "the broker's thread lock"};
    std::thread m_supervisor;
    std::thread m_webSocketThread;
    std::vector<std::thread> m_restartThreads;
    std::thread m_streamWorker;
    lockorder::OrderedLock m_streamQueueLock{lockorder::RANK_LEAF, 0, "the broker's stream queue"};
    std::condition_variable_any m_streamQueueChanged;
    std::deque<ParsedStreamMessage> m_streamQueue;
    std::size_t m_streamQueueBytes = 0; // of the messages in the queue
    bool m_streamWorkerStop = false;

    // Bar streams.
    BarStreamRegistry m_barStreams;

    // Sign-in: set on the UI thread before the supervisor starts, then only read; the token
    // type and refresh token under the token lock.
    std::function<bool()> m_liveEnvironmentSource;
    WaitDialogFactory m_waitDialogFactory;
    std::string m_redirectUri;
    std::string m_codeVerifier;
    std::string m_signInState;
    std::string m_tokenType;
    std::string m_refreshToken;
    std::atomic<std::int32_t> m_accessExpiry{0};
    std::atomic<std::int32_t> m_refreshExpiry{0};
    std::atomic<std::int32_t> m_timeZoneBias{0};
    std::atomic<int> m_connectionState{0};

    // Price segments.
    PriceSegmentSet m_priceSegments;
    lockorder::OrderedLock m_queueLock{lockorder::RANK_LEAF, 0, "the broker's quote queue"};
    std::vector<std::pair<std::string, int>> m_pendingQuotes; // (symbol, 0 subscribe / 1 unsubscribe)
    bool m_segmentsDirty = false;
    std::atomic<int> m_priceTasks{0};
};
