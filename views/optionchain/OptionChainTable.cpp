/*
 * Paints the option chain table: expiration rows, strike rows with calls on the left and puts on
 * the right, and the title band above them. SetupOptionChainColumns creates one parser per column,
 * and a parser's DrawCell takes the option of its side from the row through SideOf, chooses a fill
 * and writes the value centred. Fills follow a fixed precedence, from marked legs through
 * highlighted quotes to the at-the-money and anchored shades. Quote values and tick flags are read
 * under the quote's lock, and values without a price or result carry DBL_MIN. Drawing helpers put
 * back the DC's text state, so cells do not affect each other.
 */
#include "views/optionchain/OptionChainTable.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "ui/table/TableCtrl.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace optionchaintable_detail
{
// Marks "leave the background as it is". A COLORREF made by RGB has a zero top byte, so this value
// cannot collide with a real colour; test for it before using a fill as a colour.
constexpr COLORREF kNoFill = static_cast<COLORREF>(-1);

// The scheme words only the chain reads: 45 and 47 (the call and put at the money while
// changed), 48 (anchored), 49 and 50 (a leg's bid, changed), 51 and 52 (a leg's ask, changed).
struct ChainShades
{
    COLORREF callAtTheMoneyChanged, putAtTheMoneyChanged, anchored, bid, bidChanged, ask, askChanged;
};
// Values are positional, so their order must follow the member declaration. COLORREF is laid out
// as 0x00BBGGRR: 0xA3CCA3 reads the same both ways, but 0xFFDDCC is red CC, green DD, blue FF.
constexpr ChainShades kLightShades{0xFFDDCC, 0xFFCCE5, 0xA3C5CC, 0xA3A3CC, 0xA3B1CC, 0xA3CCA3, 0xCCFFCC};
constexpr ChainShades kDarkShades{0x543514, 0x54154A, 0x154A54, 0x151554, 0x101040, 0x155415, 0x0D330D};

// Compares addresses, not contents: only the dark record itself yields the dark shades. A copy of
// that scheme, like every other scheme, gets the light ones.
const ChainShades& ShadesOf(const CMXColorScheme& scheme)
{
    return &scheme == &GetSchemeRecord(kSchemeDark) ? kDarkShades : kLightShades;
}

// Keeps a DC's alignment, text colour and font across one cell.
class ChainTextState
{
public:
    // Captures the state at construction, so create the object before the first change to
    // alignment, colour or font. States may nest: the inner one hands back what the outer scope
    // had set.
    explicit ChainTextState(CDC* dc)
        : m_dc(dc), m_align(dc->GetTextAlign()), m_colour(dc->GetTextColor()), m_font(dc->GetCurrentFont())
    {
    }
    ~ChainTextState()
    {
        m_dc->SetTextAlign(m_align);
        m_dc->SetTextColor(m_colour);
        // Without a font recorded at construction there is nothing to select back, and the current
        // font stays.
        if (m_font != nullptr)
            m_dc->SelectObject(m_font);
    }
    // A copy would restore the same DC a second time, possibly after later code had changed it.
    ChainTextState(const ChainTextState&) = delete;
    ChainTextState& operator=(const ChainTextState&) = delete;

private:
    CDC* m_dc;
    UINT m_align;
    COLORREF m_colour;
    CFont* m_font;
};

void Fill(CDC* dc, const CRect& rect, COLORREF colour)
{
    if (colour != kNoFill)
        dc->FillSolidRect(&rect, colour);
}

// Uses whatever text colour and font the caller has selected; just the alignment is set here. Text
// wider than the cell is clipped to it on both sides.
void CentredText(CDC* dc, const CRect& rect, const CMXTableMetrics& metrics, const std::string& text)
{
    if (text.empty())
        return;
    ChainTextState state(dc);
    // With TA_CENTER the x passed to ExtTextOut is the middle of the text: a cell at left 100 and
    // 34 wide is written at 117.
    dc->SetTextAlign(TA_CENTER);
    dc->ExtTextOut(rect.left + rect.Width() / 2, rect.top + metrics.rowTextOffset, ETO_CLIPPED, &rect, text);
}

// Falls back to two decimals when there is no quote or the quote has no owner to ask.
int OptionDecimals(CSnapshot* quote)
{
    CSnapshotCache* owner = quote != nullptr ? quote->GetOwner() : nullptr;
    return owner != nullptr ? owner->GetDecimals() : 2;
}

// Mixes each channel linearly: weight 0 gives a, 255 gives b. The difference may be negative, so
// the arithmetic is in int; from 255 to 0 at weight 127 the result is 255 - 127 = 128.
COLORREF Blend(COLORREF a, COLORREF b, int weight)
{
    const auto mix = [weight](int x, int y) { return x + (y - x) * weight / 255; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
               mix(GetBValue(a), GetBValue(b)));
}

// The size of one button or glyph. If the icon cell has no usable size it is estimated from the
// text font: an average character of 7 by 13 gives 16 by 15.
CSize GlyphCell()
{
    const PrivateFonts& fonts = GetPrivateFonts();
    CSize cell = fonts.iconCell16;
    if (cell.cx <= 0 || cell.cy <= 0)
        cell = CSize(fonts.averageCharWidth * 2 + 2, fonts.averageCharHeight + 2);
    return cell;
}

void Glyph(CDC* dc, const CRect& rect, char glyph, COLORREF colour)
{
    // Must precede the font selection below, so that the caller's font is the one restored.
    ChainTextState state(dc);
    PrivateFonts& fonts = GetPrivateFonts();
    if (fonts.iconGlyphs16.GetSafeHandle() != nullptr)
        dc->SelectObject(&fonts.iconGlyphs16);
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->SetTextColor(colour);
    const std::string text = GlyphText(glyph);
    // Measured after the icon font is selected, since the extent depends on the current font; the
    // height then centres the glyph vertically.
    const CSize extent = dc->GetTextExtent(text);
    dc->ExtTextOut(rect.left + rect.Width() / 2, rect.top + (rect.Height() - extent.cy) / 2, ETO_CLIPPED,
                   &rect, text);
}
} // namespace optionchaintable_detail

