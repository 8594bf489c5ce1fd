// Painting through the layer's CDC against bare Qt doing the same drawing on
// an image of the same format, checked pixel for pixel first.

#include "bench/platform/PairedRounds.h"

#include "platform/paint/Gdi.h"
#include "platform/paint/Graphics.h"
#include "platform/paint/detail/DcAttach.h"
#include "platform/window/Application.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace platformbench
{
namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr QRgb kPaper = 0xFFFFFFFFu;
constexpr COLORREF kUp = RGB(0, 160, 0);
constexpr COLORREF kDown = RGB(200, 0, 0);
// The highest ratios to bare Qt that count as met.
constexpr double kTextGoal = 1.2;
constexpr double kExtentGoal = 1.1;
constexpr double kWindowBlitGoal = 1.1;

QColor ToColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A back buffer like the program's: 32-bit premultiplied, white.
QImage Canvas()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(kPaper);
    return image;
}

// The same pseudo-random numbers every run.
class Sequence
{
public:
    int Next(int below)
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((m_state >> 33) % static_cast<unsigned long long>(below));
    }

private:
    unsigned long long m_state = 42;
};

// Runs one round of `draw` on a DC attached to `image`.
template <class Draw> void OnDc(QImage& image, Draw draw)
{
    CDC dc;
    CDcAttach::Attach(dc, &image, QPoint(0, 0), QRegion(image.rect()));
    draw(dc);
    CDcAttach::Detach(dc);
}

// Checks that both rounds leave the same pixels on fresh canvases, then times them against
// `goal` (none when 0).
void Compare(benchmark::State& state, const std::function<void(QImage&)>& ours,
             const std::function<void(QImage&)>& bare, double goal = 0)
{
    EnsureGuiApplication();
    QImage oursImage = Canvas();
    QImage bareImage = Canvas();
    ours(oursImage);
    bare(bareImage);
    std::string where;
    if (!SamePixels(oursImage, bareImage, &where))
    {
        state.SkipWithError(("the layer and Qt draw different pixels: " + where).c_str());
        return;
    }
    PairedRounds(
        state, [&] { ours(oursImage); }, [&] { bare(bareImage); }, goal);
}

struct Candle
{
    int x, high, low, open, close;
};

std::vector<Candle> Candles(int count)
{
    Sequence random;
    std::vector<Candle> candles;
    for (int i = 0; i < count; ++i)
    {
        Candle c{};
        c.x = 4 + (i * 7) % (kWidth - 8);
        c.high = random.Next(kHeight - 200);
        c.low = c.high + 20 + random.Next(150);
        c.open = c.high + 1 + random.Next(c.low - c.high - 2);
        do // a body at least two rows high
            c.close = c.high + 1 + random.Next(c.low - c.high - 2);
        while (c.close == c.open);
        candles.push_back(c);
    }
    return candles;
}

// 10,000 candles: a wick from high to low (MoveTo/LineTo, end excluded) and a
// body framed in black and filled by direction (Rectangle with pen and brush).
void TenThousandCandles(benchmark::State& state)
{
    const std::vector<Candle> candles = Candles(10000);
    CBrush up(kUp);
    CBrush down(kDown);
    Compare(
        state,
        [&](QImage& image)
        {
            OnDc(image,
                 [&](CDC& dc)
                 {
                     dc.SelectStockObject(BLACK_PEN);
                     for (const Candle& c : candles)
                     {
                         dc.MoveTo(c.x, c.high);
                         dc.LineTo(c.x, c.low + 1);
                         dc.SelectObject(c.close < c.open ? &up : &down);
                         dc.Rectangle(c.x - 2, std::min(c.open, c.close), c.x + 3,
                                      std::max(c.open, c.close) + 1);
                     }
                 });
        },
        [&](QImage& image)
        {
            QPainter p(&image);
            p.setPen(QPen(Qt::black, 0));
            const QBrush upBrush(ToColor(kUp));
            const QBrush downBrush(ToColor(kDown));
            for (const Candle& c : candles)
            {
                p.drawLine(c.x, c.high, c.x, c.low);
                p.setBrush(c.close < c.open ? upBrush : downBrush);
                const int top = std::min(c.open, c.close);
                p.drawRect(c.x - 2, top, 4, std::max(c.open, c.close) - top);
            }
        });
}
BENCHMARK(TenThousandCandles)->Unit(benchmark::kMillisecond);

struct Segment
{
    QPoint a, b;
};

