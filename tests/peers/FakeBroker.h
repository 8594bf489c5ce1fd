#pragma once
// A stand-in for the broker's REST service on 127.0.0.1 over HTTPS (certificate of the
// shared test authority), serving the resources the feed calls under the simulation base
// path "/sim/openapi/": the user, client and accounts of "me", the session capabilities,
// instrument lists paged by "$top"/"$skip" with "__next", the keyword search, details and
// option spaces. Every call must carry the bearer token; every reply carries rate-limit
// headers. Replies can be replaced on demand (an error status, a body that is not JSON, a
// reply cut short) for the next calls of a resource.
//
// It also serves the streaming connection: a websocket over TLS on its own loopback port
// that takes the connection of a context id with the bearer token, and price subscriptions
// (POST and DELETE "trade/v1/infoprices/subscriptions") whose snapshots and pushed updates
// it sends in the broker's record format; heartbeats, resets, a dropped connection, a
// resumption from a message id, silence and malformed records come on demand.
//
// Price history ("chart/v1/charts/", paged backwards with Mode=UpTo) comes from synthetic bars:
// minute bars in the exchange's session (09:30 to 16:00 New York time, US daylight-saving
// rules) on weekdays, daily bars on weekdays, weekly bars on Mondays and monthly bars on the
// first of the month, none later than `chartEnd`; bar subscriptions ("chart/v1/charts/
// subscriptions") take bars pushed to their reference id.
//
// Account subscriptions ("port/v1/positions|orders|balances/subscriptions") answer 201 with a
// snapshot of `positions`, `orders` or the account's `balances`; deltas are pushed to their
// reference ids; DELETE ".../subscriptions/<context>/?Tag=<tag>" drops every one of the tag.
// Orders ("trade/v2/orders" and ".../multileg", their "/precheck", PATCH and DELETE
// ".../<id>/?AccountKey=") answer as a broker that takes every order, with fresh ids.
//
// The sign-in's endpoints live on the same port, as the logon host: "/authorize" answers the
// browser with a redirect to the client's redirect URI carrying a fresh code and the state,
// "/token" answers 201 with tokens for a code whose verifier matches its challenge, or for the
// current refresh token (both tokens are then replaced). "streamingws/authorize" takes the
// streaming connection's re-authorisation after a refresh.
//
// The reference data is synthetic and small; tests add their own with the Add/Set calls:
//   stocks  AAA (101, group 11, options root 5001), BBB (102), CCC (103, NASDAQ),
//           DDD (104, NYSE_ARCA); FX EURUSD (201, SBFX); ZZZ (109) found only by search;
//   option roots on OPRA: 5001 (group 11, stock options), 5002 (an index option root);
//   option space 5001: "AAA:xcbf" with calls and puts at 40, 42.5 and 45 for two expiries.

#include "tests/peers/TestHttpServer.h"
#include "tests/peers/cxx17/FakeStreamingServer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <json/json.h>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One REST call as the fake saw it.
struct FakeBrokerCall
{
    std::string method;
    std::string resource; // the path after the base path, e.g. "ref/v1/instruments"
    std::string target;   // the resource with '?' and the query as sent, when there is one
    std::vector<std::pair<std::string, std::string>> query; // decoded, in order
    std::string body;
    std::string authorization;
    std::string contentType;
    std::string acceptEncoding;

    std::string Get(const std::string& key) const; // first value, empty when absent
    bool Has(const std::string& key) const;
};

// A reply that replaces the normal one.
struct FakeBrokerReply
{
    int status = 200;
    std::string body;            // sent as it is
    bool cutShort = false;       // announces more bytes than it sends
    bool dropConnection = false; // the request is read, then the connection closes unanswered
};

class FakeBroker
{
public:
    FakeBroker();
    ~FakeBroker();
    FakeBroker(const FakeBroker&) = delete;
    FakeBroker& operator=(const FakeBroker&) = delete;

    bool Start();
    void Stop();
    int Port() const { return server_.Port(); }
    // The authority to trust (SetHttpExtraCaFile) to reach the broker.
    const std::string& CaFile() const;

    std::string basePath = "/sim/openapi/";
    std::string tokenType = "Bearer";
    std::string accessToken = "broker-access-token-1";

