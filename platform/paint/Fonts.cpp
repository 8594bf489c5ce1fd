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
    // Keys must be lower case, since lookups pass the face name through Lower() first.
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
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which plain char can yield for non-ASCII bytes.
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
    // For a cell height the ratio of cell to em is measured at 1000 pixels, where rounding hardly
    // matters, and then scaled. If the cell is 1149 there, a height of 20 gives 17.4 and so an em
    // of 17 pixels.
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
    // The match ignores case; a face without an alias is returned exactly as it was spelled.
    auto it = aliases.find(Lower(faceName));
    if (it != aliases.end())
        return it->second;
    return faceName;
}

namespace
{
bool IsStandIn(const std::string& faceName)
{
    return FaceAliases().count(Lower(faceName)) != 0;
}

// A stand-in face shares the advance widths of the face it replaces, but not
// the average width its OS/2 table records. The faces the program names record
// the older rule's figure: the lowercase letters and the space weighted by
// their frequency in English text (per thousand), so it is worked out from the
// stand-in's own advances (Arial's 904 of 2048 em comes out exactly).
int StandInAverageCharWidth(const QFont& font)
{
    // The weights add up to 1000, which is why the sum is divided by that number below. Changing
    // one means rebalancing the others.
    static constexpr std::pair<char16_t, int> kWeights[] = {
        {u'a', 64}, {u'b', 14}, {u'c', 27}, {u'd', 35}, {u'e', 100}, {u'f', 20}, {u'g', 14},
        {u'h', 42}, {u'i', 63}, {u'j', 3},  {u'k', 6},  {u'l', 35},  {u'm', 20}, {u'n', 56},
        {u'o', 56}, {u'p', 17}, {u'q', 4},  {u'r', 49}, {u's', 56},  {u't', 71}, {u'u', 31},
        {u'v', 10}, {u'w', 18}, {u'x', 3},  {u'y', 18}, {u'z', 2},   {u' ', 166}};
    QRawFont raw = QRawFont::fromFont(font);
    const double unitsPerEm = raw.isValid() ? raw.unitsPerEm() : 0.0;
    if (unitsPerEm <= 0)
        return QFontMetrics(font).averageCharWidth();
    // At a pixel size equal to the units per em, one pixel is one design unit, so the advances
    // come back in the font's own units.
    raw.setPixelSize(unitsPerEm);
    QString letters;
    for (const auto& [ch, weight] : kWeights)
        letters += QChar(ch);
    const QList<quint32> glyphs = raw.glyphIndexesForString(letters);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    // Weights and advances are paired by index, so a differing count would make the sum
    // meaningless; the toolkit's own average is used instead.
    if (advances.size() != static_cast<qsizetype>(std::size(kWeights)))
        return QFontMetrics(font).averageCharWidth();
    double sum = 0;
    for (size_t i = 0; i < std::size(kWeights); ++i)
        sum += kWeights[i].second * advances[static_cast<qsizetype>(i)].x();
    // Rounded in design units first, as a font table would store it, and then scaled to the pixel
    // size. An average of 904 in an em of 2048 gives 7.06 at 16 pixels, hence 7.
    const double designAverage = std::round(sum / 1000.0);
    return static_cast<int>(std::lround(designAverage * font.pixelSize() / unitsPerEm));
}

int AverageCharWidth(const LOGFONT& logFont, const QFont& font)
{
    return IsStandIn(logFont.lfFaceName) ? StandInAverageCharWidth(font)
                                         : QFontMetrics(font).averageCharWidth();
}
} // namespace

// Builds the metrics once, even if several threads ask at the same time, and returns the same
// object afterwards. `logFont` must therefore be complete before the first call; later changes to
// it do not reach the metrics.
const gdi_detail::FontMetricsData& gdi_detail::FontData::Metrics() const
{
    std::call_once(m_once,
                   [this]
                   {
                       EnsureGuiApplication();
                       auto data = std::make_unique<FontMetricsData>();
                       QFont& font = data->font;
                       font.setFamily(QString::fromStdString(ResolveFontFamily(logFont.lfFaceName)));
                       font.setStyleStrategy(logFont.lfQuality == NONANTIALIASED_QUALITY
                                                 ? QFont::NoAntialias
                                                 : QFont::PreferDefault);
                       font.setHintingPreference(QFont::PreferFullHinting);
                       const LONG weight = logFont.lfWeight == FW_DONTCARE
                                               ? FW_NORMAL
                                               : std::clamp(logFont.lfWeight, 1, 1000);
                       font.setWeight(static_cast<QFont::Weight>(weight));
                       font.setItalic(logFont.lfItalic != 0);
                       font.setUnderline(logFont.lfUnderline != 0);
                       font.setStrikeOut(logFont.lfStrikeOut != 0);
                       font.setKerning(false); // GDI text output does not kern
                       // Set after family and style, because for a positive height EmPixels
                       // measures a copy of this very font.
                       font.setPixelSize(EmPixels(font, logFont.lfHeight));
                       // The average is taken while the font is still unstretched, and the stretch
                       // is a percentage of it: a requested width of 10 over an average of 8 gives
                       // 125. A width of 0 keeps the natural proportions.
                       if (logFont.lfWidth > 0)
                       {
                           // The width asked for is the average character width.
                           const int average = AverageCharWidth(logFont, font);
                           if (average > 0)
                               font.setStretch(std::clamp(logFont.lfWidth * 100 / average, 1, 4000));
                       }
                       // Measured last, so that size and stretch are already included.
                       const QFontMetrics metrics(font);
                       data->cell = CellOf(font);
                       data->aveCharWidth = AverageCharWidth(logFont, font);
                       data->maxCharWidth = metrics.maxWidth();
                       data->leading = std::max(0, metrics.leading());
                       data->fixedPitch = QFontInfo(font).fixedPitch();
                       // Kept unrounded, unlike the cell's ascent; DrawRun needs it to find the
                       // baseline of a static text.
                       data->layoutAscent = QFontMetricsF(font).ascent();
                       m_metrics = std::move(data);
                   });
    return *m_metrics;
}

