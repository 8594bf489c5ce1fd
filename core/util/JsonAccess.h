#pragma once
// Readers of JSON replies. They accept the loose typing of the services
// (numbers sent as strings, booleans sent as "true") and fall back to a fixed
// default instead of failing: DBL_MIN for doubles, 0 for ints, false, and
// empty text. They never change the value they read, so one reply can be
// read from several threads at once.

#include <json/json.h>

#include <cstddef>
#include <string>
#include <string_view>

// How deep outside JSON may nest; deeper text is refused, not parsed.
inline constexpr int JsonNestingLimit = 200;

// The most bytes ParseJsonText takes when its caller names no limit.
inline constexpr std::size_t JsonTextLimit = std::size_t(64) << 20;
// The most values (numbers, strings, literals, arrays and objects, counted by
// their separators and openers) one outside text may hold: a parsed value
// costs about a hundred bytes, fifty times the "1," it may come from.
inline constexpr std::size_t JsonValueLimit = std::size_t(1) << 23;

// The one way to parse JSON that comes from outside the program (a reply, a
// file, a stream record): the whole text must be one value, nested no deeper
// than maxDepth (at most JsonNestingLimit), no longer than maxBytes and
// holding at most JsonValueLimit values. Any failure, whatever the parser
// throws included, gives false and leaves value as it was. The JSON text
// "null" parses and gives a null value.
bool ParseOutsideJson(std::string_view text, Json::Value& value, std::size_t maxBytes,
                      int maxDepth = JsonNestingLimit);

// ParseOutsideJson for documents: a null root ("null") is refused as well. A
// caller that names no size limit gets JsonTextLimit, not an unbounded parse.
bool ParseJsonText(std::string_view text, Json::Value& value, std::size_t maxBytes = JsonTextLimit);

// The member of an object, or a null value when `object` is no object or has no such key.
// Unlike the library's operator[], it never throws on an array, a text or a number, so a reply
// of any shape can be walked with it.
const Json::Value& JsonMember(const Json::Value& object, std::string_view key);
// True when `object` is an object with that key (of any value, null included).
bool JsonHasMember(const Json::Value& object, std::string_view key);
// The element of an array, or a null value when `array` is no array or is shorter.
const Json::Value& JsonElement(const Json::Value& array, Json::ArrayIndex index);

// Member as a double; strings are parsed (leading blanks skipped, longest
// numeric prefix); a string that parses to NaN gives DBL_MIN.
double JsonGetDouble(const Json::Value& object, const char* key);
// As above, but a NaN parsed from a string is returned as NaN.
double JsonGetDouble(const Json::Value& object, const std::string& key);
// The value itself as a double; NaN parsed from a string is returned as is.
double JsonAsDouble(const Json::Value& value);
// (first + second) / 2 when both members have a value, else DBL_MIN.
double JsonGetDoubleAverage(const Json::Value& object, const char* key1, const char* key2);

// Strings are parsed as base-10 integers (3.9 gives 3); numbers outside the
// int range give 0.
int JsonGetInt(const Json::Value& object, std::string_view key);
int JsonAsInt(const Json::Value& value);

// A string member is true only when it is exactly "true"; other members use
// the library's conversion (non-zero numbers are true).
bool JsonGetBool(const Json::Value& object, std::string_view key);

// The text of a string member; empty for anything else.
std::string JsonGetString(const Json::Value& object, std::string_view key);
std::string JsonAsString(const Json::Value& value);

// Text is UTF-8 std::string throughout, so the framework-string forms are the
// same readers under the names their callers use.
inline std::string JsonGetCString(const Json::Value& object, std::string_view key)
{
    return JsonGetString(object, key);
}
inline std::string JsonAsCString(const Json::Value& value)
{
    return JsonAsString(value);
}
