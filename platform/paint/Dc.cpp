/*
 * Drawing here goes to the pixels of a QImage, either straight through PixelSink with raster
 * operations or through a QPainter that the DC keeps between calls. The CDC methods mostly change
 * or read a DcImpl, whose state (selected objects, origins, clip, modes) SaveDC copies and
 * RestoreDC brings back. A point passes from logical to device coordinates through the window and
 * viewport origins, and from there to image pixels through the DC's own origin. A DC can draw only
 * once it has an image, from a selected bitmap or from CDcAttach::Attach. A kept painter must end
 * before its image is replaced or goes away, so the calls that switch images end it first.
 */
#include "platform/paint/Dc.h"

#include "platform/paint/Fonts.h"
#include "platform/paint/detail/DcAttach.h"
#include "platform/paint/detail/DcImpl.h"

#include <memory>
#include <utility>

namespace gdi_detail
{
// Pixels ----------------------------------------------------------------------

void ClipRects::Assign(const QRegion& region)
{
    rects.assign(region.begin(), region.end());
    bounds = region.boundingRect();
}

// The sink keeps a pointer to the clip, not a copy, so the ClipRects must outlive it. The clip
// must also lie inside the image, because Fill writes rows without checking them against the
// image.
PixelSink::PixelSink(QImage* image, const ClipRects& clip) : m_clip(&clip)
{
    if (image == nullptr || image->isNull())
    {
        // An empty clip stands in when there is no image: its bounds intersect nothing, so Fill
        // returns before it would use the unset pixel pointer.
        static const ClipRects nothing;
        m_clip = &nothing;
        return;
    }
    m_bits = image->bits(); // detaches once, here
    m_stride = image->bytesPerLine();
    m_imageRect = image->rect();
}

void PixelSink::Fill(const QRect& rect, QRgb color, int rop2)
{
    if (!rect.intersects(m_clip->bounds))
        return;
    for (const QRect& clip : m_clip->rects)
    {
        // QRect's right and bottom are inclusive, which is why the row loop runs up to and
        // including bottom().
        const QRect r = clip.intersected(rect);
        if (r.isEmpty())
            continue;
        const int width = r.width();
        for (int y = r.top(); y <= r.bottom(); ++y)
        {
            QRgb* line = Row(y) + r.left();
            if (rop2 == R2_COPYPEN)
                std::fill_n(line, width, color | 0xFF000000u);
            else
                for (int x = 0; x < width; ++x)
                    line[x] = ApplyRop2(color, line[x], rop2);
        }
    }
}

// Reads are limited by the image and not by the clip, so a pixel the clip hides from drawing can
// still be read. Outside the image, or without one, the result is 0.
QRgb PixelSink::Get(int x, int y) const
{
    if (m_bits == nullptr || !m_imageRect.contains(x, y))
        return 0;
    return Row(y)[x];
}

// Combines pen and destination bit by bit. The mode minus one is a four-entry truth table, and
// each set bit adds one pen/destination combination. R2_XORPEN is 7, so the table is 6 (bits 1 and
// 2): "not pen and dest" or "pen and not dest", which is XOR.
QRgb PixelSink::ApplyRop2(QRgb pen, QRgb dest, int rop2)
{
    if (rop2 == R2_COPYPEN)
        return pen | 0xFF000000u;
    const QRgb p = pen & 0xFFFFFFu;
    const QRgb d = dest & 0xFFFFFFu;
    const int table = rop2 - 1; // bit (p<<1 | d) of the truth table
    QRgb r = 0;
    if (table & 1)
        r |= ~p & ~d;
    if (table & 2)
        r |= ~p & d;
    if (table & 4)
        r |= p & ~d;
    if (table & 8)
        r |= p & d;
    // The inversions above also set the top byte, so it is masked off and replaced by full alpha;
    // the result is opaque whatever alpha went in.
    return 0xFF000000u | (r & 0xFFFFFFu);
}

// The ternary counterpart of ApplyRop2: bits 16 to 23 of the code are an eight-entry truth table
// indexed by pattern (4), source (2) and destination (1). SRCINVERT is 0x00660046, so the table is
// 0x66 with bits 1, 2, 5 and 6 set: source XOR destination, the same for either pattern bit.
QRgb ApplyRop3(QRgb pattern, QRgb source, QRgb dest, DWORD rop)
{
    const unsigned table = (rop >> 16) & 0xFFu;
    // 0xCC is the table of SRCCOPY, which depends on the source alone, so the loop can be skipped.
    if (table == 0xCC)
        return source | 0xFF000000u;
    const QRgb p = pattern & 0xFFFFFFu;
    const QRgb s = source & 0xFFFFFFu;
    const QRgb d = dest & 0xFFFFFFu;
    QRgb r = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
    {
        if ((table & (1u << bit)) == 0)
            continue;
        const QRgb mp = (bit & 4) ? p : ~p;
        const QRgb ms = (bit & 2) ? s : ~s;
        const QRgb md = (bit & 1) ? d : ~d;
        r |= mp & ms & md;
    }
    return 0xFF000000u | (r & 0xFFFFFFu);
}

// Painters kept between calls -------------------------------------------------

namespace
{
// The DCs keeping a painter, by the image it paints on: one painter per image.
struct KeptPainter
{
    const QImage* image;
    DcImpl* owner;
};

// The list is per thread, so ReleasePainters finds only painters that were begun on the calling
// thread.
std::vector<KeptPainter>& KeptPainters()
{
    thread_local std::vector<KeptPainter> kept;
    return kept;
}

// Drops the list entry only. EndPainter calls it after ending the painter itself.
void Forget(DcImpl* owner)
{
    auto& kept = KeptPainters();
    std::erase_if(kept, [owner](const KeptPainter& k) { return k.owner == owner; });
}
} // namespace

void ReleasePainters(const QImage* image)
{
    auto& kept = KeptPainters();
    // The index stays put after EndPainter, because erasing entry i moves the next one into its
    // place; stepping on would skip that one.
    for (size_t i = 0; i < kept.size();)
    {
        if (kept[i].image == image)
            kept[i].owner->EndPainter(); // removes the entry
        else
            ++i;
    }
}

// Returns the kept painter, beginning one if needed, or null when the DC cannot draw or begin
// fails. With clipSetByCaller the caller installs its own clip, and the recorded clip generation
// is zeroed so that the next ordinary call puts the DC's clip back.
QPainter* DcImpl::Painter(bool clipSetByCaller)
{
    if (!CanDraw())
        return nullptr;
    // A kept painter writes straight into the pixels it began on: start again
    // when the image was replaced, or copied since (the copy keeps what it had).
    if (m_painter &&
        (m_painter->device() != image || m_painterBits != image->constBits() || !image->isDetached()))
        EndPainter();
    if (!m_painter)
    {
        // Qt allows one active painter per image, so another DC's painter on the same image has to
        // end before this one begins.
        ReleasePainters(image);
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(image))
        {
            m_painter.reset();
            return nullptr;
        }
        // constBits() gives the address without detaching, so remembering and comparing it never
        // causes a copy of the pixels.
        m_painterBits = image->constBits();
        m_painterClip = 0;
        painterFont = nullptr;
        painterTextColor = 0;
        KeptPainters().push_back({image, this});
    }
    // Clip() has to run before the generation is compared below, since it is the call that notices
    // a changed clip and raises the number.
    const ClipRects& clip = Clip();
    if (clipSetByCaller)
        m_painterClip = 0;
    else if (m_painterClip != m_clipGeneration)
    {
        // The clip rectangles are in image pixels, but QPainter reads a clip through its current
        // transform; a translation left over from earlier drawing would shift it.
        m_painter->resetTransform();
        if (clip.rects.size() == 1)
            m_painter->setClipRect(clip.rects.front());
        else
        {
            // An empty list of rectangles also comes this way and yields an empty region, which
            // hides all drawing.
            QRegion region;
            region.setRects(clip.rects.data(), static_cast<int>(clip.rects.size()));
            m_painter->setClipRegion(region);
        }
        m_painterClip = m_clipGeneration;
    }
    return m_painter.get();
}

