#pragma once
// Hand-made byte images of tagged-record files and a scratch folder for the
// store's tests.

#include "tests/support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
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
} // namespace flexi_test
