/*
 * Finds thirteen candlestick patterns in the source study's bars and marks them with shaded boxes,
 * outlines and labels. Calculate runs TestPattern for each enabled pattern and stores the hits in
 * m_hits, keyed by the bar that completes the pattern. DrawBackground and Draw walk that map
 * through ForVisibleHits and test nothing again. The pattern number ties everything together: it
 * indexes the pattern table, the enabled flags, the colours and the saved blobs, and selects the
 * case in TestPattern, so these must keep the same order.
 */
#include "studies/classic/CdlPtrn.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropCdlPtrn.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

// The position in this table is the pattern number. Moving an entry would pair saved flags and
// colours, and the cases of TestPattern, with the wrong pattern. The table is built on the first
// call and shared afterwards.
const std::array<CandlePatternInfo, kCandlePatternCount>& GetCandlePatterns()
{
    static const std::array<CandlePatternInfo, kCandlePatternCount> patterns = {{
        {"Bullish Doji", "D+", RGB(102, 153, 255), true},
        {"Bullish Engulfing", "E+", RGB(153, 255, 153), true},
        {"Hammer", "H", RGB(255, 153, 102), true},
        {"Bullish Harami", "H+", RGB(204, 153, 51), true},
        {"Morning Star", "MS", RGB(255, 204, 0), true},
        {"Continuation Up", "Cn+", RGB(204, 255, 204), true},
        {"Bearish Doji", "D-", RGB(153, 204, 204), false},
        {"Bearish Engulfing", "E-", RGB(204, 153, 255), false},
        {"Dark Cloud Cover", "DC", RGB(192, 192, 192), false},
        {"Hanging Man", "HM", RGB(255, 0, 255), false},
        {"Bearish Harami", "H-", RGB(102, 102, 204), false},
        {"Evening Star", "ES", RGB(153, 153, 102), false},
        {"Continuation Down", "Cn-", RGB(255, 153, 204), false},
    }};
    return patterns;
}

// --- CCdlPtrnProperties --------------------------------------------------------------

