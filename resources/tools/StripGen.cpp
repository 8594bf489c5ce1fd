// Draws the visual manager's picture strips and writes them as PNG files.
//
//   StripGen <strips file> <output folder>
//
// Each line of the strips file makes one PNG "<id>.png": a strip of pictures
// of one size stacked top to bottom, drawn by the kind named on the line with
// the colours that follow it (#RRGGBB or #AARRGGBB):
//   <id> face <w> <h>  6 x (border top bottom)       push-button faces
//   <id> check <w> <h> border fill hover-border disabled-border disabled-fill mark disabled-mark
//   <id> radio <w> <h> (the same seven colours)
//   <id> caption <symbol> <w> <h> 5 x (background symbol-colour)
//   <id> group <w> <h> symbol-colour 7 x face
//   <id> throbber <w> <h> <frames> dot-colour
// Caption symbols: close, maximize, restore, minimize, float, dock, toggleoff, toggleon.
// Text after ';' is a comment. The same file always gives the same bytes.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Defaults to transparent black, so canvas pixels that no shape touches stay fully transparent in
// the PNG. Colour channels are not multiplied by alpha; Blend does that weighting itself.
struct Rgba
{
    double r = 0, g = 0, b = 0, a = 0; // 0..1, straight alpha
};

// Ends the whole program with status 1. Because it never returns, Draw can finish with a call to
// it instead of a return value.
[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    std::cerr << where << ": " << what << "\n";
    std::exit(1);
}

// The length alone selects the form: seven characters give an opaque colour, nine carry alpha in
// front. For example #80FF0000 gives a = 128/255, about 0.5, with r = 1 and g = b = 0.
Rgba ParseColor(const std::string& text, const std::string& where)
{
    if (text.size() != 7 && text.size() != 9)
        Fail(where, "bad colour " + text);
    if (text[0] != '#')
        Fail(where, "bad colour " + text);
    // Blue always lands in the lowest byte, so the same shifts for red, green and blue serve both
    // forms.
    const unsigned long v = std::stoul(text.substr(1), nullptr, 16);
    Rgba c;
    c.a = text.size() == 9 ? ((v >> 24) & 0xFF) / 255.0 : 1.0;
    c.r = ((v >> 16) & 0xFF) / 255.0;
    c.g = ((v >> 8) & 0xFF) / 255.0;
    c.b = (v & 0xFF) / 255.0;
    return c;
}

// An RGBA canvas; shapes are drawn with 4 x 4 samples per pixel.
class Canvas
{
public:
    Canvas(int width, int height)
        : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width * height))
    {
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Paints `color` wherever `inside` holds, at pixel offset (ox, oy).
    void Fill(int ox, int oy, int w, int h, const Rgba& color,
              const std::function<bool(double, double)>& inside)
    {
        // The shape sees coordinates local to its picture and only the blend adds the offset, so
        // one shape can be repeated down the strip. Points outside w x h are never sampled, which
        // keeps a shape from spilling into the neighbouring picture.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                int hits = 0;
                // Samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel, so edges on whole coordinates
                // stay sharp. An upright edge at x = 2.5 catches two of four columns in pixel 2: 8
                // hits, coverage 0.5.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
                if (hits > 0)
                    Blend(ox + x, oy + y, color, hits / 16.0);
            }
    }
    const std::vector<Rgba>& Pixels() const { return m_pixels; }

private:
    // Source-over blending for straight alpha, with coverage scaling the source alpha.
    // Half-covered opaque white over opaque black gives a = 0.5, out = 1 and grey 0.5.
    void Blend(int x, int y, Rgba c, double coverage)
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return;
        Rgba& d = m_pixels[static_cast<size_t>(y * m_width + x)];
        const double a = c.a * coverage;
        const double out = a + d.a * (1 - a);
        // Nothing visible on a transparent pixel would otherwise divide by zero below.
        if (out <= 0)
            return;
        // Each colour is weighted by its alpha and divided by the combined alpha to return to
        // straight form. On an empty pixel d.a is 0, so the result is exactly the colour of c.
        d.r = (c.r * a + d.r * d.a * (1 - a)) / out;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / out;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / out;
        // Stored last, because the three channel lines above still need the old alpha.
        d.a = out;
    }
    int m_width;
    int m_height;
    std::vector<Rgba> m_pixels;
};

