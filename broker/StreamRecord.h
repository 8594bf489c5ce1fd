#pragma once
// The broker's streaming messages: one websocket message holds records back to back, each
//   [8-byte message id][2 reserved][1-byte id length n][reference id, n ASCII bytes]
//   [1-byte payload format][4-byte payload size m][m bytes of JSON],
// integers little-endian. The reader never reads past the message: a record that runs past
// its end ends the message, and the records before it stand.

#include <cstdint>
#include <string_view>
#include <vector>

struct StreamRecord
{
    std::int64_t messageId = 0;
    std::string_view referenceId; // views into the message
    std::string_view payload;
};

struct StreamMessage
{
    std::vector<StreamRecord> records;
    bool truncated = false; // a record ran past the end (or the message is shorter than a header)
};

inline constexpr std::size_t STREAM_RECORD_HEADER = 16; // before the reference id's bytes count

StreamMessage ParseStreamMessage(std::string_view message);

// The numeric value of a subscription's reference id; 0 for anything but decimal digits
// (control records, whose ids begin with '_').
int StreamReferenceNumber(std::string_view referenceId);
