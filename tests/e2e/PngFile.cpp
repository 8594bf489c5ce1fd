/*
 * Encodes a window image as a PNG in memory and writes it out in one go: the pixels become
 * filtered RGB rows, zlib packs them into a single IDAT chunk, and the signature, IHDR and IEND
 * are put around it.
 */
#include "tests/e2e/PngFile.h"

#include <cstdint>
#include <fstream>
#include <zlib.h>

namespace
{
// PNG stores its integers with the high byte first, whatever the machine's own order: a width of
// 1400 (0x578) becomes the bytes 00 00 05 78.
void PutUint32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum below covers the type and the data.
    // IEND therefore has length 0 but still a checksum over its four letters.
    PutUint32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    PutUint32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                    static_cast<uInt>(body.size()))));
}
} // namespace

bool WritePng(const uitest::WindowImage& image, const std::string& path)
{
    if (image.width <= 0 || image.height <= 0)
        return false;
    // Rows of RGB, each after filter byte 0.
    std::string raw;
    raw.reserve(static_cast<std::size_t>(image.height) * (1 + 3 * static_cast<std::size_t>(image.width)));
    for (int y = 0; y < image.height; ++y)
    {
        raw.push_back('\0');
        for (int x = 0; x < image.width; ++x)
        {
            const COLORREF pixel = image.Pixel(x, y);
            raw.push_back(static_cast<char>(GetRValue(pixel)));
            raw.push_back(static_cast<char>(GetGValue(pixel)));
            raw.push_back(static_cast<char>(GetBValue(pixel)));
        }
    }
    // compressBound gives the worst case; compress then stores the real size in packedSize, and
    // the resize below cuts off the unused tail.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                 reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutUint32(header, static_cast<std::uint32_t>(image.width));
    PutUint32(header, static_cast<std::uint32_t>(image.height));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(png.data(), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}
