/*
 * Builds pens, brushes, fonts, regions and bitmaps, and keeps the process-wide stock objects and
 * system colours. A create call checks its arguments, fills a new shared data block and only then
 * stores it in m_data, so a refused call leaves the object as it was and holders of the previous
 * block are not disturbed. Getters fetch the typed block through the gdi_detail accessors and
 * return a neutral value when the object is empty. Bitmap pixels differ from the rest: they are
 * written in place, inside the existing block. The stock and colour tables are built on first use,
 * and a colour change also rebuilds the matching brushes.
 */
#include "platform/paint/GdiObjects.h"

#include "platform/paint/Fonts.h"
#include "platform/paint/detail/GdiData.h"

#include <QPainterPath>
#include <QPolygon>

#include <array>
#include <atomic>
#include <cstring>

namespace gdi_detail
{
// Tells whether the hatch paints the pixel at device position (x, y). The pattern depends on the
// position alone, so shapes filled separately with the same hatch join without a seam.
bool BrushData::HatchCovers(int x, int y) const
{
    // 8x8 hatch cells aligned to the device origin.
    const int cx = x & 7;
    // Masking with 7 also works left of and above the origin: -1 & 7 is 7, whereas -1 % 8 would be
    // -1 and match no line.
    const int cy = y & 7;
    switch (hatch)
    {
    case HS_HORIZONTAL:
        return cy == 7;
    case HS_VERTICAL:
        return cx == 7;
    // Column equals row, so this line falls from top left to bottom right; the 7 - cy form below
    // rises instead.
    case HS_FDIAGONAL:
        return cx == cy;
    case HS_BDIAGONAL:
        return cx == 7 - cy;
    case HS_CROSS:
        return cx == 7 || cy == 7;
    case HS_DIAGCROSS:
        return cx == cy || cx == 7 - cy;
    // An index outside the six patterns covers each pixel, which makes the fill solid.
    default:
        return true;
    }
}

QRegion EllipseRegion(const QRect& rect)
{
    if (rect.isEmpty())
        return {};
    return QRegion(rect, QRegion::Ellipse);
}

// Composes the shape from two overlapping bands and four corner ellipses. For a 100x50 rectangle
// with a 20x10 ellipse, the first band loses 10 pixels at the left and right, the second loses 5
// at the top and bottom, and the ellipses round off the corners left open.
QRegion RoundRectRegion(const QRect& rect, int ellipseWidth, int ellipseHeight)
{
    if (rect.isEmpty())
        return {};
    // Clamping to the rectangle keeps oversized corners inside it; with both sizes at the maximum
    // the result is close to a plain ellipse. Negative sizes count as 0.
    const int ew = std::min(std::max(ellipseWidth, 0), rect.width());
    const int eh = std::min(std::max(ellipseHeight, 0), rect.height());
    // An ellipse under 2 pixels on either axis has a half size of 0 and nothing to round, so the
    // plain rectangle is returned.
    if (ew < 2 || eh < 2)
        return QRegion(rect);
    QRegion region(rect.adjusted(ew / 2, 0, -(ew / 2), 0));
    region += QRegion(rect.adjusted(0, eh / 2, 0, -(eh / 2)));
    const QSize corner(ew, eh);
    region += EllipseRegion(QRect(rect.topLeft(), corner));
    // QRect::right() is the last column inside the rectangle, hence the + 1: with columns 0 to 99
    // and ew 20 the corner starts at 80 and ends at 99.
    region += EllipseRegion(QRect(QPoint(rect.right() - ew + 1, rect.top()), corner));
    region += EllipseRegion(QRect(QPoint(rect.left(), rect.bottom() - eh + 1), corner));
    region += EllipseRegion(QRect(QPoint(rect.right() - ew + 1, rect.bottom() - eh + 1), corner));
    return region;
}

// Classifies by the number of rectangles Qt needs for the area: none, exactly one, or several. An
// empty region is still a valid result, distinct from RGN_ERROR.
int RegionType(const QRegion& region)
{
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
} // namespace gdi_detail

namespace
{
using gdi_detail::Access;

// Turns GDI edges, where right and bottom lie outside the area, into a QRect, whose two corner
// points are both inside. Edges 0 and 10 give pixels 0 to 9, so a width of 10. Swapped edges are
// put in order first; equal edges give an empty rectangle.
QRect RectOf(int left, int top, int right, int bottom)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Region changes go through a new block made here instead of editing the current one, which others
// may share.
std::shared_ptr<gdi_detail::RgnData> NewRegion(QRegion region)
{
    auto data = std::make_shared<gdi_detail::RgnData>();
    data->region = std::move(region);
    return data;
}
} // namespace

// Drops this object's reference; the block itself is freed once its last holder lets go. A second
// call finds nothing to release and returns 0.
BOOL CGdiObject::DeleteObject()
{
    if (!m_data)
        return 0;
    m_data.reset();
    return 1;
}

// Pens -----------------------------------------------------------------------

CPen::CPen(int style, int width, COLORREF color)
{
    CreatePen(style, width, color);
}

CPen::CPen(int style, int width, const LOGBRUSH* brush, int styleCount, const DWORD* styles)
{
    CreatePen(style, width, brush, styleCount, styles);
}

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    auto data = std::make_shared<gdi_detail::PenData>();
    data->style = style;
    // A negative width becomes 0, and 0 is kept as it is, so it stays distinct from 1.
    data->width = std::max(width, 0);
    data->color = color;
    // A wide pen is geometric: round caps and joins unless asked otherwise.
    if (data->width > 1 && data->DashStyle() != PS_SOLID && data->DashStyle() != PS_NULL &&
        data->DashStyle() != PS_INSIDEFRAME)
        data->style = (style & ~PS_STYLE_MASK) | PS_SOLID; // GDI draws wide styled pens solid
    // Style 1 (PS_DASH) with width 3 is stored as PS_SOLID and GetStyle reports that; with width 1
    // it stays dashed. Bits outside PS_STYLE_MASK survive the change.
    m_data = data;
    return 1;
}

