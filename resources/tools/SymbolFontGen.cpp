// Builds a TrueType symbol font from the program's glyph outlines.
//
//   SymbolFontGen <shapes file> <map file> <output .ttf>
//
// The shapes file names outlines drawn on a 16 x 16 grid (y downwards, the
// em square from the ascent line at y 0 to the descent line at y 16, the
// baseline at y 14); the map file gives the face name and which shape each
// character code shows. Primitives, in grid units (decimals allowed):
//   rect x0 y0 x1 y1          filled rectangle
//   frame x0 y0 x1 y1 w       rectangle outline w wide
//   poly x y x y ...          filled polygon
//   line x0 y0 x1 y1 w        stroke w wide
//   disc cx cy r              filled circle
//   ring cx cy r w            circle outline w wide
//   hole x y x y ...          polygon cut out of what the shape fills
// Everything is written in a fixed order with fixed dates, so the same
// sources always give the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kUnitsPerEm = 1024;
// One grid cell is 64 font units, so whole grid coordinates, and fractions down to 1/64, convert
// without rounding.
constexpr int kCell = kUnitsPerEm / 16;
// 896 units above the baseline and 128 below add up to the full em of 1024.
constexpr int kAscent = 14 * kCell;
constexpr int kDescent = 2 * kCell;

struct Point
{
    int x;
    int y;
};
using Contour = std::vector<Point>;

// Contours are stored already oriented, because their winding direction alone tells a filled area
// from a hole.
struct Glyph
{
    std::vector<Contour> contours;
};

// Grid to font units: x right, y up from the baseline.
Point ToFont(double gx, double gy)
{
    // Grid point (2, 2) becomes (128, 768), a point on the baseline such as (14, 14) becomes (896,
    // 0), and grid y 16 ends at -128.
    return {static_cast<int>(std::lround(gx * kCell)), static_cast<int>(std::lround(kAscent - gy * kCell))};
}

// Shoelace sum over the edges, with the modulo supplying the closing edge. With y up, a positive
// result means counter-clockwise.
double SignedArea(const Contour& c)
{
    double area = 0;
    for (size_t i = 0; i < c.size(); ++i)
    {
        const Point& a = c[i];
        const Point& b = c[(i + 1) % c.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return area / 2;
}

// Filled contours run clockwise (negative area with y up), holes the other way.
Contour Oriented(Contour c, bool filled)
{
    // Reversing the points flips the sign of the area but not the outline. The measuring happens
    // in font units, after the y flip, so the order in which the shapes file lists points does not
    // matter.
    const double area = SignedArea(c);
    if ((filled && area > 0) || (!filled && area < 0))
        std::reverse(c.begin(), c.end());
    return c;
}

// Takes the values as x, y pairs and leaves the contour open: the first point is not repeated,
// because the font format closes contours itself.
Contour Polygon(const std::vector<double>& xy)
{
    Contour c;
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        c.push_back(ToFont(xy[i], xy[i + 1]));
    return c;
}

// Approximates the circle with straight sides, since GlyphData marks each point as lying on the
// curve. At radius 4 the sides stray at most about 1.2 font units from the true circle.
Contour Circle(double cx, double cy, double r)
{
    constexpr int kSides = 32;
    std::vector<double> xy;
    for (int i = 0; i < kSides; ++i)
    {
        const double a = 2 * std::numbers::pi * i / kSides;
        xy.push_back(cx + r * std::cos(a));
        xy.push_back(cy + r * std::sin(a));
    }
    return Polygon(xy);
}

// Makes a four-cornered contour with square ends that stop exactly at the given points.
Contour Stroke(double x0, double y0, double x1, double y1, double w)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    // A zero-length line has no direction to divide by, so it becomes a square of side w centred
    // on the point.
    if (length == 0)
        return Polygon(
            {x0 - w / 2, y0 - w / 2, x0 + w / 2, y0 - w / 2, x0 + w / 2, y0 + w / 2, x0 - w / 2, y0 + w / 2});
    // The normal, scaled to half the width. A line from (2, 8) to (14, 8) with w = 2 gives an
    // offset of one cell, and so corners at y 9 and y 7.
    const double nx = -dy / length * w / 2;
    const double ny = dx / length * w / 2;
    return Polygon({x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny});
}

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    std::cerr << where << ": " << what << "\n";
    std::exit(1);
}

