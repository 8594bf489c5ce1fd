/*
 * Fills and serves a registry of broker instruments, fetched over REST and indexed by symbol and
 * by numeric id. Bulk loading reads stocks exchange by exchange and then attaches option root ids
 * to them, so the roots must come last. Look-ups try the registry first, ask the broker on a miss,
 * and resolve an instrument's underlying recursively. Option chains build on the same records: the
 * underlying gives the root id, and each strike in the reply becomes both a list entry and a
 * record. Network calls run with the instrument lock free; it is taken to read or change the
 * shared records, which callers hold as plain pointers and read through copies.
 */
#include "broker/TavroFeed.h"

#include "broker/BrokerNumbers.h"
#include "broker/BrokerTime.h"
#include "broker/DebugOutput.h"

#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"

#include <cctype>
#include <mutex>

namespace tavroinstruments_detail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

// Must equal the $top value written into the request paths below, because $skip advances by this
// amount; if they differ, entries are missed or read twice.
constexpr int PAGE_SIZE = 1000;
// A list longer than this many pages is taken as a broker fault (a "__next" that never ends).
constexpr int MAX_PAGES = 1000;
// Details name an underlying, whose details may name another; a cycle in the broker's data
// must not recurse without end.
constexpr int MAX_UNDERLYING_DEPTH = 4;
// Counts the nested underlying look-ups of the current thread, so parallel look-ups on other
// threads do not use up each other's depth.
thread_local int underlyingDepth = 0;

std::string Upper(std::string text)
{
    // The cast to unsigned char matters: std::toupper has undefined behaviour for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string BeforeColon(const std::string& symbol)
{
    // "ABC:xyz" gives "ABC". Without a colon, find returns npos and substr then yields the whole
    // symbol.
    return symbol.substr(0, symbol.find(':'));
}

// The first element of "Data" of a 200 reply; null when there is none.
const Json::Value& FirstData(const Json::Value& reply)
{
    // Static, so the reference returned for an empty reply stays valid. In the other case the
    // reference points into the caller's reply, which must outlive its use.
    static const Json::Value none;
    const Json::Value& first = JsonElement(JsonMember(reply, "Data"), 0);
    return first.isObject() ? first : none;
}

// Needs the record's asset type to be set beforehand, since that decides whether anything is read
// at all. An unreadable expiry date leaves the record's expiry as it was.
void ReadOptionFields(InstrumentRecord& record, const Json::Value& details)
{
    if (!IsOptionAssetType(record))
        return;
    std::tm tm{};
    if (ReadDateText(JsonGetString(details, "ExpiryDate"), tm))
        record.expiry = MakeLocalTimeFromTm(tm);
    // An exact, case-sensitive match: any other text, or none, makes the option a put.
    record.isCall = JsonGetString(details, "PutCall") == "Call";
    record.strike = JsonGetDouble(details, "StrikePrice");
}

struct SymbolList
{
    const char* message;
    // The id sent to the broker, which can differ from the name shown in the message, as with
    // "ARCA" and "NYSE_ARCA".
    const char* exchangeId;
    bool allAssetTypes;
};

// The order has an effect: when two exchanges list the same key, the record loaded later takes
// over the symbol, while the earlier one can still be reached by its own id.
const SymbolList kSymbolLists[] = {
    {"Getting Symbols for NYSE", "NYSE", false}, {"Getting Symbols for NASDAQ", "NASDAQ", false},
    {"Getting Symbols for AMEX", "AMEX", false}, {"Getting Symbols for ARCA", "NYSE_ARCA", false},
    {"Getting Symbols for SBFX", "SBFX", true},
};
} // namespace tavroinstruments_detail

std::string CTavroFeed::InstrumentPath(const std::string& resource) const
{
    return m_restBasePath + resource;
}

// Caller holds the instrument lock. A key already present now names the new record; the
// old one stays alive for those that hold it.
const InstrumentRecord* CTavroFeed::Enter(std::unique_ptr<InstrumentRecord> record, const std::string& key)
{
    // Taken before the move empties the smart pointer. The record itself stays at its address when
    // the container grows, because only the owning pointer is moved; that is why raw pointers can
    // be indexed and handed out.
    InstrumentRecord* raw = record.get();
    m_instruments.push_back(std::move(record));
    m_bySymbol[key] = raw;
    // The id index follows the same rule as the symbol index: the newest record with an id
    // replaces the earlier entry.
    m_byUic[raw->instrumentId] = raw;
    return raw;
}

// Returns a copy made under the lock, so the caller can go on reading it while another thread
// applies details to the shared record. Null gives a default-constructed record.
InstrumentRecord CTavroFeed::ReadInstrument(const InstrumentRecord* record) const
{
    tavroinstruments_detail::Guard guard(m_instrumentLock);
    return record ? *record : InstrumentRecord{};
}

