/*
 * Renders stock icons from Qt's current style and hands them out as HICON values. A handle is
 * really the address of a CImage owned by the map in LoadIcon, so DrawIcon and GetIconSize cast it
 * back to reach the picture. Each icon is rendered on its first request and reused afterwards.
 */
#include "platform/paint/Icon.h"

#include "platform/base/UiThread.h"
#include "platform/paint/Image.h"

#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QPixmap>
#include <QStyle>

#include <map>
#include <memory>

namespace
{
constexpr int kIconSize = 32;

// Leaves *pixmap untouched when the id isn't a stock icon.
bool StandardPixmapOf(UINT id, QStyle::StandardPixmap* pixmap)
{
    switch (id)
    {
    case IDI_APPLICATION:
        *pixmap = QStyle::SP_DesktopIcon;
        return true;
    case IDI_HAND:
        *pixmap = QStyle::SP_MessageBoxCritical;
        return true;
    case IDI_QUESTION:
        *pixmap = QStyle::SP_MessageBoxQuestion;
        return true;
    case IDI_EXCLAMATION:
        *pixmap = QStyle::SP_MessageBoxWarning;
        return true;
    case IDI_ASTERISK:
        *pixmap = QStyle::SP_MessageBoxInformation;
        return true;
    default:
        return false;
    }
}

std::unique_ptr<CImage> RenderStockIcon(QStyle::StandardPixmap which)
{
    // Has to come first: the style and QPixmap both need a running application object.
    EnsureGuiApplication();
    QStyle* style = QApplication::style();
    if (style == nullptr)
        return nullptr;
    const QPixmap pixmap = style->standardIcon(which).pixmap(kIconSize, kIconSize);
    // CImage loads encoded bytes, so the pixmap travels through an in-memory PNG, which is
    // lossless and keeps alpha.
    QByteArray png;
    QBuffer buffer(&png);
    if (pixmap.isNull() || !buffer.open(QIODevice::WriteOnly) || !pixmap.toImage().save(&buffer, "PNG"))
        return nullptr;
    auto image = std::make_unique<CImage>();
    if (!image->LoadFromMemory(png.constData(), static_cast<std::size_t>(png.size())))
        return nullptr;
    return image;
}

const CImage* ImageOf(HICON icon)
{
    return reinterpret_cast<const CImage*>(icon);
}
} // namespace

HICON LoadIcon(const void* instance, UINT id)
{
    QStyle::StandardPixmap which{};
    if (instance != nullptr || !StandardPixmapOf(id, &which))
        return nullptr;
    static std::map<UINT, std::unique_ptr<CImage>> icons; // UI thread, process lifetime
    auto it = icons.find(id);
    // A failed rendering is stored as null too, so that id isn't tried again. The unique_ptr keeps
    // each address stable as the map grows.
    if (it == icons.end())
        it = icons.emplace(id, RenderStockIcon(which)).first;
    return reinterpret_cast<HICON>(it->second.get());
}

BOOL DrawIcon(CDC* dc, int x, int y, HICON icon)
{
    const CImage* image = ImageOf(icon);
    if (dc == nullptr || image == nullptr || image->IsNull())
        return FALSE;
    return image->Draw(dc, x, y) ? TRUE : FALSE;
}

CSize GetIconSize(HICON icon)
{
    const CImage* image = ImageOf(icon);
    return image != nullptr ? CSize(image->GetWidth(), image->GetHeight()) : CSize(0, 0);
}