// Grid and chart lines: horizontal, vertical and 45 degree segments.
std::vector<Segment> Segments(int count)
{
    Sequence random;
    std::vector<Segment> segments;
    for (int i = 0; i < count; ++i)
    {
        const QPoint a(random.Next(kWidth - 300), random.Next(kHeight - 300));
        const int length = 1 + random.Next(299);
        switch (i % 4)
        {
        case 0:
            segments.push_back({a, a + QPoint(length, 0)});
            break;
        case 1:
            segments.push_back({a, a + QPoint(0, length)});
            break;
        case 2:
            segments.push_back({a, a + QPoint(length, length)});
            break;
        default:
            segments.push_back({a + QPoint(0, length), a + QPoint(length, 0)});
            break;
        }
    }
    return segments;
}

// The last pixel of a segment, which GDI leaves out.
QPoint BeforeEnd(const Segment& s)
{
    const QPoint d = s.b - s.a;
    return s.b - QPoint(d.x() > 0 ? 1 : d.x() < 0 ? -1 : 0, d.y() > 0 ? 1 : d.y() < 0 ? -1 : 0);
}

void MoveToLineTo(benchmark::State& state)
{
    const std::vector<Segment> segments = Segments(10000);
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    Compare(
        state,
        [&](QImage& image)
        {
            OnDc(image,
                 [&](CDC& dc)
                 {
                     dc.SelectObject(&blue);
                     for (const Segment& s : segments)
                     {
                         dc.MoveTo(s.a.x(), s.a.y());
                         dc.LineTo(s.b.x(), s.b.y());
                     }
                 });
        },
        [&](QImage& image)
        {
            QPainter p(&image);
            p.setPen(QPen(Qt::blue, 0));
            for (const Segment& s : segments)
                p.drawLine(s.a, BeforeEnd(s));
        });
}
BENCHMARK(MoveToLineTo)->Unit(benchmark::kMillisecond);

// A price line of 2,000 points, five times, in horizontal and vertical steps.
void Polyline(benchmark::State& state)
{
    std::vector<std::vector<CPoint>> lines(5);
    Sequence random;
    for (auto& line : lines)
    {
        CPoint p(0, 100 + random.Next(800));
        for (int i = 0; i < 2000; ++i)
        {
            line.push_back(p);
            const int step = (2 + random.Next(9)) * (random.Next(2) == 0 ? -1 : 1);
            p = i % 2 == 0 ? CPoint(p.x + 1, p.y)
                           : CPoint(p.x, p.y + (p.y + step < 0 || p.y + step >= kHeight ? -step : step));
        }
    }
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    Compare(
        state,
        [&](QImage& image)
        {
            OnDc(image,
                 [&](CDC& dc)
                 {
                     dc.SelectObject(&red);
                     for (const auto& line : lines)
                         dc.Polyline(line.data(), static_cast<int>(line.size()));
                 });
        },
        [&](QImage& image)
        {
            QPainter p(&image);
            p.setPen(QPen(Qt::red, 0));
            for (const auto& line : lines)
            {
                // GDI leaves out the last pixel; the line ends with a one-pixel
                // step, so that is the whole last segment.
                QPolygon polygon;
                for (size_t i = 0; i + 1 < line.size(); ++i)
                    polygon << QPoint(line[i].x, line[i].y);
                p.drawPolyline(polygon);
            }
        });
}
BENCHMARK(Polyline)->Unit(benchmark::kMillisecond);

// 10,000 small filled rectangles (cell backgrounds, volume bars).
void FillSolidRect(benchmark::State& state)
{
    Sequence random;
    std::vector<QRect> rects;
    for (int i = 0; i < 10000; ++i)
        rects.emplace_back(random.Next(kWidth - 60), random.Next(kHeight - 20), 1 + random.Next(60),
                           1 + random.Next(20));
    Compare(
        state,
        [&](QImage& image)
        {
            OnDc(image,
                 [&](CDC& dc)
                 {
                     for (size_t i = 0; i < rects.size(); ++i)
                     {
                         const QRect& r = rects[i];
                         dc.FillSolidRect(r.x(), r.y(), r.width(), r.height(), i % 2 ? kUp : kDown);
                     }
                 });
        },
        [&](QImage& image)
        {
            QPainter p(&image);
            const QColor upColor = ToColor(kUp);
            const QColor downColor = ToColor(kDown);
            for (size_t i = 0; i < rects.size(); ++i)
                p.fillRect(rects[i], i % 2 ? upColor : downColor);
        });
}
BENCHMARK(FillSolidRect)->Unit(benchmark::kMillisecond);

// The program's table font: Arial at 13 pixels, as bare Qt would make it.
QFont BareFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

std::vector<std::string> Prices(int count)
{
    Sequence random;
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(std::to_string(random.Next(5000)) + "." + std::to_string(10 + random.Next(90)));
    return texts;
}