// ---------------------------------------------------------------------------
// Rows and title

COptionChainRow::COptionChainRow(OptionChainExpiration* group) : group(group)
{
    kind = kindWholeWidth;
    expanded = true;
}

// Derived from the row rectangle alone, so the same row always yields the same button. In a row
// with top 100 and height 20, a 16 high cell starts at 102.
CRect COptionChainRow::LeftButton(const CRect& rowRect)
{
    const CSize cell = optionchaintable_detail::GlyphCell();
    const int top = rowRect.top + (rowRect.Height() - cell.cy) / 2;
    return CRect(rowRect.left, top, rowRect.left + cell.cx, top + cell.cy);
}

CRect COptionChainRow::RightButton(const CRect& rowRect)
{
    const CSize cell = optionchaintable_detail::GlyphCell();
    const int top = rowRect.top + (rowRect.Height() - cell.cy) / 2;
    return CRect(rowRect.right - cell.cx, top, rowRect.right, top + cell.cy);
}

void COptionChainRow::Draw(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                           const CMXTableMetrics& metrics)
{
    // A row without a group paints nothing, not even its background.
    if (group == nullptr)
        return;
    dc->FillSolidRect(&rect, group->historical ? scheme.emphasisFill : scheme.secondaryRowBackground);
    const CSize cell = optionchaintable_detail::GlyphCell();
    CRect text = rect;
    // Takes one glyph cell off each end, which keeps a long title from running under the two
    // buttons.
    text.DeflateRect(cell.cx, 0);
    optionchaintable_detail::CentredText(dc, text, metrics, group->title);
    const CRect left = LeftButton(rect);
    const CRect right = RightButton(rect);
    // Frames are painted before the glyphs so that the glyphs stay on top. Without a visual
    // manager the buttons show just their glyphs.
    if (CMXVisualManager* manager = GetMXVisualManager())
    {
        manager->DrawCellFrame(dc, left, 1);
        manager->DrawCellFrame(dc, right, 1);
    }
    optionchaintable_detail::Glyph(dc, left, expanded ? 'R' : ']', scheme.cellText);
    optionchaintable_detail::Glyph(dc, right, 'x', scheme.cellText);
}

