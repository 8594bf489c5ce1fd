#include "core/util/Base64.h"

#include "platform/system/Crypto.h"

std::string Base64Encode(const std::uint8_t* bytes, std::size_t length, bool urlSafe, bool noPadding)
{
    if (bytes == nullptr || length == 0)
        return {};
    const std::string input(reinterpret_cast<const char*>(bytes), length);
    // The platform pads with "=" only; the URL-safe form pads with full stops.
    std::string out = EncodeBase64(input, urlSafe, !noPadding && !urlSafe);
    if (urlSafe && !noPadding)
        out.append((3 - length % 3) % 3, '.');
    return out;
}
