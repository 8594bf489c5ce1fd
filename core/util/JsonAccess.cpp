#include "core/util/JsonAccess.h"

#include "core/util/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace JsonAccessDetail
{
// The member, or null when the value is not an object or has no such key.
const Json::Value* FindMember(const Json::Value& object, std::string_view key)
{
    if (!object.isObject())
        return nullptr;
    return object.find(key.data(), key.data() + key.size());
}

// The longest numeric prefix of text as a double, as the standard
// string-to-double conversion reads it; false when nothing parses or the
// number is out of range.
bool ParseDoubleText(const std::string& text, double& result)
{
    double value = 0.0;
    bool outOfRange = false;
    if (TextToNumber(text, value, &outOfRange) == 0 || outOfRange)
        return false;
    result = value;
    return true;
}

bool ParseIntText(const std::string& text, int& result)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    result = static_cast<int>(value);
    return true;
}

// One look at the type: every quote field of the stream comes through here.
double ValueToDouble(const Json::Value* value, bool nanIsMissing)
{
    if (value == nullptr)
        return DBL_MIN;
    switch (value->type())
    {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return value->asDouble();
    case Json::stringValue:
        break;
    default:
        return DBL_MIN; // null, bool, array, object
    }
    double result = DBL_MIN;
    if (!ParseDoubleText(value->asString(), result))
        return DBL_MIN;
    if (nanIsMissing && std::isnan(result))
        return DBL_MIN;
    return result;
}

int ValueToInt(const Json::Value* value)
{
    if (value == nullptr)
        return 0;
    const Json::ValueType type = value->type();
    if (type == Json::nullValue)
        return 0;
    if (type == Json::stringValue)
    {
        int result = 0;
        return ParseIntText(value->asString(), result) ? result : 0;
    }
    try
    {
        return value->asInt();
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

std::string ValueToString(const Json::Value* value)
{
    if (value == nullptr || !value->isString())
        return {};
    return value->asString();
}

// A reader per thread and depth: making one costs more than parsing a stream
// record, and a reader is not shared between threads.
Json::CharReader& OutsideReader(int maxDepth)
{
    maxDepth = std::clamp(maxDepth, 1, JsonNestingLimit);
    thread_local std::vector<std::pair<int, std::unique_ptr<Json::CharReader>>> readers;
    for (const auto& [depth, reader] : readers)
        if (depth == maxDepth)
            return *reader;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowComments"] = false; // no peer sends them, and no file of ours holds them
    builder["failIfExtra"] = true;
    builder["stackLimit"] = maxDepth;
    readers.emplace_back(maxDepth, std::unique_ptr<Json::CharReader>(builder.newCharReader()));
    return *readers.back().second;
}

// More values than `limit`, counted by the separators and openers outside strings.
bool HasTooManyValues(std::string_view text, std::size_t limit)
{
    // Every value counted past the first takes a byte of its own: a shorter text cannot hold
    // more, and the stream's records, read by the thousand a second, skip the scan.
    if (text.size() < limit)
        return false;
    std::size_t values = 1;
    bool inString = false;
    bool escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == ',' || c == '[' || c == '{') && ++values > limit)
            return true;
    }
    return false;
}
} // namespace JsonAccessDetail

bool ParseOutsideJson(std::string_view text, Json::Value& value, std::size_t maxBytes, int maxDepth)
{
    if (text.size() > maxBytes || JsonAccessDetail::HasTooManyValues(text, JsonValueLimit))
        return false;
    try
    {
        Json::Value parsed;
        Json::CharReader& reader = JsonAccessDetail::OutsideReader(maxDepth);
        // No error text: nobody reads it, and the reader formats it even on success.
        if (!reader.parse(text.data(), text.data() + text.size(), &parsed, nullptr))
            return false;
        value = std::move(parsed);
        return true;
    }
    catch (...)
    {
        // The reader throws past its nesting limit, and may run out of memory.
        return false;
    }
}

bool ParseJsonText(std::string_view text, Json::Value& value, std::size_t maxBytes)
{
    Json::Value parsed;
    if (!ParseOutsideJson(text, parsed, maxBytes) || parsed.isNull())
        return false;
    value = std::move(parsed);
    return true;
}

const Json::Value& JsonMember(const Json::Value& object, std::string_view key)
{
    static const Json::Value none;
    const Json::Value* member = JsonAccessDetail::FindMember(object, key);
    return member ? *member : none;
}

bool JsonHasMember(const Json::Value& object, std::string_view key)
{
    return JsonAccessDetail::FindMember(object, key) != nullptr;
}

const Json::Value& JsonElement(const Json::Value& array, Json::ArrayIndex index)
{
    static const Json::Value none;
    if (!array.isArray() || index >= array.size())
        return none;
    return array[index];
}

double JsonGetDouble(const Json::Value& object, const char* key)
{
    if (key == nullptr)
        return DBL_MIN;
    return JsonAccessDetail::ValueToDouble(JsonAccessDetail::FindMember(object, key), true);
}

double JsonGetDouble(const Json::Value& object, const std::string& key)
{
    return JsonAccessDetail::ValueToDouble(JsonAccessDetail::FindMember(object, key), false);
}

double JsonAsDouble(const Json::Value& value)
{
    return JsonAccessDetail::ValueToDouble(&value, false);
}

double JsonGetDoubleAverage(const Json::Value& object, const char* key1, const char* key2)
{
    const double first = JsonGetDouble(object, key1);
    const double second = JsonGetDouble(object, key2);
    if (first == DBL_MIN || second == DBL_MIN)
        return DBL_MIN;
    return (first + second) * 0.5;
}

int JsonGetInt(const Json::Value& object, std::string_view key)
{
    return JsonAccessDetail::ValueToInt(JsonAccessDetail::FindMember(object, key));
}

int JsonAsInt(const Json::Value& value)
{
    return JsonAccessDetail::ValueToInt(&value);
}

bool JsonGetBool(const Json::Value& object, std::string_view key)
{
    const Json::Value* value = JsonAccessDetail::FindMember(object, key);
    if (value == nullptr || value->isNull())
        return false;
    if (value->isString())
        return value->asString() == "true";
    try
    {
        return value->asBool();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::string JsonGetString(const Json::Value& object, std::string_view key)
{
    return JsonAccessDetail::ValueToString(JsonAccessDetail::FindMember(object, key));
}

std::string JsonAsString(const Json::Value& value)
{
    return JsonAccessDetail::ValueToString(&value);
}