// Does nothing when no painter is kept, so callers need not check first. It must run while the
// image still exists.
void DcImpl::EndPainter()
{
    if (!m_painter)
        return;
    m_painter->end();
    m_painter.reset();
    m_painterBits = nullptr;
    painterFont = nullptr;
    Forget(this);
}

// State -----------------------------------------------------------------------

namespace
{
CBitmap& OnePixelBitmap()
{
    static CBitmap* bitmap = []
    {
        auto* b = new CBitmap; // lives for the whole process
        b->CreateCompatibleBitmap(nullptr, 1, 1);
        return b;
    }();
    return *bitmap;
}
} // namespace

DcImpl::DcImpl()
{
    ResetState();
}

DcImpl::~DcImpl()
{
    EndPainter();
}

// Puts back the default attributes and stock objects and drops saved states and paths. Image,
// bitmap, origin and system clip are left alone; callers that switch images set those themselves.
void DcImpl::ResetState()
{
    state = DcState{};
    state.pen = static_cast<CPen*>(GetStockObject(BLACK_PEN));
    state.penData = PenOf(*state.pen);
    state.brush = static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
    state.brushData = BrushOf(*state.brush);
    state.font = static_cast<CFont*>(GetStockObject(SYSTEM_FONT));
    state.fontData = FontOf(*state.font);
    saved.clear();
    recordingPath = false;
    recording = QPainterPath();
    path.reset();
}