// Returns the run by value together with its advance, so a caller can measure and then draw
// without holding the lock or depending on the cache entry.
gdi_detail::FontMetricsData::LaidOutRun gdi_detail::FontMetricsData::LaidOut(const QString& text) const
{
    {
        std::lock_guard guard(laidOut.lock);
        if (const LaidOutRun* found = laidOut.runs.Find(text))
            return *found;
    }
    // Laid out outside the lock; a run another caller adds meanwhile is the same.
    LaidOutRun laid;
    laid.run = QStaticText(text);
    // Without this Qt would guess the format, and text that looks like markup would be rendered as
    // rich text.
    laid.run.setTextFormat(Qt::PlainText);
    laid.run.setPerformanceHint(QStaticText::AggressiveCaching);
    // Does the layout now, for this font and an unrotated transform; drawing under another
    // rotation or scale would make Qt lay it out again.
    laid.run.prepare(QTransform(), font);
    laid.advance = QFontMetrics(font).horizontalAdvance(text);
    std::lock_guard guard(laidOut.lock);
    return laidOut.runs.Insert(text, std::move(laid));
}

gdi_detail::FontCell gdi_detail::CellOf(const QFont& font)
{
    const QFontMetricsF metrics(font);
    FontCell cell;
    cell.ascent = static_cast<int>(std::lround(metrics.ascent()));
    // The descent is what remains of the rounded total, so the two parts add up to the rounded
    // cell height. An ascent of 14.48 and a descent of 3.39 give 14 and 4, since the total of
    // 17.87 rounds to 18.
    cell.descent = static_cast<int>(std::lround(metrics.ascent() + metrics.descent())) - cell.ascent;
    return cell;
}

void* AddFontMemResourceEx(const void* data, DWORD size, void*, DWORD* fontsAdded)
{
    // Cleared first, so that every failing return below leaves a count of 0.
    if (fontsAdded != nullptr)
        *fontsAdded = 0;
    if (data == nullptr || size == 0)
        return nullptr;
    EnsureGuiApplication();
    std::lock_guard lock(g_registrationLock);
    // The QByteArray makes its own copy of the bytes, so the caller's buffer need not outlive this
    // call.
    const int id = QFontDatabase::addApplicationFontFromData(
        QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (id < 0)
        return nullptr;
    if (fontsAdded != nullptr)
        *fontsAdded =
            static_cast<DWORD>(std::max<qsizetype>(1, QFontDatabase::applicationFontFamilies(id).size()));
    // Font ids start at 0, which would look like a null handle, so the handle is the id plus one;
    // RemoveFontMemResourceEx subtracts it again.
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
    // Sorting also serves the next step, as std::unique removes only neighbouring duplicates.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

// Calls `callback` once per scalable family in sorted order, or only for the one named in
// `family`, ignoring case. Returns the last callback result, or 1 if no family matched; a result
// of 0 ends the listing early.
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
        // A new FontData for each family, filled before Metrics() is called, because the metrics
        // are built once and then fixed.
        gdi_detail::FontData font;
        font.logFont = lf;
        const gdi_detail::FontMetricsData& metrics = font.Metrics();
        TEXTMETRIC tm;
        tm.tmAscent = metrics.cell.ascent;
        tm.tmDescent = metrics.cell.descent;
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        tm.tmAveCharWidth = metrics.aveCharWidth;
        tm.tmMaxCharWidth = metrics.maxCharWidth;
        tm.tmWeight = FW_NORMAL;
        // `lf` and `tm` live for this iteration only, so the callback must copy whatever it wants
        // to keep.
        result = callback(&lf, &tm, TRUETYPE_FONTTYPE, data);
        if (result == 0)
            break;
    }
    return result;
}

namespace
{
// The toolkit draws at device pixels, so its logical DPI is the screen's own;
// a scale factor the user asked the toolkit for is part of the DPI reported.
int ScreenDpi(bool horizontal)
{
    EnsureGuiApplication();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, or with a DPI that is not positive, 96 is assumed. The user's factor is
    // applied afterwards, so 96 with a factor of 1.5 is reported as 144.
    const double dpi = screen == nullptr ? 96.0
                       : horizontal      ? screen->logicalDotsPerInchX()
                                         : screen->logicalDotsPerInchY();
    const double scaled = (dpi > 0 ? dpi : 96.0) * ui_thread_detail::UserScaleFactor();
    return static_cast<int>(scaled + 0.5);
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
// Uses the vertical DPI relative to 96, so 144 gives 1.5. The DPI is already rounded to a whole
// number, and the scale moves in steps of 1/96.
double GetDpiScale()
{
    return GetScreenLogPixelsY() / 96.0;
}
