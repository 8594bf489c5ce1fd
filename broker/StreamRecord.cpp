/*
 * Splits a binary stream message into records and reads the numbers in them. The parsed records
 * are views into the message's bytes, not copies, so those bytes must outlive them.
 * ParsedStreamMessage keeps both together and sets the views right again when it is moved. A
 * record cut short ends the parsing and sets `truncated`, while the complete records before it are
 * kept.
 */
#include "broker/StreamRecord.h"

#include <limits>
#include <utility>

namespace streamrecord_detail
{
std::uint64_t ReadLittleEndian(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint64_t value = 0;
    // The lowest byte comes first: 2C 01 00 00 gives 44 + 256 = 300. The cast through unsigned
    // char keeps bytes of 80 hex and above from being sign-extended.
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}
} // namespace streamrecord_detail

StreamMessage ParseStreamMessage(std::string_view message)
{
    StreamMessage out;
    ParseStreamMessage(message, out);
    return out;
}

void ParseStreamMessage(std::string_view message, StreamMessage& out)
{
    using streamrecord_detail::ReadLittleEndian;
    out.records.clear();
    out.truncated = false;
    std::size_t offset = 0;
    while (offset < message.size())
    {
        const std::size_t left = message.size() - offset;
        // Fixed header fields first, then the id's length decides where the rest lies.
        if (left < STREAM_RECORD_HEADER)
        {
            out.truncated = true;
            break;
        }
        const std::size_t idLength = static_cast<unsigned char>(message[offset + 10]);
        if (left < STREAM_RECORD_HEADER + idLength)
        {
            out.truncated = true;
            break;
        }
        // The size field moves with the id: an id of 5 bytes fills offsets 11 to 15, and the size
        // is read from 17 to 20.
        const std::uint64_t payloadSize = ReadLittleEndian(message, offset + 12 + idLength, 4);
        // Compared by subtraction, which cannot wrap because the check above proved that header
        // and id fit.
        if (payloadSize > left - STREAM_RECORD_HEADER - idLength)
        {
            out.truncated = true;
            break;
        }
        StreamRecord record;
        record.messageId = static_cast<std::int64_t>(ReadLittleEndian(message, offset, 8));
        record.referenceId = message.substr(offset + 11, idLength);
        record.payload = message.substr(offset + STREAM_RECORD_HEADER + idLength, payloadSize);
        out.records.push_back(record);
        offset += STREAM_RECORD_HEADER + idLength + payloadSize;
    }
}

// The views point into m_bytes, so it must be initialized before m_parsed, which is decided by
// their order in the class.
ParsedStreamMessage::ParsedStreamMessage(std::string bytes)
    : m_bytes(std::move(bytes)), m_parsed(ParseStreamMessage(m_bytes))
{
}

ParsedStreamMessage::ParsedStreamMessage(ParsedStreamMessage&& other) noexcept
{
    TakeFrom(other);
}

ParsedStreamMessage& ParsedStreamMessage::operator=(ParsedStreamMessage&& other) noexcept
{
    if (this != &other)
        TakeFrom(other);
    return *this;
}

// A long message's buffer moves along with it; a short one's bytes are copied, and the
// records are placed again at their offsets (the source's bytes stay readable till the end).
void ParsedStreamMessage::TakeFrom(ParsedStreamMessage& other)
{
    const char* from = other.m_bytes.data();
    m_bytes = std::move(other.m_bytes);
    m_parsed = std::move(other.m_parsed);
    if (m_bytes.data() != from)
    {
        const std::string_view bytes(m_bytes);
        for (StreamRecord& record : m_parsed.records)
        {
            record.referenceId = bytes.substr(static_cast<std::size_t>(record.referenceId.data() - from),
                                              record.referenceId.size());
            record.payload =
                bytes.substr(static_cast<std::size_t>(record.payload.data() - from), record.payload.size());
        }
    }
    // Leaves the source empty, so that it keeps no views into bytes it no longer owns.
    other.m_bytes.clear();
    other.m_parsed = StreamMessage();
}

int StreamReferenceNumber(std::string_view referenceId)
{
    // Nine digits reach at most 999999999, which fits an int, so the loop cannot overflow. Zero
    // stands for unusable text, but "0" gives it as well.
    if (referenceId.empty() || referenceId.size() > 9)
        return 0;
    int value = 0;
    for (char c : referenceId)
    {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}