// Splits the band at the strike column's header cell, so the captions follow that column's current
// position. With the strike header at 442 to 476, "Calls" is centred left of 442, "Puts" right of
// 476, and the separators stand at 441 and 475.
void COptionChainTitle::Draw(CMXTableCtrl* table, CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                             const CMXTableMetrics& metrics)
{
    if (table == nullptr)
        return;
    const CRect strike = table->GetHeaderCellRect(strikeColumn);
    optionchaintable_detail::ChainTextState state(dc);
    dc->SetTextAlign(TA_CENTER);
    dc->SetTextColor(scheme.cellText);
    CPen pen(PS_SOLID, 1, scheme.line);
    CPen* old = dc->SelectObject(&pen);
    // No room left of the strike column means no "Calls" caption and no separator; the right side
    // is tested in the same way below.
    if (strike.left > 0)
    {
        const CRect band(rect.left, rect.top, strike.left, rect.bottom);
        dc->ExtTextOut(band.left + band.Width() / 2, rect.top + metrics.titleTextOffset, ETO_CLIPPED, &band,
                       "Calls");
        dc->MoveTo(strike.left - 1, rect.top);
        dc->LineTo(strike.left - 1, rect.bottom);
    }
    if (strike.right < rect.right)
    {
        const CRect band(strike.right, rect.top, rect.right, rect.bottom);
        dc->ExtTextOut(band.left + band.Width() / 2, rect.top + metrics.titleTextOffset, ETO_CLIPPED, &band,
                       "Puts");
        dc->MoveTo(strike.right - 1, rect.top);
        dc->LineTo(strike.right - 1, rect.bottom);
    }
    // The pen is a local object and GDI must not delete a pen that is still selected, so the old
    // one goes back before the scope ends. ChainTextState does not cover pens.
    dc->SelectObject(old);
}

// ---------------------------------------------------------------------------
// Parsers

COptionChainParser::COptionChainParser(std::string title, bool isCall) : isCall(isCall)
{
    // The parameter hides the member of the same name, hence this->.
    this->title = std::move(title);
    // The title band takes everything left of the strike column as calls and everything right of
    // it as puts, so the column order has to stay as set up.
    sortable = false;
    resizable = false;
    movable = false;
    headerClick = false;
}

// True for anything that cannot supply an option: a null row, an expiration row, a strike row
// without data, or a real gap.
bool COptionChainParser::IsGapRow(CMXTableRow* row)
{
    const auto* sub = dynamic_cast<COptionChainSubRow*>(row);
    return sub == nullptr || sub->data == nullptr || sub->data->IsGap();
}

// Returns a pointer the strike row still owns. It is null for the rows IsGapRow rejects and also
// where the strike has no option on this side, so each caller has to test it.
COptionChainStrikeData* COptionChainParser::SideOf(CMXTableRow* row) const
{
    if (IsGapRow(row))
        return nullptr;
    // The static_cast is valid because IsGapRow has already established the type with dynamic_cast
    // and found data.
    OptionChainStrikeRow* data = static_cast<COptionChainSubRow*>(row)->data;
    return isCall ? data->call.get() : data->put.get();
}

// Yields the same pair of shades that the Ask cell uses when it is marked.
COLORREF ChainLegAskShade(const CMXColorScheme& scheme, bool changed)
{
    const optionchaintable_detail::ChainShades& shades = optionchaintable_detail::ShadesOf(scheme);
    return changed ? shades.askChanged : shades.ask;
}

// At the money wins over anchored, so a strike that is both shows the call or put shade. With
// neither flag the result is kNoFill, which callers must not treat as a colour.
COLORREF ChainValueFill(const COptionChainStrikeData& data, const CMXColorScheme& scheme)
{
    if (data.atTheMoney)
        return data.isCall ? scheme.optionCrossShades[0] : scheme.optionCrossShades[1];
    if (data.anchored)
        return optionchaintable_detail::ShadesOf(scheme).anchored;
    return optionchaintable_detail::kNoFill;
}

// The highlight belongs to one field: a watched bid does not colour the ask next to it. It
// outranks the anchored shade, while an at-the-money option keeps a shade of its own for each
// side. Without a quote the plain value fill applies.
COLORREF ChainQuoteFill(const COptionChainStrikeData& data, int field, const CMXColorScheme& scheme)
{
    const bool highlighted = data.quote != nullptr && data.quote->IsWatching(field);
    if (highlighted)
    {
        if (data.atTheMoney)
            return data.isCall ? optionchaintable_detail::ShadesOf(scheme).callAtTheMoneyChanged
                               : optionchaintable_detail::ShadesOf(scheme).putAtTheMoneyChanged;
        return scheme.markedCellBackground;
    }
    return ChainValueFill(data, scheme);
}

// Returns empty text for a missing quote, a failed read or DBL_MIN. A format of -1 means the
// option's own number of decimals; any other value goes to FormatPrice unchanged.
std::string ChainQuoteText(CSnapshot* quote, int field, int format)
{
    if (quote == nullptr)
        return {};
    double value = DBL_MIN;
    // The lock covers just the read; the value is copied out, so formatting runs without holding
    // it.
    quote->Lock();
    const bool read = quote->GetValue(field, value);
    quote->Unlock();
    // DBL_MIN is the smallest positive normal double, not the most negative one, so zero and
    // negative values still count as real and are shown.
    if (!read || value == DBL_MIN)
        return {};
    std::string text;
    FormatPrice(text, value, format == -1 ? optionchaintable_detail::OptionDecimals(quote) : format);
    return text;
}