// Extended form, taking the colour from the brush (black without one) and keeping wide dashed
// styles, unlike the plain overload. The brush's hatch is not used.
BOOL CPen::CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount, const DWORD* styles)
{
    auto data = std::make_shared<gdi_detail::PenData>();
    data->style = style;
    data->width = std::max(width, 0);
    data->color = brush != nullptr ? brush->lbColor : 0;
    // A pen with a null brush draws nothing, so its style bits are swapped for PS_NULL while the
    // cap, join and type bits remain.
    if (brush != nullptr && brush->lbStyle == BS_NULL)
        data->style = (style & ~PS_STYLE_MASK) | PS_NULL;
    // The dash lengths are copied, at most 16 of them, so the caller's array may go away after the
    // call. The test reads the style as passed in, not the adjusted one.
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE && styles != nullptr && styleCount > 0)
        data->userDashes.assign(styles, styles + std::min(styleCount, 16));
    // Raises a geometric pen of width 0 to 1; a pen with user dashes keeps its 0.
    if ((style & PS_TYPE_MASK) == PS_GEOMETRIC && data->width <= 1 && data->DashStyle() != PS_USERSTYLE)
        data->width = std::max(data->width, 1);
    m_data = data;
    return 1;
}

// Returns the style as stored, after any adjustment by CreatePen. An empty pen reports PS_NULL,
// the style that draws no line.
int CPen::GetStyle() const
{
    auto d = gdi_detail::PenOf(*this);
    return d ? d->style : PS_NULL;
}
int CPen::GetWidth() const
{
    auto d = gdi_detail::PenOf(*this);
    return d ? d->width : 0;
}
COLORREF CPen::GetColor() const
{
    auto d = gdi_detail::PenOf(*this);
    return d ? d->color : 0;
}

// Brushes --------------------------------------------------------------------

