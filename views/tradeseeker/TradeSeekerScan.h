#pragma once
// One trade-seeker scan: the "/data/scan" query built from the criteria, the
// reply turned into field keys and keyed result rows, and the context that
// carries a scan from the view to the data service on a worker thread and
// back to the view's callbacks.

#include "core/data/LockOrder.h"
#include "views/tradeseeker/TradeSeekerCriteria.h"

#include <functional>
#include <json/json.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

class CEvent;
class CSnapshot;
class DataServiceClient;
struct CTradeSeekerResponse;
class CTradeSeekerRequest;

// One result value: a number, a text or a whole number.
class ResultValue
{
public:
    ResultValue() : m_value(std::string()) {}
    ResultValue(double number) : m_value(number) {}
    ResultValue(std::string text) : m_value(std::move(text)) {}
    ResultValue(int whole) : m_value(whole) {}

    bool IsNumber() const { return m_value.index() == 0; }
    bool IsText() const { return m_value.index() == 1; }
    bool IsWhole() const { return m_value.index() == 2; }

    // A text reads as its leading number (0 when none), without the locale.
    double AsDouble() const;
    // A number is truncated toward zero; a text reads as its leading integer.
    int AsInt() const;
    // Numbers give the empty text.
    std::string AsText() const;

    bool operator==(const ResultValue& other) const = default;

private:
    std::variant<double, std::string, int> m_value;
};

using ResultValueMap = std::map<std::string, ResultValue>;

// One result symbol and its values by field key. Copies share the values.
struct ScanResultRow
{
    std::string symbol;
    std::shared_ptr<const ResultValueMap> values = std::make_shared<ResultValueMap>();

    // A copy of the value under the key; an empty text when absent.
    ResultValue Value(const std::string& key) const;
    const ResultValue* Find(const std::string& key) const;
    std::string UnderlyingSymbol() const { return Value("undersym").AsText(); }
};

struct TradeSeekerRequest
{
    TradeSeekerCriteria criteria;
    std::string sessionToken; // the session's token when the scan started
};

struct TradeSeekerResponse
{
    std::vector<ScanResultRow> rows;
    std::vector<std::string> fieldKeys; // the columns, in the reply's order
};

// The view's record of one displayed row.
struct TradeSeekerRow
{
    TradeSeekerRow(int order, std::string quoteSymbol, ScanResultRow row)
        : row(std::move(row)), quoteSymbol(std::move(quoteSymbol)), order(order)
    {
    }

    ScanResultRow row;
    std::shared_ptr<CSnapshot> quote; // empty until the view attaches the quote
    std::string quoteSymbol;
    int order = 0;
};

// The query tail after the common keys; every value is percent-encoded.
std::string BuildScanQuery(const TradeSeekerCriteria& criteria);

// Trend-signal scan numbers; 0 when the combination has none.
int EwtpScanCode(int direction, int term, int signalWindow, int interval);
int QslScanCode(int level, int interval);
// The Mood Gauge scan numbers of one side (0 first, 1 second), in query order.
std::vector<int> MoodGaugeScanCodes(const TradeSeekerStockFilter& stock, int side);

// Splits a "Fields" or "FieldOrder" text: commas separate, double quotes and
// apostrophes quote, a backslash escapes. False on a bad escape (a trailing
// backslash or an unknown one).
bool SplitFieldList(const std::string& text, std::vector<std::string>& keys);

// The reply into `response`; false, with `response` emptied, for a reply that
// is not an object, holds a "Data" element that is neither an object nor
// null, or whose field lists do not split.
bool ParseScanReply(const Json::Value& reply, bool optionScan, TradeSeekerResponse& response);

class TradeSeekerContext
{
public:
    using ResultCallback =
        std::function<void(TradeSeekerRequest request, const TradeSeekerResponse& response)>;
    // A scan that ended without a result (failed request or unreadable reply).
    using EndedCallback = std::function<void(const TradeSeekerRequest& request)>;

    TradeSeekerContext(TradeSeekerRequest request, ResultCallback result, EndedCallback ended);
    ~TradeSeekerContext();
    TradeSeekerContext(const TradeSeekerContext&) = delete;
    TradeSeekerContext& operator=(const TradeSeekerContext&) = delete;

    // Runs the scan on the calling (worker) thread and blocks until the service
    // answered. Sends once per context; later calls send nothing.
    void SendRequest();
    void SendRequest(DataServiceClient& client);

    // The client's completion, on the same thread.
    void OnResponse(const std::shared_ptr<CTradeSeekerResponse>& response);
    bool ParseResponse(const Json::Value& reply, TradeSeekerResponse& response) const;

    // The view lets go: no callback runs after this returns.
    void Detach();

    const TradeSeekerRequest& GetRequest() const { return m_request; }
    // Set before the request starts and after a delivered reply.
    CEvent& GetDoneEvent() const { return *m_done; }

private:
    std::shared_ptr<CTradeSeekerResponse> m_response;
    std::shared_ptr<CTradeSeekerRequest> m_requestHandle;
    TradeSeekerRequest m_request;
    ResultCallback m_result;
    EndedCallback m_ended;
    std::unique_ptr<CEvent> m_done;
    // Guards the two callbacks and is held while they run: they take the view's pending and
    // rows locks.
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, 0, "a trade seeker scan's callbacks"};
};
