#pragma once
// A fixed time axis and a small white image for pixel checks of price bars.

#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"

namespace bartest
{
// Bar i at x = originX + i * spacing; no window behind it.
class FixedTimeAxis : public CTimeScalePane
{
public:
    FixedTimeAxis() : CTimeScalePane(nullptr) {}
    int IndexToX(int index) const override { return originX + index * spacing; }
    int GetFirstVisibleIndex() const override { return first; }
    int GetLastVisibleIndex() const override { return last; }
    int GetBarSpacing() const override { return spacing; }

    int originX = 10;
    int spacing = 20;
    int first = 0;
    int last = 2;
};

// A width x 100 white image and a value axis on which value v lands on row 100 - v.
class BarImage
{
public:
    static constexpr COLORREF kPaper = RGB(255, 255, 255);

    explicit BarImage(int width = 60) : m_width(width)
    {
        EnsureGuiApplication();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, width, 100);
        dc.SelectObject(&bitmap);
        Clear();
        valueAxis.height = 100;
        valueAxis.top = 0;
    }
    void Clear() { dc.FillSolidRect(0, 0, m_width, 100, kPaper); }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
    // Whether any pixel of the rectangle (right and bottom exclusive) is painted.
    bool AnyPainted(int left, int top, int right, int bottom) const
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (At(x, y) != kPaper)
                    return true;
        return false;
    }

    CDC dc;
    CBitmap bitmap;
    CVerticalPriceScale valueAxis;

private:
    int m_width;
};
} // namespace bartest