CBrush::CBrush(COLORREF color)
{
    CreateSolidBrush(color);
}
// An index outside the hatch range leaves the brush empty; GetSafeHandle then returns null, which
// is how a caller can tell.
CBrush::CBrush(int hatchIndex, COLORREF color)
{
    CreateHatchBrush(hatchIndex, color);
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

BOOL CBrush::CreateHatchBrush(int hatchIndex, COLORREF color)
{
    if (hatchIndex < HS_HORIZONTAL || hatchIndex > HS_DIAGCROSS)
        return 0;
    LOGBRUSH lb{BS_HATCHED, color, static_cast<std::uintptr_t>(hatchIndex)};
    return CreateBrushIndirect(&lb);
}

// The common end point of the other brush creators. Style values above BS_HATCHED are refused, and
// the hatch index is stored even for styles that have no use for it.
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* logBrush)
{
    if (logBrush == nullptr || logBrush->lbStyle > BS_HATCHED)
        return 0;
    auto data = std::make_shared<gdi_detail::BrushData>();
    data->style = logBrush->lbStyle;
    data->color = logBrush->lbColor;
    data->hatch = static_cast<int>(logBrush->lbHatch);
    m_data = data;
    return 1;
}

// Returns the size of the filled record, or 0 with the record untouched when the brush is empty or
// no target was given.
int CBrush::GetLogBrush(LOGBRUSH* logBrush) const
{
    auto d = gdi_detail::BrushOf(*this);
    if (!d || logBrush == nullptr)
        return 0;
    logBrush->lbStyle = d->style;
    logBrush->lbColor = d->color;
    logBrush->lbHatch = static_cast<std::uintptr_t>(d->hatch);
    return static_cast<int>(sizeof(LOGBRUSH));
}

// Fonts ----------------------------------------------------------------------

BOOL CFont::CreateFontIndirect(const LOGFONT* logFont)
{
    if (logFont == nullptr)
        return 0;
    auto data = std::make_shared<gdi_detail::FontData>();
    data->logFont = *logFont;
    // The caller's name may fill all 32 bytes without a terminator, so the last byte is forced to
    // zero and later string reads stop inside the array.
    data->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    m_data = data;
    return 1;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char* faceName)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    // At most 31 bytes are copied into an array that starts zeroed, so the name stays terminated.
    // A null name leaves it empty.
    if (faceName != nullptr)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSizeTenths, const char* faceName, CDC*)
{
    LOGFONT lf;
    // 720 is 72 points per inch times ten, for sizes in tenths. At 96 DPI, 120 (12 points) gives
    // 120 * 96 / 720 = 16, stored as -16; in GDI a negative height asks for the character height
    // without internal leading.
    lf.lfHeight = -MulDiv(pointSizeTenths, GetScreenLogPixelsY(), 720);
    if (faceName != nullptr)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* logFont) const
{
    auto d = gdi_detail::FontOf(*this);
    if (!d || logFont == nullptr)
        return 0;
    *logFont = d->logFont;
    return static_cast<int>(sizeof(LOGFONT));
}

// Regions --------------------------------------------------------------------

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    m_data = NewRegion(QRegion(RectOf(left, top, right, bottom)));
    return 1;
}

BOOL CRgn::CreateRectRgnIndirect(const CRect* rect)
{
    return rect != nullptr && CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// The corner sizes are full ellipse diameters, not radii. An empty rectangle still succeeds and
// yields an empty region.
BOOL CRgn::CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    m_data =
        NewRegion(gdi_detail::RoundRectRegion(RectOf(left, top, right, bottom), ellipseWidth, ellipseHeight));
    return 1;
}

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom)
{
    m_data = NewRegion(gdi_detail::EllipseRegion(RectOf(left, top, right, bottom)));
    return 1;
}