std::vector<double> Numbers(std::istringstream& in)
{
    std::vector<double> values;
    double v = 0;
    while (in >> v)
        values.push_back(v);
    return values;
}

// Turns one primitive into one or two oriented contours and appends them, so a shape grows line by
// line. BuildFont uses the same route for its built-in box.
void AddPrimitive(Glyph& glyph, const std::string& op, const std::vector<double>& v, const std::string& where)
{
    // Must be called before v is indexed; it ends the program unless the count is exact.
    auto need = [&](size_t n)
    {
        if (v.size() != n)
            Fail(where, op + " takes " + std::to_string(n) + " numbers");
    };
    if (op == "rect")
    {
        need(4);
        glyph.contours.push_back(Oriented(Polygon({v[0], v[1], v[2], v[1], v[2], v[3], v[0], v[3]}), true));
    }
    else if (op == "frame")
    {
        need(5);
        const double w = v[4];
        glyph.contours.push_back(Oriented(Polygon({v[0], v[1], v[2], v[1], v[2], v[3], v[0], v[3]}), true));
        // The inner outline is inset by w on each side and wound the other way, which makes it a
        // hole. A frame 2 2 14 14 1 is cut open from 3 to 13.
        glyph.contours.push_back(Oriented(
            Polygon({v[0] + w, v[1] + w, v[2] - w, v[1] + w, v[2] - w, v[3] - w, v[0] + w, v[3] - w}),
            false));
    }
    else if (op == "poly" || op == "hole")
    {
        if (v.size() < 6 || v.size() % 2 != 0)
            Fail(where, op + " takes at least three points");
        // The two differ only in winding. A hole contributes one opposite turn, so it clears an
        // area covered by a single filled contour, wherever it stands in the shape.
        glyph.contours.push_back(Oriented(Polygon(v), op == "poly"));
    }
    else if (op == "line")
    {
        need(5);
        glyph.contours.push_back(Oriented(Stroke(v[0], v[1], v[2], v[3], v[4]), true));
    }
    else if (op == "disc")
    {
        need(3);
        glyph.contours.push_back(Oriented(Circle(v[0], v[1], v[2]), true));
    }
    else if (op == "ring")
    {
        need(4);
        glyph.contours.push_back(Oriented(Circle(v[0], v[1], v[2]), true));
        // The wall grows inwards from r: the outer radius is r and the inner one r - w.
        glyph.contours.push_back(Oriented(Circle(v[0], v[1], v[2] - v[3]), false));
    }
    else
    {
        Fail(where, "unknown primitive " + op);
    }
}

std::map<std::string, Glyph> ReadShapes(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        Fail(path, "cannot be read");
    std::map<std::string, Glyph> shapes;
    // Carries the open shape from line to line. Later insertions do not invalidate it, because
    // std::map never moves its elements.
    Glyph* current = nullptr;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
    {
        const std::string where = path + ":" + std::to_string(number);
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        if (word == "shape")
        {
            std::string name;
            // The name is read first and then checked, so both a missing name and a repeated one
            // end here.
            if (!(in >> name) || shapes.count(name) != 0)
                Fail(where, "a shape needs a new name");
            // The entry is created at once, so a shape with no primitives is valid and becomes an
            // empty glyph.
            current = &shapes[name];
        }
        else if (current == nullptr)
        {
            Fail(where, "primitive outside a shape");
        }
        else
        {
            AddPrimitive(*current, word, Numbers(in), where);
        }
    }
    return shapes;
}

// The codes are kept in ascending order by the map. CmapTable depends on that order, and BuildFont
// takes the last entry as the highest code.
struct FontMap
{
    std::string face;
    std::map<int, std::string> codes; // character code -> shape name
};

FontMap ReadMap(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        Fail(path, "cannot be read");
    FontMap map;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
    {
        const std::string where = path + ":" + std::to_string(number);
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        // The face name is a single word, since reading stops at white space. A later face line
        // replaces an earlier one.
        if (word == "face")
        {
            in >> map.face;
            continue;
        }
        std::string shape;
        if (!(in >> shape))
            Fail(where, "expected: <code> <shape>");
        // Base 0 lets the prefix choose the notation: 65, 0x41 and 0101 all mean the same code.
        const int code = static_cast<int>(std::stol(word, nullptr, 0));
        // 0x20 is excluded because BuildFont maps the space itself; accepting it here would give
        // the code two entries.
        if (code < 0x21 || code > 0xFF || map.codes.count(code) != 0)
            Fail(where, "codes are unique and lie in 0x21..0xFF");
        map.codes[code] = shape;
    }
    if (map.face.empty())
        Fail(path, "no face name");
    return map;
}