// Looks only in memory and sends no request. The lock is released on return, so fields of the
// result should be read through ReadInstrument rather than through the pointer.
const InstrumentRecord* CTavroFeed::FindInstrument(const std::string& keySymbol) const
{
    tavroinstruments_detail::Guard guard(m_instrumentLock);
    const auto it = m_bySymbol.find(keySymbol);
    return it == m_bySymbol.end() ? nullptr : it->second;
}

int CTavroFeed::GetInstrumentCount() const
{
    tavroinstruments_detail::Guard guard(m_instrumentLock);
    // Counts symbol keys, not stored records: a record whose key was taken over by a newer one is
    // no longer counted.
    return static_cast<int>(m_bySymbol.size());
}

// ---- Lists ------------------------------------------------------------------------------

void CTavroFeed::LoadSymbolLists(const std::function<void(const std::string&)>& progress)
{
    // Runs on the calling thread and blocks for every page; StartSymbolListLoad is the variant
    // that hands this to a task. A list that fails simply adds nothing, and the next exchange is
    // still tried.
    for (const auto& list : tavroinstruments_detail::kSymbolLists)
    {
        if (progress)
            progress(list.message);
        GetPagedInstruments(list.exchangeId, list.allAssetTypes);
    }
    // Option roots are attached to stocks already in the registry, so with none loaded the request
    // would have nothing to update.
    if (GetInstrumentCount() == 0)
        return;
    if (progress)
        progress("Getting Option Root List");
    LoadOptionRoots();
}

void CTavroFeed::StartSymbolListLoad(std::function<void(const std::string&)> progress,
                                     std::function<void()> finished)
{
    GetTasks().Run(
        [this, progress = std::move(progress), finished = std::move(finished)]
        {
            try
            {
                LoadSymbolLists(progress);
            }
            catch (const std::exception& error)
            {
                DebugOutputF("Symbol lists failed: %s\r\n", error.what());
            }
            // Outside the try block, so the callback also runs after a load that ended in a
            // std::exception; whoever waits for the end is told in both cases.
            if (finished)
                finished();
        });
}

// Pages of `path` ($top 1000, then $skip), each page's "Data" handed to `page`; a failed
// page ends the list with what came before.
namespace tavroinstruments_detail
{
// The path must already contain a query string, since the skip value is appended with "&". The
// callback runs on this thread with no lock taken here, so it may take the instrument lock itself.
template <typename Feed, typename Page> void ForEachPage(Feed& feed, const std::string& path, Page page)
{
    // The first request carries no $skip, the second asks for $skip=1000, the third for
    // $skip=2000. The page limit ends the loop after 1000 requests, which is at most a million
    // entries.
    for (int skip = 0, pages = 0; pages < MAX_PAGES; skip += PAGE_SIZE, ++pages)
    {
        std::string request = path;
        if (skip > 0)
            AppendQueryValue(request, "&$skip=", skip);
        Json::Value reply;
        if (feed.RestRequest(HTTP_VERB_GET, true, request, nullptr, reply) != 200)
            return;
        const Json::Value& data = JsonMember(reply, "Data");
        if (data.isArray())
            page(data);
        // Decided only after the page was handed over, so the entries of the last page are not
        // lost.
        const bool last = JsonMember(reply, "__next").isNull();
        // A page without instruments that claims more would only repeat itself.
        if (last || !data.isArray() || data.empty())
            return;
    }
}
} // namespace tavroinstruments_detail

void CTavroFeed::GetPagedInstruments(const std::string& exchangeId, bool allAssetTypes)
{
    std::string path = InstrumentPath(allAssetTypes ? "ref/v1/instruments?$top=1000"
                                                    : "ref/v1/instruments?$top=1000&AssetTypes=Stock");
    AppendQueryValue(path, "&ExchangeId=", exchangeId);
    tavroinstruments_detail::ForEachPage(
        *this, path,
        [&](const Json::Value& data)
        {
            // The whole page is parsed into private records first and entered afterwards under one
            // lock, so other threads wait only for the insertion and not for the parsing.
            std::vector<std::unique_ptr<InstrumentRecord>> records;
            for (const Json::Value& element : data)
            {
                auto record = std::make_unique<InstrumentRecord>();
                // Id 0 stands for a missing identifier here; such records would all share a single
                // slot in the id index.
                if (!ParseInstrument(element, *record) || record->instrumentId == 0)
                    continue;
                // List instruments are keyed by the part before the colon, so "ABC:xyz" is found
                // as "ABC". Records entered by GetInstrument or GetInstrumentByUic use the full
                // upper-case symbol instead.
                record->keySymbol = tavroinstruments_detail::BeforeColon(record->symbol);
                // Stocks of the exchange lists need no details request later.
                record->detailsLoaded = !allAssetTypes;
                records.push_back(std::move(record));
            }
            tavroinstruments_detail::Guard guard(m_instrumentLock);
            for (auto& record : records)
            {
                // Copied first because the move hands the record away; reading keySymbol in the
                // same call could happen after the pointer was emptied, as the order of argument
                // evaluation is not fixed.
                const std::string key = record->keySymbol;
                Enter(std::move(record), key);
            }
        });
}

