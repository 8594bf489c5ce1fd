#pragma once
// The fuzz entry of the broker's REST replies, shared by the libFuzzer target, its replay
// main and the unit test that runs it on seeded inputs. Every input is one reply body: it goes
// through the broker's JSON reader, which must not fail in any other way than by saying so,
// and the value is then read the way the reply handlers read theirs (the instrument and
// session parsers, the members and elements each handler walks, the broker's error message).
// The oracle: nothing throws, and what the parsers make stays in range.

#include "broker/BrokerJson.h"
#include "broker/TavroFeed.h"

#include "core/util/JsonAccess.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace brokerreply_fuzz
{
[[noreturn]] inline void CheckFailed(const char* what)
{
    std::fprintf(stderr, "broker reply check failed: %s\n", what);
    std::abort();
}

// Every member and element path a reply handler reads, as the handler reads it.
inline void ReadLikeTheHandlers(const Json::Value& reply)
{
    static const char* const scalars[] = {"ReferenceId",
                                          "OrderId",
                                          "MultiLegOrderId",
                                          "PreCheckResult",
                                          "ClientKey",
                                          "MarketDataViaOpenApiTermsAccepted",
                                          "Symbol",
                                          "PriceToContractFactor",
                                          "CanParticipateInMultiLegOrder",
                                          "EstimatedCashRequired",
                                          "Uic",
                                          "Time",
                                          "Open",
                                          "Close"};
    for (const char* key : scalars)
    {
        (void)JsonGetDouble(reply, key);
        (void)JsonGetInt(reply, key);
        (void)JsonGetBool(reply, key);
        (void)JsonGetString(reply, key);
    }
    for (const char* group : {"Data", "OptionSpace", "Orders", "LegalAssetTypes"})
        for (const Json::Value& element : JsonMember(reply, group))
        {
            InstrumentRecord record;
            if (CTavroFeed::ParseInstrument(element, record) != element.isObject())
                CheckFailed("an element was parsed as an instrument, or an object was not");
            CTavroFeed::ParseTradingSessions(record,
                                             JsonMember(JsonMember(element, "TradingSessions"), "Sessions"));
            if (record.sessionStart < 0 || record.sessionStart >= 86400 || record.sessionEnd < 0 ||
                record.sessionEnd >= 86400)
                CheckFailed("a session outside the day");
            for (const Json::Value& option : JsonMember(element, "SpecificOptions"))
            {
                (void)JsonGetDouble(option, "StrikePrice");
                (void)JsonGetString(option, "PutCall");
            }
            (void)JsonAsString(element);
        }
    (void)JsonGetString(JsonMember(reply, "ErrorInfo"), "Message");
    (void)JsonAsString(JsonElement(JsonMember(JsonMember(reply, "ModelState"), "Legs"), 0));
    (void)JsonGetInt(JsonElement(JsonMember(reply, "Orders"), 0), "OrderId");
    const Json::Value& snapshot = JsonMember(reply, "Snapshot");
    for (const Json::Value& element : JsonMember(snapshot, "Data"))
        (void)JsonGetDouble(JsonMember(element, "Quote"), "Bid");
    (void)JsonGetDouble(JsonMember(reply, "MarginImpactBuySell"), "MarginBuy");
    (void)JsonGetString(JsonMember(reply, "Exchange"), "ExchangeId");
    InstrumentRecord record;
    CTavroFeed::ParseTradingSessions(record, reply);
    (void)BrokerErrorMessage(reply);
}

inline int BrokerReplyFuzzInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json::Value reply;
    if (!ParseBrokerJson(text, reply) && !reply.isNull())
        CheckFailed("a failed parse left a value");
    try
    {
        ReadLikeTheHandlers(reply);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s\n", error.what());
        CheckFailed("reading a reply threw");
    }
    return 0;
}
} // namespace brokerreply_fuzz
