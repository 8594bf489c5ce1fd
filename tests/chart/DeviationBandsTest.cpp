// The deviation shading of a price axis painted into a bitmap: which columns
// are shaded, and which labels fit.
#include "chart/DeviationBands.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/paint/GdiObjects.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace deviationbandstest
{
namespace
{
constexpr int kWidth = 600;
constexpr int kHeight = 30;
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kBand = RGB(200, 220, 240);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr double M = DBL_MIN;

class DeviationBandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, kWidth, kHeight, RGB(1, 2, 3));
        dc.SetTextColor(kText);
    }
    // One pixel per price unit from 0 at the left edge.
    void Paint(const DeviationPrices& prices)
    {
        DrawDeviationBands(&dc, CRect(0, 0, kWidth, kHeight), prices,
                           [](double price) { return static_cast<int>(price); },
                           {kBackground, kBand, &GetPrivateFonts().font8, 14});
    }
    // Per column: 'b' background only, 's' shaded only, 't' with label text.
    std::string Columns()
    {
        std::string columns;
        for (int x = 0; x < kWidth; ++x)
        {
            char kind = '?';
            bool text = false;
            for (int y = 0; y < kHeight; ++y)
            {
                const COLORREF pixel = dc.GetPixel(x, y);
                if (pixel == kBackground || pixel == kBand)
                {
                    if (y == 0)
                        kind = pixel == kBackground ? 'b' : 's';
                }
                else
                    text = true;
            }
            columns += text ? 't' : kind;
        }
        return columns;
    }
    int LabelWidth(int deviation)
    {
        CFont* old = dc.SelectObject(&GetPrivateFonts().font8);
        const int width = dc.GetTextExtent(kStdDevLabels[deviation - 1]).cx;
        dc.SelectObject(old);
        return width;
    }
    static bool HasTextIn(const std::string& columns, int from, int to)
    {
        return columns.substr(from, to - from).find('t') != std::string::npos;
    }

    CDC dc;
    CBitmap bitmap;
};

TEST_F(DeviationBandsTest, WithoutPricesOnlyTheBackgroundIsPainted)
{
    Paint({M, M, M, M, M, M});
    EXPECT_EQ(Columns(), std::string(kWidth, 'b'));
}

TEST_F(DeviationBandsTest, ShadesOutsideTheOneDeviationRangeWithLabelsOutsideTheLines)
{
    Paint({100, 200, 250, 350, 400, 500});
    const std::string columns = Columns();
    // Shaded from the left edge to the lower one-deviation line and from the
    // upper one to the right edge, the middle left alone.
    EXPECT_EQ(columns.substr(250, 100), std::string(100, 'b'));
    EXPECT_EQ(columns.find('b'), 250u);
    EXPECT_EQ(columns.rfind('b'), 349u);
    // Each label ends (left) or starts (right) 4 pixels from its line.
    EXPECT_TRUE(HasTextIn(columns, 100 - 4 - LabelWidth(3), 100 - 4));
    EXPECT_FALSE(HasTextIn(columns, 96, 104));
    EXPECT_TRUE(HasTextIn(columns, 200 - 4 - LabelWidth(2), 200 - 4));
    EXPECT_TRUE(HasTextIn(columns, 504, 504 + LabelWidth(3)));
    EXPECT_TRUE(HasTextIn(columns, 404, 404 + LabelWidth(2)));
    // The one-deviation bands (50 wide) are too narrow for their labels.
    ASSERT_LT(50, LabelWidth(3) + 4);
    EXPECT_FALSE(HasTextIn(columns, 200, 250));
    EXPECT_FALSE(HasTextIn(columns, 350, 400));
}

TEST_F(DeviationBandsTest, AMissingPriceWidensTheNextBand)
{
    // Without the two-deviation prices the one-deviation bands start at the
    // three-deviation lines, wide enough for their labels.
    Paint({100, M, 250, 350, M, 500});
    const std::string columns = Columns();
    EXPECT_EQ(columns.find('b'), 250u);
    EXPECT_EQ(columns.rfind('b'), 349u);
    EXPECT_TRUE(HasTextIn(columns, 250 - 4 - LabelWidth(1), 250 - 4));
    EXPECT_TRUE(HasTextIn(columns, 354, 354 + LabelWidth(1)));

    // Only the upper side known: the lower side stays unshaded.
    Paint({M, M, M, 350, 400, 500});
    const std::string upperOnly = Columns();
    EXPECT_EQ(upperOnly.substr(0, 350), std::string(350, 'b'));
    EXPECT_EQ(upperOnly.find_first_not_of('b'), 350u);
}
} // namespace
} // namespace deviationbandstest