// Returns false, with the record untouched, only when the element is not an object. Missing fields
// are not reported, so callers check the id themselves.
bool CTavroFeed::ParseInstrument(const Json::Value& element, InstrumentRecord& record)
{
    if (!element.isObject())
        return false;
    record.assetType = JsonGetString(element, "AssetType");
    record.assetTypeCode = AssetTypeCode(record.assetType);
    record.symbol = JsonGetString(element, "Symbol");
    record.description = JsonGetString(element, "Description");
    record.exchangeId = JsonGetString(element, "ExchangeId");
    record.instrumentId = JsonGetInt(element, "Identifier");
    record.groupId = JsonGetInt(element, "GroupId");
    return true;
}

// Each stock option root names the group of its stock: the first stock of that group (in
// key order) gets the root's id.
void CTavroFeed::LoadOptionRoots()
{
    // Changes existing records only; option roots are not entered as instruments of their own. The
    // 1000 in the path has to match PAGE_SIZE.
    const std::string path = InstrumentPath(
        "ref/v1/instruments?$top=1000&ExchangeId=OPRA&AssetTypes=StockOption,StockIndexOption");
    tavroinstruments_detail::ForEachPage(
        *this, path,
        [&](const Json::Value& data)
        {
            // Held for the whole page, because the block walks the symbol index and then writes
            // into records that other threads may be reading.
            tavroinstruments_detail::Guard guard(m_instrumentLock);
            // Rebuilt for each page from the current registry. emplace does not overwrite an
            // existing group, and this is what keeps the first record of each group.
            std::map<std::int32_t, InstrumentRecord*> firstOfGroup;
            for (const auto& [key, record] : m_bySymbol)
                firstOfGroup.emplace(record->groupId, record);
            for (const Json::Value& element : data)
            {
                if (!element.isObject() ||
                    AssetTypeCode(JsonGetString(element, "AssetType")) != ASSET_STOCK_OPTION)
                    continue;
                // Roots whose group has no known instrument are skipped. If several roots name the
                // same group, the one read last stays.
                const auto it = firstOfGroup.find(JsonGetInt(element, "GroupId"));
                if (it != firstOfGroup.end())
                    it->second->optionRootId = JsonGetInt(element, "Identifier");
            }
        });
}

// ---- Look-ups ---------------------------------------------------------------------------

// The search and the details requests run without any lock; their results are entered under
// the instrument lock, keeping a record another thread entered meanwhile.
const InstrumentRecord* CTavroFeed::GetInstrument(const std::string& symbol)
{
    // The symbol has to be in upper case to match a search result, because the broker's symbol is
    // converted before the comparison. This call may block on up to several requests.
    if (symbol.empty())
        return nullptr;
    const InstrumentRecord* record = FindInstrument(symbol);
    if (!record)
    {
        std::string path = InstrumentPath("ref/v1/instruments/?AssetTypes=Stock,ContractFutures");
        AppendQueryValue(path, "&Keywords=", symbol);
        Json::Value reply;
        if (RestRequest(HTTP_VERB_GET, true, path, nullptr, reply) == 200 &&
            JsonMember(reply, "Data").isArray())
        {
            for (const Json::Value& element : JsonMember(reply, "Data"))
            {
                if (!element.isObject())
                    continue;
                const int code = AssetTypeCode(JsonGetString(element, "AssetType"));
                if (code != ASSET_STOCK && code != ASSET_CONTRACT_FUTURES)
                    continue;
                // The first stock or future decides: another symbol means no match.
                auto found = std::make_unique<InstrumentRecord>();
                ParseInstrument(element, *found);
                found->symbol = tavroinstruments_detail::Upper(found->symbol);
                // Compares the full symbol including any part after a colon, so a search for "ABC"
                // does not accept "ABC:xyz". Leaving the loop here keeps the result null.
                if (found->symbol != symbol || found->instrumentId == 0)
                    break;
                found->keySymbol = found->symbol;
                // Stays locked until the break, covering both the second look-up and Enter, so no
                // other thread can insert the symbol between the two.
                tavroinstruments_detail::Guard guard(m_instrumentLock);
                const auto it = m_bySymbol.find(symbol);
                record = it != m_bySymbol.end() ? it->second : Enter(std::move(found), symbol);
                break;
            }
        }
    }
    // Applies to records found in memory as well as to new ones. If the details request fails, the
    // record is still returned with what is known, and the next call tries again.
    if (record && !ReadInstrument(record).detailsLoaded)
        FetchInstrumentDetails(record);
    return record;
}

