/*
 * Keeps the downloaded symbol list as an immutable table that is replaced whole, backed by a cache
 * file on disk. BuildQuery reads the cache and sends its version; OnReply then builds the table
 * from the reply or from that cache, so the two calls belong in this order. The lock guards the
 * table pointer, version, loaded flag and held cache document, while file access and table
 * building happen outside it. Readers take the current pointer and work on it without the lock.
 */
#include "dataservice/SymbolList.h"

#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"
#include "core/util/UserFolder.h"
#include "platform/system/Folders.h"

#include <filesystem>
#include <mutex>

namespace symbollistdetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

// A cache larger than this is not read: no symbol list comes near it.
constexpr std::uintmax_t kMaxCacheBytes = 64u * 1024u * 1024u;

// The cache's bytes are parsed as all outside JSON is: any failure of the
// parser, its depth limit included, is a damaged file.
bool ParseCacheText(const std::string& text, Json::Value& value)
{
    return ParseJsonText(text, value, kMaxCacheBytes);
}

// Answers a pointer into the given document, valid only while that document lives and is
// unchanged; null when it is no object or its "Data" is no array.
const Json::Value* DataArray(const Json::Value& document)
{
    if (!document.isObject())
        return nullptr;
    const Json::Value* data = document.find("Data", "Data" + 4);
    return data && data->isArray() ? data : nullptr;
}

// A cache document counts only when it holds a record array; anything else is
// damaged and ignored, so the next reply replaces it.
Json::Value ReadCache(const std::string& path)
{
    // The error-code form makes a missing file an ordinary miss instead of an exception, and the
    // size is tested before any bytes are read.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::string text;
    Json::Value document;
    if (error || size > kMaxCacheBytes || !ReadWholeFile(path, text) || !ParseCacheText(text, document) ||
        !DataArray(document))
        return Json::Value();
    return document;
}

std::string WriteCompact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}
} // namespace symbollistdetail

SymbolListRecord ParseSymbolListRecord(const Json::Value& element)
{
    SymbolListRecord record;
    record.symbol = JsonGetString(element, "Symbol");
    record.internalSymbol = JsonGetString(element, "InternalSym");
    record.name = JsonGetString(element, "Name");
    record.groupId = JsonGetInt(element, "Group");
    record.groupIndex = JsonGetString(element, "GroupIndex");
    record.sectorId = JsonGetInt(element, "Sector");
    record.sectorIndex = JsonGetString(element, "SectorIndex");
    record.exchange = JsonGetString(element, "Exchange");
    record.productCode = JsonGetString(element, "ProductCode");
    record.priceFormat = JsonGetString(element, "PriceFormat");
    record.optionable = JsonGetBool(element, "Optionable");
    record.fundType = JsonGetInt(element, "FundType");
    record.fundFamily = JsonGetString(element, "FundFamily");
    record.fundCategory = JsonGetString(element, "FundCategory");
    record.fundDirection = JsonGetInt(element, "FundDirection");
    return record;
}

SymbolList& SymbolList::GetInstance()
{
    static SymbolList instance;
    return instance;
}

