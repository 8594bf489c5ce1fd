/*
 * Puts Win32-style clipboard calls on top of Qt's clipboard. Text formats go through Qt's text,
 * while a registered format is turned from its id into a name and then a MIME type, under which
 * its bytes are stored. The id table has its own mutex and is filled by registration, so a format
 * must be registered before it can be set or read. Setting text replaces the whole content,
 * whereas setting registered data rebuilds it with the text and the program's other formats kept;
 * a caller offering both therefore sets the text first.
 */
#include "platform/system/Clipboard.h"

#include "platform/base/UiThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <map>
#include <mutex>
#include <string>

namespace clip_detail
{
namespace
{
// Both directions of the name and id mapping, changed together under the mutex.
struct FormatTable
{
    std::mutex mutex;
    std::map<std::string, UINT> ids;
    std::map<UINT, std::string> names;
    UINT next = 0xC000;
};

FormatTable& Formats()
{
    static FormatTable table;
    return table;
}

QClipboard* Board()
{
    // Qt's clipboard needs an application object, so one is ensured before the clipboard is asked
    // for.
    EnsureGuiApplication();
    return QGuiApplication::clipboard();
}

// Registered formats travel under a private MIME type.
QString MimeOf(UINT format)
{
    if (format == CF_TEXT || format == CF_UNICODETEXT)
        return QStringLiteral("text/plain");
    auto& table = Formats();
    std::lock_guard lock(table.mutex);
    auto it = table.names.find(format);
    if (it == table.names.end())
        return QString();
    return QStringLiteral("application/x-kvchart-") + QString::fromStdString(it->second);
}

// Cuts UTF-8 text at most `maxBytes` long without splitting a character.
std::string CutUtf8(std::string text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte dropped; while it is a continuation byte, the cut moves back to
    // the start of that character. With bytes 61 C3 A9 and a limit of 2, end goes from 2 to 1 and
    // just 61 remains.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}
} // namespace
} // namespace clip_detail

BOOL OpenClipboard(HWND)
{
    return TRUE;
}

BOOL CloseClipboard()
{
    return TRUE;
}

BOOL EmptyClipboard()
{
    clip_detail::Board()->clear();
    return TRUE;
}

UINT RegisterClipboardFormat(const char* name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    auto& table = clip_detail::Formats();
    std::lock_guard lock(table.mutex);
    // emplace leaves a known name alone and gives back its old id; next advances just for a new
    // one.
    auto [it, added] = table.ids.emplace(name, table.next);
    if (added)
        table.names.emplace(table.next++, name);
    return it->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    const QMimeData* data = clip_detail::Board()->mimeData();
    if (data == nullptr)
        return FALSE;
    if (format == CF_TEXT || format == CF_UNICODETEXT)
        return data->hasText() ? TRUE : FALSE;
    const QString mime = clip_detail::MimeOf(format);
    return !mime.isEmpty() && data->hasFormat(mime) ? TRUE : FALSE;
}

BOOL SetClipboardText(const std::string& text)
{
    clip_detail::Board()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return TRUE;
}

std::string GetClipboardText(size_t maxBytes)
{
    const QByteArray utf8 = clip_detail::Board()->text().toUtf8();
    return clip_detail::CutUtf8(std::string(utf8.constData(), static_cast<size_t>(utf8.size())), maxBytes);
}

BOOL SetClipboardData(UINT format, const void* data, size_t size)
{
    if (format == CF_TEXT || format == CF_UNICODETEXT)
        return SetClipboardText(std::string(static_cast<const char*>(data), data != nullptr ? size : 0));
    const QString mime = clip_detail::MimeOf(format);
    if (mime.isEmpty() || (data == nullptr && size != 0))
        return FALSE;
    // setMimeData replaces all content and takes ownership of this object, so what should survive
    // is copied into it first.
    auto* mimeData = new QMimeData;
    // Keep the text already there, as a second format of the same clipboard content.
    if (const QMimeData* current = clip_detail::Board()->mimeData(); current != nullptr && current->hasText())
        mimeData->setText(current->text());
    if (const QMimeData* current = clip_detail::Board()->mimeData(); current != nullptr)
    {
        for (const QString& f : current->formats())
        {
            if (f.startsWith(QStringLiteral("application/x-kvchart-")) && f != mime)
                mimeData->setData(f, current->data(f));
        }
    }
    mimeData->setData(mime, QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    clip_detail::Board()->setMimeData(mimeData);
    return TRUE;
}

bool GetClipboardData(UINT format, std::string* data, size_t maxBytes)
{
    if (data == nullptr || !IsClipboardFormatAvailable(format))
        return false;
    if (format == CF_TEXT || format == CF_UNICODETEXT)
    {
        *data = GetClipboardText(maxBytes);
        return true;
    }
    // Unlike text, these bytes are cut at the limit with no regard to characters.
    const QByteArray bytes = clip_detail::Board()->mimeData()->data(clip_detail::MimeOf(format));
    *data = std::string(bytes.constData(), std::min(static_cast<size_t>(bytes.size()), maxBytes));
    return true;
}
