#pragma once
// A themed parent for control tests (answers colour requests from one band
// of the scheme and records commands), the shared fonts, and pixel helpers.

#include "UiTestSupport.h"

#include "../platform_ui/RecordingWnd.h"
#include "../support/ui/UiTestSupport.h"
#include "core/util/PrivateFonts.h"

namespace ui_tests
{
class CBandParent : public wndtest::CRecordingWnd
{
public:
    int band = 0;

protected:
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override
    {
        return ThemedCtlColor(dc, wnd, ctlColor, band, 0);
    }
};

class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300),
                                    nullptr, 0));
    }
    // Pixels of exactly `color` in the rectangle of the image.
    static int Count(const uitest::WindowImage& image, const CRect& rect, COLORREF color)
    {
        int n = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                n += image.Pixel(x, y) == color ? 1 : 0;
        return n;
    }
    static uitest::WindowImage Image(CWnd& wnd) { return uitest::PrintWindowToImage(&wnd); }

    SchemeGuard scheme{kSchemeLight};
    CBandParent parent;
};
} // namespace ui_tests