std::vector<QString> ToQStrings(const std::vector<std::string>& texts)
{
    std::vector<QString> out;
    for (const std::string& t : texts)
        out.push_back(QString::fromStdString(t));
    return out;
}

// 2,000 prices at their places, transparent, top-left aligned. Goal: at most 1.2 times bare Qt.
void TextOut(benchmark::State& state)
{
    const std::vector<std::string> texts = Prices(2000);
    const std::vector<QString> qtexts = ToQStrings(texts);
    CFont font;
    font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    Compare(
        state,
        [&](QImage& image)
        {
            OnDc(image,
                 [&](CDC& dc)
                 {
                     dc.SelectObject(&font);
                     dc.SetBkMode(TRANSPARENT);
                     dc.SetTextColor(RGB(0, 0, 128));
                     for (size_t i = 0; i < texts.size(); ++i)
                         dc.TextOut(static_cast<int>(i % 20) * 90, static_cast<int>(i / 20) * 10, texts[i]);
                 });
        },
        [&](QImage& image)
        {
            QPainter p(&image);
            const QFont qfont = BareFont();
            p.setFont(qfont);
            p.setPen(QColor(0, 0, 128));
            const int ascent = static_cast<int>(std::lround(QFontMetricsF(qfont).ascent()));
            for (size_t i = 0; i < qtexts.size(); ++i)
                p.drawText(QPointF(static_cast<int>(i % 20) * 90, static_cast<int>(i / 20) * 10 + ascent),
                           qtexts[i]);
        },
        kTextGoal);
}
BENCHMARK(TextOut)->Unit(benchmark::kMillisecond);

