/*
 * Draws anti-aliased shapes, text and images: a Graphics is opened on a device context or an
 * Image, its modes, transform and clip are set, and its draw and fill calls then take pens,
 * brushes, paths, fonts and images by pointer. Brush, GraphicsPath, Image and Graphics own an
 * implementation object and can't be copied, while colours, points and rectangles are plain
 * values. Calls report through the Status they return; brushes, fonts and images keep the outcome
 * of their construction for GetLastStatus.
 */
#pragma once
// The anti-aliased drawing subset: a Graphics over a CDC or a bitmap, with
// ARGB pens and brushes, float geometry, paths, gradients, text and PNG
// images. Calls answer a Status the callers test. Pixel centres sit on
// integer coordinates, as the code drawing with it expects.

#include "platform/paint/GdiTypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CDC;

namespace Gdiplus
{
using REAL = float;
using INT = int;
using ARGB = DWORD;

// Ok is zero, so a Status used directly as a condition is true on failure. Compare it with Ok
// instead.
enum Status
{
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16
};

enum SmoothingMode
{
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4
};
enum PixelOffsetMode
{
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4
};
enum InterpolationMode
{
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7
};
enum TextRenderingHint
{
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5
};
enum DashStyle
{
    DashStyleSolid = 0,
    DashStyleDash = 1,
    DashStyleDot = 2,
    DashStyleDashDot = 3,
    DashStyleDashDotDot = 4,
    DashStyleCustom = 5
};
enum LineCap
{
    LineCapFlat = 0,
    LineCapSquare = 1,
    LineCapRound = 2,
    LineCapTriangle = 3
};
// The values follow LineCap, which is why 1 is skipped: LineCapSquare has no counterpart for
// dashes.
enum DashCap
{
    DashCapFlat = 0,
    DashCapRound = 2,
    DashCapTriangle = 3
};
enum LineJoin
{
    LineJoinMiter = 0,
    LineJoinBevel = 1,
    LineJoinRound = 2,
    LineJoinMiterClipped = 3
};
// Decides what counts as inside when outlines overlap. With a small circle inside a large one,
// both drawn the same way round, the centre is enclosed twice: Alternate sees an even count and
// leaves a hole, Winding sees 2, not zero, and fills it.
enum FillMode
{
    FillModeAlternate = 0,
    FillModeWinding = 1
};
// Prepend makes the new transform act on points before those already set, Append after them. With
// a translation by (10, 0) in place, scaling by 2 sends x = 1 to 1 * 2 + 10 = 12 when prepended
// and to (1 + 10) * 2 = 22 when appended.
enum MatrixOrder
{
    MatrixOrderPrepend = 0,
    MatrixOrderAppend = 1
};
enum Unit
{
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4
};
// Bit flags: BoldItalic is 1 | 2 = 3, and bold with underline is 1 | 4 = 5, which has no name
// here. Fonts take the style as INT because the result of | doesn't convert back to the enum by
// itself.
enum FontStyle
{
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8
};
enum StringAlignment
{
    StringAlignmentNear = 0,
    StringAlignmentCenter = 1,
    StringAlignmentFar = 2
};
enum StringFormatFlags
{
    StringFormatFlagsNoWrap = 0x00001000,
    StringFormatFlagsNoClip = 0x00004000
};
enum StringTrimming
{
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4
};
enum LinearGradientMode
{
    LinearGradientModeHorizontal = 0,
    LinearGradientModeVertical = 1,
    LinearGradientModeForwardDiagonal = 2,
    LinearGradientModeBackwardDiagonal = 3
};
enum WrapMode
{
    WrapModeTile = 0,
    WrapModeTileFlipX = 1,
    WrapModeTileFlipY = 2,
    WrapModeTileFlipXY = 3,
    WrapModeClamp = 4
};

// A colour packed as 0xAARRGGBB, so half-transparent red, Color(128, 255, 0, 0), is 0x80FF0000. A
// COLORREF keeps red in the low byte and has no alpha, so convert with SetFromCOLORREF and
// ToCOLORREF.
class Color
{
public:
    Color() = default;
    Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}
    // Explicit, so that a COLORREF isn't taken for an ARGB by accident: GDI red, 0x000000FF, would
    // read as blue with alpha 0.
    explicit Color(ARGB argb) : m_argb(argb) {}

    BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(m_argb); }
    ARGB GetValue() const { return m_argb; }
    void SetValue(ARGB argb) { m_argb = argb; }
    void SetFromCOLORREF(COLORREF c) { m_argb = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
    COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b)
    {
        // Each byte is widened before its shift. A BYTE would otherwise be promoted to int, and
        // 255 << 24 doesn't fit a 32-bit int.
        return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
    }

