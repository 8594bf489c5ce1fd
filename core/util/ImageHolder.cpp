/*
 * Decodes a resource picture into an owned image, which the holder swaps in whole.
 */
#include "core/util/ImageHolder.h"

std::unique_ptr<Gdiplus::Image> LoadPngResource(UINT id)
{
    if (id == 0)
        return nullptr;
    return Gdiplus::Image::FromResource(id);
}

bool ImageHolder::Load(UINT id)
{
    m_image = LoadPngResource(id);
    return m_image != nullptr;
}
