#include "platform/paint/Gdi.h"
#include "platform/window/NonClient.h"
#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace highdpi_tests
{
constexpr const char* kProbeVariable = "KV_HIGH_DPI_PROBE";

// White, with one black line at y = 20 across the middle.
class CLineWnd : public wndtest::CRecordingWnd
{
protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        dc.MoveTo(10, 20);
        dc.LineTo(110, 20);
    }
};

// What a DPI-aware program sees when the toolkit is asked to scale by 2:
// the DPI is reported as 192 and windows draw at device pixels, unstretched.
void ProbeScaledScreen()
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 192);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 192);
    EXPECT_DOUBLE_EQ(GetDpiScale(), 2.0);
    CFont font;
    font.CreatePointFont(100, "Arial");
    LOGFONT lf;
    font.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -27); // -MulDiv(10, 192, 72)
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 34);

    CLineWnd wnd;
    ASSERT_TRUE(wndtest::CreateTopLevel(wnd, CRect(50, 50, 170, 130)));
    const uitest::WindowImage image = uitest::PrintWindowToImage(&wnd);
    EXPECT_EQ(image.width, 120);
    EXPECT_EQ(image.height, 80);
    EXPECT_EQ(image.Pixel(50, 20), RGB(0, 0, 0));
    EXPECT_EQ(image.Pixel(50, 19), RGB(255, 255, 255));
    EXPECT_EQ(image.Pixel(50, 21), RGB(255, 255, 255));
    EXPECT_EQ(image.Pixel(110, 20), RGB(255, 255, 255));
}

// The toolkit's scale is read once, when it starts, so the probe runs in a
// process of its own with the factor set.
TEST(HighDpi, ScaledScreenReportsItsDpiAndDrawsAtDevicePixels)
{
    if (std::getenv(kProbeVariable) != nullptr)
    {
        ProbeScaledScreen();
        return;
    }
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setenv(kProbeVariable, "1", 1);
        setenv("QT_SCALE_FACTOR", "2", 1);
        execl(self, self, "--gtest_filter=HighDpi.ScaledScreenReportsItsDpiAndDrawsAtDevicePixels",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe process failed; its output is above";
}
} // namespace highdpi_tests