    // Replies of the account resources; change before the calls.
    Json::Value user;     // "port/v1/users/me"
    Json::Value client;   // "port/v1/clients/me"
    Json::Value accounts; // "port/v1/accounts/me"

    // Reference data.
    void AddInstrument(const std::string& exchangeId, const Json::Value& element);
    void ClearInstruments();
    void SetDetails(int uic, const Json::Value& details);
    void SetOptionSpace(int rootId, const Json::Value& reply);

    // The next `times` calls whose target (resource, then '?' and the query as sent) starts
    // with `prefix` get `reply` instead.
    void QueueReply(const std::string& prefix, const FakeBrokerReply& reply, int times = 1);
    void ClearQueuedReplies();
    // Rate-limit headers sent with every reply (name, value).
    void SetRateLimitHeaders(std::vector<std::pair<std::string, std::string>> headers);

    // Calls whose target starts with `prefix` wait, received but unanswered, until released.
    void HoldCalls(const std::string& prefix);
    void ReleaseCalls();

    std::vector<FakeBrokerCall> Calls() const;
    int CountCalls(const std::string& resource) const;
    int CountCalls(const std::string& method, const std::string& resourcePrefix) const;
    void ClearCalls();

    // ---- Streaming ----------------------------------------------------------------------
    int StreamingPort() const { return streaming_.Port(); }
    // One record: [message id][2 reserved][id length][id][format 0][payload size][payload].
    static std::string EncodeRecord(std::int64_t messageId, const std::string& referenceId,
                                    const std::string& payload);
    // A quote of an instrument as snapshots and updates carry it (the last update of a test
    // that set one, else synthetic).
    void SetQuote(int uic, const Json::Value& quote);
    // Sends one record to the streaming connection and keeps it for a resumption; false when
    // no connection is open (it is still kept).
    bool PushRecord(const std::string& referenceId, const Json::Value& payload);
    // An update of one instrument, to the price subscription that holds it.
    bool PushQuote(int uic, const Json::Value& update);
    bool PushHeartbeat(const std::vector<std::string>& referenceIds);
    // Reference ids of every live subscription: prices, bars, positions, orders and balances.
    std::vector<std::string> LiveReferences() const;
    bool PushReset();
    // Bytes as they are, records or not.
    bool PushRaw(const std::string& bytes);
    // The next `count` streaming handshakes are refused (401).
    void RefuseStreamingConnections(int count);
    // While silent nothing reaches the connection (and nothing is kept).
    void SetSilent(bool silent);
    bool DropStreaming();
    bool CloseStreaming(int code, const std::string& reason);
    int OpenStreamingConnections() const { return streaming_.OpenConnections(); }
    // Resources of the accepted streaming connections, in order.
    std::vector<std::string> StreamingResources() const { return streaming_.Resources(); }
    int StreamingPings() const { return streaming_.PingCount(); }
    // Live price subscriptions: reference id -> instrument ids.
    std::map<std::string, std::vector<int>> PriceSubscriptions() const;

    // Close codes and reasons the client sent, in order.
    std::vector<std::pair<int, std::string>> ClientCloses() const { return streaming_.ClientCloses(); }

    // ---- Account streams and orders --------------------------------------------------------
    // Snapshots of the subscriptions; change before the subscriptions.
    Json::Value positions{Json::arrayValue};
    Json::Value orders{Json::arrayValue};
    std::map<std::string, Json::Value> balances; // by account key
    // Reference ids of the live subscriptions; empty when there is none.
    std::string PositionsReference() const;
    std::string OrdersReference() const;
    std::map<std::string, std::string> BalanceReferences() const; // account key -> reference id
    // A delta to the live subscription; false when there is none or no connection is open.
    bool PushPositions(const Json::Value& payload);
    bool PushOrders(const Json::Value& payload);
    bool PushBalances(const std::string& accountKey, const Json::Value& payload);
    // Placed orders come back on the live orders subscription as new working orders (a multi-leg
    // order as one record per leg, each carrying the whole order's details), and cancelled ones
    // as deletions.
    bool streamPlacedOrders = false;
    // With streamPlacedOrders, a placed order that is marketable at the instrument's quote (a
    // market order, a buy limit at or above the ask, a sell limit at or below the bid; a multi-leg
    // order at its legs' net) fills at once at that quote: the orders stream deletes its working
    // record, and the account's position in the instrument follows on the positions stream and in
    // `positions` (a new one, the open one changed, or deleted when it comes to nothing).
    // Orders that stay working are kept in `orders` until cancelled.