// A pure shift without scaling: with a window origin of 10 and a viewport origin of 3, logical x
// 15 becomes device x 8. The DC's origin within the image is not included.
QPoint DcImpl::ToDevice(int x, int y) const
{
    return QPoint(x - state.windowOrg.x() + state.viewportOrg.x(),
                  y - state.windowOrg.y() + state.viewportOrg.y());
}

// Only the corner moves. An empty or inverted rectangle keeps its zero or negative size, and the
// clip methods detect that with isValid().
QRect DcImpl::ToDevice(const CRect& r) const
{
    const QPoint tl = ToDevice(r.left, r.top);
    return QRect(tl, QSize(r.Width(), r.Height()));
}

// The result is in image pixels. The system clip already is, while the selected clip is stored in
// device coordinates and must be shifted by the origin before the two are intersected.
QRegion DcImpl::EffectiveClip() const
{
    if (!state.clip)
        return systemClip;
    return systemClip.intersected(state.clip->translated(origin));
}

// Returns the cached clip cut to the image, rebuilt when the image, its size, the origin or either
// clip differs from the last call. Nothing has to announce a change: setters just write the state.
// The reference is to the cache itself, so a later call may alter what it shows.
const ClipRects& DcImpl::Clip() const
{
    // Regions share their data when copied, so comparing them is cheap while nothing changed.
    const bool same = m_clipGeneration != 0 && m_clipImage == image && image != nullptr &&
                      m_clipImageRect == image->rect() && m_clipOrigin == origin &&
                      m_clipSystem == systemClip && m_clipState.has_value() == state.clip.has_value() &&
                      (!state.clip || *m_clipState == *state.clip);
    if (same)
        return m_clip;
    m_clipImage = image;
    m_clipImageRect = image != nullptr ? image->rect() : QRect();
    m_clipOrigin = origin;
    m_clipSystem = systemClip;
    m_clipState = state.clip;
    m_clip.Assign(image != nullptr ? EffectiveClip().intersected(image->rect()) : QRegion());
    // The new number tells Painter() that the clip installed in the kept painter is out of date.
    ++m_clipGeneration;
    return m_clip;
}