private:
    ARGB m_argb = 0xFF000000u;
};

struct PointF
{
    REAL X = 0;
    REAL Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct Point
{
    INT X = 0;
    INT Y = 0;
    Point() = default;
    Point(INT x, INT y) : X(x), Y(y) {}
};
struct SizeF
{
    REAL Width = 0;
    REAL Height = 0;
};
// Corner and size, not two corners: RectF(10, 10, 30, 20) reaches right 40 and bottom 30. A
// negative width is kept as given and puts GetRight left of GetLeft.
struct RectF
{
    REAL X = 0;
    REAL Y = 0;
    REAL Width = 0;
    REAL Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
    REAL GetLeft() const { return X; }
    REAL GetTop() const { return Y; }
    REAL GetRight() const { return X + Width; }
    REAL GetBottom() const { return Y + Height; }
};
struct Rect
{
    INT X = 0;
    INT Y = 0;
    INT Width = 0;
    INT Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};

namespace detail
{
// Left incomplete to keep the drawing backend out of the including code. A unique_ptr can't
// destroy an incomplete type, so the owning classes below declare their destructors here and must
// define them where these types are complete.
struct BrushImpl;
struct PathImpl;
struct ImageImpl;
struct GraphicsImpl;
} // namespace detail

class GraphicsPath;

// Common base of the brushes. The protected constructor leaves creation to derived classes, and
// Impl() lets drawing code read any brush without knowing its class. It dereferences m_impl
// unchecked, so construction has to fill it.
class Brush
{
public:
    virtual ~Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    Status GetLastStatus() const { return m_status; }
    const detail::BrushImpl& Impl() const { return *m_impl; }

protected:
    Brush();
    std::unique_ptr<detail::BrushImpl> m_impl;
    Status m_status = Ok;
};

class SolidBrush : public Brush
{
public:
    explicit SolidBrush(const Color& color);
    Status SetColor(const Color& color);
    Status GetColor(Color* color) const;
};

class LinearGradientBrush : public Brush
{
public:
    LinearGradientBrush(const PointF& from, const PointF& to, const Color& color1, const Color& color2);
    LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2, REAL angle,
                        BOOL isAngleScalable = 0);
    // The last argument's type picks the constructor. An integer doesn't convert to an enum, so a
    // plain 1 selects the angle version and means 1 degree, while LinearGradientModeVertical
    // selects this one.
    LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2, LinearGradientMode mode);
    Status SetWrapMode(WrapMode mode);
    // Positions run from 0 to 1; the first is 0 and the last 1.
    Status SetInterpolationColors(const Color* colors, const REAL* positions, INT count);
};

class PathGradientBrush : public Brush
{
public:
    explicit PathGradientBrush(const GraphicsPath* path);
    PathGradientBrush(const PointF* points, INT count);
    Status SetCenterColor(const Color& color);
    Status SetCenterPoint(const PointF& point);
    // Only the first surround colour is used: the edge of the path has one colour.
    Status SetSurroundColors(const Color* colors, INT* count);
};

class Pen
{
public:
    explicit Pen(const Color& color, REAL width = 1.0f);
    Pen(const Brush* brush, REAL width = 1.0f);
    ~Pen();
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

    Status SetColor(const Color& color);
    Status GetColor(Color* color) const;
    Status SetWidth(REAL width);
    REAL GetWidth() const { return m_width; }
    Status SetDashStyle(DashStyle style);
    DashStyle GetDashStyle() const { return m_dashStyle; }
    // Lengths in multiples of the pen width, dash then gap.
    Status SetDashPattern(const REAL* lengths, INT count);
    Status SetStartCap(LineCap cap);
    Status SetEndCap(LineCap cap);
    Status SetDashCap(DashCap cap);
    Status SetLineCap(LineCap start, LineCap end, DashCap dash);
    Status SetLineJoin(LineJoin join);
    Status GetLastStatus() const { return Ok; }

    // Read by the implementation.
    Color color;
    // Null by default. A raw pointer keeps nothing alive, so the brush it refers to has to exist
    // for as long as the pen is drawn with.
    const Brush* brush = nullptr;
    LineCap startCap = LineCapFlat;
    LineCap endCap = LineCapFlat;
    LineJoin lineJoin = LineJoinMiter;
    // Relative lengths, so dashes grow with the pen: {3, 1} at width 2 gives dashes of 6 and gaps
    // of 2.
    std::vector<REAL> dashPattern;

private:
    REAL m_width = 1.0f;
    DashStyle m_dashStyle = DashStyleSolid;
};

