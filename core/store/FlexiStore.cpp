#include "core/store/FlexiStore.h"

#include "core/store/FlexiNumericReads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

namespace flexi_store_bytes
{
// Fixed little-endian encoding, whatever the machine's byte order.
inline void PutUInt32(std::uint8_t* out, std::uint32_t value)
{
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(out, &value, sizeof value);
    else
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint32_t GetUInt32(const std::uint8_t* in)
{
    std::uint32_t value = 0;
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(&value, in, sizeof value);
    else
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

inline void PutInt32(std::uint8_t* out, std::int32_t value)
{
    PutUInt32(out, static_cast<std::uint32_t>(value));
}

inline std::int32_t GetInt32(const std::uint8_t* in)
{
    return static_cast<std::int32_t>(GetUInt32(in));
}

inline void PutDouble(std::uint8_t* out, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutUInt32(out, static_cast<std::uint32_t>(bits));
    PutUInt32(out + 4, static_cast<std::uint32_t>(bits >> 32));
}

inline double GetDouble(const std::uint8_t* in)
{
    const std::uint64_t bits = GetUInt32(in) | (static_cast<std::uint64_t>(GetUInt32(in + 4)) << 32);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Kind byte and tag: the head of every record.
constexpr std::size_t kHeadSize = 5;

inline void PutHead(std::uint8_t* out, std::uint8_t kind, std::int32_t tag)
{
    out[0] = kind;
    PutInt32(out + 1, tag);
}

// The fixed part of a record's payload after its head: a blob's length, an
// integer, a double, a string's length; nothing for a tag-only record.
inline std::size_t FixedPayloadSize(std::uint8_t kind)
{
    switch (kind)
    {
    case 1: // blob
    case 2: // integer
        return 4;
    case 3: // double
        return 8;
    case 4: // string
        return 1;
    default:
        return 0;
    }
}
} // namespace flexi_store_bytes

namespace
{
std::atomic<FlexiNumericReadHook> g_numericReadHook{nullptr};

// Tells the test hook of a number a loader is about to be handed.
inline void TellNumericRead(const std::string& path, std::int64_t valueOffset, const FlexiRecord& record)
{
    if (const FlexiNumericReadHook hook = g_numericReadHook.load(std::memory_order_relaxed)) [[unlikely]]
        hook(FlexiNumericRead{path, valueOffset, record.tag, record.kind});
}
} // namespace

void SetFlexiNumericReadHook(FlexiNumericReadHook hook)
{
    g_numericReadHook.store(hook);
}

CFlexiStore::CFlexiStore()
{
    m_record.data.reserve(maxStringLength + 1); // any text fits without growing
}

CFlexiStore::~CFlexiStore() = default;

bool CFlexiStore::Open(const std::string& path, int mode, CStoreFileException* error)
{
    if (IsOpen())
    {
        if (error)
            *error = CStoreFileException("The file is already open", 0, path);
        return false;
    }
    m_mode = mode;
    m_error = false;
    m_groupEndSeen = false;
    m_nestedGroupPending = false;
    m_missingLevels = 0;
    m_record.Reset();
    if (mode == modeWrite)
        return OpenForWrite(path, error);
    if (mode == modeRead && OpenForRead(path, error))
        return true;
    if (mode != modeRead && error)
        *error = CStoreFileException("Unknown file mode", EINVAL, path);
    m_error = true;
    return false;
}

// Encodes a record of `size` bytes straight into the write buffer where it
// has room, else beside it for Write to take (and to report a failed save).
template <typename Encode> void CFlexiStore::Put(std::size_t size, const Encode& encode)
{
    if (auto* out = WriteSpace(size))
    {
        encode(out);
        return;
    }
    std::uint8_t bytes[flexi_store_bytes::kHeadSize + 1 + maxStringLength]; // the largest record but a blob
    encode(bytes);
    Write(bytes, size);
}

void CFlexiStore::WriteBlob(std::int32_t tag, const void* data, std::size_t length)
{
    using namespace flexi_store_bytes;
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw CStoreFileException("The record is too large to save", EFBIG, GetFilePath());
    Put(kHeadSize + 4,
        [&](std::uint8_t* out)
        {
            PutHead(out, kindBlob, tag);
            PutInt32(out + kHeadSize, static_cast<std::int32_t>(length));
        });
    if (length == 0)
        return;
    if (auto* out = WriteSpace(length))
        std::memcpy(out, data, length);
    else
        Write(data, length);
}

void CFlexiStore::WriteInt(std::int32_t tag, std::int32_t value)
{
    using namespace flexi_store_bytes;
    Put(kHeadSize + 4,
        [&](std::uint8_t* out)
        {
            PutHead(out, kindInt, tag);
            PutInt32(out + kHeadSize, value);
        });
}

void CFlexiStore::WriteDouble(std::int32_t tag, double value)
{
    using namespace flexi_store_bytes;
    Put(kHeadSize + 8,
        [&](std::uint8_t* out)
        {
            PutHead(out, kindDouble, tag);
            PutDouble(out + kHeadSize, value);
        });
}

void CFlexiStore::WriteString(std::int32_t tag, std::string_view text)
{
    using namespace flexi_store_bytes;
    // The byte count is cut exactly at 255, as every version reads it; a
    // multi-byte character at the cut is split.
    const auto n = std::min(text.size(), maxStringLength);
    Put(kHeadSize + 1 + n,
        [&](std::uint8_t* out)
        {
            PutHead(out, kindString, tag);
            out[kHeadSize] = static_cast<std::uint8_t>(n);
            if (n > 0)
                std::memcpy(out + kHeadSize + 1, text.data(), n);
        });
}

void CFlexiStore::BeginGroup()
{
    if (m_mode == modeWrite)
    {
        Put(1, [](std::uint8_t* out) { out[0] = kindGroupStart; });
        ++m_missingLevels;
        return;
    }
    if (m_missingLevels > 0)
    {
        ++m_missingLevels; // a group inside a missing group is missing too
        return;
    }
    if (m_nestedGroupPending)
    {
        m_nestedGroupPending = false; // its start marker was already read
        return;
    }
    if (m_groupEndSeen)
    {
        ++m_missingLevels; // the current group has ended without the wanted one
        return;
    }
    while (!m_error)
    {
        std::uint8_t marker = kindNone;
        if (!ReadMarkerOrSkip(marker))
            return;
        if (marker == kindGroupStart)
            return;
        if (marker == kindGroupEnd)
        {
            m_groupEndSeen = true;
            ++m_missingLevels;
            return;
        }
    }
}

void CFlexiStore::EndGroup()
{
    if (m_mode == modeWrite)
    {
        Put(1, [](std::uint8_t* out) { out[0] = kindGroupEnd; });
        --m_missingLevels;
        return;
    }
    if (m_missingLevels > 0)
    {
        --m_missingLevels;
        return;
    }
    if (m_groupEndSeen)
    {
        m_groupEndSeen = false; // its end marker was already read
        return;
    }
    int open = 1;
    if (m_nestedGroupPending)
    {
        m_nestedGroupPending = false;
        open = 2;
    }
    while (open > 0 && !m_error)
    {
        std::uint8_t marker = kindNone;
        if (!ReadMarkerOrSkip(marker))
            return;
        if (marker == kindGroupEnd)
            --open;
        else if (marker == kindGroupStart)
            ++open;
    }
}

// Passes over records up to the next group marker and takes it into `marker`.
// `marker` is kindNone where one record was passed over by the reads below and
// the caller looks at the error flag before it calls again; false when not even
// a kind byte could be read.
bool CFlexiStore::ReadMarkerOrSkip(std::uint8_t& marker)
{
    marker = SkipToMarkerBuffered();
    if (marker != kindNone)
        return true;
    std::uint8_t kind = 0;
    if (!ReadKindByte(kind))
        return false;
    if (kind == kindGroupStart || kind == kindGroupEnd)
        marker = kind;
    else
        SkipRecord(kind);
    return true;
}

// Jumps over whole records in the file's bytes in memory, each by its length,
// up to and including the next group marker, whose kind it returns. It stops
// with kindNone before a record that is not whole in memory or whose blob
// length is negative or reaches past the end of the file: the reads handle
// that one, and report it where it is damaged.
std::uint8_t CFlexiStore::SkipToMarkerBuffered()
{
    using namespace flexi_store_bytes;
    std::size_t available = 0;
    const auto* begin = BufferedRest(available);
    const auto* at = begin;
    const auto* const end = begin + available;
    std::uint8_t marker = kindNone;
    while (at != end)
    {
        const auto kind = *at;
        if (kind == kindGroupStart || kind == kindGroupEnd)
        {
            marker = kind;
            ++at;
            break;
        }
        const auto left = static_cast<std::size_t>(end - at);
        auto size = kHeadSize + FixedPayloadSize(kind);
        if (left < size)
            break;
        if (kind == kindBlob)
        {
            const auto length = GetInt32(at + kHeadSize);
            if (length < 0 || static_cast<std::size_t>(length) > left - size)
                break;
            size += static_cast<std::size_t>(length);
        }
        else if (kind == kindString)
        {
            size += at[kHeadSize];
            if (left < size)
                break;
        }
        at += size;
    }
    Advance(static_cast<std::size_t>(at - begin));
    return marker;
}

const FlexiRecord* CFlexiStore::ReadNext()
{
    using namespace flexi_store_bytes;
    if (m_mode != modeRead || m_groupEndSeen || m_nestedGroupPending || m_missingLevels > 0)
        return nullptr;
    // The record is decoded where it lies in the file's bytes in memory when
    // it is whole in them; otherwise, or where its blob length is negative or
    // reaches past them, it is read piece by piece, which reports damage.
    std::size_t available = 0;
    const auto* at = BufferedRest(available);
    if (available == 0)
        return ReadNextPieceByPiece();
    const auto kind = at[0];
    if (kind == kindGroupEnd || kind == kindGroupStart)
    {
        Advance(1);
        (kind == kindGroupEnd ? m_groupEndSeen : m_nestedGroupPending) = true;
        return nullptr;
    }
    const auto head = kHeadSize + FixedPayloadSize(kind);
    if (available < head)
        return ReadNextPieceByPiece();
    const auto* payload = at + kHeadSize;
    auto size = head;
    switch (kind)
    {
    case kindInt:
        m_record.Reset();
        m_record.intValue = GetInt32(payload);
        m_record.doubleValue = m_record.intValue;
        break;
    case kindDouble:
        m_record.Reset();
        m_record.doubleValue = GetDouble(payload);
        break;
    case kindBlob:
    {
        const auto length = GetInt32(payload);
        if (length < 0 || static_cast<std::size_t>(length) > available - head)
            return ReadNextPieceByPiece();
        m_record.Reset();
        size += static_cast<std::size_t>(length);
        m_record.blobBytes = at + head;
        m_record.length = length;
        break;
    }
    case kindString:
        size += payload[0];
        if (available < size)
            return ReadNextPieceByPiece();
        return TakeString(at, size);
    default:
        m_record.Reset(); // a tag-only record comes back with kind 0
        m_record.tag = GetInt32(at + 1);
        Advance(size);
        return &m_record;
    }
    m_record.kind = kind;
    m_record.tag = GetInt32(at + 1);
    if (kind != kindBlob)
        TellNumericRead(GetFilePath(), GetPosition() + static_cast<std::int64_t>(kHeadSize), m_record);
    Advance(size);
    return &m_record;
}

// The string record of `size` bytes at `at`, whole in memory, passed over.
const FlexiRecord* CFlexiStore::TakeString(const std::uint8_t* at, std::size_t size)
{
    using namespace flexi_store_bytes;
    m_record.Reset();
    TakeText(at + kHeadSize + 1, size - kHeadSize - 1);
    m_record.kind = kindString;
    m_record.tag = GetInt32(at + 1);
    Advance(size);
    return &m_record;
}

// A string record's text, up to its first zero byte as the C string it is
// read as, with a zero byte after it.
void CFlexiStore::TakeText(const std::uint8_t* text, std::size_t count)
{
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(text, 0, count));
    const auto* end = zero != nullptr ? zero : text + count;
    m_record.data.assign(text, end);
    m_record.data.push_back(0);
    m_record.length = static_cast<std::int32_t>(end - text);
}

const FlexiRecord* CFlexiStore::ReadNextPieceByPiece()
{
    std::uint8_t kind = 0;
    if (!ReadKindByte(kind))
        return nullptr;
    if (kind == kindGroupEnd)
    {
        m_groupEndSeen = true;
        return nullptr;
    }
    if (kind == kindGroupStart)
    {
        m_nestedGroupPending = true;
        return nullptr;
    }
    m_record.Reset();
    std::uint8_t tag[4];
    if (!ReadExact(tag, sizeof tag))
        return nullptr;
    m_record.tag = flexi_store_bytes::GetInt32(tag);
    try
    {
        ReadPayload(kind);
    }
    catch (const CStoreFileException&)
    {
        m_error = true;
    }
    if (m_record.kind != kind && kind <= kindString)
    {
        // A short or damaged payload: the record comes back with its tag only.
        const auto recordTag = m_record.tag;
        m_record.Reset();
        m_record.tag = recordTag;
    }
    else if (kind == kindInt || kind == kindDouble)
    {
        TellNumericRead(GetFilePath(),
                        GetPosition() - static_cast<std::int64_t>(flexi_store_bytes::FixedPayloadSize(kind)),
                        m_record);
    }
    return &m_record;
}

void CFlexiStore::ReadPayload(std::uint8_t kind)
{
    switch (kind)
    {
    case kindBlob:
    {
        std::int32_t length = 0;
        if (!ReadBlobLength(length))
            return;
        m_record.data.resize(static_cast<std::size_t>(length));
        if (ReadExact(m_record.data.data(), m_record.data.size()))
        {
            m_record.kind = kindBlob;
            m_record.length = length;
        }
        return;
    }
    case kindInt:
    {
        std::uint8_t bytes[4];
        if (ReadExact(bytes, sizeof bytes))
        {
            m_record.intValue = flexi_store_bytes::GetInt32(bytes);
            m_record.doubleValue = m_record.intValue;
            m_record.kind = kindInt;
        }
        return;
    }
    case kindDouble:
    {
        std::uint8_t bytes[8];
        if (ReadExact(bytes, sizeof bytes))
        {
            m_record.doubleValue = flexi_store_bytes::GetDouble(bytes);
            m_record.kind = kindDouble;
        }
        return;
    }
    case kindString:
    {
        std::uint8_t n = 0;
        std::uint8_t text[maxStringLength];
        if (!ReadExact(&n, 1) || !ReadExact(text, n))
            return;
        TakeText(text, n);
        m_record.kind = kindString;
        return;
    }
    default:
        return; // a tag-only record
    }
}

// A blob's length comes from the file: one that is negative or reaches past
// the end of the file marks the file as damaged instead of being trusted.
bool CFlexiStore::ReadBlobLength(std::int32_t& length)
{
    std::uint8_t bytes[4];
    if (!ReadExact(bytes, sizeof bytes))
        return false;
    length = flexi_store_bytes::GetInt32(bytes);
    if (length >= 0 && length <= GetRemaining())
        return true;
    Seek(GetRemaining()); // as a short read would: the rest is consumed
    m_error = true;
    return false;
}

void CFlexiStore::SkipRecord(std::uint8_t kind)
{
    try
    {
        Seek(4); // the tag
        switch (kind)
        {
        case kindBlob:
        {
            std::int32_t length = 0;
            if (ReadBlobLength(length))
                Seek(length);
            break;
        }
        case kindInt:
            Seek(4);
            break;
        case kindDouble:
            Seek(8);
            break;
        case kindString:
        {
            std::uint8_t n = 0;
            if (ReadExact(&n, 1))
                Seek(n);
            break;
        }
        default:
            break;
        }
    }
    catch (const CStoreFileException&)
    {
        m_error = true;
    }
}

bool CFlexiStore::ReadExact(void* buffer, std::size_t count)
{
    if (Read(buffer, count) == count)
        return true;
    m_error = true;
    return false;
}

bool CFlexiStore::ReadKindByte(std::uint8_t& kind)
{
    if (!IsOpen())
    {
        m_error = true; // a load after a failed open keeps its defaults
        return false;
    }
    return ReadExact(&kind, 1);
}