// Runs `draw` with a painter set up for logical coordinates. Plain copying goes directly to the
// image; other modes need the old destination pixels, so the shape is first drawn on a scratch
// image. R2_NOP would change nothing and returns early.
void DcImpl::Paint(const std::function<void(QPainter&)>& draw, int rop2)
{
    if (!CanDraw() || rop2 == R2_NOP || Clip().Empty())
        return;
    if (rop2 == R2_COPYPEN)
    {
        QPainter* painter = Painter();
        if (painter == nullptr)
            return;
        // The painter is reused by later calls, so whatever `draw` sets, and the translation, must
        // be undone afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->translate(LogicalToImageOffset());
        draw(*painter);
        painter->restore();
        return;
    }
    // Other raster operations: render the shape alone, then combine its pixels.
    const ClipRects& clip = Clip();
    const QRect bounds = clip.bounds;
    QImage scratch(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent lets the alpha channel show afterwards which pixels the shape
    // covered.
    scratch.fill(0u);
    {
        QPainter painter(&scratch);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The scratch image covers just the clip bounds, so their corner is subtracted here and
        // added back when plotting. With an offset of 20 and bounds starting at 5, logical x 0
        // lands in scratch column 15 and returns to image column 20.
        painter.translate(LogicalToImageOffset() - bounds.topLeft());
        draw(painter);
    }
    // Pixels at least half opaque (alpha 128 and up) count as part of the shape and are combined;
    // the others leave the destination as it was.
    PixelSink sink(image, clip);
    for (int y = 0; y < scratch.height(); ++y)
    {
        const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x)
            if (qAlpha(line[x]) >= 128)
                sink.Plot(bounds.left() + x, bounds.top() + y, line[x], rop2);
    }
}

// Takes a rectangle in image pixels. A hatched brush is plotted pixel by pixel, and the gaps
// between its lines get the background colour only when the background mode is OPAQUE.
void DcImpl::FillImageRect(const QRect& rect, const BrushData& brush, int rop2)
{
    if (!CanDraw() || brush.IsNull() || rect.isEmpty())
        return;
    PixelSink sink = Sink();
    const QRgb color = ToPixel(brush.color);
    if (brush.style != BS_HATCHED)
    {
        sink.Fill(rect, color, rop2);
        return;
    }
    const QRgb background = ToPixel(state.bkColor);
    // Limiting the loops to the clip bounds avoids visiting pixels that could not be drawn, which
    // matters when a large rectangle meets a small clip.
    const QRect area = rect.intersected(Clip().bounds);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
        {
            // Hatches line up with the device origin of the DC.
            if (brush.HatchCovers(x - origin.x(), y - origin.y()))
                sink.Plot(x, y, color, rop2);
            else if (state.bkMode == OPAQUE)
                sink.Plot(x, y, background, rop2);
        }
}

void DcImpl::FillImageRegion(const QRegion& region, const BrushData& brush, int rop2)
{
    if (!CanDraw() || brush.IsNull())
        return;
    // A clip of its own, narrowed by the region, replaces the cached one. It is declared before
    // the sink because the sink points to it.
    ClipRects within;
    within.Assign(EffectiveClip().intersected(region).intersected(image->rect()));
    PixelSink sink(image, within);
    const QRgb color = ToPixel(brush.color);
    if (brush.style != BS_HATCHED)
    {
        // The rectangles of a QRegion do not overlap, so each pixel is combined once; with an XOR
        // mode a second pass would undo the first.
        for (const QRect& r : within.rects)
            sink.Fill(r, color, rop2);
        return;
    }
    const QRgb background = ToPixel(state.bkColor);
    for (const QRect& r : within.rects)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
            {
                if (brush.HatchCovers(x - origin.x(), y - origin.y()))
                    sink.Plot(x, y, color, rop2);
                else if (state.bkMode == OPAQUE)
                    sink.Plot(x, y, background, rop2);
            }
}

QBrush ToQBrush(const BrushData& brush, COLORREF bkColor, int bkMode)
{
    if (brush.IsNull())
        return Qt::NoBrush;
    const QColor color = QColor::fromRgb(ToPixel(brush.color));
    if (brush.style != BS_HATCHED)
        return QBrush(color);
    static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                             Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    (void)bkColor;
    (void)bkMode;
    // The table is ordered by the HS_* values 0 to 5, and a hatch outside them is clamped: -1
    // gives horizontal lines, 9 gives the diagonal cross.
    return QBrush(color, hatches[std::clamp(brush.hatch, 0, 5)]);
}

} // namespace gdi_detail

using gdi_detail::DcImpl;