// Big-endian byte buffer.
struct Bytes
{
    std::vector<std::uint8_t> data;
    void U8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
    // The high byte goes first; U8 keeps only the low eight bits of what it is given.
    void U16(unsigned v)
    {
        U8(v >> 8);
        U8(v & 0xFF);
    }
    // Negative values are written in two's complement: -128 becomes FF 80.
    void S16(int v) { U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
    void U32(std::uint32_t v)
    {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Tag(const char* tag) { data.insert(data.end(), tag, tag + 4); }
    void Zeros(size_t n) { data.insert(data.end(), n, 0); }
    void Append(const Bytes& other) { data.insert(data.end(), other.data.begin(), other.data.end()); }
    void Pad4()
    {
        while (data.size() % 4 != 0)
            U8(0);
    }
    size_t Size() const { return data.size(); }
};

// Adds big-endian 32-bit words, wrapping at 32 bits. Missing bytes of the last word count as zero,
// so a table gives the same sum with or without its padding.
std::uint32_t Checksum(const std::vector<std::uint8_t>& bytes, size_t begin, size_t length)
{
    std::uint32_t sum = 0;
    for (size_t i = 0; i < (length + 3) / 4; ++i)
    {
        std::uint32_t word = 0;
        for (size_t b = 0; b < 4; ++b)
        {
            const size_t at = begin + i * 4 + b;
            word = (word << 8) | (at < begin + length ? bytes[at] : 0);
        }
        sum += word;
    }
    return sum;
}

struct Box
{
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Starts from an inverted box so that the first point sets all four sides. A glyph without
// contours gets zeros instead, which BuildFont can write as its left bearing.
Box BoundsOf(const Glyph& g)
{
    Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const Contour& c : g.contours)
        for (const Point& p : c)
        {
            b.xMin = std::min(b.xMin, p.x);
            b.yMin = std::min(b.yMin, p.y);
            b.xMax = std::max(b.xMax, p.x);
            b.yMax = std::max(b.yMax, p.y);
        }
    if (g.contours.empty())
        b = Box{};
    return b;
}

// Writes the box, the contour ends, the flags, then all x and all y deltas. An empty glyph yields
// no bytes, so its two neighbouring loca offsets are equal, which marks it as blank.
Bytes GlyphData(const Glyph& g)
{
    Bytes out;
    if (g.contours.empty())
        return out;
    const Box b = BoundsOf(g);
    out.S16(static_cast<int>(g.contours.size()));
    out.S16(b.xMin);
    out.S16(b.yMin);
    out.S16(b.xMax);
    out.S16(b.yMax);
    // The format wants the index of each contour's last point, hence the start at -1: two contours
    // of four points give 3 and 7.
    int end = -1;
    for (const Contour& c : g.contours)
    {
        end += static_cast<int>(c.size());
        out.U16(static_cast<unsigned>(end));
    }
    out.U16(0); // no instructions
    for (const Contour& c : g.contours)
        for (size_t i = 0; i < c.size(); ++i)
            out.U8(0x01); // on the curve; coordinates as 16-bit deltas
    // The first delta counts from the origin and later ones from the previous point. It is not
    // reset between contours, because the format treats all points of a glyph as one run.
    Point last{0, 0};
    for (const Contour& c : g.contours)
        for (const Point& p : c)
        {
            out.S16(p.x - last.x);
            last.x = p.x;
        }
    for (const Contour& c : g.contours)
        for (const Point& p : c)
        {
            out.S16(p.y - last.y);
            last.y = p.y;
        }
    // Keeps every glyph on a four-byte boundary; the offsets in loca include this padding.
    out.Pad4();
    return out;
}

void NameRecord(Bytes& records, Bytes& strings, int platform, int encoding, int language, int id,
                const std::string& text)
{
    Bytes encoded;
    for (unsigned char ch : text)
    {
        // Platform 3 stores 16-bit units, so each byte is widened: 'A' becomes 00 41. Platform 1
        // keeps single bytes.
        if (platform == 3)
            encoded.U16(ch);
        else
            encoded.U8(ch);
    }
    records.U16(static_cast<unsigned>(platform));
    records.U16(static_cast<unsigned>(encoding));
    records.U16(static_cast<unsigned>(language));
    records.U16(static_cast<unsigned>(id));
    records.U16(static_cast<unsigned>(encoded.Size()));
    // The offset of this text is the size of the strings so far, so the text may be appended only
    // after this line.
    records.U16(static_cast<unsigned>(strings.Size()));
    strings.Append(encoded);
}

// Writes each name once per platform. Platform 1 goes before platform 3, with ids rising within
// each, because the format requires sorted records.
Bytes NameTable(const std::string& face)
{
    const std::pair<int, std::string> names[] = {{1, face}, {2, "Regular"},     {3, face + " Regular"},
                                                 {4, face}, {5, "Version 1.0"}, {6, face}};
    Bytes records;
    Bytes strings;
    int count = 0;
    for (const auto& [id, text] : names)
        NameRecord(records, strings, 1, 0, 0, id, text), ++count;
    for (const auto& [id, text] : names)
        NameRecord(records, strings, 3, 1, 0x409, id, text), ++count;
    Bytes table;
    table.U16(0);
    table.U16(static_cast<unsigned>(count));
    // The strings follow the 6-byte header and the records; twelve records of 12 bytes put them at
    // offset 150.
    table.U16(static_cast<unsigned>(6 + records.Size()));
    table.Append(records);
    table.Append(strings);
    return table;
}

// Writes a format 4 table with one segment per code plus the closing 0xFFFF segment. The codes
// must arrive in ascending order, since readers search the segments.
Bytes CmapTable(const std::vector<std::pair<int, int>>& codeToGlyph)
{
    const int segments = static_cast<int>(codeToGlyph.size()) + 1;
    int searchRange = 2;
    int entrySelector = 0;
    // Finds the largest power of two not above the segment count, times two. Six segments give
    // searchRange 8, entrySelector 2 and a remainder of 12 - 8 = 4.
    while (searchRange * 2 <= segments * 2)
        searchRange *= 2, ++entrySelector;
    Bytes sub;
    sub.U16(4);
    // 16 fixed bytes plus four 2-byte arrays with one entry per segment; six segments make 64
    // bytes.
    sub.U16(static_cast<unsigned>(16 + segments * 8));
    sub.U16(0);
    sub.U16(static_cast<unsigned>(segments * 2));
    sub.U16(static_cast<unsigned>(searchRange));
    sub.U16(static_cast<unsigned>(entrySelector));
    sub.U16(static_cast<unsigned>(segments * 2 - searchRange));
    for (const auto& [code, glyph] : codeToGlyph)
        sub.U16(static_cast<unsigned>(code));
    sub.U16(0xFFFF);
    sub.U16(0);
    // The start codes repeat the end codes, because each segment covers a single character.
    for (const auto& [code, glyph] : codeToGlyph)
        sub.U16(static_cast<unsigned>(code));
    sub.U16(0xFFFF);
    // Readers add this delta to the code modulo 65536. Code 0x41 with glyph 2 stores 2 - 65 = -63,
    // written as FFC1.
    for (const auto& [code, glyph] : codeToGlyph)
        sub.U16(static_cast<unsigned>((glyph - code) & 0xFFFF));
    // 0xFFFF + 1 wraps to 0, so the closing segment leads to the .notdef glyph.
    sub.U16(1);
    // Zero range offsets tell readers to use the delta alone, with no glyph index array.
    for (int i = 0; i < segments; ++i)
        sub.U16(0);
    Bytes table;
    table.U16(0);
    table.U16(1);
    table.U16(3);
    table.U16(1);
    // The subtable starts after 4 header bytes and one 8-byte encoding record.
    table.U32(12);
    table.Append(sub);
    return table;
}

Bytes BuildFont(const FontMap& map, const std::map<std::string, Glyph>& shapes, const std::string& mapPath)
{
    // Glyph 0 .notdef (a box), glyph 1 space, then one glyph per mapped code.
    std::vector<Glyph> glyphs(2);
    AddPrimitive(glyphs[0], "frame", {2, 2, 14, 14, 1}, "notdef");
    // The space comes first because ReadMap accepts no code below 0x21, which keeps the whole list
    // ascending.
    std::vector<std::pair<int, int>> codeToGlyph{{0x20, 1}};
    for (const auto& [code, name] : map.codes)
    {
        const auto it = shapes.find(name);
        if (it == shapes.end())
            Fail(mapPath, "no shape named " + name);
        // Must precede the push_back, since the current size is the index the new glyph will get.
        // A shape used by two codes is stored as two glyphs.
        codeToGlyph.emplace_back(code, static_cast<int>(glyphs.size()));
        glyphs.push_back(it->second);
    }
    // Every glyph is one em wide, so the font is monospaced.
    const int advance = kUnitsPerEm;
    Bytes glyf;
    Bytes loca;
    Box fontBox{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int maxPoints = 0;
    int maxContours = 0;
    Bytes hmtx;
    for (const Glyph& g : glyphs)
    {
        // Taken before the glyph's data is appended, so it is where that glyph starts. glyf, loca
        // and hmtx grow together in this loop and stay in glyph order.
        loca.U32(static_cast<std::uint32_t>(glyf.Size()));
        glyf.Append(GlyphData(g));
        const Box b = BoundsOf(g);
        // Empty glyphs are left out, as their zero box could stretch the font's bounds. The
        // .notdef box always takes part, so the limits never stay at their starting values.
        if (!g.contours.empty())
        {
            fontBox.xMin = std::min(fontBox.xMin, b.xMin);
            fontBox.yMin = std::min(fontBox.yMin, b.yMin);
            fontBox.xMax = std::max(fontBox.xMax, b.xMax);
            fontBox.yMax = std::max(fontBox.yMax, b.yMax);
        }
        int points = 0;
        for (const Contour& c : g.contours)
            points += static_cast<int>(c.size());
        maxPoints = std::max(maxPoints, points);
        maxContours = std::max(maxContours, static_cast<int>(g.contours.size()));
        hmtx.U16(advance);
        hmtx.S16(b.xMin);
    }
    // One entry more than there are glyphs, because readers get the last glyph's length from the
    // difference to this end offset.
    loca.U32(static_cast<std::uint32_t>(glyf.Size()));
    const int numGlyphs = static_cast<int>(glyphs.size());

    Bytes head;
    head.U32(0x00010000);
    head.U32(0x00010000);
    // It has to be zero while the checksums are taken, both for this table and for the whole font.
    head.U32(0); // checksum adjustment, set last
    head.U32(0x5F0F3CF5);
    head.U16(0x000B);
    head.U16(kUnitsPerEm);
    head.Zeros(16); // created and modified: fixed, for reproducible bytes
    head.S16(fontBox.xMin);
    head.S16(fontBox.yMin);
    head.S16(fontBox.xMax);
    head.S16(fontBox.yMax);
    head.U16(0);
    head.U16(8);
    head.S16(2);
    head.S16(1); // long loca offsets
    head.S16(0);

    Bytes hhea;
    hhea.U32(0x00010000);
    hhea.S16(kAscent);
    hhea.S16(-kDescent);
    hhea.S16(0);
    hhea.U16(advance);
    hhea.S16(fontBox.xMin);
    // All advances are equal, so the smallest right bearing belongs to the glyph reaching furthest
    // right. An xMax of 896 leaves 128.
    hhea.S16(advance - fontBox.xMax);
    hhea.S16(fontBox.xMax);
    hhea.S16(1);
    hhea.S16(0);
    hhea.S16(0);
    hhea.Zeros(8);
    hhea.S16(0);
    // Each glyph has its own advance and bearing pair in hmtx, so this equals the glyph count.
    hhea.U16(static_cast<unsigned>(numGlyphs));

    Bytes maxp;
    maxp.U32(0x00010000);
    maxp.U16(static_cast<unsigned>(numGlyphs));
    maxp.U16(static_cast<unsigned>(maxPoints));
    maxp.U16(static_cast<unsigned>(maxContours));
    maxp.U16(0);
    maxp.U16(0);
    maxp.U16(2);
    maxp.Zeros(18);

    Bytes os2;
    os2.U16(3);
    os2.S16(advance);
    os2.U16(400);
    os2.U16(5);
    os2.U16(0); // installable embedding
    for (int v : {650, 700, 0, 140, 650, 700, 0, 480})
        os2.S16(v);
    os2.S16(50);
    os2.S16(300);
    os2.S16(0);
    os2.Zeros(10); // panose
    os2.U32(1);    // Basic Latin
    os2.Zeros(12);
    os2.Tag("KVCH");
    os2.U16(0x40); // regular
    os2.U16(0x20);
    os2.U16(static_cast<unsigned>(map.codes.rbegin()->first));
    os2.S16(kAscent);
    os2.S16(-kDescent);
    os2.S16(0);
    os2.U16(kAscent);
    os2.U16(kDescent);
    os2.U32(1); // Latin 1
    os2.U32(0);
    os2.S16(kAscent / 2);
    os2.S16(kAscent);
    os2.U16(0);
    os2.U16(0x20);
    os2.U16(1);

    Bytes post;
    // Version 3 stores no glyph names, so the table is only its 32-byte header.
    post.U32(0x00030000);
    post.U32(0);
    post.S16(-100);
    post.S16(50);
    post.Zeros(20);

    // The directory must be sorted by tag in byte order, where capitals come before small letters;
    // a new table has to be inserted at its sorted place.
    const std::vector<std::pair<const char*, Bytes>> tables = {{"OS/2", os2},
                                                               {"cmap", CmapTable(codeToGlyph)},
                                                               {"glyf", glyf},
                                                               {"head", head},
                                                               {"hhea", hhea},
                                                               {"hmtx", hmtx},
                                                               {"loca", loca},
                                                               {"maxp", maxp},
                                                               {"name", NameTable(map.face)},
                                                               {"post", post}};
    const int count = static_cast<int>(tables.size());
    int searchRange = 1;
    int entrySelector = 0;
    // The same search fields as in the cmap, here in units of 16-byte records: ten tables give 8 *
    // 16 = 128, selector 3 and remainder 32.
    while (searchRange * 2 <= count)
        searchRange *= 2, ++entrySelector;
    Bytes font;
    font.U32(0x00010000);
    font.U16(static_cast<unsigned>(count));
    font.U16(static_cast<unsigned>(searchRange * 16));
    font.U16(static_cast<unsigned>(entrySelector));
    font.U16(static_cast<unsigned>(count * 16 - searchRange * 16));
    // Table data begins after the 12-byte header and one 16-byte record per table, at 172 for ten
    // tables.
    size_t offset = 12 + 16 * tables.size();
    size_t headOffset = 0;
    for (const auto& [tag, table] : tables)
    {
        font.Tag(tag);
        font.U32(Checksum(table.data, 0, table.Size()));
        font.U32(static_cast<std::uint32_t>(offset));
        font.U32(static_cast<std::uint32_t>(table.Size()));
        if (std::string(tag) == "head")
            headOffset = offset;
        // The record above holds the unpadded length, while the next offset is rounded up to four:
        // 54 bytes take up 56.
        offset += (table.Size() + 3) / 4 * 4;
    }
    // Must keep the order and padding assumed by the offsets just written.
    for (const auto& [tag, table] : tables)
    {
        font.Append(table);
        font.Pad4();
    }
    // Chosen so that the finished file sums to 0xB1B0AFBA, with unsigned wrap-around. It needs the
    // complete, padded font and goes 8 bytes into head, over the zero placeholder.
    const std::uint32_t adjustment = 0xB1B0AFBAu - Checksum(font.data, 0, font.Size());
    for (int b = 0; b < 4; ++b)
        font.data[headOffset + 8 + static_cast<size_t>(b)] =
            static_cast<std::uint8_t>(adjustment >> (24 - 8 * b));
    return font;
}
} // namespace

// Both inputs are read and the font is built before the output is opened, so a bad source file
// ends the run without touching an existing font.
int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: SymbolFontGen <shapes> <map> <output.ttf>\n";
        return 2;
    }
    const auto shapes = ReadShapes(argv[1]);
    const FontMap map = ReadMap(argv[2]);
    const Bytes font = BuildFont(map, shapes, argv[2]);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(font.data.data()), static_cast<std::streamsize>(font.Size()));
    // The stream state covers a failed open as well as a failed write.
    return out ? 0 : 1;
}