void CTavroFeed::FetchInstrumentDetails(const InstrumentRecord* record)
{
    if (!record)
        return;
    // Works from a copy so that the asset type and id can be used for the request without holding
    // the lock during network traffic.
    const InstrumentRecord current = ReadInstrument(record);
    std::string path = InstrumentPath("ref/v1/instruments/details?FieldGroups=TradingSessions");
    AppendQueryValue(path, "&AssetTypes=", current.assetType);
    AppendQueryValue(path, "&Uics=", current.instrumentId);
    Json::Value reply;
    if (RestRequest(HTTP_VERB_GET, true, path, nullptr, reply) != 200)
        return;
    const Json::Value& details = tavroinstruments_detail::FirstData(reply);
    if (details.isNull())
        return; // still not loaded, so a later look-up asks again
    ApplyDetails(record, details);
}

void CTavroFeed::ApplyDetails(const InstrumentRecord* target, const Json::Value& details)
{
    // The underlying is resolved before the lock is taken, since GetInstrumentByUic locks for
    // itself and may wait for the broker.
    const std::int32_t underlyingId = JsonGetInt(details, "UnderlyingUic");
    const InstrumentRecord* underlying = nullptr;
    // With a limit of 4, a chain A, B, C, D, E is followed from A down to E, and the underlying of
    // E is left unresolved. The loaded flag cannot stop a cycle, as it is set only after the
    // underlying has been looked up.
    if (underlyingId > 0 &&
        tavroinstruments_detail::underlyingDepth < tavroinstruments_detail::MAX_UNDERLYING_DEPTH)
    {
        ++tavroinstruments_detail::underlyingDepth;
        underlying = GetInstrumentByUic(underlyingId, JsonGetString(details, "UnderlyingAssetType"));
        --tavroinstruments_detail::underlyingDepth;
    }
    tavroinstruments_detail::Guard guard(m_instrumentLock);
    // Pointers are handed out as const so that holders do not write through them; changes like
    // this one are made under the instrument lock.
    auto* record = const_cast<InstrumentRecord*>(target);
    const Json::Value& roots = JsonMember(details, "RelatedOptionRootsEnhanced");
    if (roots.isArray())
    {
        for (const Json::Value& root : roots)
        {
            const std::string type = JsonGetString(root, "AssetType");
            // Accepts a root of the record's own type, or the option type that belongs to a stock
            // or a future. The first match decides, and later roots are ignored.
            if (type == record->assetType ||
                (record->assetTypeCode == ASSET_STOCK && type == BrokerAsset::StockOption) ||
                (record->assetTypeCode == ASSET_CONTRACT_FUTURES && type == BrokerAsset::FuturesOption))
            {
                record->optionRootId = JsonGetInt(root, "OptionRootId");
                record->multiLegAllowed = JsonGetBool(root, "CanParticipateInMultiLegOrder");
                break;
            }
        }
    }
    const Json::Value& format = JsonMember(details, "Format");
    if (format.isObject())
    {
        // Four decimals with the format "AllowDecimalPips" are stored as five, one more for the
        // fractional pip. Zero, which also covers a missing value, keeps the record's present
        // setting.
        const int decimals = JsonGetInt(format, "Decimals");
        if (decimals != 0)
            record->decimals = decimals + (JsonGetString(format, "Format") == "AllowDecimalPips" ? 1 : 0);
    }
    if (JsonHasMember(details, "PriceToContractFactor"))
    {
        const double factor = JsonGetDouble(details, "PriceToContractFactor");
        // DBL_MIN is treated as "no number" throughout this code, so an unreadable factor does not
        // replace the one already stored.
        if (factor != DBL_MIN)
            record->priceToContractFactor = factor;
    }
    tavroinstruments_detail::ReadOptionFields(*record, details);
    ParseTradingSessions(*record, JsonMember(JsonMember(details, "TradingSessions"), "Sessions"));
    record->underlyingId = underlyingId;
    // The id above is stored even if the underlying could not be fetched, and an earlier pointer
    // is not cleared by a failed look-up.
    if (underlying)
        record->underlying = underlying;
    // Set under the same lock as the fields above, so a copy that shows the flag also contains the
    // applied details.
    record->detailsLoaded = true;
}

