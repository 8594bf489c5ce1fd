#pragma once
// Drawing objects with GDI meaning: pens, brushes, fonts, regions and
// bitmaps. An object shares its data with every DC it is selected into, so
// deleting or destroying a selected object never leaves a DC drawing with
// freed memory; as in GDI, the pointer a DC hands back from SelectObject is
// the caller's object and must outlive its selection.

#include "platform/paint/GdiTypes.h"

#include <memory>
#include <string>

class CDC;

namespace gdi_detail
{
struct PenData;
struct BrushData;
struct FontData;
struct RgnData;
struct BitmapData;
struct Access;
} // namespace gdi_detail

class CGdiObject
{
public:
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    CGdiObject(CGdiObject&&) noexcept = default;
    CGdiObject& operator=(CGdiObject&&) noexcept = default;
    virtual ~CGdiObject() = default;

    // Releases this object's data; DCs that still hold it keep their copy.
    BOOL DeleteObject();
    // Non-null while the object holds data (the handle of GDI).
    const void* GetSafeHandle() const { return m_data.get(); }

protected:
    CGdiObject() = default;
    std::shared_ptr<void> m_data;
    friend struct gdi_detail::Access;
};

class CPen : public CGdiObject
{
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color);
    // Extended pen: geometric pens with caps, joins and user dash patterns.
    CPen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr);

    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount = 0,
                   const DWORD* styles = nullptr);

    int GetStyle() const;
    int GetWidth() const;
    COLORREF GetColor() const;
};

class CBrush : public CGdiObject
{
public:
    CBrush() = default;
    explicit CBrush(COLORREF color);
    CBrush(int hatchIndex, COLORREF color);

    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateHatchBrush(int hatchIndex, COLORREF color);
    BOOL CreateBrushIndirect(const LOGBRUSH* logBrush);
    int GetLogBrush(LOGBRUSH* logBrush) const;
};

class CFont : public CGdiObject
{
public:
    CFont() = default;

    BOOL CreateFontIndirect(const LOGFONT* logFont);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, const char* faceName);
    // Size in tenths of a point at the screen's LOGPIXELSY (the DC is ignored).
    BOOL CreatePointFont(int pointSizeTenths, const char* faceName, CDC* dc = nullptr);
    int GetLogFont(LOGFONT* logFont) const;
};

class CRgn : public CGdiObject
{
public:
    CRgn() = default;

    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(const CRect* rect);
    BOOL CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
    BOOL CreatePolygonRgn(const CPoint* points, int count, int fillMode);
    void SetRectRgn(int left, int top, int right, int bottom);
    void SetRectRgn(const CRect* rect);

    // Combines into this region (created on demand); returns the region type or RGN_ERROR.
    int CombineRgn(const CRgn* first, const CRgn* second, int mode);
    int CopyRgn(const CRgn* source);
    int OffsetRgn(int dx, int dy);
    BOOL EqualRgn(const CRgn* other) const;

    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(CPoint point) const { return PtInRegion(point.x, point.y); }
    BOOL RectInRegion(const CRect* rect) const;
    int GetRgnBox(CRect* rect) const;
};

class CBitmap : public CGdiObject
{
public:
    CBitmap() = default;

    // Opaque black bitmap for double buffering.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // 32-bit top-down bitmap with premultiplied alpha, bytes B,G,R,A; starts transparent.
    // `bits`, when given, receives the pixel memory (valid while the bitmap lives).
    BOOL CreateBitmap32(int width, int height, void** bits = nullptr);
    // Only 32 bits per pixel is supported; `bits` are top-down B,G,R,A rows.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

    int GetBitmap(BITMAP* info) const;
    CSize GetSize() const;
    DWORD SetBitmapBits(DWORD count, const void* bits);
    DWORD GetBitmapBits(DWORD count, void* bits) const;
};

// Process-wide stock objects; never deleted.
CGdiObject* GetStockObject(int index);

// The system colour table the program themes: replaced entries answer for
// the whole process; UseSystemColors/UseSchemeColors switch between the
// untouched defaults and the replaced table (around standard dialogs).
COLORREF GetSysColor(int index);
CBrush* GetSysColorBrush(int index);
BOOL SetSysColors(int count, const int* indices, const COLORREF* colors);
void ResetSysColors();
void UseSystemColors();
void UseSchemeColors();

// The program may draw edges and frame controls for the whole process, as it
// answers the system colours: a hook returns true when it has drawn (with
// DrawEdge's or DrawFrameControl's result in `result`) and false to leave the
// drawing to the layer. Null removes the hook. Set on the UI thread.
using DrawEdgeHook = bool (*)(CDC* dc, CRect* rect, UINT edge, UINT flags, BOOL* result);
using DrawFrameControlHook = bool (*)(CDC* dc, CRect* rect, UINT type, UINT state, BOOL* result);
void SetDrawEdgeHook(DrawEdgeHook hook);
void SetDrawFrameControlHook(DrawFrameControlHook hook);
