#include "broker/BrokerJson.h"

#include "core/util/JsonAccess.h"

bool ParseBrokerJson(std::string_view text, Json::Value& value)
{
    value = Json::Value();
    return ParseOutsideJson(text, value, BROKER_JSON_MAX_BYTES, BROKER_JSON_MAX_DEPTH);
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
    m_text += value.Text();
    return *this;
}

std::string BrokerErrorMessage(const Json::Value& reply)
{
    if (reply.isString())
        return reply.asString();
    if (!reply.isObject())
        return {};
    const Json::Value& info = reply["ErrorInfo"];
    if (info.isObject() && info["Message"].isString() && !info["Message"].asString().empty())
        return info["Message"].asString();
    if (reply["Message"].isString())
        return reply["Message"].asString();
    return {};
}