COptionParserRowData::COptionParserRowData(std::string title, bool isCall, int valueIndex)
    : COptionChainParser(std::move(title), isCall), valueIndex(valueIndex)
{
}

void COptionParserRowData::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                    const CMXTableMetrics& metrics, CMXTableRow* row)
{
    const COptionChainStrikeData* data = SideOf(row);
    if (data == nullptr)
        return;
    // Filled before the value is tested, so an option without a probability keeps its at-the-money
    // or anchored shade and merely lacks text.
    optionchaintable_detail::Fill(dc, rect, ChainValueFill(*data, scheme));
    // Index 0 selects the break-even probability; any other index gives the in-the-money one.
    const double value = valueIndex == 0 ? data->breakEvenProbability : data->itmProbability;
    if (value == DBL_MIN || !std::isfinite(value))
        return;
    std::string text;
    FormatPrice(text, value, 101);
    optionchaintable_detail::CentredText(dc, rect, metrics, text);
}

COptionParserGreek::COptionParserGreek(std::string title, bool isCall, int valueIndex, int format)
    : COptionChainParser(std::move(title), isCall), valueIndex(valueIndex), format(format)
{
}

// These indices are the contract with SetupOptionChainColumns, which passes them as plain numbers;
// renumbering a case here means changing the column there. Implied volatility is the default,
// reached with index 5.
double COptionParserGreek::ValueOf(const COptionChainStrikeData& data) const
{
    switch (valueIndex)
    {
    case 0:
        return data.delta;
    case 1:
        return data.gamma;
    case 2:
        return data.rho;
    case 3:
        return data.vega;
    case 4:
        return data.theta;
    default:
        return data.impliedVolatility;
    }
}

// A missing or non-finite value becomes "-", unlike the probability cells, which stay blank.
std::string COptionParserGreek::ValueText(double value, int format)
{
    if (value == DBL_MIN || !std::isfinite(value))
        return "-";
    std::string text;
    FormatPrice(text, value, format);
    return text;
}

void COptionParserGreek::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                  const CMXTableMetrics& metrics, CMXTableRow* row)
{
    const COptionChainStrikeData* data = SideOf(row);
    if (data == nullptr)
        return;
    optionchaintable_detail::Fill(dc, rect, ChainValueFill(*data, scheme));
    optionchaintable_detail::CentredText(dc, rect, metrics, ValueText(ValueOf(*data), format));
}

COptionParserSnapshot::COptionParserSnapshot(std::string title, bool isCall, int field, int format)
    : COptionChainParser(std::move(title), isCall), field(field), format(format)
{
}

void COptionParserSnapshot::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                     const CMXTableMetrics& metrics, CMXTableRow* row)
{
    const COptionChainStrikeData* data = SideOf(row);
    // An option without an attached quote leaves the cell untouched, including its shade; the
    // probability and greek cells need no quote.
    if (data == nullptr || data->quote == nullptr)
        return;
    optionchaintable_detail::Fill(dc, rect, ChainQuoteFill(*data, field, scheme));
    optionchaintable_detail::CentredText(dc, rect, metrics, ChainQuoteText(data->quote, field, format));
}

COptionParserLast::COptionParserLast(std::string title, bool isCall)
    : COptionParserSnapshot(std::move(title), isCall, COptionChainStrikeData::kLast, -1)
{
}

void COptionParserLast::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                 const CMXTableMetrics& metrics, CMXTableRow* row)
{
    const COptionChainStrikeData* data = SideOf(row);
    if (data == nullptr || data->quote == nullptr)
        return;
    optionchaintable_detail::Fill(dc, rect, ChainQuoteFill(*data, field, scheme));
    const int glyphWidth = optionchaintable_detail::GlyphCell().cx;
    CRect text = rect;
    // Reserves the right end for the tick glyph: a 34 wide cell with a 16 wide glyph leaves 18 for
    // the price. The max keeps the rectangle from turning inside out when the column is narrower
    // than the glyph.
    text.right = std::max(text.left, text.right - glyphWidth);
    optionchaintable_detail::CentredText(dc, text, metrics, ChainQuoteText(data->quote, field, format));
    data->quote->Lock();
    const char tick = data->quote->GetTickFlag(field);
    data->quote->Unlock();
    // Any flag other than plus or minus leaves the reserved space empty.
    if (tick != '+' && tick != '-')
        return;
    const CRect space(text.right, rect.top, rect.right, rect.bottom);
    optionchaintable_detail::Glyph(dc, space, tick == '+' ? 'i' : 'j',
                                   tick == '+' ? scheme.risingValue : scheme.fallingValue);
}