using Shape = std::function<bool(double, double)>;

// Half-open on both axes, so two rectangles sharing an edge never both claim the same sample.
Shape Rect(double x0, double y0, double x1, double y1)
{
    return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

// Moves the sample to the nearest point of the rectangle shrunk by r and accepts it within
// distance r, which rounds only the corners. Both sides must be at least 2 * r long, since
// std::clamp needs its lower bound not above the upper one.
Shape RoundRect(double x0, double y0, double x1, double y1, double r)
{
    return [=](double x, double y)
    {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        const double cx = std::clamp(x, x0 + r, x1 - r);
        const double cy = std::clamp(y, y0 + r, y1 - r);
        return std::hypot(x - cx, y - cy) <= r;
    };
}

Shape Circle(double cx, double cy, double r)
{
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= r; };
}

// Measures the distance to the nearest point of the segment. Clamping t to 0..1 gives round ends,
// and a zero-length segment becomes a disc of diameter w.
Shape Stroke(double x0, double y0, double x1, double y1, double w)
{
    return [=](double x, double y)
    {
        const double dx = x1 - x0, dy = y1 - y0;
        const double l2 = dx * dx + dy * dy;
        const double t = l2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w / 2;
    };
}

// Even-odd test: counts the edges crossed by a ray going right from the sample; an odd count means
// inside. The points are captured by value, so the shape outlives the caller's list.
Shape Polygon(std::vector<std::pair<double, double>> points)
{
    return [points](double x, double y)
    {
        bool inside = false;
        // j trails i and starts at the last point, so the closing edge is tested without repeating
        // the first point.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // The first comparison passes only for edges that straddle y, so horizontal edges are
            // skipped and yj - yi cannot be zero in the division.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    };
}

// Both shapes are copied into the result, so temporaries may be passed in. Outlines and rings are
// made this way, as an outer shape minus an inner one.
Shape Minus(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

Rgba Mix(const Rgba& a, const Rgba& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A push-button face: a one-pixel rounded border and a vertical gradient.
void DrawFace(Canvas& c, int oy, int w, int h, const Rgba& border, const Rgba& top, const Rgba& bottom)
{
    // Fills the inner rows one at a time. The first has t = 0 and the last t = 1; with h = 23, row
    // 11 gives 10 / 20 = 0.5. At h = 3 there is one inner row, and the test avoids 0 / 0.
    for (int y = 1; y < h - 1; ++y)
        c.Fill(0, oy + y, w, 1, Mix(top, bottom, h > 3 ? (y - 1.0) / (h - 3.0) : 0),
               [&](double x, double) { return x >= 1 && x < w - 1; });
    // Removing the inner rectangle leaves a ring one pixel wide. The radius softens the corners:
    // only 3 of 16 samples of the top left pixel are covered.
    c.Fill(0, oy, w, h, border, Minus(RoundRect(0, 0, w, h, 2.5), Rect(1, 1, w - 1, h - 1)));
}

// Laid out on a grid of 13 units scaled by the width, so w = 26 doubles every coordinate. The two
// strokes share the point (5.5, 9), where their round ends close the joint.
void DrawCheckMark(Canvas& c, int oy, int w, int h, const Rgba& mark)
{
    const double s = w / 13.0;
    c.Fill(0, oy, w, h, mark, Stroke(3 * s, 6.5 * s, 5.5 * s, 9 * s, 1.8 * s));
    c.Fill(0, oy, w, h, mark, Stroke(5.5 * s, 9 * s, 10 * s, 3.5 * s, 1.8 * s));
}

// Symbols have fixed pixel sizes and do not grow with the button; w and h only move the centre and
// clip the drawing.
void DrawCaptionSymbol(Canvas& c, int oy, int w, int h, const std::string& symbol, const Rgba& fg)
{
    // Even sizes put the centre on a whole pixel and keep rectangle edges sharp. An odd width such
    // as 27 gives cx = 13.5, and upright edges then cover half pixels.
    const double cx = w / 2.0;
    const double cy = h / 2.0 + 1;
    if (symbol == "close")
    {
        c.Fill(0, oy, w, h, fg, Stroke(cx - 4, cy - 4, cx + 4, cy + 4, 1.4));
        c.Fill(0, oy, w, h, fg, Stroke(cx + 4, cy - 4, cx - 4, cy + 4, 1.4));
    }
    else if (symbol == "maximize")
    {
        // The inner cut starts two pixels below the top but one pixel in from the other sides,
        // giving a thicker title edge.
        c.Fill(0, oy, w, h, fg,
               Minus(Rect(cx - 5, cy - 4, cx + 5, cy + 5), Rect(cx - 4, cy - 2, cx + 4, cy + 4)));
    }
    else if (symbol == "restore")
    {
        // The rear window comes first; the front one has the same size, four pixels left and three
        // down.
        c.Fill(0, oy, w, h, fg,
               Minus(Rect(cx - 2, cy - 5, cx + 6, cy + 2), Rect(cx - 1, cy - 3, cx + 5, cy + 1)));
        c.Fill(0, oy, w, h, fg,
               Minus(Rect(cx - 6, cy - 2, cx + 2, cy + 5), Rect(cx - 5, cy, cx + 1, cy + 4)));
    }
    else if (symbol == "minimize")
    {
        c.Fill(0, oy, w, h, fg, Rect(cx - 5, cy + 3, cx + 5, cy + 5));
    }
    else if (symbol == "float" || symbol == "dock")
    {
        // A window with an arrow leaving it (float) or entering it (dock), inside the button's
        // left inset (18 pixels): the caption writes "Float" or "Dock" to the right of it.
        const double gx = 9;
        c.Fill(0, oy, w, h, fg,
               Minus(Rect(gx - 8, cy - 4, gx + 2, cy + 4), Rect(gx - 7, cy - 2, gx + 1, cy + 3)));
        // The shaft runs between x = 6 and x = 17, which stays inside the 18-pixel inset; the two
        // symbols differ only in direction.
        const double from = symbol == "float" ? gx - 3 : gx + 8;
        const double to = symbol == "float" ? gx + 8 : gx - 3;
        c.Fill(0, oy, w, h, fg, Stroke(from, cy, to, cy, 1.6));
        // dir points from the tip back along the shaft. For float the tip is at 17 and the base of
        // the head at 13; for dock they are at 6 and 10.
        const double dir = to > from ? -1 : 1;
        c.Fill(0, oy, w, h, fg, Polygon({{to, cy}, {to + 4 * dir, cy - 3.5}, {to + 4 * dir, cy + 3.5}}));
    }
    else if (symbol == "toggleoff" || symbol == "toggleon")
    {
        // The radius is half the height, so the outline has half-round ends and a wall one pixel
        // thick. The knob then sits four pixels right of centre for on, left for off.
        c.Fill(0, oy, w, h, fg,
               Minus(RoundRect(cx - 8, cy - 4, cx + 8, cy + 4, 4),
                     RoundRect(cx - 7, cy - 3, cx + 7, cy + 3, 3)));
        c.Fill(0, oy, w, h, fg, Circle(symbol == "toggleon" ? cx + 4 : cx - 4, cy, 2.5));
    }
    else
    {
        Fail("caption", "unknown symbol " + symbol);
    }
}

// Covers everything from `from` to the current end, so it must run right after the chunk's last
// data byte. The sum is taken before the buffer grows.
void Crc(std::vector<std::uint8_t>& out, size_t from)
{
    const uLong crc = crc32(0, out.data() + from, static_cast<uInt>(out.size() - from));
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

void U32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The length counts the data only, while the checksum covers type and data; that is why `from` is
// taken after the length is written.
void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    U32(out, static_cast<std::uint32_t>(data.size()));
    const size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Crc(out, from);
}

// Builds the scanlines, packs them as one zlib stream and wraps them in chunks. PNG also stores
// straight alpha, so the pixels need no conversion.
std::vector<std::uint8_t> Png(const Canvas& c)
{
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < c.Height(); ++y)
    {
        // Each row has its own filter byte, so a strip of 13 x 78 takes 78 * (1 + 52) = 4134 raw
        // bytes.
        raw.push_back(0); // no filter
        for (int x = 0; x < c.Width(); ++x)
        {
            const Rgba& p = c.Pixels()[static_cast<size_t>(y * c.Width() + x)];
            for (double v : {p.r, p.g, p.b, p.a})
                raw.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
        }
    }
    // The worst-case size makes the buffer large enough. compress2 then puts the real length in
    // size, and the resize below drops the unused tail from the chunk.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        Fail("png", "compression failed");
    packed.resize(size);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    U32(header, static_cast<std::uint32_t>(c.Width()));
    U32(header, static_cast<std::uint32_t>(c.Height()));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

// Reads to the end of the line, so every other field must be taken from the stream first. Too many
// colours fail just like too few.
std::vector<Rgba> Colors(std::istringstream& in, size_t count, const std::string& where)
{
    std::vector<Rgba> colors;
    std::string word;
    while (in >> word)
        colors.push_back(ParseColor(word, where));
    if (colors.size() != count)
        Fail(where, "expected " + std::to_string(count) + " colours");
    return colors;
}

Canvas Draw(std::istringstream& in, const std::string& kind, const std::string& where)
{
    std::string symbol;
    // The symbol is read for captions only; for other kinds the next word is already the width.
    if (kind == "caption" && !(in >> symbol))
        Fail(where, "caption needs a symbol");
    int w = 0, h = 0;
    // The limits also keep the pixel count small: the largest strip is 256 * 256 * 64 pixels, well
    // within an int.
    if (!(in >> w >> h) || w <= 0 || h <= 0 || w > 256 || h > 256)
        Fail(where, "bad picture size");
    if (kind == "face")
    {
        const auto c = Colors(in, 18, where);
        Canvas canvas(w, h * 6);
        // Each picture takes three consecutive colours; picture 2 uses c[6], c[7] and c[8].
        for (int i = 0; i < 6; ++i)
            DrawFace(canvas, h * i, w, h, c[3 * i], c[3 * i + 1], c[3 * i + 2]);
        return canvas;
    }
    if (kind == "check" || kind == "radio")
    {
        const auto c = Colors(in, 7, where);
        Canvas canvas(w, h * 6);
        for (int i = 0; i < 6; ++i)
        {
            // The first three pictures are unchecked and the last three checked, each in the same
            // order of states. Picture 5 is therefore checked and disabled.
            const bool checked = i >= 3;
            const int state = i % 3; // 0 normal, 1 hovered, 2 disabled
            // Hovering changes only the border, while disabling also changes the fill and the
            // mark.
            const Rgba border = state == 1 ? c[2] : state == 2 ? c[3] : c[0];
            const Rgba fill = state == 2 ? c[4] : c[1];
            const Rgba mark = state == 2 ? c[6] : c[5];
            const int oy = h * i;
            if (kind == "check")
            {
                canvas.Fill(0, oy, w, h, fill, Rect(0, 0, w, h));
                canvas.Fill(0, oy, w, h, border, Minus(Rect(0, 0, w, h), Rect(1, 1, w - 1, h - 1)));
                if (checked)
                    DrawCheckMark(canvas, oy, w, h, mark);
            }
            else
            {
                // The ring is what remains of the border disc after the smaller fill disc is
                // painted over it, so the order matters. At w = 13 the radii are 6.3 and 5.3.
                canvas.Fill(0, oy, w, h, border, Circle(w / 2.0, h / 2.0, w / 2.0 - 0.2));
                canvas.Fill(0, oy, w, h, fill, Circle(w / 2.0, h / 2.0, w / 2.0 - 1.2));
                if (checked)
                    canvas.Fill(0, oy, w, h, mark, Circle(w / 2.0, h / 2.0, w / 4.5));
            }
        }
        return canvas;
    }
    if (kind == "caption")
    {
        const auto c = Colors(in, 10, where);
        Canvas canvas(w, h * 5);
        for (int i = 0; i < 5; ++i)
        {
            // Colours come in pairs, and the background must be painted before the symbol it lies
            // under.
            canvas.Fill(0, h * i, w, h, c[2 * i], Rect(0, 0, w, h));
            DrawCaptionSymbol(canvas, h * i, w, h, symbol, c[2 * i + 1]);
        }
        return canvas;
    }
    if (kind == "group")
    {
        const auto c = Colors(in, 8, where);
        Canvas canvas(w, h * 7);
        for (int i = 0; i < 7; ++i)
        {
            // The link group's colour as a chip, with a link of two rings.
            canvas.Fill(0, h * i, w, h, c[1 + i], RoundRect(w - 22, 4, w - 4, h - 3, 2));
            // Positions count from the right edge. The rings span w - 20 to w - 6, two pixels
            // inside the chip on either side, and overlap by two pixels to look linked.
            canvas.Fill(0, h * i, w, h, c[0],
                        Minus(Circle(w - 16, h / 2.0, 4), Circle(w - 16, h / 2.0, 2.6)));
            canvas.Fill(0, h * i, w, h, c[0],
                        Minus(Circle(w - 10, h / 2.0, 4), Circle(w - 10, h / 2.0, 2.6)));
        }
        return canvas;
    }
    if (kind == "throbber")
    {
        int frames = 0;
        if (!(in >> frames) || frames <= 0 || frames > 64)
            Fail(where, "bad frame count");
        const auto c = Colors(in, 1, where);
        Canvas canvas(w, h * frames);
        for (int f = 0; f < frames; ++f)
            for (int d = 0; d < 8; ++d)
            {
                // Eight dots round a circle; the lead dot of each frame is the darkest.
                const double angle = 2 * std::numbers::pi * d / 8;
                Rgba dot = c[0];
                // The double modulo brings the distance from the lead dot into 0..7 even when d <
                // f: d = 0, f = 1 gives 7. The lead dot keeps its full alpha, distance 1 gets 0.25
                // + 0.75 * 0.7 = 0.775 and distance 7 gets 0.325. The pattern repeats every eight
                // frames.
                dot.a *=
                    0.25 + 0.75 * (((d - f) % 8 + 8) % 8 == 0 ? 1.0 : ((8 - ((d - f) % 8 + 8) % 8) / 10.0));
                canvas.Fill(0, h * f, w, h, dot,
                            Circle(w / 2.0 + std::cos(angle) * w * 0.35, h / 2.0 + std::sin(angle) * h * 0.35,
                                   w * 0.09));
            }
        return canvas;
    }
    Fail(where, "unknown kind " + kind);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: StripGen <strips file> <output folder>\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file)
        Fail(argv[1], "cannot be read");
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
    {
        const std::string where = std::string(argv[1]) + ":" + std::to_string(number);
        // Without a ';' find returns npos and the whole line is kept. Blank and comment lines are
        // skipped below but still counted, so messages show the true line number.
        line = line.substr(0, line.find(';'));
        std::istringstream in(line);
        std::string id;
        std::string kind;
        if (!(in >> id))
            continue;
        if (!(in >> kind))
            Fail(where, "expected: <id> <kind> ...");
        const Canvas canvas = Draw(in, kind, where);
        const auto png = Png(canvas);
        // The folder must already exist, as the stream does not create it. A repeated id replaces
        // the earlier picture, and binary mode keeps newline bytes unchanged.
        std::ofstream out(std::string(argv[2]) + "/" + id + ".png", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // Also catches a failed open, since writing to an unopened stream sets its error state.
        // Pictures from earlier lines stay on disk.
        if (!out)
            Fail(where, "cannot write the picture");
    }
    return 0;
}
