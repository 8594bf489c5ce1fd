#pragma once
// A white memory DC for painter tests, and a scheme guard that restores the
// visual manager's scheme after a test changes it.

#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"
#include "ui/theme/VisualManager.h"

#include <gtest/gtest.h>

#include <string>

namespace ui_tests
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

class MemoryDc : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 60, 60));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 60, 60, kWhite);
    }
    // '#' where the pixel is not white, '.' where it is.
    std::string Row(int y, int from, int to)
    {
        std::string s;
        for (int x = from; x < to; ++x)
            s += dc.GetPixel(x, y) == kWhite ? '.' : '#';
        return s;
    }
    CBitmap bitmap;
    CDC dc;
};

// Sets a scheme for the test and puts the previous one back.
class SchemeGuard
{
public:
    explicit SchemeGuard(int scheme) : m_previous(GetMXVisualManager()->GetSchemeIndex())
    {
        GetMXVisualManager()->SetColorScheme(scheme);
    }
    ~SchemeGuard()
    {
        GetMXVisualManager()->SetColorScheme(m_previous);
        CMXVisualManager::UseSchemeColors();
    }
    SchemeGuard(const SchemeGuard&) = delete;
    SchemeGuard& operator=(const SchemeGuard&) = delete;

private:
    int m_previous;
};
} // namespace ui_tests