// Construction and selection -----------------------------------------------------

CDC::CDC() : m_impl(std::make_unique<DcImpl>()) {}

CDC::~CDC() = default;

BOOL CDC::CreateCompatibleDC(CDC*)
{
    m_impl->ResetState();
    // Must come before the selection below, because SelectObject refuses bitmaps for a DC that is
    // not a memory DC.
    m_impl->isMemory = true;
    // Gives the DC an image at once, so GetSafeHdc is non-null before the caller selects a bitmap,
    // and the first such selection has a previous bitmap to return.
    SelectObject(&gdi_detail::OnePixelBitmap());
    return 1;
}

BOOL CDC::DeleteDC()
{
    const bool had = GetSafeHdc() != nullptr;
    // The implementation is replaced rather than cleared, so the other methods can keep using
    // m_impl without a null check. Destroying the old one ends its painter.
    m_impl = std::make_unique<DcImpl>();
    return had ? 1 : 0;
}

// The handle is the address of the DcImpl and is null while no image is attached, which makes it a
// test for whether the DC is usable.
void* CDC::GetSafeHdc() const
{
    return m_impl->image != nullptr ? m_impl.get() : nullptr;
}

// Returns the new depth, which is also the level to pass to RestoreDC. Only the state is copied:
// the selected bitmap, the image and the system clip are not part of it.
int CDC::SaveDC()
{
    m_impl->saved.push_back(m_impl->state);
    return static_cast<int>(m_impl->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    auto& stack = m_impl->saved;
    const int depth = static_cast<int>(stack.size());
    // Negative values count back from the newest save: at depth 3, -1 means level 3 and -3 means
    // level 1. Zero, -4 or 4 would fail the check below and change nothing.
    const int level = saved < 0 ? depth + saved + 1 : saved;
    if (saved == 0 || level < 1 || level > depth)
        return 0;
    m_impl->state = stack[static_cast<size_t>(level - 1)];
    // Removes the restored level and all levels above it, so restoring level 1 of 3 leaves the
    // stack empty.
    stack.resize(static_cast<size_t>(level - 1));
    return 1;
}

namespace dc_select
{
// Selects `object` into one slot of the DC state (the object and its data,
// looked up by `dataOf`); the object it replaces, or null (and no change)
// when `object` is null or was never created.
template <class Object, class Data, class DataOf>
Object* Select(Object*& slot, std::shared_ptr<Data>& slotData, Object* object, DataOf dataOf)
{
    std::shared_ptr<Data> data = object != nullptr ? dataOf(*object) : nullptr;
    if (!data)
        return nullptr;
    // The DC shares ownership of the data, so the data stays alive while selected. The slot is a
    // plain pointer that owns nothing and serves to hand the object back later.
    slotData = std::move(data);
    return std::exchange(slot, object);
}
} // namespace dc_select

CPen* CDC::SelectObject(CPen* pen)
{
    return dc_select::Select(m_impl->state.pen, m_impl->state.penData, pen, gdi_detail::PenOf);
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    return dc_select::Select(m_impl->state.brush, m_impl->state.brushData, brush, gdi_detail::BrushOf);
}

CFont* CDC::SelectObject(CFont* font)
{
    return dc_select::Select(m_impl->state.font, m_impl->state.fontData, font, gdi_detail::FontOf);
}

// Works only on memory DCs and, unlike the other selections, changes where the DC draws: image,
// origin and system clip all follow the bitmap. A selected clip region stays in force.
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    auto data = bitmap != nullptr ? gdi_detail::BitmapOf(*bitmap) : nullptr;
    if (!data || !m_impl->isMemory)
        return nullptr;
    CBitmap* previous = m_impl->bitmap;
    m_impl->EndPainter(); // it paints on the image being given up
    m_impl->bitmap = bitmap;
    // The image pointer set next points into this data, so the two must change together. Replacing
    // the data may free the old image, which is why the painter has ended by now.
    m_impl->bitmapData = data;
    m_impl->image = &data->image;
    m_impl->origin = QPoint(0, 0);
    m_impl->systemClip = QRegion(data->image.rect());
    return previous;
}

