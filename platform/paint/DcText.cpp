// Text output and measurement of CDC.
#include "platform/paint/Dc.h"

#include "platform/base/UiThread.h"

#include "platform/paint/detail/DcImpl.h"

#include <QFontMetrics>

#include <cmath>
#include <optional>

using gdi_detail::DcImpl;

namespace
{
// The bytes are read as UTF-8 and need no terminator. Sizes and indexes taken from the result
// count UTF-16 units, so they differ from byte positions once the text holds non-ASCII characters.
QString ToQ(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The font data builds its metrics on the first request, so this call can be costly once and cheap
// afterwards.
const gdi_detail::FontMetricsData& MetricsOf(const DcImpl& impl)
{
    return impl.state.fontData->Metrics();
}

using LaidOutRun = gdi_detail::FontMetricsData::LaidOutRun;

// Upright runs drawn on the toolkit's thread reuse their layout; the cache's
// runs share data that only that thread may draw from.
bool DrawsLaidOutRuns(const DcImpl& impl)
{
    // LaidOut() prepares its runs for an unrotated transform, so turned text goes through drawText
    // in DrawRun instead.
    return impl.state.fontData->logFont.lfEscapement == 0 && IsUiThread();
}

// Text with its prefix characters removed and the positions to underline.
struct PrefixedText
{
    QString text;
    std::vector<int> underlined;
};

// A prefix character is dropped and the character after it is kept, so a doubled one leaves a
// single literal '&'. For example "&Save && E&xit" becomes "Save & Exit" with positions 0 and 8 to
// underline. With `underline` false the text is the same but no positions are collected.
PrefixedText StripPrefixes(const QString& text, bool underline)
{
    PrefixedText result;
    if (!text.contains(u'&'))
    {
        result.text = text;
        return result;
    }
    for (int i = 0; i < text.size(); ++i)
    {
        if (text[i] == u'&' && i + 1 < text.size())
        {
            ++i;
            // The size is read before the character is appended, which makes it that character's
            // index in the stripped text rather than in the source.
            if (text[i] != u'&' && underline)
                result.underlined.push_back(static_cast<int>(result.text.size()));
        }
        else if (text[i] == u'&')
            continue;
        // Reached for ordinary characters and for the one after a prefix; a lone '&' at the very
        // end has been skipped above and leaves no trace.
        result.text += text[i];
    }
    return result;
}

// Sets the painter's clip to the DC's clip within `extra` (image coordinates).
void ClipTo(QPainter& painter, const DcImpl& impl, const QRect& extra)
{
    const gdi_detail::ClipRects& clip = impl.Clip();
    // The painter interprets clip rectangles through its current transform, and these are already
    // image coordinates. DrawRun therefore sets its own transform after this call, not before.
    painter.resetTransform();
    if (clip.rects.size() == 1)
        painter.setClipRect(clip.rects.front().intersected(extra));
    else
    {
        QRegion region;
        // setRects takes the rectangles as they are, so the clip list has to meet Qt's rule for
        // it: sorted by y then x, without overlaps.
        region.setRects(clip.rects.data(), static_cast<int>(clip.rects.size()));
        painter.setClipRegion(region.intersected(extra));
    }
}

// Draws one run of text with its cell's top-left at `cellOffset` from `pivot`
// (logical), turned by the font's escapement about `pivot`. `width` is the
// run's advance, needed only for an opaque background; `extraClip` (image
// coordinates) limits it further. `laid` is the run's cached layout when the
// caller already looked it up to measure it.
void DrawRun(DcImpl& impl, const QString& text, QPoint pivot, QPointF cellOffset, int width,
             const std::vector<int>& underlined, const QRect* extraClip, const LaidOutRun* laid = nullptr)
{
    QPainter* painter = impl.Painter(extraClip != nullptr);
    if (painter == nullptr)
        return;
    if (extraClip != nullptr)
        ClipTo(*painter, impl, *extraClip);
    const auto& state = impl.state;
    const gdi_detail::FontMetricsData& metrics = MetricsOf(impl);
    // The pivot becomes the painter's origin, so everything below is placed relative to it and
    // turns about it.
    const QPoint at = impl.LogicalToImageOffset() + pivot;
    // Escapement counts tenths of a degree counter-clockwise, while a positive rotate() turns
    // clockwise with y pointing down, hence the minus sign. A value of 900 gives rotate(-90), and
    // the text runs upwards.
    const int escapement = state.fontData->logFont.lfEscapement;
    if (escapement == 0)
        painter->setTransform(QTransform::fromTranslate(at.x(), at.y()));
    else
        painter->setTransform(QTransform::fromTranslate(at.x(), at.y()).rotate(-escapement / 10.0));
    // Filled under the same transform as the glyphs, so the background turns with the text, and
    // before them, so it does not cover them.
    if (state.bkMode == OPAQUE)
        painter->fillRect(QRectF(cellOffset, QSizeF(width, metrics.cell.Height())),
                          QColor::fromRgb(gdi_detail::ToPixel(state.bkColor)));
    // The DcImpl remembers which font and pen colour the painter last received, which saves
    // setting them again for every run. Code that changes either on this painter must keep these
    // fields in step, or later text is drawn with stale settings.
    if (impl.painterFont != state.fontData.get())
    {
        painter->setFont(metrics.font);
        impl.painterFont = state.fontData.get();
    }
    const QRgb color = gdi_detail::ToPixel(state.textColor);
    if (impl.painterTextColor != color)
    {
        painter->setPen(QColor::fromRgb(color));
        impl.painterTextColor = color;
    }
    // drawText positions text by its baseline, but drawStaticText by its top edge, so the layout's
    // unrounded ascent is taken off again. With a cell ascent of 15 and a layout ascent of 14.7
    // the static run starts at 0.3, and both paths put the baseline at 15.
    const double baseline = cellOffset.y() + metrics.cell.ascent;
    if (laid != nullptr)
        painter->drawStaticText(QPointF(cellOffset.x(), baseline - metrics.layoutAscent), laid->run);
    else if (DrawsLaidOutRuns(impl))
        painter->drawStaticText(QPointF(cellOffset.x(), baseline - metrics.layoutAscent),
                                metrics.LaidOut(text).run);
    else
        painter->drawText(QPointF(cellOffset.x(), baseline), text);
    // The bar for a prefix is drawn by hand: its x is the advance of the text before the
    // character, and its width that character's own advance. Offset and thickness are at least one
    // pixel, so it stays visible with small fonts.
    if (!underlined.empty())
    {
        const QFontMetrics fm(metrics.font);
        for (int index : underlined)
        {
            const double x = cellOffset.x() + fm.horizontalAdvance(text.left(index));
            const double w = fm.horizontalAdvance(text.mid(index, 1));
            const double y = cellOffset.y() + metrics.cell.ascent + std::max(1, fm.underlinePos());
            painter->fillRect(QRectF(x, y, w, std::max(1, fm.lineWidth())), QColor::fromRgb(color));
        }
    }
    // The painter is reused by later calls, so the translation and rotation must not leak into
    // them.
    painter->resetTransform();
}

// Where the text cell starts relative to the reference point for the alignment.
QPointF AlignedOffset(UINT align, int width, const gdi_detail::FontCell& cell)
{
    double x = 0;
    // TA_CENTER includes the TA_RIGHT bit, so it is compared as a whole and tested first;
    // otherwise centred text would count as right-aligned. A width of 40 gives -20 when centred
    // and -40 when right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        x = -width / 2;
    else if (align & TA_RIGHT)
        x = -width;
    double y = 0;
    // TA_BASELINE likewise includes the TA_BOTTOM bit. With an ascent of 15 and a height of 19 the
    // cell moves up by 15 for the baseline and by 19 for the bottom.
    if ((align & TA_BASELINE) == TA_BASELINE)
        y = -cell.ascent;
    else if (align & TA_BOTTOM)
        y = -cell.Height();
    return {x, y};
}

// Fills lines greedily: words are added while the joined text still fits, and the word that would
// overflow starts the next line. An empty input gives one empty line, so blank paragraphs keep
// their height in DrawText.
std::vector<QString> WrapLine(const QString& line, int width, const QFontMetrics& metrics)
{
    std::vector<QString> lines;
    QString current;
    int start = 0;
    // The `<=` lets the loop run once for an empty line and once more for the empty word after a
    // trailing space.
    while (start <= line.size())
    {
        int end = line.indexOf(u' ', start);
        if (end < 0)
            end = static_cast<int>(line.size());
        const QString word = line.mid(start, end - start);
        const QString candidate = current.isEmpty() ? word : current + u' ' + word;
        if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > width)
        {
            lines.push_back(current);
            current = word; // a word wider than the box stays whole
        }
        else
            current = candidate;
        start = end + 1;
    }
    lines.push_back(current);
    return lines;
}

// Text that fits comes back unchanged. Otherwise characters are cut from the end until the rest
// fits together with the dots; in a box too narrow even for those, the dots alone are returned.
QString EndEllipsis(const QString& text, int width, const QFontMetrics& metrics)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    QString cut = text;
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + dots) > width)
        cut.chop(1);
    return cut + dots;
}
} // namespace

