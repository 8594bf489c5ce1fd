#pragma once
// A holder for one decoded image (PNG with alpha), drawn onto a DC with its
// alpha blended, as the program's image strips and icons are.

#include "platform/base/Types.h"

#include <cstddef>
#include <memory>

class CDC;

namespace gdi_detail
{
struct ImageHolderData;
}

class CImage
{
public:
    CImage();
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Each returns false (and leaves the holder empty) when the bytes do not decode.
    bool LoadFromMemory(const void* data, std::size_t size);
    // A PNG resource (type "PNG", else "IMAGE"); false when missing.
    bool LoadFromResource(UINT id);
    bool Load(const char* path);
    void Destroy();

    bool IsNull() const;
    int GetWidth() const;
    int GetHeight() const;
    // The pixel's colour without its alpha, or 0 outside the image.
    COLORREF GetPixel(int x, int y) const;
    // 0 (transparent) to 255 (opaque).
    int GetAlpha(int x, int y) const;

    bool Draw(CDC* dc, int x, int y) const;
    bool Draw(CDC* dc, const CRect& dest) const;
    bool Draw(CDC* dc, const CRect& dest, const CRect& source) const;

private:
    std::unique_ptr<gdi_detail::ImageHolderData> m_data;
};