// 2,000 table cells: a price right-aligned and centred vertically, clipped to its cell.
// Goal: at most 1.2 times bare Qt.
void DrawText(benchmark::State& state)
{
    const std::vector<std::string> texts = Prices(2000);
    const std::vector<QString> qtexts = ToQStrings(texts);
    CFont font;
    font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    const auto cell = [](size_t i)
    { return QRect(static_cast<int>(i % 20) * 95, static_cast<int>(i / 20) * 18, 80, 18); };
    Compare(
        state,
        [&](QImage& image)
        {
            OnDc(image,
                 [&](CDC& dc)
                 {
                     dc.SelectObject(&font);
                     dc.SetBkMode(TRANSPARENT);
                     for (size_t i = 0; i < texts.size(); ++i)
                     {
                         const QRect r = cell(i);
                         CRect box(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
                         dc.DrawText(texts[i], &box, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
                     }
                 });
        },
        [&](QImage& image)
        {
            QPainter p(&image);
            const QFont qfont = BareFont();
            p.setFont(qfont);
            p.setPen(Qt::black);
            const QFontMetrics metrics(qfont);
            const QFontMetricsF exact(qfont);
            const int ascent = static_cast<int>(std::lround(exact.ascent()));
            const int height = static_cast<int>(std::lround(exact.ascent() + exact.descent()));
            for (size_t i = 0; i < qtexts.size(); ++i)
            {
                const QRect r = cell(i);
                p.setClipRect(r);
                const int x = r.left() + r.width() - metrics.horizontalAdvance(qtexts[i]);
                p.drawText(QPointF(x, r.top() + (r.height() - height) / 2 + ascent), qtexts[i]);
            }
        },
        kTextGoal);
}
BENCHMARK(DrawText)->Unit(benchmark::kMillisecond);

// Measuring 10,000 prices. Goal: no slower than when the text goals were set (0.99-1.08
// times bare Qt then, on a loaded machine), "ratio" <= 1.1.
void GetTextExtent(benchmark::State& state)
{
    EnsureGuiApplication();
    const std::vector<std::string> texts = Prices(10000);
    const std::vector<QString> qtexts = ToQStrings(texts);
    CFont font;
    font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    QImage image = Canvas();
    CDC dc;
    CDcAttach::Attach(dc, &image, QPoint(0, 0), QRegion(image.rect()));
    dc.SelectObject(&font);
    const QFont qfont = BareFont();
    long long oursSum = 0;
    long long bareSum = 0;
    const auto ours = [&]
    {
        for (const std::string& t : texts)
            oursSum += dc.GetTextExtent(t).cx;
    };
    const auto bare = [&]
    {
        const QFontMetrics metrics(qfont);
        for (const QString& t : qtexts)
            bareSum += metrics.horizontalAdvance(t);
    };
    ours();
    bare();
    if (oursSum != bareSum)
    {
        state.SkipWithError("the layer and Qt measure different widths");
        return;
    }
    PairedRounds(state, ours, bare, kExtentGoal);
    CDcAttach::Detach(dc);
}
// A round takes milliseconds: the default time gives a few dozen, too few for a ratio this
// close to its goal to hold from one run to the next.
BENCHMARK(GetTextExtent)->MinTime(3.0)->Unit(benchmark::kMillisecond);

// An image whose pixels start `offset` bytes into a page of their own, released with it.
QImage PlacedImage(QImage::Format format, int offset)
{
    constexpr std::size_t kPage = 4096;
    const std::size_t bytes = std::size_t{kWidth} * kHeight * 4;
    void* memory =
        std::aligned_alloc(kPage, (bytes + static_cast<std::size_t>(offset) + kPage) / kPage * kPage);
    if (memory == nullptr)
        return QImage();
    return QImage(static_cast<uchar*>(memory) + offset, kWidth, kHeight, kWidth * 4, format, &std::free,
                  memory);
}

// The shared back buffer copied to a window's image (32-bit RGB) in one SRCCOPY, what every
// double-buffered view does on every paint. Where the allocator puts the images differs from
// run to run and between the two sides; here both windows' pixels sit at the same place
// within their pages, `state.range(0)` bytes after where the back buffer's start within
// theirs. Goal: at most 1.1 times bare Qt.
void BitBltBackBuffer(benchmark::State& state)
{
    EnsureGuiApplication();
    const int offset = static_cast<int>(state.range(0));
    QImage buffer = PlacedImage(QImage::Format_ARGB32_Premultiplied, 16);
    buffer.fill(kPaper);
    {
        QPainter p(&buffer);
        for (int y = 0; y < kHeight; y += 8)
            p.fillRect(0, y, kWidth, 4, QColor(y % 256, 40, 200));
    }
    QImage oursWindow = PlacedImage(QImage::Format_RGB32, 16 + offset);
    QImage bareWindow = PlacedImage(QImage::Format_RGB32, 16 + offset);
    if (buffer.isNull() || oursWindow.isNull() || bareWindow.isNull())
    {
        state.SkipWithError("no memory for the images");
        return;
    }
    oursWindow.fill(Qt::black);
    bareWindow.fill(Qt::black);
    CDC window;
    CDcAttach::Attach(window, &oursWindow, QPoint(0, 0), QRegion(oursWindow.rect()));
    CDC memory;
    CDcAttach::Attach(memory, &buffer, QPoint(0, 0), QRegion(buffer.rect()));
    const auto ours = [&] { window.BitBlt(0, 0, kWidth, kHeight, &memory, 0, 0, SRCCOPY); };
    const auto bare = [&]
    {
        QPainter p(&bareWindow);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, buffer);
    };
    ours();
    bare();
    std::string where;
    if (!SamePixels(oursWindow, bareWindow, &where))
    {
        state.SkipWithError(("the layer and Qt copy different pixels: " + where).c_str());
        return;
    }
    PairedRounds(state, ours, bare, kWindowBlitGoal);
    CDcAttach::Detach(memory);
    CDcAttach::Detach(window);
}
BENCHMARK(BitBltBackBuffer)->Arg(0)->Arg(16)->Arg(32)->Arg(2048)->Unit(benchmark::kMillisecond);

// Anti-aliased price lines of 2,000 points, 1.5 pixels wide.
void AntiAliasedLines(benchmark::State& state)
{
    std::vector<Gdiplus::PointF> points;
    Sequence random;
    Gdiplus::REAL y = 500;
    for (int i = 0; i < 2000; ++i)
    {
        points.emplace_back(static_cast<Gdiplus::REAL>(i) * 0.9f, y);
        y = std::clamp(y + static_cast<Gdiplus::REAL>(random.Next(11) - 5) * 0.7f, 100.0f, 1000.0f);
    }
    std::vector<QPointF> qpoints;
    for (const auto& p : points)
        qpoints.emplace_back(p.X, p.Y);
    Compare(
        state,
        [&](QImage& image)
        {
            OnDc(image,
                 [&](CDC& dc)
                 {
                     Gdiplus::Graphics graphics(&dc);
                     graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
                     Gdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 200), 1.5f);
                     graphics.DrawLines(&pen, points.data(), static_cast<Gdiplus::INT>(points.size()));
                 });
        },
        [&](QImage& image)
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(0.5, 0.5); // pixel centres on whole coordinates, as the anti-aliased subset has them
            QPen pen(QColor(0, 0, 200), 1.5);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.drawPolyline(qpoints.data(), static_cast<int>(qpoints.size()));
        });
}
BENCHMARK(AntiAliasedLines)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace platformbench