    // ---- The account as a broker keeps it ----------------------------------------------------
    // An account with a cash ledger is kept as a broker keeps one: a fill moves its cash by the
    // trade's value (an option contract is 100 shares) and the order's commission, and its
    // balances are worked out from its cash and its positions at their current prices, and sent
    // to its balance subscription whenever either changes. An account without one keeps the
    // balances a test sets in `balances`.
    void SetAccountCash(const std::string& accountId, double cash);
    double AccountCash(const std::string& accountId) const;
    // What an instrument's position is worth now: its price (per share for an option) and, for
    // an option, its greeks as the positions stream gives them ("InstrumentDelta", ...,
    // "MidVol"); false leaves the position as it was.
    using PositionMark =
        std::function<bool(int uic, const std::string& assetType, double& price, Json::Value& greeks)>;
    // Marks the positions of the ledger accounts to the market: each whose price or greeks
    // moved is sent on the positions stream with its new price, profit and loss and exposure, and
    // the balances of its account follow. The number of records sent.
    int MarkToMarket(const PositionMark& mark);
    static constexpr double kOrderCommission = 1.5;
    // Shares a unit of the asset type stands for: 100 for an option contract, else 1.
    static double ContractSize(const std::string& assetType);
    bool fillMarketableOrders = false;
    // The bid and ask fills are priced at; by default the quote snapshots carry.
    std::function<bool(int uic, double& bid, double& ask)> fillQuote;

    // ---- Price history ------------------------------------------------------------------
    // The last moment with bars (UTC seconds); -1: now.
    long long chartEnd = -1;
    int chartPageLimit = 1200;
    // The times (UTC seconds, ascending) of the `count` latest bars of a horizon (minutes;
    // 1440 daily, 10080 weekly, 43200 monthly) that start at or before `latest`.
    static std::vector<long long> BarTimes(int horizon, long long latest, int count);
    // "2030-03-12T14:30:00.000000Z".
    static std::string BarTimeText(long long utc);
    static long long ParseBarTime(const std::string& text); // -1 when it is not one
    // A bar as the chart resource gives it (bid and ask prices for "FxSpot").
    static Json::Value MakeBar(long long utc, int uic, bool bidAsk);
    // The bar the chart resource gives: the market's when it has bars of its own, else MakeBar's.
    Json::Value Bar(long long utc, int horizon, int uic, bool bidAsk) const;
    // A market's own bars and quote snapshots (set before Start; called without the broker's
    // lock). A quote source that answers false leaves the instrument to SetQuote's snapshot.
    std::function<Json::Value(long long utc, int horizon, int uic, bool bidAsk)> barSource;
    std::function<bool(int uic, Json::Value& quote)> quoteSource;
    // The UTC moment of a day's regular session open (09:30 in New York).
    static long long SessionStart(long long day);
    // Live bar subscriptions: reference id -> (instrument id, horizon).
    std::map<std::string, std::pair<int, int>> ChartSubscriptions() const;
    bool PushBar(const std::string& referenceId, const Json::Value& bar);
    std::int64_t LastMessageId() const;