namespace
{
// Stores each value as four bytes, lowest first, so the blob does not depend on the machine's byte
// order. RGB(255, 204, 0) becomes the bytes 255, 204, 0, 0. kBlobSize must cover four bytes for
// each of the 13 patterns, which is 52.
template <class T>
void WriteIntBlob(CFlexiStore& store, std::int32_t tag, const std::array<T, kCandlePatternCount>& values)
{
    std::uint8_t bytes[CCdlPtrnProperties::kBlobSize];
    for (int i = 0; i < kCandlePatternCount; ++i)
    {
        const auto v = static_cast<std::uint32_t>(values[static_cast<size_t>(i)]);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    store.WriteBlob(tag, bytes, sizeof bytes);
}

// A missing or short blob returns false before anything is written, so the values already held
// stay in force. Bytes beyond the expected size are ignored.
template <class T> bool ReadIntBlob(const FlexiRecord& record, std::array<T, kCandlePatternCount>& values)
{
    std::int32_t length = 0;
    const std::uint8_t* bytes = record.GetBlob(length);
    if (bytes == nullptr || length < CCdlPtrnProperties::kBlobSize)
        return false;
    for (int i = 0; i < kCandlePatternCount; ++i)
    {
        std::uint32_t v = 0;
        // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 128 or
        // more would not fit when shifted by 24.
        for (int b = 0; b < 4; ++b)
            v |= static_cast<std::uint32_t>(bytes[i * 4 + b]) << (8 * b);
        values[static_cast<size_t>(i)] = static_cast<T>(v);
    }
    return true;
}
} // namespace

void CCdlPtrnProperties::SaveFields(CFlexiStore& store) const
{
    WriteIntBlob(store, kTagEnabled, enabled);
    WriteIntBlob(store, kTagColors, colors);
    store.WriteInt(kTagLabels, labels);
    store.WriteInt(kTagOutline, outline);
    store.WriteInt(kTagShade, shade);
}

void CCdlPtrnProperties::LoadField(const FlexiRecord& record)
{
    // Blob records end here whether or not their tag is known, so GetInt is never called on one.
    if (record.kind == CFlexiStore::kindBlob)
    {
        if (record.tag == kTagEnabled)
            ReadIntBlob(record, enabled);
        else if (record.tag == kTagColors)
            ReadIntBlob(record, colors);
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    switch (record.tag)
    {
    case kTagLabels:
        labels = record.GetInt();
        break;
    case kTagOutline:
        outline = record.GetInt();
        break;
    case kTagShade:
        shade = record.GetInt();
        break;
    default:
        break;
    }
}

void CCdlPtrnProperties::SetDefaults()
{
    outline = 1;
    shade = 1;
    labels = 0;
    for (int i = 0; i < kCandlePatternCount; ++i)
    {
        enabled[static_cast<size_t>(i)] = 1;
        colors[static_cast<size_t>(i)] = GetCandlePatterns()[static_cast<size_t>(i)].color;
    }
}

// --- the pattern tests ------------------------------------------------------------------

namespace
{
// NO_VALUE marks a bar without data. It is an ordinary number to the comparisons below, so the
// tests must rule it out before using a price.
bool Present(double v)
{
    return v != NO_VALUE;
}

// |open - close| where both are present.
class BodySeries : public COperator
{
public:
    // Keeps references only: both series must outlive this object. Being an operator itself, it
    // can be handed to CalcSMAAt to average the bodies without storing them.
    BodySeries(const COperator& open, const COperator& close) : m_open(open), m_close(close) {}
    double value(int i) const override
    {
        const double o = m_open.value(i);
        const double c = m_close.value(i);
        return Present(o) && Present(c) ? std::fabs(c - o) : NO_VALUE;
    }
    int count() const override { return m_close.count(); }

private:
    const COperator& m_open;
    const COperator& m_close;
};

// The source columns as seen by one Calculate call. The four Heikin-Ashi pointers are either all
// set or all null, and haDirection reads them unchecked. The helpers for bodies, midpoints and
// colours do not test for missing values, so callers check openClose or ohlc first. Calculate
// fills the members by position, so their order matters.
struct Candles
{
    const COperator& O;
    const COperator& H;
    const COperator& L;
    const COperator& C;
    const COperator* HO;
    const COperator* HH;
    const COperator* HL;
    const COperator* HC;
    BodySeries bodies;

    double body(int j) const { return std::fabs(C.value(j) - O.value(j)); }
    double bodyHigh(int j) const { return std::max(O.value(j), C.value(j)); }
    double bodyLow(int j) const { return std::min(O.value(j), C.value(j)); }
    double mid(int j) const { return L.value(j) + (H.value(j) - L.value(j)) * 0.5; }
    // A bar whose open equals its close is neither white nor black.
    bool white(int j) const { return C.value(j) > O.value(j); }
    bool black(int j) const { return O.value(j) > C.value(j); }
    double avgBody(int j) const { return CalcSMAAt(bodies, j, CCdlPtrn::kAveragePeriod); }
    double avgClose(int j) const { return CalcSMAAt(C, j, CCdlPtrn::kAveragePeriod); }
    bool openClose(int j) const { return Present(O.value(j)) && Present(C.value(j)); }
    bool ohlc(int j) const { return openClose(j) && Present(H.value(j)) && Present(L.value(j)); }

    // Heikin-Ashi: 1 up, -1 down, 0 neither, and 2 when a value is missing.
    int haDirection(int j) const
    {
        const double o = HO->value(j);
        const double c = HC->value(j);
        if (!Present(o) || !Present(c))
            return 2;
        // Callers can compare the result with a wanted direction directly, since 2 matches neither
        // 1 nor -1.
        return c > o ? 1 : (o > c ? -1 : 0);
    }
};

// A hit over bars first..last with the area of highest high and lowest low.
PatternHit SpanHit(const Candles& k, int pattern, int first, int last)
{
    PatternHit hit;
    hit.pattern = pattern;
    hit.firstBar = first;
    hit.lastBar = last;
    hit.high = SeriesMax(k.H, first, last);
    hit.low = SeriesMin(k.L, first, last);
    // Labels are anchored at the top of the box and stacked upwards from there.
    hit.labelPrice = hit.high;
    return hit;
}

// Takes the box straight from the two bars: highs of 12 and 13 with lows of 9 and 10 give 13 and
// 9.
PatternHit PairHit(const Candles& k, int pattern, int i)
{
    PatternHit hit;
    hit.pattern = pattern;
    hit.firstBar = i - 1;
    hit.lastBar = i;
    hit.high = std::max(k.H.value(i), k.H.value(i - 1));
    hit.low = std::min(k.L.value(i), k.L.value(i - 1));
    hit.labelPrice = hit.high;
    return hit;
}

// The box spans the Heikin-Ashi highs and lows rather than the plain ones, so it fits the candles
// the pattern was found on. The caller must have checked that these series exist.
PatternHit HeikinAshiHit(const Candles& k, int pattern, int i)
{
    PatternHit hit;
    hit.pattern = pattern;
    hit.firstBar = i - 1;
    hit.lastBar = i;
    hit.high = std::max(k.HH->value(i - 1), k.HH->value(i));
    hit.low = std::min(k.HL->value(i - 1), k.HL->value(i));
    hit.labelPrice = hit.high;
    return hit;
}

// Bar i - 1 is the doji and bar i confirms it, so the pattern is reported one bar after the doji
// itself.
bool Doji(const Candles& k, int i, bool bullish)
{
    if (!k.openClose(i - 1) || !k.openClose(i))
        return false;
    const double closeAvg = k.avgClose(i - 1);
    // The bullish form wants the doji's close below its average, the bearish form above it; a
    // close equal to the average fails both.
    if (bullish ? !(k.C.value(i - 1) < closeAvg) : !(k.C.value(i - 1) > closeAvg))
        return false;
    // The body may take up at most 5 percent of the range: with a high of 110 and a low of 100,
    // open and close may differ by 0.5.
    if (!((k.H.value(i - 1) - k.L.value(i - 1)) * 0.05 >= k.body(i - 1)))
        return false;
    // Confirmation needs both ends of the bar to move, a higher high and a higher low, or both
    // lower for the bearish form.
    if (bullish)
        return k.H.value(i) > k.H.value(i - 1) && k.L.value(i) > k.L.value(i - 1);
    return k.H.value(i) < k.H.value(i - 1) && k.L.value(i) < k.L.value(i - 1);
}

bool BullishEngulfing(const Candles& k, int i)
{
    if (!k.openClose(i - 1) || !k.openClose(i))
        return false;
    const double o = k.O.value(i), c = k.C.value(i), po = k.O.value(i - 1), pc = k.C.value(i - 1);
    // A long white body must cover a short black one while the close is still below its average.
    // One end may coincide but not both: after a bar from 11 down to 10, a bar from 10 to 11.5
    // passes the covering tests, and one from 10 to 11 does not.
    return c < k.avgClose(i) && k.white(i) && k.body(i) > k.avgBody(i) && k.black(i - 1) &&
           k.body(i - 1) < k.avgBody(i - 1) && c >= po && o <= pc && (c > po || o < pc);
}

bool BearishEngulfing(const Candles& k, int i)
{
    if (!k.openClose(i - 1) || !k.openClose(i))
        return false;
    const double o = k.O.value(i), c = k.C.value(i), po = k.O.value(i - 1), pc = k.C.value(i - 1);
    // The bullish test mirrored: a long black body covers a short white one, with the close above
    // its average.
    return c > k.avgClose(i) && k.black(i) && k.body(i) > k.avgBody(i) && k.white(i - 1) &&
           k.body(i - 1) < k.avgBody(i - 1) && c <= po && o >= pc && (c < po || o > pc);
}

// The hammer shape of bar j: a small body high in the range with a long lower shadow.
bool HammerShape(const Candles& k, int j)
{
    const double body = k.body(j);
    // With open 99, close 100, high 100.5 and low 90 the body is 1 and the midpoint 95.25. The
    // body lies above the midpoint, the lower shadow of 9 exceeds 2 and the upper shadow of 0.5 is
    // below 1, so the shape fits if the average body is larger than 1. A zero body is excluded.
    return body < k.avgBody(j) && body > 0 && k.bodyLow(j) > k.mid(j) &&
           k.bodyLow(j) - k.L.value(j) > 2 * body && k.H.value(j) - k.bodyHigh(j) < body;
}

bool Hammer(const Candles& k, int i)
{
    if (!k.ohlc(i - 1) || !k.ohlc(i) || !k.openClose(i - 2))
        return false;
    // Bar i - 1 is the hammer, and bar i must confirm it with a higher high and a higher low. Bar
    // i - 2 has no part in the shape but must be present, because the hit's box starts there.
    return HammerShape(k, i - 1) && k.C.value(i - 1) < k.avgClose(i - 1) && k.H.value(i) > k.H.value(i - 1) &&
           k.L.value(i) > k.L.value(i - 1);
}

bool HangingMan(const Candles& k, int i)
{
    // Highs and lows are not tested for presence.
    if (!k.openClose(i - 2) || !k.openClose(i - 1) || !k.openClose(i))
        return false;
    // The shape is the hammer's; the setting tells them apart. Here the close lies above its
    // average and the next bar must go lower at both ends.
    return HammerShape(k, i - 1) && k.C.value(i - 1) > k.avgClose(i - 1) && k.H.value(i) < k.H.value(i - 1) &&
           k.L.value(i) < k.L.value(i - 1);
}

bool BullishHarami(const Candles& k, int i)
{
    if (!k.openClose(i - 1) || !k.openClose(i))
        return false;
    // A short white body inside the long black one before it. The white test also guards the
    // division, because a white bar never has a zero body. The earlier body must be at least 1.3
    // times the later: 3 against 2 passes, 2.5 against 2 fails.
    return k.C.value(i) < k.avgClose(i) && k.white(i) && k.body(i) < k.avgBody(i) && k.black(i - 1) &&
           k.body(i - 1) > k.avgBody(i - 1) && k.C.value(i) <= k.O.value(i - 1) &&
           k.O.value(i) >= k.C.value(i - 1) && k.body(i - 1) / k.body(i) >= 1.3;
}

bool BearishHarami(const Candles& k, int i)
{
    if (!k.openClose(i - 1) || !k.openClose(i))
        return false;
    // The mirror case, a short black body inside a long white one; here the black test keeps the
    // divisor above zero.
    return k.C.value(i) > k.avgClose(i) && k.black(i) && k.body(i) < k.avgBody(i) && k.white(i - 1) &&
           k.body(i - 1) > k.avgBody(i - 1) && k.C.value(i) >= k.O.value(i - 1) &&
           k.O.value(i) <= k.C.value(i - 1) && k.body(i - 1) / k.body(i) >= 1.3;
}

bool MorningStar(const Candles& k, int i)
{
    if (!k.openClose(i - 2) || !k.openClose(i - 1) || !k.openClose(i))
        return false;
    // After a long black body from 20 to 15, the short middle body must lie wholly below 15, and
    // the white third bar must close above 15. The middle bar may have either colour.
    return k.black(i - 2) && k.body(i - 2) > k.avgBody(i - 2) && k.bodyLow(i - 2) > k.bodyHigh(i - 1) &&
           k.body(i - 1) < k.avgBody(i - 1) && k.white(i) && k.bodyHigh(i) > k.bodyLow(i - 2);
}

bool EveningStar(const Candles& k, int i)
{
    if (!k.openClose(i - 2) || !k.openClose(i - 1) || !k.openClose(i))
        return false;
    return k.white(i - 2) && k.body(i - 2) > k.avgBody(i - 2) && k.bodyHigh(i - 1) > k.bodyLow(i - 2) &&
           k.body(i - 1) < k.avgBody(i - 1) && k.black(i) && k.bodyHigh(i - 2) > k.bodyLow(i);
}

bool DarkCloudCover(const Candles& k, int i)
{
    if (!k.openClose(i - 1) || !k.openClose(i))
        return false;
    const double body = k.body(i - 1);
    // Both shadows of the white bar must be shorter than its body. The next bar opens above that
    // bar's high and closes in the lower half of its body: for a body from 10 to 14, the close
    // must lie between 10 and 12. This makes it a falling bar without a separate test.
    return k.C.value(i) > k.avgClose(i) && k.white(i - 1) && body > k.avgBody(i - 1) &&
           k.H.value(i - 1) - k.bodyHigh(i - 1) < body && k.bodyLow(i - 1) - k.L.value(i - 1) < body &&
           k.O.value(i) > k.H.value(i - 1) && k.C.value(i) > k.bodyLow(i - 1) &&
           k.C.value(i) < k.bodyLow(i - 1) + body * 0.5;
}

// Heikin-Ashi continuation: `dir` 1 for up (a pullback of down bars after
// an up trend), -1 for down.
bool Continuation(const Candles& k, int i, int dir)
{
    if (k.haDirection(i) != dir || k.haDirection(i - 1) != -dir)
        return false;
    // The pullback in time order, ending with bar i - 1.
    std::vector<int> pullback = {i - 1};
    // Stays -1 when the search reaches the first bar without finding the end of the pullback.
    int end = -1;
    for (int j = i - 2; j >= 0; --j)
    {
        // Bars without a value are stepped over and do not end the run; a neutral bar does end it.
        const int d = k.haDirection(j);
        if (d == 2)
            continue;
        if (d != -dir)
        {
            end = j;
            break;
        }
        // The search runs backwards, so inserting at the front keeps the list in time order for
        // the step comparison below.
        pullback.insert(pullback.begin(), j);
    }
    // A pullback of more than four bars, or one with no beginning in the data, is not a
    // continuation.
    if (end < 0 || pullback.size() > 4)
        return false;
    int against = 0;
    for (size_t p = 0; p + 1 < pullback.size(); ++p)
    {
        const int a = pullback[p];
        const int b = pullback[p + 1];
        // Lower lows in an up pullback, higher highs in a down one.
        if (dir == 1 ? k.HL->value(a) > k.HL->value(b) : k.HH->value(a) < k.HH->value(b))
            ++against;
    }
    // At most one step may push the pullback further. In an up continuation, lows of 10, 9 and 8
    // count two steps and fail, while 10, 9 and 9.5 count one and pass.
    if (against >= 2)
        return false;
    // Looks for three bars in the trend direction before the bar that ended the pullback; that bar
    // is not counted itself. A neutral or opposite bar fails at once, and running out of data
    // leaves the count below three.
    int trend = 0;
    for (int j = end - 1; j >= 0 && trend < 3; --j)
    {
        const int d = k.haDirection(j);
        if (d == 2)
            continue;
        if (d != dir)
            return false;
        ++trend;
    }
    return trend == 3;
}

// The test of one pattern at bar i, and its hit.
bool TestPattern(const Candles& k, int pattern, int i, PatternHit& hit)
{
    // The hit is written only when the result is true; on false it may still hold an earlier hit
    // and must not be used.
    switch (pattern)
    {
    case 0:
    case 6:
        if (!Doji(k, i, pattern == 0))
            return false;
        hit = PairHit(k, pattern, i);
        return true;
    case 1:
        if (!BullishEngulfing(k, i))
            return false;
        hit = PairHit(k, pattern, i);
        return true;
    // Three-bar patterns are boxed from i - 2, two-bar ones from i - 1. Draw relies on no hit
    // starting earlier than that.
    case 2:
        if (!Hammer(k, i))
            return false;
        hit = SpanHit(k, pattern, i - 2, i);
        return true;
    case 3:
        if (!BullishHarami(k, i))
            return false;
        hit = SpanHit(k, pattern, i - 1, i);
        return true;
    case 4:
        if (!MorningStar(k, i))
            return false;
        hit = SpanHit(k, pattern, i - 2, i);
        return true;
    case 5:
    case 12:
        // The null test must come first, since Continuation reads the Heikin-Ashi series without
        // checking. Testing one pointer is enough because they are set together.
        if (k.HO == nullptr || !Continuation(k, i, pattern == 5 ? 1 : -1))
            return false;
        hit = HeikinAshiHit(k, pattern, i);
        return true;
    case 7:
        if (!BearishEngulfing(k, i))
            return false;
        hit = SpanHit(k, pattern, i - 1, i);
        return true;
    case 8:
        if (!DarkCloudCover(k, i))
            return false;
        hit = SpanHit(k, pattern, i - 1, i);
        return true;
    case 9:
        if (!HangingMan(k, i))
            return false;
        hit = SpanHit(k, pattern, i - 2, i);
        return true;
    case 10:
        if (!BearishHarami(k, i))
            return false;
        hit = SpanHit(k, pattern, i - 1, i);
        return true;
    case 11:
        if (!EveningStar(k, i))
            return false;
        hit = SpanHit(k, pattern, i - 2, i);
        return true;
    default:
        return false;
    }
}
} // namespace

// --- CCdlPtrn ----------------------------------------------------------------------------

void PlaceLabelAbove(const std::vector<CRect>& placed, CRect& label)
{
    // Moving up one pixel at a time while the label meets a placed one ends
    // just above the lowest one it meets: jump there directly.
    for (;;)
    {
        const auto hit =
            std::find_if(placed.begin(), placed.end(),
                         [&](const CRect& other) { return CRect().IntersectRect(label, other); });
        if (hit == placed.end())
            return;
        // Screen y grows downwards, so this moves the label up. A label from 100 to 112 meeting
        // one from 105 to 117 shifts by -7, to 93 to 105. Touching edges do not count as an
        // overlap, so each jump clears that rectangle; the loop then looks for others met at the
        // new place.
        label.OffsetRect(0, hit->top - label.bottom);
    }
}

CCdlPtrn::CCdlPtrn(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = study_ids::kCandlePatterns;
    overlay = true;
    input.outputIndex = kClose;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kClose);
}

void CCdlPtrn::Calculate()
{
    const CField* close = input.GetSeries();
    if (close == nullptr || close->count() <= 0 || input.source->outputs.size() <= kClose)
        return;
    const FieldVector& columns = input.source->outputs;
    // These columns are optional: without them patterns 5 and 12 give no hits and the rest work as
    // usual.
    const bool heikinAshi = columns.size() > kHAClose;
    Candles candles{*columns[kOpen],
                    *columns[kHigh],
                    *columns[kLow],
                    *close,
                    heikinAshi ? columns[kHAOpen].get() : nullptr,
                    heikinAshi ? columns[kHAHigh].get() : nullptr,
                    heikinAshi ? columns[kHALow].get() : nullptr,
                    heikinAshi ? columns[kHAClose].get() : nullptr,
                    BodySeries(*columns[kOpen], *close)};
    const int a = IsComputed() ? GetLastComputed() : 0;
    // The last bar computed is judged again: ticks change it.
    m_hits.erase(m_hits.lower_bound(a), m_hits.end());
    // With hits from the restart bar on removed, the push_back below cannot enter the same hit
    // twice.
    const int count = close->count();
    // Patterns form the outer loop, so hits that share a last bar are stored in pattern order, and
    // their labels are placed in that order too.
    for (int pattern = 0; pattern < kCandlePatternCount; ++pattern)
    {
        if (!enabled[static_cast<size_t>(pattern)])
            continue;
        const bool continuation = pattern == 5 || pattern == 12;
        // Continuation uses no averages and can start at bar 2; the others wait for enough bars to
        // average. On later calls the restart bar takes over: with a at 500, only bars from 500 on
        // are tested.
        const int first = std::max(continuation ? 2 : kAveragePeriod, a);
        PatternHit hit;
        for (int i = first; i < count; ++i)
            if (TestPattern(candles, pattern, i, hit))
                m_hits[i].push_back(hit);
    }
    EndCalculate(count);
}

void CCdlPtrn::Reset()
{
    CStudy::Reset();
    // Cleared with the base state, so hits found in the old data are not drawn before the next
    // Calculate.
    m_hits.clear();
}

int CCdlPtrn::BarWidth() const
{
    return chart != nullptr ? chart->barWidth : 1;
}

CRect CCdlPtrn::HitRect(const PatternHit& hit, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis) const
{
    const int b = BarWidth();
    // The margin grows with the bars: a bar width of 1 gives 3 pixels and a width of 5 gives 8.
    const int w = std::max(b, 2) + 1 + b / 2;
    // The right and bottom edges of a rectangle are exclusive, so the larger offsets there leave
    // the same margin on both sides and one pixel beyond the high and the low.
    return CRect(timeAxis->IndexToX(hit.firstBar) - w, valueAxis.ValueToY(valueScale, hit.high) - 1,
                 timeAxis->IndexToX(hit.lastBar) + w + 1, valueAxis.ValueToY(valueScale, hit.low) + 2);
}

template <class Paint> void CCdlPtrn::ForVisibleHits(const ITimeScaleMapping* timeAxis, Paint paint) const
{
    if (timeAxis == nullptr)
        return;
    const int firstVisible = timeAxis->GetFirstVisibleIndex();
    const int lastVisible = timeAxis->GetLastVisibleIndex();
    // The map is keyed by last bar, so this start skips the hits that end left of the view. A hit
    // over bars 99 to 101 is still painted when the view ends at 100, because its first bar is
    // visible. Hits arrive in order of their last bar, which the label pass in Draw needs.
    for (auto it = m_hits.lower_bound(firstVisible); it != m_hits.end(); ++it)
        for (const PatternHit& hit : it->second)
            if (hit.firstBar <= lastVisible)
                paint(hit);
}

void CCdlPtrn::DrawBackground(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                              const CTimeScalePane* timeAxis)
{
    if (!shade || dc == nullptr)
        return;
    const COLORREF background = ChartBackground();
    ForVisibleHits(timeAxis,
                   [&](const PatternHit& hit)
                   {
                       const COLORREF colour = colors[static_cast<size_t>(hit.pattern)];
                       const CRect rect = HitRect(hit, valueAxis, timeAxis);
                       // An opaque fill hides what is beneath it, so it belongs in the background
                       // pass. Where boxes overlap, the later hit wins.
                       dc->FillSolidRect(&rect, BlendColor(background, colour, 127));
                   });
}

void CCdlPtrn::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                    const CTimeScalePane* timeAxis)
{
    if ((!outline && !labels) || dc == nullptr)
        return;
    // Mode, alignment, text colour and font are saved here and put back at the end, since the
    // device context is shared with other drawing.
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc->SetTextAlign(TA_BOTTOM);
    const COLORREF oldText = dc->GetTextColor();
    CFont* oldFont = chart != nullptr ? dc->SelectObject(&chart->normalFont) : nullptr;
    const int space = chart != nullptr ? chart->spaceWidth : 0;
    // Labels placed in this pass that a later label can still reach.
    std::vector<CRect> placed;
    // One measure per pattern and paint: a dense chart repeats a few labels many times.
    std::array<CSize, kCandlePatternCount> extents;
    // A negative width marks a label not measured yet.
    extents.fill(CSize(-1, -1));
    ForVisibleHits(timeAxis,
                   [&](const PatternHit& hit)
                   {
                       const COLORREF colour = colors[static_cast<size_t>(hit.pattern)];
                       const CRect rect = HitRect(hit, valueAxis, timeAxis);
                       if (outline)
                       {
                           CBrush brush(colour);
                           dc->FrameRect(&rect, &brush);
                       }
                       if (!labels)
                           return;
                       // Hits come in order of their last bar and start at most two
                       // bars before it, so no later label reaches left of this.
                       const int reach = rect.left - 2 * timeAxis->GetBarSpacing();
                       // With the box at 300 and a bar spacing of 8, the reach is 284: a label
                       // ending at 280 is dropped and one ending at 290 is kept. Dropping them
                       // keeps the overlap search short on dense charts.
                       std::erase_if(placed, [&](const CRect& other) { return other.right <= reach; });
                       const char* text = GetCandlePatterns()[static_cast<size_t>(hit.pattern)].label;
                       CSize& size = extents[static_cast<size_t>(hit.pattern)];
                       if (size.cx < 0)
                           size = dc->GetTextExtent(text);
                       // The width is known only after measuring, so right and bottom are filled
                       // in next. The extra space width keeps neighbouring labels from running
                       // together.
                       CRect label(rect.left, valueAxis.ValueToY(valueScale, hit.labelPrice), 0, 0);
                       label.right = label.left + size.cx + space;
                       label.bottom = label.top + size.cy;
                       PlaceLabelAbove(placed, label);
                       // Stored after placement, so later labels avoid the final position and not
                       // the first one tried.
                       placed.push_back(label);
                       // The text stands on the label's top; one pushed out of the plot
                       // still holds its place for the labels after it.
                       if (label.top <= plot.top || label.top - size.cy >= plot.bottom || label.left >= plot.right ||
                           label.right <= plot.left)
                           return;
                       dc->SetTextColor(colour);
                       // With bottom alignment the given y is the lower edge of the text, so the
                       // glyphs fill the text height above label.top.
                       dc->TextOut(label.left, label.top, text);
                   });
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
    dc->SetTextColor(oldText);
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
}