// The outline is closed implicitly, so the first point need not be repeated. A fill mode other
// than WINDING is treated as odd-even, where doubly enclosed parts become holes.
BOOL CRgn::CreatePolygonRgn(const CPoint* points, int count, int fillMode)
{
    if (points == nullptr || count < 2)
        return 0;
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << QPoint(points[i].x, points[i].y);
    m_data = NewRegion(QRegion(polygon, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
    return 1;
}

void CRgn::SetRectRgn(int left, int top, int right, int bottom)
{
    CreateRectRgn(left, top, right, bottom);
}

// A null rectangle leaves the current region as it is.
void CRgn::SetRectRgn(const CRect* rect)
{
    if (rect != nullptr)
        CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// The target may also be one of the sources: a and b hold their blocks, and the result is complete
// before m_data is replaced. On RGN_ERROR the target keeps its old region.
int CRgn::CombineRgn(const CRgn* first, const CRgn* second, int mode)
{
    auto a = first != nullptr ? gdi_detail::RgnOf(*first) : nullptr;
    auto b = second != nullptr ? gdi_detail::RgnOf(*second) : nullptr;
    // Copying needs the first source alone, which is why CopyRgn can pass null for the second.
    if (!a || (mode != RGN_COPY && !b))
        return RGN_ERROR;
    QRegion result;
    switch (mode)
    {
    case RGN_AND:
        result = a->region.intersected(b->region);
        break;
    case RGN_OR:
        result = a->region.united(b->region);
        break;
    case RGN_XOR:
        result = a->region.xored(b->region);
        break;
    case RGN_DIFF:
        // The order of the sources matters here, unlike in the cases above: this keeps what is in
        // the first and not in the second.
        result = a->region.subtracted(b->region);
        break;
    case RGN_COPY:
        result = a->region;
        break;
    default:
        return RGN_ERROR;
    }
    // A fresh data block: other holders of the old one (DCs) keep their copy.
    m_data = NewRegion(result);
    return gdi_detail::RegionType(result);
}

int CRgn::CopyRgn(const CRgn* source)
{
    return CombineRgn(source, nullptr, RGN_COPY);
}

int CRgn::OffsetRgn(int dx, int dy)
{
    auto d = gdi_detail::RgnOf(*this);
    if (!d)
        return RGN_ERROR;
    // Moves the area into a new block, so a holder of the old one does not see its region shift.
    m_data = NewRegion(d->region.translated(dx, dy));
    return gdi_detail::RegionType(gdi_detail::RgnOf(*this)->region);
}

// Compares the covered areas, not the identity of the blocks. Two created but empty regions are
// equal, while an object without data equals nothing, not even itself.
BOOL CRgn::EqualRgn(const CRgn* other) const
{
    auto a = gdi_detail::RgnOf(*this);
    auto b = other != nullptr ? gdi_detail::RgnOf(*other) : nullptr;
    return a && b && a->region == b->region;
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    auto d = gdi_detail::RgnOf(*this);
    return d && d->region.contains(QPoint(x, y));
}

// True when at least one pixel is shared; the rectangle need not lie wholly inside.
BOOL CRgn::RectInRegion(const CRect* rect) const
{
    auto d = gdi_detail::RgnOf(*this);
    if (!d || rect == nullptr)
        return 0;
    // Works on a copy so that swapped edges can be put in order without changing the caller's
    // rectangle.
    CRect r = *rect;
    r.NormalizeRect();
    if (r.IsRectEmpty())
        return 0;
    return d->region.intersects(QRect(r.left, r.top, r.Width(), r.Height()));
}

int CRgn::GetRgnBox(CRect* rect) const
{
    auto d = gdi_detail::RgnOf(*this);
    if (!d || rect == nullptr)
        return RGN_ERROR;
    const QRect box = d->region.boundingRect();
    if (box.isEmpty())
        rect->SetRectEmpty();
    else
        rect->SetRect(box.left(), box.top(), box.left() + box.width(), box.top() + box.height());
    return gdi_detail::RegionType(d->region);
}

// Bitmaps --------------------------------------------------------------------

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    auto data = std::make_shared<gdi_detail::BitmapData>();
    data->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (data->image.isNull())
        return 0;
    // QImage leaves new pixels uninitialised, so they must be filled; the top byte is alpha,
    // making this opaque black.
    data->image.fill(0xFF000000u);
    m_data = data;
    return 1;
}

// On failure neither the current bitmap nor `bits` is changed.
BOOL CBitmap::CreateBitmap32(int width, int height, void** bits)
{
    if (width <= 0 || height <= 0)
        return 0;
    auto data = std::make_shared<gdi_detail::BitmapData>();
    data->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (data->image.isNull())
        return 0;
    data->image.fill(0u);
    // bits() detaches an image that is shared with another QImage. Nothing shares this one yet, so
    // the pointer refers to the memory that the block will own.
    if (bits != nullptr)
        *bits = data->image.bits();
    m_data = data;
    return 1;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits)
{
    // The depth is tested first, so an unsupported one is refused before CreateBitmap32 replaces
    // the current data. The planes argument is ignored.
    if (bitsPerPixel != 32 || !CreateBitmap32(width, height))
        return 0;
    // Rows of 32-bit pixels need no padding, so width * height * 4 is the full image: 10x3 gives
    // 120 bytes. The caller must supply that many.
    if (bits != nullptr)
        SetBitmapBits(static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4u, bits);
    return 1;
}

// bmBits points at the live pixels, not at a copy, so writing through it changes the bitmap and it
// must not be freed.
int CBitmap::GetBitmap(BITMAP* info) const
{
    auto d = gdi_detail::BitmapOf(*this);
    if (!d || info == nullptr)
        return 0;
    info->bmType = 0;
    info->bmWidth = d->image.width();
    info->bmHeight = d->image.height();
    info->bmWidthBytes = static_cast<LONG>(d->image.bytesPerLine());
    info->bmPlanes = 1;
    info->bmBitsPixel = 32;
    info->bmBits = d->image.bits();
    return static_cast<int>(sizeof(BITMAP));
}

CSize CBitmap::GetSize() const
{
    auto d = gdi_detail::BitmapOf(*this);
    return d ? CSize(d->image.width(), d->image.height()) : CSize();
}

// Copies from the first row on and returns the number of bytes written. A count larger than the
// image is cut to its size; a smaller one leaves the remaining pixels unchanged.
DWORD CBitmap::SetBitmapBits(DWORD count, const void* bits)
{
    auto d = gdi_detail::BitmapOf(*this);
    if (!d || bits == nullptr)
        return 0;
    const auto size = static_cast<DWORD>(d->image.sizeInBytes());
    const DWORD n = std::min(count, size);
    std::memcpy(d->image.bits(), bits, n);
    return n;
}

DWORD CBitmap::GetBitmapBits(DWORD count, void* bits) const
{
    auto d = gdi_detail::BitmapOf(*this);
    if (!d || bits == nullptr)
        return 0;
    const auto size = static_cast<DWORD>(d->image.sizeInBytes());
    const DWORD n = std::min(count, size);
    // constBits() reads without detaching, so a shared image is not duplicated just to be copied
    // out.
    std::memcpy(bits, d->image.constBits(), n);
    return n;
}

// Stock objects and system colours ------------------------------------------

namespace
{
// The array order follows the stock constants: brushes sit at their own index, pens at index minus
// WHITE_PEN. Reordering either array would make GetStockObject return the wrong object.
struct StockObjects
{
    CBrush brushes[6];
    CPen pens[3];
    CFont guiFont;
    CFont systemFont;
    CFont fixedFont;

    StockObjects()
    {
        const COLORREF greys[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                   RGB(64, 64, 64), RGB(0, 0, 0)};
        for (int i = 0; i < 5; ++i)
            brushes[i].CreateSolidBrush(greys[i]);
        // The hollow brush is a real object holding BS_NULL, so selecting it means "no fill"
        // rather than "no brush".
        LOGBRUSH hollow{BS_NULL, 0, 0};
        brushes[NULL_BRUSH].CreateBrushIndirect(&hollow);
        pens[0].CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        pens[1].CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        pens[2].CreatePen(PS_NULL, 1, RGB(0, 0, 0));
        guiFont.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        systemFont.CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        fixedFont.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH,
                             "Courier New");
    }
};

StockObjects& Stock()
{
    static StockObjects* stock = new StockObjects; // lives for the whole process
    return *stock;
}

// Position n is the colour of COLOR_ index n; for instance entry 13, RGB(0, 120, 215), answers
// COLOR_HIGHLIGHT. Inserting or removing an entry shifts those after it, and a missing one at the
// end would silently become black.
constexpr std::array<COLORREF, COLOR_COUNT> kDefaultSysColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
    RGB(240, 240, 240)};

// Holds the replaceable colours, the switch between them and the defaults, and one brush per
// index. The brushes mirror what Get returns, so a change to the colours or the switch must be
// followed by RefreshBrushes.
struct SysColorTable
{
    std::array<std::atomic<COLORREF>, COLOR_COUNT> scheme;
    std::atomic<bool> useScheme{true};
    CBrush brushes[COLOR_COUNT];

    SysColorTable()
    {
        // The scheme must be filled before the brushes are made, because RefreshBrushes reads it
        // through Get.
        for (int i = 0; i < COLOR_COUNT; ++i)
            scheme[i] = kDefaultSysColors[i];
        RefreshBrushes();
    }
    COLORREF Get(int i) const { return useScheme ? scheme[i].load() : kDefaultSysColors[i]; }
    // Gives the existing CBrush objects new data, so pointers handed out by GetSysColorBrush stay
    // valid and show the new colour.
    void RefreshBrushes()
    {
        for (int i = 0; i < COLOR_COUNT; ++i)
            brushes[i].CreateSolidBrush(Get(i));
    }
};

SysColorTable& SysColors()
{
    static SysColorTable* table = new SysColorTable; // lives for the whole process
    return *table;
}
} // namespace

