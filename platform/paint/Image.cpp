/*
 * Holds one picture as a QImage and paints it through QPainter onto a device context. The memory
 * and file loaders decode into a local image and convert it to premultiplied ARGB before storing
 * it, and the resource loader feeds the memory one. The shorter Draw overloads fill in default
 * rectangles and pass on to the last, which does the painting.
 */
#include "platform/paint/Image.h"

#include "platform/paint/Resources.h"
#include "platform/paint/detail/DcImpl.h"

namespace gdi_detail
{
struct ImageHolderData
{
    QImage image; // Format_ARGB32_Premultiplied
};
} // namespace gdi_detail

// The holder exists from construction on, so the methods use m_data without a null check.
CImage::CImage() : m_data(std::make_unique<gdi_detail::ImageHolderData>()) {}
CImage::~CImage() = default;

bool CImage::LoadFromMemory(const void* data, std::size_t size)
{
    // Emptied first, so a failed load leaves a null image and not the previous picture.
    Destroy();
    QImage decoded;
    if (data == nullptr || size == 0 ||
        !decoded.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size)))
        return false;
    m_data->image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

bool CImage::LoadFromResource(UINT id)
{
    ResourceData blob = FindResourceData("PNG", id);
    if (!blob)
        blob = FindResourceData("IMAGE", id);
    if (!blob)
    {
        Destroy();
        return false;
    }
    return LoadFromMemory(blob.data, blob.size);
}

bool CImage::Load(const char* path)
{
    Destroy();
    QImage decoded;
    if (path == nullptr || !decoded.load(QString::fromUtf8(path)))
        return false;
    m_data->image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

void CImage::Destroy()
{
    m_data->image = QImage();
}
bool CImage::IsNull() const
{
    return m_data->image.isNull();
}
int CImage::GetWidth() const
{
    return m_data->image.width();
}
int CImage::GetHeight() const
{
    return m_data->image.height();
}

COLORREF CImage::GetPixel(int x, int y) const
{
    // Also catches an empty image, whose rect contains nothing. The 0 returned equals black, so it
    // can't be told from a black pixel.
    if (!m_data->image.rect().contains(x, y))
        return 0;
    const QColor c = m_data->image.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
}

int CImage::GetAlpha(int x, int y) const
{
    return m_data->image.rect().contains(x, y) ? qAlpha(m_data->image.pixel(x, y)) : 0;
}

bool CImage::Draw(CDC* dc, int x, int y) const
{
    return Draw(dc, CRect(x, y, x + GetWidth(), y + GetHeight()));
}

bool CImage::Draw(CDC* dc, const CRect& dest) const
{
    return Draw(dc, dest, CRect(0, 0, GetWidth(), GetHeight()));
}

bool CImage::Draw(CDC* dc, const CRect& dest, const CRect& source) const
{
    if (dc == nullptr || IsNull() || dest.IsRectEmpty() || source.IsRectEmpty())
        return false;
    gdi_detail::DcImpl& impl = gdi_detail::DcAccess::Of(*dc);
    if (!impl.CanDraw())
        return false;
    gdi_detail::ReleasePainters(impl.image); // one painter per image at a time
    QPainter painter(impl.image);
    // Set before the translation, because QPainter reads a clip in its current coordinates and
    // this region must not be shifted. With an offset of (5, 5), a dest.left of 10 lands on image
    // column 15.
    painter.setClipRegion(impl.EffectiveClip());
    painter.translate(impl.LogicalToImageOffset());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), m_data->image,
                      QRect(source.left, source.top, source.Width(), source.Height()));
    return true;
}