class FontFamily
{
public:
    explicit FontFamily(const char* name);
    const std::string& Name() const { return m_name; }
    Status GetLastStatus() const { return m_status; }
    BOOL IsAvailable() const { return m_status == Ok; }

private:
    std::string m_name;
    Status m_status = Ok;
};

// Keeps a family name, a size in pixels and the style bits. The unit passed in isn't stored, so
// sizes have to be converted during construction: 12 points is 12 / 72 * 96 = 16 pixels at 96 dots
// per inch.
class Font
{
public:
    Font(const char* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    // From a GDI font description, as the DC would draw it.
    Font(CDC* dc, const LOGFONT* logFont);
    // An empty family name marks an unusable font. There is no separate status field;
    // GetLastStatus is worked out from this test.
    BOOL IsAvailable() const { return !m_family.empty(); }
    Status GetLastStatus() const { return IsAvailable() ? Ok : FontFamilyNotFound; }
    REAL GetPixelSize() const { return m_pixels; }
    INT GetStyle() const { return m_style; }
    const std::string& GetFamilyName() const { return m_family; }

private:
    std::string m_family;
    REAL m_pixels = 0;
    INT m_style = FontStyleRegular;
};

class StringFormat
{
public:
    StringFormat() = default;
    explicit StringFormat(INT flags) : m_flags(flags) {}
    Status SetAlignment(StringAlignment align)
    {
        m_align = align;
        return Ok;
    }
    Status SetLineAlignment(StringAlignment align)
    {
        m_lineAlign = align;
        return Ok;
    }
    // Replaces the whole set of flags. To add one, combine it with GetFormatFlags() first.
    Status SetFormatFlags(INT flags)
    {
        m_flags = flags;
        return Ok;
    }
    Status SetTrimming(StringTrimming trimming)
    {
        m_trimming = trimming;
        return Ok;
    }
    StringAlignment GetAlignment() const { return m_align; }
    StringAlignment GetLineAlignment() const { return m_lineAlign; }
    INT GetFormatFlags() const { return m_flags; }
    StringTrimming GetTrimming() const { return m_trimming; }

private:
    StringAlignment m_align = StringAlignmentNear;
    StringAlignment m_lineAlign = StringAlignmentNear;
    INT m_flags = 0;
    StringTrimming m_trimming = StringTrimmingCharacter;
};

// Collects pieces into figures that DrawPath strokes and FillPath fills. Consecutive open pieces
// of a figure are joined by straight lines, so four AddArc calls, one per corner, followed by
// CloseFigure make a rounded rectangle.
class GraphicsPath
{
public:
    explicit GraphicsPath(FillMode mode = FillModeAlternate);
    ~GraphicsPath();
    GraphicsPath(const GraphicsPath&) = delete;
    GraphicsPath& operator=(const GraphicsPath&) = delete;

    Status AddLine(const PointF& a, const PointF& b);
    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2) { return AddLine(PointF(x1, y1), PointF(x2, y2)); }
    Status AddLines(const PointF* points, INT count);
    Status AddRectangle(const RectF& rect);
    Status AddEllipse(const RectF& rect);
    Status AddEllipse(REAL x, REAL y, REAL width, REAL height)
    {
        return AddEllipse(RectF(x, y, width, height));
    }
    // Angles in degrees, clockwise from the x axis.
    Status AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle);
    Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle)
    {
        return AddArc(RectF(x, y, width, height), startAngle, sweepAngle);
    }
    Status AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4);
    Status AddPolygon(const PointF* points, INT count);
    Status AddCurve(const PointF* points, INT count, REAL tension = 0.5f);
    Status AddClosedCurve(const PointF* points, INT count, REAL tension = 0.5f);
    // Leaves the current figure open and begins another, so the next piece isn't joined to the
    // last one.
    Status StartFigure();
    Status CloseFigure();
    Status CloseAllFigures();
    Status Reset();
    Status SetFillMode(FillMode mode);
    Status GetBounds(RectF* bounds) const;
    Status GetLastStatus() const { return Ok; }
    const detail::PathImpl& Impl() const { return *m_impl; }

private:
    std::unique_ptr<detail::PathImpl> m_impl;
};

class Image
{
public:
    // Decodes PNG (or another common format) bytes; GetLastStatus tells whether it worked.
    Image(const void* data, std::size_t size);
    // Virtual because a Bitmap can be held, and deleted, through an Image pointer.
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    static std::unique_ptr<Image> FromBytes(const void* data, std::size_t size);
    // A PNG (type "PNG", else "IMAGE") resource; null when missing or undecodable.
    static std::unique_ptr<Image> FromResource(UINT id);

