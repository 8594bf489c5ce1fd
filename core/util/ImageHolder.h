#pragma once
// PNG pictures from the resources as anti-aliased-drawing images, and a
// holder that owns one.

#include "platform/paint/Graphics.h"

#include <memory>

// The picture of type "PNG" (else "IMAGE") with that id; null for id 0, a
// missing resource or bytes that do not decode.
std::unique_ptr<Gdiplus::Image> LoadPngResource(UINT id);

class ImageHolder
{
public:
    ImageHolder() = default;
    // Replaces the held picture; false (and empty) when it does not load.
    bool Load(UINT id);
    void Release() { m_image.reset(); }
    Gdiplus::Image* Get() const { return m_image.get(); }

private:
    std::unique_ptr<Gdiplus::Image> m_image;
};
