#include "platform/paint/Fonts.h"

#include "platform/base/UiThread.h"
#include "platform/paint/detail/GdiData.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRawFont>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
// Metric-compatible stand-ins for the faces the program names.
const std::map<std::string, std::string>& FaceAliases()
{
    static const std::map<std::string, std::string> aliases = {
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"},
        {"ms shell dlg", "Liberation Sans"},
        {"ms shell dlg 2", "Liberation Sans"},
        {"tahoma", "Liberation Sans"},
        {"segoe ui", "Liberation Sans"},
        {"arial narrow", "Liberation Sans Narrow"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
        {"", "Liberation Sans"},
    };
    return aliases;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Pixel size of the em square for a LOGFONT height: negative is the
// character height, positive the cell height (ascent + descent).
int EmPixels(const QFont& base, LONG height)
{
    if (height < 0)
        return std::max(1, static_cast<int>(-height));
    if (height == 0)
        return 16;
    QFont probe(base);
    probe.setPixelSize(1000);
    QFontMetricsF metrics(probe);
    const double cell = metrics.ascent() + metrics.descent();
    if (cell <= 0)
        return height;
    return std::max(1, static_cast<int>(height * 1000.0 / cell + 0.5));
}

std::mutex g_registrationLock;
} // namespace

std::string ResolveFontFamily(const std::string& faceName)
{
    const auto& aliases = FaceAliases();
    auto it = aliases.find(Lower(faceName));
    if (it != aliases.end())
        return it->second;
    return faceName;
}

QFont gdi_detail::FontData::ToQFont() const
{
    std::lock_guard lock(cacheLock);
    if (cached)
        return *cached;
    EnsureGuiApplication();
    QFont font(QString::fromStdString(ResolveFontFamily(logFont.lfFaceName)));
    font.setStyleStrategy(logFont.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias
                                                                      : QFont::PreferDefault);
    font.setHintingPreference(QFont::PreferFullHinting);
    const LONG weight = logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp(logFont.lfWeight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    font.setKerning(false); // GDI text output does not kern
    font.setPixelSize(EmPixels(font, logFont.lfHeight));
    if (logFont.lfWidth > 0)
    {
        const int average = QFontMetrics(font).averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(logFont.lfWidth * 100 / average, 1, 4000));
    }
    cached = font;
    return font;
}

gdi_detail::FontCell gdi_detail::CellOf(const QFont& font)
{
    const QFontMetricsF metrics(font);
    FontCell cell;
    cell.ascent = static_cast<int>(std::lround(metrics.ascent()));
    cell.descent = static_cast<int>(std::lround(metrics.ascent() + metrics.descent())) - cell.ascent;
    return cell;
}

void* AddFontMemResourceEx(const void* data, DWORD size, void*, DWORD* fontsAdded)
{
    if (fontsAdded != nullptr)
        *fontsAdded = 0;
    if (data == nullptr || size == 0)
        return nullptr;
    EnsureGuiApplication();
    std::lock_guard lock(g_registrationLock);
    const int id = QFontDatabase::addApplicationFontFromData(
        QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (id < 0)
        return nullptr;
    if (fontsAdded != nullptr)
        *fontsAdded =
            static_cast<DWORD>(std::max<qsizetype>(1, QFontDatabase::applicationFontFamilies(id).size()));
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id) + 1);
}

BOOL RemoveFontMemResourceEx(void* handle)
{
    if (handle == nullptr)
        return 0;
    std::lock_guard lock(g_registrationLock);
    const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1);
    return QFontDatabase::removeApplicationFont(id) ? 1 : 0;
}

std::vector<std::string> GetScalableFontFamilies()
{
    EnsureGuiApplication();
    std::vector<std::string> families;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isSmoothlyScalable(family) && !QFontDatabase::isPrivateFamily(family))
            families.push_back(family.toStdString());
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

int EnumFontFamilies(CDC*, const char* family, FONTENUMPROC callback, LPARAM data)
{
    if (callback == nullptr)
        return 0;
    std::vector<std::string> families = GetScalableFontFamilies();
    if (family != nullptr && *family != '\0')
    {
        const std::string wanted = Lower(family);
        std::erase_if(families, [&](const std::string& f) { return Lower(f) != wanted; });
    }
    int result = 1;
    for (const std::string& name : families)
    {
        LOGFONT lf;
        std::strncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
        lf.lfHeight = -16;
        gdi_detail::FontData font;
        font.logFont = lf;
        const QFont qfont = font.ToQFont();
        const QFontMetrics metrics(qfont);
        const gdi_detail::FontCell cell = gdi_detail::CellOf(qfont);
        TEXTMETRIC tm;
        tm.tmAscent = cell.ascent;
        tm.tmDescent = cell.descent;
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        tm.tmAveCharWidth = metrics.averageCharWidth();
        tm.tmMaxCharWidth = metrics.maxWidth();
        tm.tmWeight = FW_NORMAL;
        result = callback(&lf, &tm, TRUETYPE_FONTTYPE, data);
        if (result == 0)
            break;
    }
    return result;
}

namespace
{
int ScreenDpi(bool horizontal)
{
    EnsureGuiApplication();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 96;
    const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return dpi > 0 ? static_cast<int>(dpi + 0.5) : 96;
}
} // namespace

int GetScreenLogPixelsX()
{
    return ScreenDpi(true);
}
int GetScreenLogPixelsY()
{
    return ScreenDpi(false);
}
double GetDpiScale()
{
    return GetScreenLogPixelsY() / 96.0;
}