// Returns a shared object, the same pointer on each call, or null for an unassigned index such as
// 9 or 15. WHITE_PEN is 6, so BLACK_PEN (7) maps to pens[1].
CGdiObject* GetStockObject(int index)
{
    auto& stock = Stock();
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return &stock.brushes[index];
    if (index >= WHITE_PEN && index <= NULL_PEN)
        return &stock.pens[index - WHITE_PEN];
    switch (index)
    {
    case DEFAULT_GUI_FONT:
    case ANSI_VAR_FONT:
        return &stock.guiFont;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        return &stock.systemFont;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        return &stock.fixedFont;
    default:
        return nullptr;
    }
}

// An index out of range gives 0, which cannot be told apart from black.
COLORREF GetSysColor(int index)
{
    if (index < 0 || index >= COLOR_COUNT)
        return 0;
    return SysColors().Get(index);
}

CBrush* GetSysColorBrush(int index)
{
    if (index < 0 || index >= COLOR_COUNT)
        return nullptr;
    return &SysColors().brushes[index];
}

// Indices out of range are skipped while the others still apply, and the call returns 1. If an
// index appears twice, the later colour wins. While the defaults are switched on, new colours are
// stored but show only after UseSchemeColors.
BOOL SetSysColors(int count, const int* indices, const COLORREF* colors)
{
    if (count < 0 || (count > 0 && (indices == nullptr || colors == nullptr)))
        return 0;
    auto& table = SysColors();
    for (int i = 0; i < count; ++i)
        if (indices[i] >= 0 && indices[i] < COLOR_COUNT)
            table.scheme[indices[i]] = colors[i];
    table.RefreshBrushes();
    return 1;
}

// Restores the replaceable table but leaves the switch as it is.
void ResetSysColors()
{
    auto& table = SysColors();
    for (int i = 0; i < COLOR_COUNT; ++i)
        table.scheme[i] = kDefaultSysColors[i];
    table.RefreshBrushes();
}

void UseSystemColors()
{
    // The switch must change before the refresh, or the brushes would be rebuilt with the old
    // colours. It is a flag and not a counter: one UseSchemeColors call ends several
    // UseSystemColors calls.
    SysColors().useScheme = false;
    SysColors().RefreshBrushes();
}

void UseSchemeColors()
{
    SysColors().useScheme = true;
    SysColors().RefreshBrushes();
}