    // ---- Sign-in ------------------------------------------------------------------------
    // Set these before the sign-in; the tokens change under the fake's lock once it runs.
    std::string clientId = "0123456789abcdef0123456789abcdef";
    std::string refreshToken = "broker-refresh-token-1";
    int accessLifetime = 1200;  // "expires_in", seconds; negative: left out of the reply
    int refreshLifetime = 3600; // "refresh_token_expires_in"
    // A refresh retires the old access token at once and answers this much later, as a slow
    // logon host does.
    int refreshReplyDelayMs = 0;
    // When not empty, the redirect carries this state in place of the one the client sent.
    std::string redirectState;
    // Codes are this followed by a serial number.
    std::string codePrefix = "auth-code-";
    // The next `times` token requests get `reply` instead.
    void QueueTokenReply(const FakeBrokerReply& reply, int times = 1);
    // The authorize and token requests as they came (resource "authorize" or "token"; the
    // query holds the decoded query or form body).
    std::vector<FakeBrokerCall> SignInCalls() const;
    std::string CurrentAccessToken() const;

private:
    TestHttpResponse Serve(const TestHttpRequest& request);
    TestHttpResponse Answer(const FakeBrokerCall& call);
    Json::Value InstrumentPage(const FakeBrokerCall& call) const;
    Json::Value Search(const FakeBrokerCall& call) const;
    Json::Value Details(const FakeBrokerCall& call) const;
    TestHttpResponse PriceSubscription(const FakeBrokerCall& call);
    // The account subscriptions and order resources; false when the call is none of them.
    bool AnswerAccounts(const FakeBrokerCall& call, TestHttpResponse& response);
    Json::Value OrderRecordOf(const Json::Value& body, const std::string& orderId) const;
    // The leg records of a placed multi-leg order; each leg gets an order id of its own.
    Json::Value MultiLegRecordsOf(const Json::Value& body, const std::string& multiLegId);
    struct Fill
    {
        std::string accountId;
        int uic = 0;
        std::string assetType;
        double amount = 0; // signed: a sale is negative
        double price = 0;
    };
    // The fills of a placed order at the current quotes; empty when it is not marketable.
    std::vector<Fill> FillsOf(const Json::Value& body, bool multiLeg);
    // The cash an order takes (positive) or brings (negative): amount times price times the
    // option multiplier, at the order's own price when it has one, else at the quote the side
    // trades at; a priced multi-leg order of options at its net price (a credit is negative).
    double EstimatedCashOf(const Json::Value& body, bool multiLeg);
    bool QuoteFor(int uic, double& bid, double& ask);
    // Books the fills into `positions`; the position records to stream. The caller holds the lock.
    Json::Value BookFills(const std::vector<Fill>& fills);
    // Under the lock: the balances of a ledger account from its cash and positions, stored in
    // `balances`; the (reference id, record) to send when it has a subscription, else an empty id.
    std::pair<std::string, Json::Value> UpdateLedgerBalances(const std::string& accountId);
    std::string AccountKeyOf(const std::string& accountId) const;
    TestHttpResponse ChartSubscription(const FakeBrokerCall& call);
    Json::Value Chart(const FakeBrokerCall& call) const;
    Json::Value QuoteOf(int uic) const;
    void OnStreamingOpen(const std::string& resource);
    void AddDefaults();
    void AddSignInHandlers();
    TestHttpResponse Authorize(const TestHttpRequest& request);
    TestHttpResponse Token(const TestHttpRequest& request);
    TestHttpResponse IssueTokens();
    TestHttpResponse StreamingAuthorize(const TestHttpRequest& request);

    TestHttpServer server_;
    mutable std::mutex lock_;
    std::map<std::string, std::vector<Json::Value>> lists_; // by exchange id
    std::map<int, Json::Value> details_;
    std::map<int, Json::Value> optionSpaces_;
    std::vector<std::pair<std::string, FakeBrokerReply>> queued_;
    std::vector<std::pair<std::string, std::string>> rateLimitHeaders_;
    std::vector<FakeBrokerCall> calls_;
    std::string heldPrefix_;
    bool holding_ = false;
    std::condition_variable released_;

    FakeStreamingServer streaming_;
    std::map<int, Json::Value> quotes_;
    std::map<std::string, std::vector<int>> priceSubscriptions_;
    std::map<std::string, std::pair<int, int>> chartSubscriptions_;
    std::string positionsReference_;
    std::string ordersReference_;
    std::map<std::string, std::string> balanceReferences_;
    std::map<std::string, double> cash_; // ledger accounts' cash, by account id
    int nextOrderId_ = 70000;
    int nextPositionId_ = 95000;
    std::map<std::string, std::vector<std::string>> multiLegOrderLegs_; // multi-leg id -> leg order ids
    std::vector<std::pair<std::int64_t, std::string>> sent_;            // kept records for a resumption
    std::int64_t nextMessageId_ = 1000;
    bool silent_ = false;
    int refuseConnections_ = 0;

    // Sign-in.
    struct IssuedCode
    {
        std::string challenge;
        std::string clientId;
        std::string redirectUri;
    };
    std::map<std::string, IssuedCode> codes_;
    std::vector<FakeBrokerReply> tokenReplies_;
    std::vector<FakeBrokerCall> signInCalls_;
    int nextCode_ = 1;
    int tokenSerial_ = 1;
};