// Tries each kind in turn. A null pointer fails every cast, so null, like an object of another
// kind, returns null and changes nothing.
CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    if (auto* pen = dynamic_cast<CPen*>(object))
        return SelectObject(pen);
    if (auto* brush = dynamic_cast<CBrush*>(object))
        return SelectObject(brush);
    if (auto* font = dynamic_cast<CFont*>(object))
        return SelectObject(font);
    if (auto* bitmap = dynamic_cast<CBitmap*>(object))
        return SelectObject(bitmap);
    return nullptr;
}

// Replaces the clip and returns the type of the visible region, not a previously selected object.
int CDC::SelectObject(CRgn* region)
{
    return SelectClipRgn(region);
}

CGdiObject* CDC::SelectStockObject(int index)
{
    return SelectObject(GetStockObject(index));
}

CPen* CDC::GetCurrentPen() const
{
    return m_impl->state.pen;
}
CBrush* CDC::GetCurrentBrush() const
{
    return m_impl->state.brush;
}
CFont* CDC::GetCurrentFont() const
{
    return m_impl->state.font;
}
CBitmap* CDC::GetCurrentBitmap() const
{
    return m_impl->bitmap;
}

// Attributes ------------------------------------------------------------------------

namespace
{
template <class T> T Exchange(T& slot, T value)
{
    T previous = slot;
    slot = value;
    return previous;
}
} // namespace

COLORREF CDC::SetTextColor(COLORREF color)
{
    return Exchange(m_impl->state.textColor, color);
}
COLORREF CDC::GetTextColor() const
{
    return m_impl->state.textColor;
}
COLORREF CDC::SetBkColor(COLORREF color)
{
    return Exchange(m_impl->state.bkColor, color);
}
COLORREF CDC::GetBkColor() const
{
    return m_impl->state.bkColor;
}

// An unknown mode is refused with 0, which is not a valid mode, so callers can tell it from a
// previous value.
int CDC::SetBkMode(int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return Exchange(m_impl->state.bkMode, mode);
}
int CDC::GetBkMode() const
{
    return m_impl->state.bkMode;
}
UINT CDC::SetTextAlign(UINT flags)
{
    return Exchange(m_impl->state.textAlign, flags);
}
UINT CDC::GetTextAlign() const
{
    return m_impl->state.textAlign;
}

// The range check keeps the mode between 1 and 16, so the table that ApplyRop2 derives from it
// always fits in four bits.
int CDC::SetROP2(int mode)
{
    if (mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    return Exchange(m_impl->state.rop2, mode);
}
int CDC::GetROP2() const
{
    return m_impl->state.rop2;
}
int CDC::SetStretchBltMode(int mode)
{
    return Exchange(m_impl->state.stretchMode, mode);
}
int CDC::GetStretchBltMode() const
{
    return m_impl->state.stretchMode;
}

int CDC::SetPolyFillMode(int mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return Exchange(m_impl->state.polyFillMode, mode);
}

// Coordinates ------------------------------------------------------------------------

namespace
{
CPoint ToCPoint(QPoint p)
{
    return CPoint(p.x(), p.y());
}
} // namespace

CPoint CDC::SetViewportOrg(int x, int y)
{
    return ToCPoint(Exchange(m_impl->state.viewportOrg, QPoint(x, y)));
}
// Returns the origin from before the move, as SetViewportOrg does.
CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    return SetViewportOrg(m_impl->state.viewportOrg.x() + dx, m_impl->state.viewportOrg.y() + dy);
}
CPoint CDC::GetViewportOrg() const
{
    return ToCPoint(m_impl->state.viewportOrg);
}
CPoint CDC::SetWindowOrg(int x, int y)
{
    return ToCPoint(Exchange(m_impl->state.windowOrg, QPoint(x, y)));
}
CPoint CDC::GetWindowOrg() const
{
    return ToCPoint(m_impl->state.windowOrg);
}