// Both callbacks may be empty: the cell then counts no legs, and a click has no effect beyond
// being reported as handled.
COptionParserBidAsk::COptionParserBidAsk(std::string title, bool isCall, int field, LegCounter countLegs,
                                         ClickHandler onClick)
    : COptionParserSnapshot(std::move(title), isCall, field, -1), countLegs(std::move(countLegs)),
      onClick(std::move(onClick))
{
    clickable = true;
}

void COptionParserBidAsk::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                   const CMXTableMetrics& metrics, CMXTableRow* row)
{
    const COptionChainStrikeData* data = SideOf(row);
    if (data == nullptr || data->quote == nullptr)
        return;
    const bool ask = field == COptionChainStrikeData::kAsk;
    const int count = countLegs ? countLegs(data->descriptor.symbol, ask) : 0;
    // A cell is marked by a cell state of its own or by legs on this option and side. Marking
    // replaces the at-the-money and anchored shades, but a highlighted quote still selects the
    // changed variant.
    const bool marked = metrics.cellState != 0 || count != 0;
    COLORREF fill = optionchaintable_detail::kNoFill;
    if (marked)
    {
        const bool highlighted = data->quote->IsWatching(field);
        const optionchaintable_detail::ChainShades& shades = optionchaintable_detail::ShadesOf(scheme);
        fill = ask ? (highlighted ? shades.askChanged : shades.ask)
                   : (highlighted ? shades.bidChanged : shades.bid);
    }
    else
    {
        fill = ChainQuoteFill(*data, field, scheme);
    }
    // Painting the background colour again would add nothing. kNoFill passes this test and is
    // stopped inside Fill.
    if (fill != scheme.cellBackground)
        optionchaintable_detail::Fill(dc, rect, fill);
    if (metrics.cellState != 0)
        if (CMXVisualManager* manager = GetMXVisualManager())
            manager->DrawCellFrame(dc, rect, metrics.cellState);
    // The leg count goes at the right edge before the price is written, so the price lies on top
    // where the two overlap. The trailing space keeps the digits off the edge.
    if (count >= 1)
    {
        optionchaintable_detail::ChainTextState state(dc);
        PrivateFonts& fonts = GetPrivateFonts();
        if (fonts.font8.GetSafeHandle() != nullptr)
            dc->SelectObject(&fonts.font8);
        dc->SetTextAlign(TA_RIGHT);
        // kNoFill has no meaningful channels to mix, so the table background stands in for it. The
        // count's colour then lies about halfway between background and text, fainter than the
        // price.
        const COLORREF base = fill == optionchaintable_detail::kNoFill ? scheme.cellBackground : fill;
        dc->SetTextColor(optionchaintable_detail::Blend(base, scheme.cellText, 127));
        dc->ExtTextOut(rect.right, rect.top + metrics.rowTextOffset, ETO_CLIPPED, &rect,
                       std::to_string(count) + " ");
    }
    optionchaintable_detail::CentredText(dc, rect, metrics, ChainQuoteText(data->quote, field, format));
}

bool COptionParserBidAsk::OnCellClick(int, int, const CRect&, CMXTableRow* row, CMXTableCtrl*)
{
    // Gap rows and strikes without this side report the click as not handled. No quote is needed
    // here, so the handler must allow for data->quote being null.
    COptionChainStrikeData* data = SideOf(row);
    if (data == nullptr)
        return false;
    if (onClick)
        onClick(data, field);
    return true;
}

// The side passed here has no effect: this column reads the strike from the row itself and never
// calls SideOf.
COptionParserStrike::COptionParserStrike() : COptionChainParser("Strike", true) {}