SymbolList::SymbolList(std::string cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

bool SymbolList::IsLoaded() const
{
    symbollistdetail::Guard guard(lock_);
    return loaded_;
}

std::int32_t SymbolList::GetVersion() const
{
    symbollistdetail::Guard guard(lock_);
    return version_;
}

// The shared pointer keeps the table alive for the caller, even if another thread publishes a new
// one meanwhile.
std::shared_ptr<const SymbolList::Table> SymbolList::Current() const
{
    symbollistdetail::Guard guard(lock_);
    return table_;
}

std::size_t SymbolList::GetCount() const
{
    std::shared_ptr<const Table> table = Current();
    return table ? table->records.size() : 0;
}

// The pointer outlives the local table reference because Publish keeps replaced tables instead of
// freeing them. It goes on showing the old record after a newer list arrives.
const SymbolListRecord* SymbolList::Find(const std::string& symbol) const
{
    std::shared_ptr<const Table> table = Current();
    if (!table)
        return nullptr;
    const auto found = table->firstIndex.find(symbol);
    return found == table->firstIndex.end() ? nullptr : &table->records[found->second];
}

void SymbolList::GetOptionableSymbolsOfGroup(std::int32_t groupId, std::vector<std::string>& out) const
{
    std::shared_ptr<const Table> table = Current();
    if (!table)
        return;
    for (const SymbolListRecord& record : table->records)
    {
        if (record.groupId == groupId && record.optionable)
            out.push_back(record.symbol);
    }
}

std::vector<SymbolListRecord> SymbolList::GetRecords() const
{
    std::shared_ptr<const Table> table = Current();
    return table ? table->records : std::vector<SymbolListRecord>();
}

std::string SymbolList::GetCachePath() const
{
    // An empty result turns caching off: BuildQuery then asks with version 0 and OnReply writes
    // nothing.
    const std::string folder = cacheFolder_.empty() ? GetUserFolder() : cacheFolder_;
    if (folder.empty())
        return {};
    return folder + "/" + SYMBOLLIST_CACHE_FILE;
}

void SymbolList::BuildQuery(std::string& path, const std::string& userName, const std::string& token,
                            const std::string& productCode)
{
    const std::string cachePath = GetCachePath();
    Json::Value document = cachePath.empty() ? Json::Value() : symbollistdetail::ReadCache(cachePath);
    const std::int32_t version = document.isNull() ? 0 : JsonGetInt(document, "Version");
    {
        // Document and version change together, so OnReply compares the reply with the version
        // that belongs to the held cache.
        symbollistdetail::Guard guard(lock_);
        cacheDocument_ = std::move(document);
        version_ = version;
    }
    path = BuildCommonQuery("/data/symbollist", userName, token, productCode);
    AppendQueryValue(path, "&version=", version);
}

std::shared_ptr<const SymbolList::Table> SymbolList::BuildTable(const Json::Value& document)
{
    auto table = std::make_shared<Table>();
    if (const Json::Value* data = symbollistdetail::DataArray(document))
    {
        table->records.reserve(data->size());
        for (const Json::Value& element : *data)
        {
            table->records.push_back(ParseSymbolListRecord(element));
            // emplace keeps the first entry of a repeated symbol: if records 2 and 9 share one,
            // Find answers record 2, though both stay in the records and the count.
            table->firstIndex.emplace(table->records.back().symbol, table->records.size() - 1);
        }
    }
    return table;
}

// A reply of another version replaces the cache only when it carries records:
// a broken reply must not destroy a good cache.
void SymbolList::OnReply(int status, const Json::Value& reply)
{
    Json::Value cache;
    std::int32_t cachedVersion = 0;
    {
        symbollistdetail::Guard guard(lock_);
        // The swap leaves the held document null, so a cache serves one reply only; BuildQuery
        // must run again before the next.
        cache.swap(cacheDocument_);
        cachedVersion = version_;
    }
    const bool replied = status == 200 && reply.isObject();
    const std::int32_t replyVersion = replied ? JsonGetInt(reply, "Version") : 0;
    // With version 7 cached, a reply of version 7 keeps the cache, version 8 with a "Data" array
    // replaces it, and version 8 without one falls back to the cache. With no cache, an equal
    // version is still accepted.
    const bool useReply = replied && !(replyVersion == cachedVersion && !cache.isNull()) &&
                          symbollistdetail::DataArray(reply) != nullptr;
    // If neither source has records the table is empty, yet it is published and the list counts as
    // loaded.
    std::shared_ptr<const Table> table = BuildTable(useReply ? reply : cache);
    if (useReply)
    {
        const std::string cachePath = GetCachePath();
        if (!cachePath.empty())
            WriteFileAtomically(cachePath,
                                symbollistdetail::WriteCompact(reply)); // a failed write is ignored
    }
    // Version, table and loaded flag change under one lock, after the slow parsing and writing are
    // done.
    symbollistdetail::Guard guard(lock_);
    if (useReply)
        version_ = replyVersion;
    Publish(std::move(table));
    loaded_ = true;
}

// Lock held.
void SymbolList::Publish(std::shared_ptr<const Table> table)
{
    // Replaced tables are retained because Find hands out bare pointers into them; freeing one
    // here would leave callers with dangling records. The cost is one more table in memory per
    // later reply.
    if (table_)
        retired_.push_back(std::move(table_));
    table_ = std::move(table);
}

// Every slot goes into group 0, in connection order: g++ 12 takes the empty group key
// of an ungrouped connect for an uninitialised value.
boost::signals2::connection SymbolList::ConnectChanged(std::function<void()> slot)
{
    return changed_.connect(0, std::move(slot));
}

void SymbolList::EmitChanged()
{
    // Runs without holding lock_, so a slot may call Find or GetRecords, which take it themselves.
    changed_();
}