void CDC::LPtoDP(CPoint* point) const
{
    if (point != nullptr)
        *point = ToCPoint(m_impl->ToDevice(point->x, point->y));
}
void CDC::LPtoDP(CRect* rect) const
{
    if (rect != nullptr)
        rect->OffsetRect(m_impl->state.viewportOrg.x() - m_impl->state.windowOrg.x(),
                         m_impl->state.viewportOrg.y() - m_impl->state.windowOrg.y());
}
// Subtracts the shift that LPtoDP adds, so converting there and back returns the same point.
void CDC::DPtoLP(CPoint* point) const
{
    if (point != nullptr)
        point->Offset(m_impl->state.windowOrg.x() - m_impl->state.viewportOrg.x(),
                      m_impl->state.windowOrg.y() - m_impl->state.viewportOrg.y());
}
void CDC::DPtoLP(CRect* rect) const
{
    if (rect != nullptr)
        rect->OffsetRect(m_impl->state.windowOrg.x() - m_impl->state.viewportOrg.x(),
                         m_impl->state.windowOrg.y() - m_impl->state.viewportOrg.y());
}

// Clipping ------------------------------------------------------------------------------

namespace
{
// The inverse of the shift in EffectiveClip: takes the system clip from image pixels to device
// coordinates, the form in which a selected clip is stored.
QRegion DeviceSystemClip(const DcImpl& impl)
{
    return impl.systemClip.translated(-impl.origin);
}

// The clip methods report the type of what is really visible, system clip included, rather than
// that of the selected region alone.
int VisibleType(const DcImpl& impl)
{
    return gdi_detail::RegionType(impl.EffectiveClip());
}
} // namespace

int CDC::SelectClipRgn(CRgn* region)
{
    return SelectClipRgn(region, RGN_COPY);
}

// The region is taken in device coordinates, so the window and viewport origins do not move it.
// RGN_COPY with null, or with a region never created, removes the selected clip; the other modes
// need a region and otherwise return RGN_ERROR with the clip unchanged.
int CDC::SelectClipRgn(CRgn* region, int mode)
{
    auto data = region != nullptr ? gdi_detail::RgnOf(*region) : nullptr;
    auto& clip = m_impl->state.clip;
    if (mode == RGN_COPY)
    {
        if (data)
            clip = data->region;
        else
            clip.reset();
        return VisibleType(*m_impl);
    }
    if (!data)
        return RGN_ERROR;
    // Without a selected clip the combination starts from the whole system clip. RGN_OR can make
    // the stored clip larger than that, but EffectiveClip still cuts it back when drawing.
    const QRegion current = clip ? *clip : DeviceSystemClip(*m_impl);
    switch (mode)
    {
    case RGN_AND:
        clip = current.intersected(data->region);
        break;
    case RGN_OR:
        clip = current.united(data->region);
        break;
    case RGN_XOR:
        clip = current.xored(data->region);
        break;
    case RGN_DIFF:
        clip = current.subtracted(data->region);
        break;
    default:
        return RGN_ERROR;
    }
    return VisibleType(*m_impl);
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    const QRect r = m_impl->ToDevice(CRect(left, top, right, bottom));
    auto& clip = m_impl->state.clip;
    // An empty or inverted rectangle becomes an empty region, so the intersection hides
    // everything.
    clip = (clip ? *clip : DeviceSystemClip(*m_impl)).intersected(r.isValid() ? QRegion(r) : QRegion());
    return VisibleType(*m_impl);
}

int CDC::ExcludeClipRect(int left, int top, int right, int bottom)
{
    const QRect r = m_impl->ToDevice(CRect(left, top, right, bottom));
    auto& clip = m_impl->state.clip;
    // This stores an explicit clip even when the rectangle is empty and nothing is removed. From
    // then on a wider system clip does not widen the drawing area until the selected clip is
    // replaced or removed.
    clip = clip ? *clip : DeviceSystemClip(*m_impl);
    if (r.isValid())
        clip = clip->subtracted(r);
    return VisibleType(*m_impl);
}

