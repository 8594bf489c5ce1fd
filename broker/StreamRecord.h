#pragma once
// The broker's streaming messages: one websocket message holds records back to back, each
//   [8-byte message id][2 reserved][1-byte id length n][reference id, n ASCII bytes]
//   [1-byte payload format][4-byte payload size m][m bytes of JSON],
// integers little-endian. The reader never reads past the message: a record that runs past
// its end ends the message, and the records before it stand.

#include <cstdint>
#include <string>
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
// The same into `out`, whose records' storage is reused.
void ParseStreamMessage(std::string_view message, StreamMessage& out);

// A message's bytes with their records parsed once, so the message ids can be noted when it
// arrives and the records dispatched later without reading the framing again. The records'
// views follow the bytes when it moves.
class ParsedStreamMessage
{
public:
    ParsedStreamMessage() = default;
    explicit ParsedStreamMessage(std::string bytes);
    ParsedStreamMessage(ParsedStreamMessage&& other) noexcept;
    ParsedStreamMessage& operator=(ParsedStreamMessage&& other) noexcept;
    ParsedStreamMessage(const ParsedStreamMessage&) = delete;
    ParsedStreamMessage& operator=(const ParsedStreamMessage&) = delete;

    const std::string& Bytes() const { return m_bytes; }
    const StreamMessage& Parsed() const { return m_parsed; }

private:
    void TakeFrom(ParsedStreamMessage& other);

    std::string m_bytes;
    StreamMessage m_parsed;
};

// The numeric value of a subscription's reference id; 0 for anything but decimal digits
// (control records, whose ids begin with '_').
int StreamReferenceNumber(std::string_view referenceId);
