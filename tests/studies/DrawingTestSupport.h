#pragma once
// A small white image to draw study outputs into, a time axis of fixed
// geometry and a study whose signals and command id the test chooses.
//
// Geometry: the value axis maps value v to row 40 - v (range 0..40 over 40
// rows); bar i sits at x = rightX - (last - i) * spacing.

#include "chart/VerticalPriceScale.h"
#include "platform/base/UiThread.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace studytest
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);

class FakeTimeAxis : public ITimeScaleMapping
{
public:
    FakeTimeAxis(int firstBar, int lastBar, int barSpacing, int right)
        : first(firstBar), last(lastBar), spacing(barSpacing), rightX(right)
    {
    }
    int IndexToX(int index) const override { return rightX - (last - index) * spacing; }
    int XToIndex(int x) const override { return last - (spacing / 2 + rightX - x) / spacing; }
    int TimeToIndex(std::int32_t time) const override
    {
        for (int i = static_cast<int>(times.size()) - 1; i >= 0; --i)
            if (times[static_cast<size_t>(i)] <= time)
                return i;
        return -1;
    }
    std::int32_t IndexToTime(int index) const override
    {
        return index >= 0 && index < static_cast<int>(times.size()) ? times[static_cast<size_t>(index)] : -1;
    }
    int GetFirstVisibleIndex() const override { return first; }
    int GetLastVisibleIndex() const override { return last; }
    int GetBarSpacing() const override { return spacing; }

    int first;
    int last;
    int spacing;
    int rightX;
    std::vector<std::int32_t> times;
};

// A study whose SignalAt answers from a list (-1 past its end).
class SignalStudy : public FakeRoot
{
public:
    SignalStudy() : FakeRoot({}) {}
    int SignalAt(int bar) const override
    {
        return bar >= 0 && bar < static_cast<int>(signals.size()) ? signals[static_cast<size_t>(bar)] : -1;
    }
    std::vector<int> signals;
};

// A series of plain values; NO_VALUE marks a gap.
inline std::unique_ptr<CField> MakeSeries(const std::vector<double>& values, const std::string& name = "S")
{
    auto field = std::make_unique<CField>(name);
    field->SetCount(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        (*field)[static_cast<int>(i)] = values[i];
    return field;
}

// A row or column of the image as Row and Column show it: '#' on the
// half-open pixel ranges given, '.' elsewhere.
inline std::string Marks(std::initializer_list<std::pair<int, int>> ranges, int length = 40)
{
    std::string s(static_cast<size_t>(length), '.');
    for (const auto& [from, to] : ranges)
        for (int i = from; i < to; ++i)
            s[static_cast<size_t>(i)] = '#';
    return s;
}

// A white 40x40 image with the value axis over its full height.
class DrawingTest : public ::testing::Test
{
protected:
    static constexpr int kSize = 40;

    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, kSize, kSize));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
        study.valueScale.SetRange(kSize, 0);
        valueAxis.AddScale(&study.valueScale);
        valueAxis.top = 0;
        valueAxis.height = kSize;
    }

    // '.' for white, '#' for anything else.
    std::string Row(int y, int from = 0, int to = kSize) const
    {
        std::string s;
        for (int x = from; x < to; ++x)
            s += dc.GetPixel(x, y) == kWhite ? '.' : '#';
        return s;
    }
    std::string Column(int x, int from = 0, int to = kSize) const
    {
        std::string s;
        for (int y = from; y < to; ++y)
            s += dc.GetPixel(x, y) == kWhite ? '.' : '#';
        return s;
    }
    int CountPixels(COLORREF color) const
    {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                n += dc.GetPixel(x, y) == color ? 1 : 0;
        return n;
    }
    int CountNonWhite(int fromX = 0, int toX = kSize) const
    {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = fromX; x < toX; ++x)
                n += dc.GetPixel(x, y) != kWhite ? 1 : 0;
        return n;
    }

    CBitmap bitmap;
    CDC dc;
    CRect plot{0, 0, kSize, kSize};
    SignalStudy study;
    CVerticalPriceScale valueAxis;
};
} // namespace studytest
