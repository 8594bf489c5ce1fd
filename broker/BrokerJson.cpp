#include "broker/BrokerJson.h"

#include <memory>

namespace brokerjson_detail
{
// One reader per thread: making one costs more than parsing a stream record.
Json::CharReader& Reader()
{
    thread_local const std::unique_ptr<Json::CharReader> reader = []
    {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        builder["allowComments"] = false;
        builder["failIfExtra"] = true;
        builder["stackLimit"] = BROKER_JSON_MAX_DEPTH;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    return *reader;
}
} // namespace brokerjson_detail

bool ParseBrokerJson(std::string_view text, Json::Value& value)
{
    value = Json::Value();
    if (text.empty() || text.size() > BROKER_JSON_MAX_BYTES)
        return false;
    Json::CharReader& reader = brokerjson_detail::Reader();
    std::string errors;
    try
    {
        if (reader.parse(text.data(), text.data() + text.size(), &value, &errors))
            return true;
    }
    catch (const std::exception&)
    {
        // The depth limit is reported by an exception.
    }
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