void COptionParserStrike::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                   const CMXTableMetrics& metrics, CMXTableRow* row)
{
    const auto* sub = dynamic_cast<COptionChainSubRow*>(row);
    if (sub == nullptr || sub->data == nullptr)
        return;
    // The strike column alone marks a gap; the call and put cells of that row stay unpainted
    // because SideOf gives them null.
    if (sub->data->IsGap())
    {
        dc->FillSolidRect(&rect, scheme.headerBackground);
        optionchaintable_detail::ChainTextState state(dc);
        // Set outside CentredText, which leaves the colour alone; the surrounding state object
        // restores it on return.
        dc->SetTextColor(scheme.headerText);
        optionchaintable_detail::CentredText(dc, rect, metrics, "o o o");
        return;
    }
    dc->FillSolidRect(&rect, scheme.secondaryRowBackground);
    std::string text;
    FormatPrice(text, sub->data->strike, sub->data->decimals);
    optionchaintable_detail::CentredText(dc, rect, metrics, text);
}

// Orders expiration rows by expiry and strike rows by strike. A mixed pair, or a row without its
// data, compares false in both directions and so counts as equal.
bool COptionParserStrike::Less(const CMXTableRow* a, const CMXTableRow* b) const
{
    const auto* ga = dynamic_cast<const COptionChainRow*>(a);
    const auto* gb = dynamic_cast<const COptionChainRow*>(b);
    if (ga != nullptr && gb != nullptr && ga->group != nullptr && gb->group != nullptr)
        return ga->group->expiry < gb->group->expiry;
    const auto* sa = dynamic_cast<const COptionChainSubRow*>(a);
    const auto* sb = dynamic_cast<const COptionChainSubRow*>(b);
    if (sa != nullptr && sb != nullptr && sa->data != nullptr && sb->data != nullptr)
        return sa->data->strike < sb->data->strike;
    return false;
}

// ---------------------------------------------------------------------------
// Set-up

void SetupOptionChainColumns(CMXTableCtrl& table, const COptionParserBidAsk::LegCounter& countLegs,
                             const COptionParserBidAsk::ClickHandler& onClick)
{
    const PrivateFonts& fonts = GetPrivateFonts();
    // Falls back to the average character height while the font metrics are empty. The rows are
    // one and a half times as high: a text height of 16 gives 24.
    const int textHeight = fonts.metrics10.tmHeight > 0 ? fonts.metrics10.tmHeight : fonts.averageCharHeight;
    table.SetRowHeight(textHeight * 3 / 2);
    // The title looks up the strike header by this index, so kChainStrikeColumn must match the
    // position at which COptionParserStrike is added below.
    table.SetTitle(new COptionChainTitle(kChainStrikeColumn), textHeight);
    table.SetStretchColumns(-1);
    table.clickMarksRow = true;
    constexpr int kWidth = 34;
    // Lists one side from the outer edge towards the strike. The lambda captures the callbacks by
    // reference, but each Bid and Ask parser stores its own copy, so whatever those callbacks
    // refer to must outlive the columns.
    const auto side = [&](bool isCall, std::vector<CMXColumnParser*>& out)
    {
        out.push_back(new COptionParserRowData("BrkEven", isCall, 0));
        out.push_back(new COptionParserRowData("ITM", isCall, 1));
        out.push_back(new COptionParserGreek("Theta", isCall, 4, 4));
        out.push_back(new COptionParserGreek("Vega", isCall, 3, 4));
        out.push_back(new COptionParserGreek("Gamma", isCall, 1, 4));
        out.push_back(new COptionParserGreek("Delta", isCall, 0, 4));
        out.push_back(new COptionParserGreek("IV", isCall, 5, 2));
        out.push_back(new COptionParserSnapshot("OI", isCall, 16, 0));
        out.push_back(new COptionParserSnapshot("Vol", isCall, 7, 0));
        out.push_back(new COptionParserSnapshot("Net", isCall, 9, -1));
        out.push_back(
            new COptionParserBidAsk("Bid", isCall, COptionChainStrikeData::kBid, countLegs, onClick));
        out.push_back(
            new COptionParserBidAsk("Ask", isCall, COptionChainStrikeData::kAsk, countLegs, onClick));
        out.push_back(new COptionParserLast("Last", isCall));
    };
    std::vector<CMXColumnParser*> calls, puts;
    side(true, calls);
    side(false, puts);
    for (CMXColumnParser* parser : calls)
        table.AddColumn(parser, 0, kWidth);
    table.AddColumn(new COptionParserStrike(), 1, kWidth);
    // Puts are added in reverse so that the sides mirror each other: the calls end with Bid, Ask,
    // Last, then comes Strike, then Last, Ask, Bid, with BrkEven at both outer edges.
    for (auto it = puts.rbegin(); it != puts.rend(); ++it)
        table.AddColumn(*it, 0, kWidth);
}