const InstrumentRecord* CTavroFeed::GetInstrumentByUic(std::int32_t instrumentId,
                                                       const std::string& assetType)
{
    const InstrumentRecord* known = nullptr;
    {
        // The inner scope releases the lock before ReadInstrument and FetchInstrumentDetails,
        // which both take it again.
        tavroinstruments_detail::Guard guard(m_instrumentLock);
        const auto it = m_byUic.find(instrumentId);
        if (it != m_byUic.end())
            known = it->second;
    }
    if (known)
    {
        if (!ReadInstrument(known).detailsLoaded)
            FetchInstrumentDetails(known);
        return known;
    }
    std::string path = InstrumentPath("ref/v1/instruments/details?FieldGroups=TradingSessions");
    AppendQueryValue(path, "&AssetTypes=", assetType);
    AppendQueryValue(path, "&Uics=", instrumentId);
    Json::Value reply;
    if (RestRequest(HTTP_VERB_GET, true, path, nullptr, reply) != 200)
        return nullptr;
    const Json::Value& details = tavroinstruments_detail::FirstData(reply);
    // A reply about another instrument is refused, otherwise its data would be entered under the
    // requested id.
    if (details.isNull() || JsonGetInt(details, "Uic") != instrumentId)
        return nullptr;

    // Until Enter is called the record belongs to this call alone, so it is filled without the
    // lock.
    auto record = std::make_unique<InstrumentRecord>();
    record->instrumentId = instrumentId;
    record->assetType = assetType;
    record->assetTypeCode = AssetTypeCode(assetType);
    record->symbol = JsonGetString(details, "Symbol");
    record->keySymbol = tavroinstruments_detail::Upper(record->symbol);
    record->description = JsonGetString(details, "Description");
    record->underlyingId = JsonGetInt(details, "UnderlyingUic");
    if (JsonGetDouble(details, "PriceToContractFactor") != DBL_MIN)
        record->priceToContractFactor = JsonGetDouble(details, "PriceToContractFactor");
    if (JsonHasMember(JsonMember(details, "Exchange"), "ExchangeId"))
        record->exchangeId = JsonGetString(JsonMember(details, "Exchange"), "ExchangeId");
    const Json::Value& roots = JsonMember(details, "RelatedOptionRootsEnhanced");
    if (roots.isArray())
        for (const Json::Value& root : roots)
        {
            const std::string type = JsonGetString(root, "AssetType");
            if (type == BrokerAsset::StockOption || type == BrokerAsset::FuturesOption)
            {
                record->optionRootId = JsonGetInt(root, "OptionRootId");
                break;
            }
        }
    if (JsonGetInt(JsonMember(details, "Format"), "Decimals") != 0)
        record->decimals = JsonGetInt(JsonMember(details, "Format"), "Decimals");
    tavroinstruments_detail::ReadOptionFields(*record, details);
    ParseTradingSessions(*record, JsonMember(JsonMember(details, "TradingSessions"), "Sessions"));
    // The same depth rule as in ApplyDetails. The lock is not held here, because the recursive
    // call takes it and may send requests.
    if (record->underlyingId > 0 &&
        tavroinstruments_detail::underlyingDepth < tavroinstruments_detail::MAX_UNDERLYING_DEPTH)
    {
        ++tavroinstruments_detail::underlyingDepth;
        record->underlying =
            GetInstrumentByUic(record->underlyingId, JsonGetString(details, "UnderlyingAssetType"));
        --tavroinstruments_detail::underlyingDepth;
    }
    record->detailsLoaded = true;

    tavroinstruments_detail::Guard guard(m_instrumentLock);
    // Looked up again because the id may have been entered during the requests, by another thread
    // or by the recursion above when the data form a cycle. The record already entered wins, and
    // the one built here is dropped.
    const auto it = m_byUic.find(instrumentId);
    if (it != m_byUic.end())
        return it->second;
    const std::string key = record->keySymbol;
    return Enter(std::move(record), key);
}

