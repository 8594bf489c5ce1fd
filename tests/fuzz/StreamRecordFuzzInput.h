#pragma once
// The fuzz entry of the streaming record reader, shared by the libFuzzer target and the unit
// test that runs it on seeded inputs. Every input is one websocket message: the records read
// from it must lie inside it, one after another from its start, and cover all of it unless
// the reader says it stopped at a truncated record; each payload then goes through the
// broker's JSON reader, which must not fail in any other way than by saying so.

#include "broker/BrokerJson.h"
#include "broker/StreamRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace streamrecord_fuzz
{
[[noreturn]] inline void CheckFailed(const char* what)
{
    std::fprintf(stderr, "stream record check failed: %s\n", what);
    std::abort();
}

inline int StreamRecordFuzzInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    const StreamMessage parsed = ParseStreamMessage(message);
    std::size_t offset = 0;
    for (const StreamRecord& record : parsed.records)
    {
        const char* begin = message.data();
        const char* end = message.data() + message.size();
        if (record.referenceId.data() != begin + offset + 11)
            CheckFailed("reference id not where the record says");
        if (record.payload.data() < begin || record.payload.data() + record.payload.size() > end)
            CheckFailed("payload outside the message");
        offset += STREAM_RECORD_HEADER + record.referenceId.size() + record.payload.size();
        if (offset > size)
            CheckFailed("records run past the message");
        Json::Value value;
        if (!ParseBrokerJson(record.payload, value) && !value.isNull())
            CheckFailed("a failed parse left a value");
        (void)StreamReferenceNumber(record.referenceId);
    }
    if (!parsed.truncated && offset != size)
        CheckFailed("records do not cover a whole message");
    if (parsed.truncated && offset >= size)
        CheckFailed("truncated without anything left");
    return 0;
}
} // namespace streamrecord_fuzz
