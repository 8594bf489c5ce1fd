#include "core/store/FlexiStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace flexi_store_bytes
{
// Fixed little-endian encoding, whatever the machine's byte order.
void PutUInt32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetUInt32(const std::uint8_t* in)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

void PutInt32(std::uint8_t* out, std::int32_t value)
{
    PutUInt32(out, static_cast<std::uint32_t>(value));
}

std::int32_t GetInt32(const std::uint8_t* in)
{
    return static_cast<std::int32_t>(GetUInt32(in));
}

void PutDouble(std::uint8_t* out, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutUInt32(out, static_cast<std::uint32_t>(bits));
    PutUInt32(out + 4, static_cast<std::uint32_t>(bits >> 32));
}

double GetDouble(const std::uint8_t* in)
{
    const std::uint64_t bits = GetUInt32(in) | (static_cast<std::uint64_t>(GetUInt32(in + 4)) << 32);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Kind byte and tag: the head of every record.
constexpr std::size_t kHeadSize = 5;

void PutHead(std::uint8_t* out, std::uint8_t kind, std::int32_t tag)
{
    out[0] = kind;
    PutInt32(out + 1, tag);
}
} // namespace flexi_store_bytes

const char* FlexiRecord::GetString() const
{
    if (kind != CFlexiStore::kindString || data.empty())
        return nullptr;
    return reinterpret_cast<const char*>(data.data());
}

const std::uint8_t* FlexiRecord::GetBlob(std::int32_t& blobLength) const
{
    static const std::uint8_t noBytes = 0;
    if (kind != CFlexiStore::kindBlob)
    {
        blobLength = 0;
        return nullptr;
    }
    blobLength = length;
    return data.empty() ? &noBytes : data.data();
}

void FlexiRecord::Reset()
{
    kind = 0;
    tag = 0;
    intValue = 0;
    doubleValue = 0.0;
    data.clear(); // keeps the capacity for the next record
    length = 0;
}

CFlexiStore::CFlexiStore() = default;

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

void CFlexiStore::WriteBlob(std::int32_t tag, const void* data, std::size_t length)
{
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw CStoreFileException("The record is too large to save", EFBIG, GetFilePath());
    std::uint8_t head[flexi_store_bytes::kHeadSize + 4];
    flexi_store_bytes::PutHead(head, kindBlob, tag);
    flexi_store_bytes::PutInt32(head + flexi_store_bytes::kHeadSize, static_cast<std::int32_t>(length));
    Write(head, sizeof head);
    if (length > 0)
        Write(data, length);
}

void CFlexiStore::WriteInt(std::int32_t tag, std::int32_t value)
{
    std::uint8_t bytes[flexi_store_bytes::kHeadSize + 4];
    flexi_store_bytes::PutHead(bytes, kindInt, tag);
    flexi_store_bytes::PutInt32(bytes + flexi_store_bytes::kHeadSize, value);
    Write(bytes, sizeof bytes);
}

void CFlexiStore::WriteDouble(std::int32_t tag, double value)
{
    std::uint8_t bytes[flexi_store_bytes::kHeadSize + 8];
    flexi_store_bytes::PutHead(bytes, kindDouble, tag);
    flexi_store_bytes::PutDouble(bytes + flexi_store_bytes::kHeadSize, value);
    Write(bytes, sizeof bytes);
}

void CFlexiStore::WriteString(std::int32_t tag, std::string_view text)
{
    // The byte count is cut exactly at 255, as every version reads it; a
    // multi-byte character at the cut is split.
    const auto n = std::min(text.size(), maxStringLength);
    std::uint8_t bytes[flexi_store_bytes::kHeadSize + 1 + maxStringLength];
    flexi_store_bytes::PutHead(bytes, kindString, tag);
    bytes[flexi_store_bytes::kHeadSize] = static_cast<std::uint8_t>(n);
    if (n > 0)
        std::memcpy(bytes + flexi_store_bytes::kHeadSize + 1, text.data(), n);
    Write(bytes, flexi_store_bytes::kHeadSize + 1 + n);
}

void CFlexiStore::BeginGroup()
{
    if (m_mode == modeWrite)
    {
        const std::uint8_t marker = kindGroupStart;
        Write(&marker, 1);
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
        std::uint8_t kind = 0;
        if (!ReadKindByte(kind))
            return;
        if (kind == kindGroupStart)
            return;
        if (kind == kindGroupEnd)
        {
            m_groupEndSeen = true;
            ++m_missingLevels;
            return;
        }
        SkipRecord(kind);
    }
}

void CFlexiStore::EndGroup()
{
    if (m_mode == modeWrite)
    {
        const std::uint8_t marker = kindGroupEnd;
        Write(&marker, 1);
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
        std::uint8_t kind = 0;
        if (!ReadKindByte(kind))
            return;
        if (kind == kindGroupEnd)
            --open;
        else if (kind == kindGroupStart)
            ++open;
        else
            SkipRecord(kind);
    }
}

const FlexiRecord* CFlexiStore::ReadNext()
{
    if (m_mode != modeRead || m_groupEndSeen || m_nestedGroupPending || m_missingLevels > 0)
        return nullptr;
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
        char text[maxStringLength + 1];
        if (!ReadExact(&n, 1) || !ReadExact(text, n))
            return;
        text[n] = '\0';
        const auto length = std::strlen(text);
        m_record.data.assign(text, text + length + 1);
        m_record.length = static_cast<std::int32_t>(length);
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