// One window of automated trading, merged in reply order by times of day; see the broker's
// sessions: a window may pass midnight UTC.
void CTavroFeed::ParseTradingSessions(InstrumentRecord& record, const Json::Value& sessions)
{
    // Without a session array, or without a complete window at the end, the record keeps the
    // session times it had.
    if (!sessions.isArray())
        return;
    // Gives -1 for a time that is missing or cannot be read; the code below uses -1 as "unknown"
    // for both ends.
    auto utc = [](const Json::Value& session, const char* key)
    {
        std::tm tm{};
        return ReadDateTimeText(JsonGetString(session, key), tm) ? UtcSecondsOf(tm) : -1;
    };
    std::int32_t windowStart = -1, windowEnd = -1;
    for (const Json::Value& session : sessions)
    {
        if (!session.isObject() || JsonGetString(session, "State") != "AutomatedTrading")
            continue;
        std::int32_t start = utc(session, "StartTime");
        const std::int32_t end = utc(session, "EndTime");
        // A session without a start borrows the start of the window so far, so that its end can
        // still be placed.
        if (start == -1)
            start = windowStart;
        else if (windowStart == -1 || windowEnd == -1)
            windowStart = start;
        else
        {
            // Only the times of day are compared, which lets sessions of different dates merge
            // into a single daily window.
            const int s = windowStart % SECONDS_PER_DAY, n = start % SECONDS_PER_DAY,
                      e = windowEnd % SECONDS_PER_DAY;
            // The window lies within one day. With 13:30 to 20:00 so far, a session starting at
            // 09:00 moves the start to 09:00, while one starting at 16:00 changes nothing.
            if (s < e)
            {
                if (n < s)
                    windowStart = start;
            }
            else if (n > s)
                windowStart = start;
            else
                start = windowStart;
        }
        if (end == -1)
            continue;
        // The first known end is taken as it is, and so is an end for which no start is known to
        // compare with.
        if (windowEnd == -1 || start == -1)
            windowEnd = end;
        else
        {
            const int e = windowEnd % SECONDS_PER_DAY, m = end % SECONDS_PER_DAY;
            // Take a window ending at 20:00 and a session from 20:00 to midnight. The start is not
            // before the end, so the second branch applies, and midnight, being 0, is less than
            // 20:00 and becomes the new end.
            if (start % SECONDS_PER_DAY < e)
            {
                if (m > e)
                    windowEnd = end;
            }
            else if (m < e)
                windowEnd = end;
        }
    }
    if (windowStart == -1 || windowEnd == -1)
        return;
    // Times before 1970 are negative: their time of day still lies within the day.
    auto timeOfDay = [](std::int32_t time)
    { return (time % SECONDS_PER_DAY + SECONDS_PER_DAY) % SECONDS_PER_DAY; };
    // Converted to local time first and then reduced to seconds since local midnight. A time of
    // -3600 becomes 82800, which is 23:00, where a plain remainder would stay negative.
    record.sessionStart = timeOfDay(UtcToLocalTime(windowStart));
    record.sessionEnd = timeOfDay(UtcToLocalTime(windowEnd));
}

// ---- Option spaces ----------------------------------------------------------------------

void CTavroFeed::RequestOptionList(COptionList* list)
{
    if (!list)
        return;
    // The task gets the key and not the pointer, as the list may have been purged by the time it
    // runs; FillOptionList looks it up again.
    const std::string key = list->key;
    GetTasks().Run(
        [this, key]
        {
            try
            {
                LoadOptionSpace(key);
            }
            catch (const std::exception& error)
            {
                DebugOutputF("Option space of %s failed: %s\r\n", key.c_str(), error.what());
                // The chain's subscribers hear of the failure instead of waiting for ever.
                try
                {
                    FillOptionList(key,
                                   [](COptionList& list)
                                   {
                                       // A list that has already been loaded or marked as failed
                                       // is left alone, so its subscribers get no second,
                                       // contradictory message.
                                       if (list.state == OPTIONLIST_REQUESTED)
                                           list.NotifyFailed();
                                   });
                }
                catch (const std::exception&)
                {
                }
            }
        });
}

// Blocks on the broker and is run from a task. The outcome is reported through the state of the
// list, not through a return value.
void CTavroFeed::LoadOptionSpace(const std::string& symbol)
{
    const InstrumentRecord* record = GetInstrument(symbol);
    // A null record yields a default copy, which is why the record pointer is tested along with
    // the root id below.
    const InstrumentRecord underlying = ReadInstrument(record);
    Json::Value reply;
    bool received = false;
    if (record && underlying.optionRootId > 0)
    {
        std::string path = InstrumentPath("ref/v1/instruments/contractoptionspaces/");
        path += std::to_string(underlying.optionRootId);
        if (RestRequest(HTTP_VERB_GET, true, path, nullptr, reply) == 200)
        {
            {
                tavroinstruments_detail::Guard guard(m_instrumentLock);
                const_cast<InstrumentRecord*>(record)->multiLegAllowed =
                    JsonGetBool(reply, "CanParticipateInMultiLegOrder");
            }
            // Stays false if the instrument is unknown, has no root, or the request failed; the
            // writer below then marks the list as failed and does not use the values read from the
            // reply.
            received = JsonMember(reply, "OptionSpace").isArray();
        }
    }
    double factor = JsonGetDouble(reply, "PriceToContractFactor");
    // Without a stated factor, prices count one to one.
    if (factor == DBL_MIN)
        factor = 1.0;
    const std::string spaceSymbol = JsonGetString(reply, "Symbol");
    const std::size_t colon = spaceSymbol.find(':');
    const std::string root = spaceSymbol.substr(0, colon);
    // The colon stays with the suffix: "ABC:xyz" splits into root "ABC" and suffix ":xyz", and a
    // symbol without a colon has an empty suffix.
    const std::string suffix = colon == std::string::npos ? std::string() : spaceSymbol.substr(colon);
    const std::string exchangeId = JsonGetString(JsonMember(reply, "Exchange"), "ExchangeId");

    FillOptionList(symbol,
                   [&](COptionList& list)
                   {
                       // Only the request it answers: a list loaded meanwhile by another request
                       // stays as it is.
                       if (list.state != OPTIONLIST_REQUESTED)
                           return;
                       if (!received)
                       {
                           list.NotifyFailed();
                           return;
                       }
                       // The record cannot be null here, since received is set only in the branch
                       // that tested it. The result of each call is ignored on purpose of the
                       // loop: an expiry that cannot be read is skipped and the others still load.
                       for (const Json::Value& element : JsonMember(reply, "OptionSpace"))
                           ParseSpecificOptions(element, list, root, suffix, exchangeId, *record, factor);
                       list.SetLoaded();
                   });
}