BOOL CDC::TextOut(int x, int y, std::string_view text)
{
    return ExtTextOut(x, y, 0, nullptr, text);
}

// Works in a fixed order: measure if needed, fill the rectangle, draw, then move the current
// position. Without `dx` the text is one run; with it, every UTF-16 unit is a run of its own, so
// `dx` must hold qtext.size() entries.
BOOL CDC::ExtTextOut(int x, int y, UINT options, const CRect* rect, std::string_view text, const int* dx)
{
    auto& state = m_impl->state;
    const gdi_detail::FontMetricsData& metrics = MetricsOf(*m_impl);
    const QString qtext = ToQ(text);
    // Measured once, and only when the alignment, the background or the
    // current position needs it; a run drawn from the cache brings its width.
    int width = 0;
    std::optional<LaidOutRun> laid;
    if (dx != nullptr)
    {
        for (qsizetype i = 0; i < qtext.size(); ++i)
            width += dx[i];
    }
    else if ((state.textAlign & (TA_CENTER | TA_UPDATECP)) || state.bkMode == OPAQUE)
    {
        if (DrawsLaidOutRuns(*m_impl))
        {
            laid = metrics.LaidOut(qtext);
            width = laid->advance;
        }
        else
            width = QFontMetrics(metrics.font).horizontalAdvance(qtext);
    }
    // Done before any glyph is drawn, so that the text lies on top of the filled rectangle.
    if ((options & ETO_OPAQUE) && rect != nullptr && !rect->IsRectEmpty())
    {
        const COLORREF bk = state.bkColor;
        FillSolidRect(rect, bk);
    }
    // With TA_UPDATECP the passed x and y are ignored and the text continues from the stored
    // position.
    const QPoint pivot = (state.textAlign & TA_UPDATECP) ? state.currentPos : QPoint(x, y);
    const QPointF offset = AlignedOffset(state.textAlign, width, metrics.cell);
    std::optional<QRect> clip;
    if ((options & ETO_CLIPPED) && rect != nullptr)
        clip = QRect(rect->left, rect->top, rect->Width(), rect->Height())
                   .translated(m_impl->LogicalToImageOffset());
    if (dx == nullptr)
        DrawRun(*m_impl, qtext, pivot, offset, width, {}, clip ? &*clip : nullptr, laid ? &*laid : nullptr);
    else
    {
        // All runs share one pivot and differ in their offset, so turned text stays on a single
        // line. Centred text with `dx` 10, 12, 8 has width 30 and places its characters at -15, -5
        // and 7.
        double position = offset.x();
        for (qsizetype i = 0; i < qtext.size(); ++i)
        {
            DrawRun(*m_impl, qtext.mid(i, 1), pivot, QPointF(position, offset.y()), dx[i], {},
                    clip ? &*clip : nullptr);
            position += dx[i];
        }
    }
    if (state.textAlign & TA_UPDATECP)
    {
        // Left-aligned output moves the position right; right-aligned moves it left.
        int advance = 0;
        if ((state.textAlign & TA_CENTER) != TA_CENTER)
            advance = (state.textAlign & TA_RIGHT) ? -width : width;
        // Moves along the direction of the text; y is negated because it grows downwards.
        // Left-aligned text 40 wide at an escapement of 900 moves the position by (0, -40).
        // Centred text leaves it where it was.
        const double radians = state.fontData->logFont.lfEscapement / 10.0 * 3.14159265358979 / 180.0;
        state.currentPos += QPoint(static_cast<int>(std::lround(advance * std::cos(radians))),
                                   static_cast<int>(std::lround(-advance * std::sin(radians))));
    }
    return 1;
}

