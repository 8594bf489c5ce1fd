#pragma once
// Hand-made byte images of tagged-record files and a scratch folder for the
// store's tests.

#include "tests/support/TempFolder.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace flexi_test
{
// Builds a file image byte by byte, little-endian, independent of the
// store's own writer.
class Bytes
{
public:
    Bytes& Raw(std::initializer_list<std::uint8_t> raw)
    {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    Bytes& Int32(std::int32_t value)
    {
        const auto u = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
        return *this;
    }
    Bytes& Head(std::uint8_t kind, std::int32_t tag)
    {
        bytes.push_back(kind);
        return Int32(tag);
    }
    Bytes& Int(std::int32_t tag, std::int32_t value) { return Head(2, tag).Int32(value); }
    Bytes& Double(std::int32_t tag, std::uint64_t bits)
    {
        Head(3, tag);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    Bytes& String(std::int32_t tag, std::string_view text)
    {
        Head(4, tag);
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Bytes& Blob(std::int32_t tag, std::string_view data)
    {
        Head(1, tag).Int32(static_cast<std::int32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Bytes& Begin() { return Raw({0xFE}); }
    Bytes& End() { return Raw({0xFF}); }

    std::vector<std::uint8_t> bytes;
};

using TempFolder = testsupport::TempFolder;

inline void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where an integer or double record of a file image holds its value.
struct NumericRecord
{
    std::size_t at = 0;
    std::uint8_t kind = 0; // 2 integer, 3 double
    std::int32_t tag = 0;
};

// The integer and double records of a file image, in file order.
inline std::vector<NumericRecord> NumericRecords(const std::vector<std::uint8_t>& bytes)
{
    std::vector<NumericRecord> found;
    std::size_t at = 0;
    while (at < bytes.size())
    {
        const std::uint8_t kind = bytes[at++];
        if (kind == 0xFE || kind == 0xFF)
            continue;
        std::int32_t tag = 0;
        if (at + 4 <= bytes.size())
            std::memcpy(&tag, &bytes[at], 4);
        at += 4;
        if (kind == 1 && at + 4 <= bytes.size())
        {
            std::uint32_t length = 0;
            std::memcpy(&length, &bytes[at], 4);
            at += 4 + std::size_t{length};
        }
        else if ((kind == 2 && at + 4 <= bytes.size()) || (kind == 3 && at + 8 <= bytes.size()))
        {
            found.push_back({at, kind, tag});
            at += kind == 2 ? 4 : 8;
        }
        else if (kind == 4 && at < bytes.size())
            at += 1u + bytes[at];
    }
    return found;
}

// A value no stored record should hold, in the form of each numeric kind.
struct Extreme
{
    const char* name;
    std::int32_t intValue;
    double doubleValue;
};

inline constexpr Extreme kExtremes[] = {
    {"nan", -1, std::numeric_limits<double>::quiet_NaN()},
    {"+inf", std::numeric_limits<std::int32_t>::max(), std::numeric_limits<double>::infinity()},
    {"-inf", std::numeric_limits<std::int32_t>::min(), -std::numeric_limits<double>::infinity()},
    {"+huge", std::numeric_limits<std::int32_t>::max(), 1e300},
    {"-huge", std::numeric_limits<std::int32_t>::min(), -1e300},
    {"zero", 0, 0.0},
    {"negative", -1, -1.0},
};

// The image with `extreme` written into `record`.
inline void PutExtreme(std::vector<std::uint8_t>& bytes, const NumericRecord& record, const Extreme& extreme)
{
    std::uint64_t value = static_cast<std::uint32_t>(extreme.intValue);
    if (record.kind == 3)
        std::memcpy(&value, &extreme.doubleValue, sizeof value);
    for (int i = 0; i < (record.kind == 2 ? 4 : 8); ++i)
        bytes[record.at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The damaged images a reader of `bytes` is tried with: every extreme in all numeric
// records at once, then each record alone with an extreme in turn (record k gets extreme
// k + round, so that over `rounds` rounds each record meets that many different
// extremes). Each record alone catches what a reader refusing the whole file at its first
// bad value would hide; cycling keeps the count of loads near the count of records.
struct DamagedImage
{
    std::string name;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<DamagedImage> DamagedImages(const std::vector<std::uint8_t>& bytes, int rounds = 1)
{
    const std::vector<NumericRecord> records = NumericRecords(bytes);
    std::vector<DamagedImage> images;
    for (const Extreme& extreme : kExtremes)
    {
        DamagedImage image{std::string("all ") + extreme.name, bytes};
        for (const NumericRecord& record : records)
            PutExtreme(image.bytes, record, extreme);
        images.push_back(std::move(image));
    }
    constexpr std::size_t kinds = std::size(kExtremes);
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < records.size(); ++k)
        {
            const Extreme& extreme = kExtremes[(k + static_cast<std::size_t>(round)) % kinds];
            DamagedImage image{"record " + std::to_string(k) + " (tag " + std::to_string(records[k].tag) +
                                   " at " + std::to_string(records[k].at) + ") " + extreme.name,
                               bytes};
            PutExtreme(image.bytes, records[k], extreme);
            images.push_back(std::move(image));
        }
    return images;
}
// The longest a paint of damaged values may take: far above a sound paint (milliseconds),
// far below the runaway loops and huge layouts these tests look for; the sanitizers and a
// loaded two-core machine slow everything several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::seconds kSlowPaint{20};
#else
inline constexpr std::chrono::seconds kSlowPaint{5};
#endif
} // namespace flexi_test