// Views copy a list and read its state under the list's lock alone, so a reply fills the
// list with that lock held as well as the registry's, in one step with its state.
void CTavroFeed::FillOptionList(const std::string& key, const std::function<void(COptionList&)>& writer)
{
    COptionList* list = nullptr;
    {
        RegistryGuard registry(*this);
        list = GetOptionListRegistry().Find(key);
    }
    // A list purged meanwhile is no longer registered, and its writer does not run.
    if (list != nullptr)
        WithOptionList(list, writer);
}

// Adds the options of one expiry to the list and enters a record for each symbol not yet known.
// False means the expiry or its option array was unusable; true does not promise that an option
// was added.
bool CTavroFeed::ParseSpecificOptions(const Json::Value& element, COptionList& list, const std::string& root,
                                      const std::string& suffix, const std::string& exchangeId,
                                      const InstrumentRecord& underlyingRecord, double factor)
{
    std::tm tm{};
    if (!element.isObject() || !ReadDateText(JsonGetString(element, "Expiry"), tm))
        return false;
    const std::int32_t expiry = MakeLocalTimeFromTm(tm);
    const Json::Value& options = JsonMember(element, "SpecificOptions");
    if (!options.isArray() || expiry == -1)
        return false;
    const InstrumentRecord underlying = ReadInstrument(&underlyingRecord);
    const bool futures = underlying.assetTypeCode == ASSET_CONTRACT_FUTURES;
    for (const Json::Value& option : options)
    {
        // An expiry may contain options on other underlyings, for example on different futures
        // contracts; only those for this instrument's id are taken.
        if (!option.isObject() || JsonGetInt(option, "UnderlyingUic") != underlying.instrumentId)
            continue;
        const bool isCall = JsonGetString(option, "PutCall") == "Call";
        const double strike = JsonGetDouble(option, "StrikePrice");
        if (strike == DBL_MIN)
            continue;
        // The symbol is built from the broker's spelling and kept that way in the record, while
        // its upper-case form serves as the contract's symbol and as the registry key.
        const std::string built = MakeOptionSymbol(root, suffix, strike, expiry, isCall);
        const std::string upper = tavroinstruments_detail::Upper(built);
        auto* contract = new COption(upper, root, strike, expiry, EXPIRATION_MONTHLY);
        // Contracts start out as monthly. Options on futures keep that type, and only the others
        // have it worked out anew.
        if (!futures)
            contract->UpdateExpirationType();
        if (!list.AddOption(contract, isCall))
            continue; // a second option of that side, expiry and strike
        // Taken anew for each option and released at the end of each pass, so other look-ups can
        // run while a long chain is being entered.
        tavroinstruments_detail::Guard guard(m_instrumentLock);
        // The contract is already in the list at this point; only the registry entry is skipped,
        // so existing pointers and data for the symbol stay in use.
        if (m_bySymbol.count(upper) != 0)
            continue;
        auto record = std::make_unique<InstrumentRecord>();
        record->assetTypeCode = futures ? ASSET_FUTURES_OPTION : ASSET_STOCK_OPTION;
        record->assetType = futures ? BrokerAsset::FuturesOption : BrokerAsset::StockOption;
        record->instrumentId = JsonGetInt(option, "Uic");
        record->exchangeId = exchangeId;
        record->symbol = built;
        record->keySymbol = upper;
        // The option reply is not asked for these values: decimals, root id and session times are
        // inherited from the copy of the underlying.
        record->decimals = underlying.decimals;
        record->optionRootId = underlying.optionRootId;
        record->sessionStart = underlying.sessionStart;
        record->sessionEnd = underlying.sessionEnd;
        record->priceToContractFactor = factor;
        record->underlyingId = underlying.instrumentId;
        // Points at the shared registry record and not at the local copy, which ends with this
        // call.
        record->underlying = &underlyingRecord;
        record->expiry = expiry;
        record->strike = strike;
        record->isCall = isCall;
        // Read under the instrument lock, which guards the underlying's description.
        FormatOptionSymbolText(*record);
        // Saves a details request for each strike, since GetInstrument fetches details only while
        // this flag is false.
        record->detailsLoaded = true;
        Enter(std::move(record), upper);
    }
    return true;
}

// ---- Keyword search ---------------------------------------------------------------------