// Normalises the text, splits it into lines, then either measures them into `rect` or draws them
// one below another. The return value is a height in logical units, or 0 without a rectangle.
int CDC::DrawText(std::string_view text, CRect* rect, UINT format)
{
    if (rect == nullptr)
        return 0;
    const gdi_detail::FontMetricsData& fontMetrics = MetricsOf(*m_impl);
    const QFontMetrics metrics(fontMetrics.font);
    QString source = ToQ(text);
    if (source.contains(u'\t'))
        source.replace(u'\t', QStringLiteral("        "));
    // Removing carriage returns turns "\r\n" into the single '\n' that the splitting below looks
    // for.
    if (source.contains(u'\r'))
        source.remove(u'\r');
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    if (singleLine && source.contains(u'\n'))
        source.replace(u'\n', u' ');
    const bool prefixes = (format & DT_NOPREFIX) == 0;
    const int boxWidth = rect->Width();

    std::vector<QString> lines;
    if (singleLine)
        lines.push_back(std::move(source));
    else
        for (const QString& paragraph : source.split(u'\n'))
        {
            if (format & DT_WORDBREAK)
                for (const QString& wrapped : WrapLine(paragraph, boxWidth, metrics))
                    lines.push_back(wrapped);
            else
                lines.push_back(paragraph);
        }
    // Splitting yields at least one line, so even empty text has the height of one cell.
    const int lineHeight = fontMetrics.cell.Height();
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    // Measures what will be shown: prefix characters take no room in the drawn line.
    auto visible = [&](const QString& line) { return prefixes ? StripPrefixes(line, false).text : line; };

    // Nothing is drawn, and the left and top edges stay put. A widest line of 80 and three lines
    // of 16 set right to left + 80 and bottom to top + 48, and 48 is returned.
    if (format & DT_CALCRECT)
    {
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(visible(line)));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    int top = rect->top;
    if (singleLine)
    {
        // Vertical placement applies to single-line text alone. Text taller than the box gets a
        // negative shift when centred: height 16 in a box of 10 starts 3 above its top.
        if (format & DT_VCENTER)
            top = rect->top + (rect->Height() - textHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - textHeight;
    }
    std::optional<QRect> clip;
    if (!(format & DT_NOCLIP))
        clip = QRect(rect->left, rect->top, rect->Width(), rect->Height())
                   .translated(m_impl->LogicalToImageOffset());
    const bool underline = prefixes && !(format & DT_HIDEPREFIX);
    // The width is needed to place the text, to fill an opaque background, or
    // to tell that a line stays inside its box: a clip costs the painter far
    // more than measuring, so a line that fits is drawn without one.
    // Italic glyphs reach past their advance, so they keep the clip.
    const LOGFONT& logFont = m_impl->state.fontData->logFont;
    const bool upright = logFont.lfEscapement == 0 && !logFont.lfItalic;
    const bool measure = (format & (DT_CENTER | DT_RIGHT | DT_END_ELLIPSIS)) ||
                         m_impl->state.bkMode == OPAQUE || (clip && upright);
    // A line drawn from the cache is measured by it too: shaped once, not
    // once to measure and again to draw.
    const bool cached = DrawsLaidOutRuns(*m_impl);
    for (const QString& line : lines)
    {
        PrefixedText shown = prefixes ? StripPrefixes(line, underline) : PrefixedText{line, {}};
        if (format & DT_END_ELLIPSIS)
        {
            const QString cut = EndEllipsis(shown.text, boxWidth, metrics);
            // After a cut the last three characters are the dots, so positions from there on
            // belonged to removed text. "Save As" cut to "Save..." keeps underlines below index 4
            // and drops the one at 5.
            if (cut != shown.text)
                std::erase_if(shown.underlined, [&](int i) { return i >= cut.size() - 3; });
            shown.text = cut;
        }
        std::optional<LaidOutRun> laid;
        if (cached)
            laid = fontMetrics.LaidOut(shown.text);
        // An unmeasured line has width 0, which cannot wrongly pass the `inside` test: `measure`
        // is false only if there is no clip to drop or the font is not upright.
        const int width = !measure ? 0 : laid ? laid->advance : metrics.horizontalAdvance(shown.text);
        int left = rect->left;
        if (format & DT_CENTER)
            left = rect->left + (boxWidth - width) / 2;
        else if (format & DT_RIGHT)
            left = rect->right - width;
        const bool inside = upright && left >= rect->left && left + width <= rect->right &&
                            top >= rect->top && top + lineHeight <= rect->bottom;
        // The pivot is the line's own top-left with no offset, so the DC's text alignment plays no
        // part here.
        DrawRun(*m_impl, shown.text, QPoint(left, top), QPointF(0, 0), width, shown.underlined,
                clip && !inside ? &*clip : nullptr, laid ? &*laid : nullptr);
        top += lineHeight;
    }
    // `top` now lies just below the last line, so the result includes the gap above the text. A
    // line of 16 centred in a box of 40 starts at 12 and returns 28.
    if (format & (DT_VCENTER | DT_BOTTOM))
        return top - rect->top;
    return textHeight;
}

// Measures the text as given: prefix characters and line breaks get no special treatment, and the
// font's escapement does not affect the result.
CSize CDC::GetTextExtent(std::string_view text) const
{
    const gdi_detail::FontMetricsData& metrics = MetricsOf(*m_impl);
    return CSize(QFontMetrics(metrics.font).horizontalAdvance(ToQ(text)), metrics.cell.Height());
}

BOOL CDC::GetTextExtentPoint32(std::string_view text, CSize* size) const
{
    if (size == nullptr)
        return 0;
    *size = GetTextExtent(text);
    return 1;
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (tm == nullptr)
        return 0;
    const gdi_detail::FontMetricsData& metrics = m_impl->state.fontData->Metrics();
    const LOGFONT& lf = m_impl->state.fontData->logFont;
    *tm = TEXTMETRIC{};
    tm->tmAscent = metrics.cell.ascent;
    tm->tmDescent = metrics.cell.descent;
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    // The part of the cell beyond the em square: a height of 19 with a pixel size of 16 gives 3.
    // It is held at 0 for fonts whose cell is smaller than their em.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - metrics.font.pixelSize());
    tm->tmExternalLeading = metrics.leading;
    tm->tmAveCharWidth = metrics.aveCharWidth;
    tm->tmMaxCharWidth = metrics.maxCharWidth;
    // Metrics() also selects the normal weight for FW_DONTCARE, so the reported weight matches the
    // font in use.
    tm->tmWeight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    tm->tmCharSet = lf.lfCharSet;
    const bool fixed = metrics.fixedPitch;
    // Bit 0 set means variable pitch; 2 and 4 mark a scalable outline font.
    tm->tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : 1) | 0x02 | 0x04 | (lf.lfPitchAndFamily & 0xF0));
    return 1;
}

// Reports the face name that was asked for, not the family ResolveFontFamily may have put in its
// place. The length excludes a terminator and is returned even when `face` is null.
int CDC::GetTextFace(std::string* face) const
{
    const std::string name = m_impl->state.fontData->logFont.lfFaceName;
    if (face != nullptr)
        *face = name;
    return static_cast<int>(name.size());
}
