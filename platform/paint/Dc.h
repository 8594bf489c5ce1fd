#pragma once
// A device context with GDI semantics over an image: integer pixel rules
// (right and bottom edges excluded, line end pixels excluded), selected
// objects, a SaveDC stack, raster operations and clipping. Memory DCs draw
// into the selected CBitmap; window DCs are attached by the window layer.

#include "platform/paint/GdiObjects.h"

#include <memory>
#include <string>
#include <string_view>

namespace gdi_detail
{
struct DcImpl;
struct DcAccess;
} // namespace gdi_detail
class CDcAttach;

class CDC
{
public:
    CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    // A memory DC: draws into the bitmap selected into it (1x1 until then).
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    // Non-null while the DC has something to draw on.
    void* GetSafeHdc() const;

    int SaveDC();
    // `saved` is a value SaveDC returned, or negative counting back from the latest.
    BOOL RestoreDC(int saved);

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);
    // Selecting a region sets the clip region (a copy); returns its type.
    int SelectObject(CRgn* region);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const;
    int SetROP2(int mode);
    int GetROP2() const;
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;

    // MM_TEXT mapping: device = logical - window origin + viewport origin.
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(CPoint point) { return SetViewportOrg(point.x, point.y); }
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(CPoint point) { return SetWindowOrg(point.x, point.y); }
    CPoint GetWindowOrg() const;
    void LPtoDP(CPoint* point) const;
    void LPtoDP(CRect* rect) const;
    void DPtoLP(CPoint* point) const;
    void DPtoLP(CRect* rect) const;

    // Lines and shapes.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint point) { return LineTo(point.x, point.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const CPoint* points, int count);
    BOOL PolylineTo(const CPoint* points, int count);
    BOOL PolyPolyline(const CPoint* points, const DWORD* counts, int polylines);
    BOOL Polygon(const CPoint* points, int count);
    int SetPolyFillMode(int mode);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const CRect* rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(const CRect* rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    BOOL RoundRect(const CRect* rect, CPoint ellipse)
    {
        return RoundRect(rect->left, rect->top, rect->right, rect->bottom, ellipse.x, ellipse.y);
    }
    // Counter-clockwise from the radial through `start` to the radial through `end`.
    BOOL Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY);
    BOOL Arc(const CRect* rect, CPoint start, CPoint end);
    BOOL Pie(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY);
    BOOL Pie(const CRect* rect, CPoint start, CPoint end);

    // Fills and frames.
    void FillRect(const CRect* rect, CBrush* brush);
    void FillSolidRect(const CRect* rect, COLORREF color);
    void FillSolidRect(int x, int y, int width, int height, COLORREF color);
    void FrameRect(const CRect* rect, CBrush* brush);
    void Draw3dRect(const CRect* rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    void InvertRect(const CRect* rect);
    void DrawFocusRect(const CRect* rect);
    BOOL DrawEdge(CRect* rect, UINT edge, UINT flags);
    BOOL DrawFrameControl(CRect* rect, UINT type, UINT state);
    BOOL FillRgn(CRgn* region, CBrush* brush);
    BOOL FrameRgn(CRgn* region, CBrush* brush, int width, int height);
    BOOL PaintRgn(CRgn* region);
    BOOL InvertRgn(CRgn* region);
    BOOL GradientFill(const TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount, DWORD mode);

    // Pixels and blits.
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(CPoint point) const { return GetPixel(point.x, point.y); }
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF SetPixel(CPoint point, COLORREF color) { return SetPixel(point.x, point.y, color); }
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, int srcWidth,
                    int srcHeight, DWORD rop);
    BOOL AlphaBlend(int x, int y, int width, int height, CDC* source, int srcX, int srcY, int srcWidth,
                    int srcHeight, BLENDFUNCTION blend);
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, int srcWidth,
                        int srcHeight, UINT transparentColor);

    // Text (UTF-8).
    BOOL TextOut(int x, int y, std::string_view text);
    BOOL ExtTextOut(int x, int y, UINT options, const CRect* rect, std::string_view text,
                    const int* dx = nullptr);
    int DrawText(std::string_view text, CRect* rect, UINT format);
    CSize GetTextExtent(std::string_view text) const;
    BOOL GetTextExtentPoint32(std::string_view text, CSize* size) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    int GetTextFace(std::string* face) const;

    // Clipping; regions given to SelectClipRgn are in device coordinates.
    int SelectClipRgn(CRgn* region);
    int SelectClipRgn(CRgn* region, int mode);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(const CRect* rect)
    {
        return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom);
    }
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(const CRect* rect)
    {
        return ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom);
    }
    int GetClipBox(CRect* rect) const;
    BOOL PtVisible(int x, int y) const;
    BOOL RectVisible(const CRect* rect) const;

    // Paths: figures drawn between BeginPath and EndPath are recorded, not painted.
    BOOL BeginPath();
    BOOL EndPath();
    BOOL AbortPath();
    BOOL CloseFigure();
    BOOL SelectClipPath(int mode);
    BOOL FillPath();
    BOOL StrokePath();
    BOOL StrokeAndFillPath();

    int GetDeviceCaps(int index) const;

protected:
    friend class CDcAttach;
    friend struct gdi_detail::DcAccess;
    std::unique_ptr<gdi_detail::DcImpl> m_impl;
};