void CTavroFeed::SearchInstruments(const std::string& keywords,
                                   const std::function<void(std::vector<TavroSearchHit>)>& completion)
{
    // Waits for the broker and then calls the completion on the same thread, with an empty list if
    // the request failed. Hits are not entered into the registry.
    std::vector<TavroSearchHit> hits;
    std::string path = InstrumentPath("ref/v1/instruments/?AssetTypes=Stock,ContractFutures,FxSpot");
    AppendQueryValue(path, "&Keywords=", keywords);
    Json::Value reply;
    if (RestRequest(HTTP_VERB_GET, true, path, nullptr, reply) == 200 && JsonMember(reply, "Data").isArray())
    {
        for (const Json::Value& element : JsonMember(reply, "Data"))
        {
            if (!element.isObject())
                continue;
            TavroSearchHit hit{
                JsonGetString(element, "AssetType"),     JsonGetString(element, "Symbol"),
                JsonGetString(element, "Description"),   JsonGetString(element, "ExchangeId"),
                JsonGetString(element, "IssuerCountry"), JsonGetString(element, "CurrencyCode")};
            const std::size_t colon = hit.symbol.find(':');
            // Only dollar stocks are translated to the short registry symbol; other hits keep the
            // broker's full symbol, including the part after the colon.
            if (hit.currencyCode == "USD" && hit.assetType == BrokerAsset::Stock &&
                colon != std::string::npos)
            {
                tavroinstruments_detail::Guard guard(m_instrumentLock);
                const auto it = m_bySymbol.find(hit.symbol.substr(0, colon));
                // The exchange must agree too, because the same short symbol can belong to another
                // company elsewhere. The lock ends with this block, so the completion runs without
                // it.
                if (it != m_bySymbol.end() && it->second->exchangeId == hit.exchangeId)
                    hit.symbol = it->second->keySymbol;
            }
            hits.push_back(std::move(hit));
        }
    }
    if (completion)
        completion(std::move(hits));
}

void CTavroFeed::StartInstrumentSearch(std::string keywords,
                                       std::function<void(std::vector<TavroSearchHit>)> completion)
{
    GetTasks().Run(
        [this, keywords = std::move(keywords), completion = std::move(completion)]
        {
            // The caller waits for exactly one answer: a search that fails
            // before answering still answers, with no hits.
            bool answered = false;
            const auto answerOnce = [&](std::vector<TavroSearchHit> hits)
            {
                // Set before the callback runs: if the completion itself throws, the handler below
                // sees that the answer was given and does not call it again.
                answered = true;
                if (completion)
                    completion(std::move(hits));
            };
            try
            {
                SearchInstruments(keywords, answerOnce);
            }
            catch (const std::exception& error)
            {
                DebugOutputF("Instrument search failed: %s\r\n", error.what());
                if (!answered)
                {
                    // The completion may throw here as well; catching it keeps that exception from
                    // leaving the task.
                    try
                    {
                        answerOnce({});
                    }
                    catch (const std::exception&)
                    {
                    }
                }
            }
        });
}

// ---- Accessors --------------------------------------------------------------------------

std::int32_t CTavroFeed::FindInstrumentId(const std::string& symbol) const
{
    // Uses the registry alone, so -1 means "not loaded yet" as much as "unknown"; no request is
    // sent.
    const InstrumentRecord* record = FindInstrument(symbol);
    return record ? ReadInstrument(record).instrumentId : -1;
}

std::string CTavroFeed::GetAssetTypeName(std::int32_t instrumentId) const
{
    tavroinstruments_detail::Guard guard(m_instrumentLock);
    const auto it = m_byUic.find(instrumentId);
    // The name is copied while the lock is still held, so the caller's text does not depend on
    // later changes to the record.
    return it == m_byUic.end() ? "Unknown" : it->second->assetType;
}

std::int32_t CTavroFeed::GetOptionRootId(const std::string& symbol)
{
    // May query the broker and therefore block, unlike FindInstrumentId. The -1 stands for an
    // instrument that was not found; one without options returns whatever root id its record
    // holds.
    const InstrumentRecord* record = GetInstrument(symbol);
    return record ? ReadInstrument(record).optionRootId : -1;
}

bool CTavroFeed::CanTradeMultileg(const std::string& symbol)
{
    // Also a look-up that may block. The flag comes from the instrument's details and is refreshed
    // when its option space is loaded; an instrument not found gives false.
    const InstrumentRecord* record = GetInstrument(symbol);
    return record && ReadInstrument(record).multiLegAllowed;
}

bool CTavroFeed::IsIndexSymbol(const std::string& symbol) const
{
    // Answers from memory only, so an index that has not been entered yet gives false.
    const InstrumentRecord* record = FindInstrument(symbol);
    return record && ReadInstrument(record).assetTypeCode == ASSET_INDEX;
}
