#pragma once
// The quote sheet's daily analytics per symbol ("/data/quotesheetinfo"): the record every row
// of a symbol shares, the reply rows, and the request context that runs on a worker thread.
// A reply reaches the view only while some row still holds the request's token: the last
// row that lets go detaches the context, so a late reply calls nobody.

#include "core/data/DataServiceRequest.h"
#include "core/data/LockOrder.h"
#include "core/util/BitArray.h"
#include "platform/system/CriticalSection.h"

#include <array>
#include <cfloat>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Value ids of the record, as the info columns read them.
enum QuoteSheetResultId
{
    QSR_PAY_DAY = 100,
    QSR_PAY_RANGE = 101,
    QSR_PAY_RATIO = 102,
    QSR_AVG_VOLUME = 105,
    QSR_SECTOR = 106,
    QSR_GROUP = 107,
    QSR_ATR14 = 108,
    QSR_ATR5 = 109,
};

// The analytics values of one symbol. DBL_MIN (doubles) and 0 (codes) mean no value.
struct QuoteSheetValues
{
    double payDay = DBL_MIN;
    double payRange = DBL_MIN;
    double payRatio = DBL_MIN;
    double averageVolume = DBL_MIN;
    int sector = 0;
    int group = 0;
    double atr14 = DBL_MIN;
    double atr5 = DBL_MIN;
};

// One symbol's shared record. The presence bit (value id - 100) marks what the latest merged
// reply carried.
struct QuoteSheetResult : QuoteSheetValues
{
    QuoteSheetResult() { presence.Create(10); }

    CBitArray presence;
    std::array<std::uint8_t, 4> flags{};
    int extra = 0;

    // The double of ids 100, 101, 102, 105, 108, 109; false for others and for DBL_MIN.
    bool GetValue(int id, double& out) const;
};

// One element of a reply.
struct QuoteSheetInfoRow : QuoteSheetValues
{
    std::string symbol;
};

struct QuoteSheetResponse
{
    std::array<std::string, 6> status;
    std::vector<QuoteSheetInfoRow> rows;
};

// Writes the reply row over the record: every value, with its presence bit set when the reply
// carried it and cleared otherwise.
void MergeInfoRow(const QuoteSheetInfoRow& row, QuoteSheetResult& record);

// The symbol as a query value: every byte outside the unreserved set is percent-encoded, so
// a symbol can never add keys to the query.
std::string EncodeSymbol(const std::string& symbol);
// "&symbols=<encoded>" for each symbol that IsValidSymbolText accepts, in set order.
std::string BuildQuoteSheetQuery(const std::set<std::string>& symbols);
// The rows of the reply's "Data" array; nothing for any other reply.
void ParseQuoteSheetInfo(const Json::Value& reply, QuoteSheetResponse& response);

// One info request of a view. Send runs on a worker thread; the callbacks are called on it,
// inside the context's lock, so a detach either waits for a running callback or prevents it.
class QuoteSheetContext
{
public:
    using ResponseCallback = std::function<void(const QuoteSheetResponse&)>;
    using FailureCallback = std::function<void()>;
    // Runs the request synchronously on the calling thread (the data-service client's
    // ExecuteRequest by default).
    using Executor = std::function<void(CDataServiceRequest&)>;

    QuoteSheetContext(std::set<std::string> symbols, ResponseCallback onResponse, FailureCallback onFailure);

    const std::set<std::string>& GetSymbols() const { return m_symbols; }
    // Sends once; later calls do nothing.
    void Send(const Executor& executor = {});
    // The completion: a status of 200 delivers the reply's rows; anything else calls the
    // failure callback.
    void OnResult(int status, const Json::Value& reply);
    // Empties both callbacks (the last row holding the token let go).
    void Detach();
    bool WasSent() const { return m_sent; }

private:
    std::set<std::string> m_symbols;
    // Held while the callbacks run; they take the sheet's pending lock.
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, 1, "a quote sheet request's callbacks"};
    ResponseCallback m_onResponse;
    FailureCallback m_onFailure;
    bool m_sent = false;
};

// Held by every row a request was made for; the last release detaches the context.
class QuoteSheetRequestHolder
{
public:
    explicit QuoteSheetRequestHolder(std::weak_ptr<QuoteSheetContext> context) : m_context(std::move(context)) {}
    ~QuoteSheetRequestHolder();
    QuoteSheetRequestHolder(const QuoteSheetRequestHolder&) = delete;
    QuoteSheetRequestHolder& operator=(const QuoteSheetRequestHolder&) = delete;

private:
    std::weak_ptr<QuoteSheetContext> m_context;
};
using QuoteSheetRequestToken = std::shared_ptr<QuoteSheetRequestHolder>;
