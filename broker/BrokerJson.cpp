/*
 * Reads broker JSON under fixed limits and builds the JSON that goes back. Parsing goes through
 * ParseOutsideJson; writing goes through WriteCompactJson, or through OrderedJsonObject, which
 * appends finished text to one string as members are added and leaves the closing brace to Text().
 * BrokerErrorMessage picks the readable message out of a parsed reply.
 */
#include "broker/BrokerJson.h"

#include "core/util/JsonAccess.h"

#include <charconv>
#include <cmath>

// The value is emptied only when the text fails: on success the parsed one replaces it
// (every stream record comes through here, into the same value).
bool ParseBrokerJson(std::string_view text, Json::Value& value)
{
    if (ParseOutsideJson(text, value, BROKER_JSON_MAX_BYTES, BROKER_JSON_MAX_DEPTH))
        return true;
    value = Json::Value();
    return false;
}

std::string WriteCompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

void OrderedJsonObject::AppendKey(std::string_view key)
{
    // The text starts as "{", so a length of 1 means no member yet and no comma is due.
    if (m_text.size() > 1)
        m_text += ',';
    m_text += Json::valueToQuotedString(std::string(key).c_str());
    m_text += ':';
}

OrderedJsonObject& OrderedJsonObject::Add(std::string_view key, const Json::Value& value)
{
    AppendKey(key);
    m_text += WriteCompactJson(value);
    return *this;
}

OrderedJsonObject& OrderedJsonObject::Add(std::string_view key, const OrderedJsonObject& value)
{
    AppendKey(key);
    // Text() gives a closed copy, so adding to `value` afterwards does not change this object.
    m_text += value.Text();
    return *this;
}

OrderedJsonObject& OrderedJsonObject::AddNumber(std::string_view key, double value)
{
    AppendKey(key);
    if (!std::isfinite(value))
    {
        // JSON has no notation for infinity or NaN.
        m_text += "null";
        return *this;
    }
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    m_text.append(text, result.ptr);
    return *this;
}

OrderedJsonObject& OrderedJsonObject::AddArray(std::string_view key,
                                               const std::vector<OrderedJsonObject>& elements)
{
    AppendKey(key);
    m_text += '[';
    for (std::size_t i = 0; i < elements.size(); ++i)
    {
        if (i > 0)
            m_text += ',';
        m_text += elements[i].Text();
    }
    m_text += ']';
    return *this;
}

std::string BrokerErrorMessage(const Json::Value& reply)
{
    if (reply.isString())
        return reply.asString();
    if (!reply.isObject())
        return {};
    // On a const object a missing key reads as null and inserts nothing. An empty inner message
    // falls through to the outer one.
    const Json::Value& info = reply["ErrorInfo"];
    if (info.isObject() && info["Message"].isString() && !info["Message"].asString().empty())
        return info["Message"].asString();
    if (reply["Message"].isString())
        return reply["Message"].asString();
    return {};
}
