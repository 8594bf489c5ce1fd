#pragma once
// JSON from the broker (replies, stream payloads) is read through one function with a size
// and a nesting limit, so that no reply can exhaust memory or the stack; JSON to the broker
// is written compactly.

#include <json/json.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Larger replies are refused (the biggest, an instrument page, is about a megabyte).
inline constexpr std::size_t BROKER_JSON_MAX_BYTES = 64u * 1024u * 1024u;
inline constexpr int BROKER_JSON_MAX_DEPTH = 64;

// False (and `value` null) for text that is not one whole JSON value within the limits;
// never throws. The JSON text "null" parses and gives a null value.
bool ParseBrokerJson(std::string_view text, Json::Value& value);

// Compact text, keys in the order jsoncpp keeps them (sorted).
std::string WriteCompactJson(const Json::Value& value);

// One JSON object whose keys keep the order in which they are added, for the bodies whose
// key order the broker's documentation gives.
class OrderedJsonObject
{
public:
    OrderedJsonObject& Add(std::string_view key, const Json::Value& value);
    OrderedJsonObject& Add(std::string_view key, const OrderedJsonObject& value);
    // A double as "%.16g" in the "C" locale (100 is written 100); null when not finite.
    OrderedJsonObject& AddNumber(std::string_view key, double value);
    // An array of objects, in order.
    OrderedJsonObject& AddArray(std::string_view key, const std::vector<OrderedJsonObject>& elements);
    std::string Text() const { return m_text + "}"; }

private:
    void AppendKey(std::string_view key);
    std::string m_text = "{";
};

// The broker's own message in an error reply: "ErrorInfo"."Message", else "Message", else
// the text of a reply that was not JSON; empty when there is none.
std::string BrokerErrorMessage(const Json::Value& reply);