void CCdlPtrn::GetValueRange(int, int)
{
    // High below low describes an empty range: the marks sit on the bars and bring no values of
    // their own.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}

void CCdlPtrn::ApplyProperties(const CStudyProperties& block)
{
    // Replaces the settings but not the stored hits. New colours show at the next paint, while a
    // newly enabled pattern appears on older bars only if Calculate runs over them again after a
    // Reset.
    if (const auto* edited = dynamic_cast<const CCdlPtrnProperties*>(&block))
        static_cast<CCdlPtrnProperties&>(*this) = *edited;
}

int CCdlPtrn::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropCdlPtrn, CCdlPtrnProperties>(*this, *this, parent, choices, isNew,
                                                                    background);
}

void CCdlPtrn::GetTitle(std::string& title) const
{
    title = "Candle Patterns(";
    // Names the first enabled pattern and hints at the rest. Hammer and Evening Star together give
    // "Candle Patterns(Hammer ...)", Hammer alone drops the dots, and with nothing enabled the
    // brackets stay empty.
    const auto first = std::find_if(enabled.begin(), enabled.end(), [](int on) { return on != 0; });
    if (first != enabled.end())
    {
        title += GetCandlePatterns()[static_cast<size_t>(first - enabled.begin())].name;
        if (std::find_if(first + 1, enabled.end(), [](int on) { return on != 0; }) != enabled.end())
            title += " ...";
    }
    title += ")";
}

bool CCdlPtrn::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CCdlPtrn::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