    UINT GetWidth() const;
    UINT GetHeight() const;
    Status GetLastStatus() const { return m_status; }
    const detail::ImageImpl& Impl() const { return *m_impl; }
    detail::ImageImpl& Impl() { return *m_impl; }

protected:
    Image();
    std::unique_ptr<detail::ImageImpl> m_impl;
    Status m_status = Ok;
};

class Bitmap : public Image
{
public:
    // 32-bit premultiplied ARGB, transparent.
    Bitmap(INT width, INT height);
    Bitmap(const void* data, std::size_t size) : Image(data, size) {}
    Status GetPixel(INT x, INT y, Color* color) const;
    // Storage is premultiplied, so translucent colours lose precision: red 200 at alpha 128 is
    // stored as 200 * 128 / 255 = 100, and GetPixel can then answer 199.
    Status SetPixel(INT x, INT y, const Color& color);
};

// Modes, transform and clip are state that applies to later calls, not to what is already drawn,
// so shared drawing code should put back what it changes.
class Graphics
{
public:
    // Draws onto the DC's target under its clip and origin.
    explicit Graphics(CDC* dc);
    explicit Graphics(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status SetSmoothingMode(SmoothingMode mode);
    // The one mode with a getter, so a caller can save it, change it and restore it afterwards.
    SmoothingMode GetSmoothingMode() const;
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    Status SetInterpolationMode(InterpolationMode mode);
    Status SetTextRenderingHint(TextRenderingHint hint);

    // Transforms accumulate from call to call. Undo a prepended shift with the opposite one, or
    // start over with ResetTransform.
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL degrees, MatrixOrder order = MatrixOrderPrepend);
    Status ResetTransform();
    Status SetClip(const RectF& rect);
    Status ResetClip();
    Status Clear(const Color& color);

    Status DrawLine(const Pen* pen, const PointF& a, const PointF& b);
    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
    {
        return DrawLine(pen, PointF(x1, y1), PointF(x2, y2));
    }
    Status DrawLines(const Pen* pen, const PointF* points, INT count);
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count,
                       FillMode mode = FillModeAlternate);
    // The outline is centred on the edges. With pixel centres on integers, a 1-wide pen on
    // RectF(0, 0, 10, 10) touches columns 0 to 10, which is 11 pixels; pass a width of 9 to stay
    // within 10.
    Status DrawRectangle(const Pen* pen, const RectF& rect);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h)
    {
        return DrawRectangle(pen, RectF(x, y, w, h));
    }
    Status FillRectangle(const Brush* brush, const RectF& rect);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h)
    {
        return FillRectangle(brush, RectF(x, y, w, h));
    }
    Status DrawEllipse(const Pen* pen, const RectF& rect);
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL w, REAL h)
    {
        return DrawEllipse(pen, RectF(x, y, w, h));
    }
    Status FillEllipse(const Brush* brush, const RectF& rect);
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL w, REAL h)
    {
        return FillEllipse(brush, RectF(x, y, w, h));
    }
    Status DrawArc(const Pen* pen, const RectF& rect, REAL startAngle, REAL sweepAngle);
    Status FillPie(const Brush* brush, const RectF& rect, REAL startAngle, REAL sweepAngle);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension = 0.5f);
    Status DrawClosedCurve(const Pen* pen, const PointF* points, INT count, REAL tension = 0.5f);
    // The fill mode comes before the tension, so a call that gives a tension has to give the mode
    // too.
    Status FillClosedCurve(const Brush* brush, const PointF* points, INT count,
                           FillMode mode = FillModeAlternate, REAL tension = 0.5f);

    // `length` -1 means up to the end of `text` (UTF-8).
    Status DrawString(std::string_view text, INT length, const Font* font, const RectF& layout,
                      const StringFormat* format, const Brush* brush);
    // Without a layout rectangle there is no width to wrap or trim against.
    Status DrawString(std::string_view text, INT length, const Font* font, const PointF& origin,
                      const Brush* brush);
    Status MeasureString(std::string_view text, INT length, const Font* font, const RectF& layout,
                         RectF* bounds) const;

    Status DrawImage(Image* image, const RectF& dest);
    Status DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h)
    {
        return DrawImage(image, RectF(x, y, w, h));
    }
    Status DrawImage(Image* image, REAL x, REAL y);
    // Draws part of an image. The source rectangle is measured in the image, so a 16 x 16 source
    // in a 32 x 32 dest is doubled.
    Status DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight,
                     Unit srcUnit = UnitPixel);

    Status GetLastStatus() const { return m_status; }

private:
    std::unique_ptr<detail::GraphicsImpl> m_impl;
    Status m_status = Ok;
};

} // namespace Gdiplus