int CDC::GetClipBox(CRect* rect) const
{
    if (rect == nullptr)
        return RGN_ERROR;
    const QRect box = m_impl->EffectiveClip().boundingRect();
    if (box.isEmpty())
    {
        rect->SetRectEmpty();
        return NULLREGION;
    }
    const QPoint offset = m_impl->LogicalToImageOffset();
    // Converts from image pixels back to logical coordinates. CRect's right edge is exclusive, so
    // it is computed as left plus width; box.right() is inclusive and would fall one short.
    rect->SetRect(box.left() - offset.x(), box.top() - offset.y(), box.left() - offset.x() + box.width(),
                  box.top() - offset.y() + box.height());
    return VisibleType(*m_impl);
}

BOOL CDC::PtVisible(int x, int y) const
{
    return m_impl->EffectiveClip().contains(QPoint(x, y) + m_impl->LogicalToImageOffset());
}

// True when any part of the rectangle touches the clip, even if the rest is hidden.
BOOL CDC::RectVisible(const CRect* rect) const
{
    if (rect == nullptr || rect->IsRectEmpty())
        return 0;
    const QPoint o = m_impl->LogicalToImageOffset();
    return m_impl->EffectiveClip().intersects(
        QRect(rect->left + o.x(), rect->top + o.y(), rect->Width(), rect->Height()));
}

int CDC::GetDeviceCaps(int index) const
{
    switch (index)
    {
    case LOGPIXELSX:
        return GetScreenLogPixelsX();
    case LOGPIXELSY:
        return GetScreenLogPixelsY();
    case HORZRES:
        return m_impl->image != nullptr ? m_impl->image->width() : 0;
    case VERTRES:
        return m_impl->image != nullptr ? m_impl->image->height() : 0;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case HORZSIZE:
        // The size in millimetres at 25.4 mm to the inch, kept in whole numbers by scaling both
        // factors by ten: 960 pixels at 96 per inch give 960 * 254 / 960 = 254.
        return m_impl->image != nullptr ? MulDiv(m_impl->image->width(), 254, GetScreenLogPixelsX() * 10) : 0;
    case VERTSIZE:
        return m_impl->image != nullptr ? MulDiv(m_impl->image->height(), 254, GetScreenLogPixelsY() * 10)
                                        : 0;
    default:
        return 0;
    }
}

// The window layer's seam ----------------------------------------------------------------

void CDcAttach::Attach(CDC& dc, QImage* image, QPoint origin, const QRegion& clip)
{
    DcImpl& impl = *dc.m_impl;
    // The painter has to end while the old image is still set. Then the DC starts over with
    // default state, and clearing isMemory makes it refuse bitmaps. The DC does not own the image
    // it is given, so the caller must keep it alive until Detach or another Attach.
    impl.EndPainter();
    impl.ResetState();
    impl.isMemory = false;
    impl.bitmap = nullptr;
    impl.bitmapData.reset();
    impl.image = image;
    impl.origin = origin;
    impl.systemClip = image != nullptr ? clip.intersected(image->rect()) : QRegion();
}

// Selected objects and attributes stay until the next Attach resets them; only the drawing target
// goes, after which GetSafeHdc returns null.
void CDcAttach::Detach(CDC& dc)
{
    DcImpl& impl = *dc.m_impl;
    impl.EndPainter();
    impl.image = nullptr;
    impl.systemClip = QRegion();
}

QImage* CDcAttach::Image(const CDC& dc)
{
    return dc.m_impl->image;
}
QPoint CDcAttach::Origin(const CDC& dc)
{
    return dc.m_impl->origin;
}
QRegion CDcAttach::SystemClip(const CDC& dc)
{
    return dc.m_impl->systemClip;
}

// To be called before the image is changed or destroyed from outside: it ends the painter kept on
// it, whichever DC of this thread holds it.
void CDcAttach::ImageChanging(const QImage* image)
{
    gdi_detail::ReleasePainters(image);
}

// The painter can stay open here, because the next Clip() call sees the difference and makes
// Painter() install the new clip. Cutting to the image keeps the system clip within its pixels.
void CDcAttach::SetSystemClip(CDC& dc, const QRegion& clip)
{
    DcImpl& impl = *dc.m_impl;
    impl.systemClip = impl.image != nullptr ? clip.intersected(impl.image->rect()) : QRegion();
}
