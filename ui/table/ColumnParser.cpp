/*
 * Supplies the default behaviour of a table column and the ready-made columns built on it. The
 * base answers its click, sort, edit and total-cell hooks with false, an empty text or no drawing,
 * so a derived parser overrides just what its column offers. The text and key/value columns find
 * their data by a checked cast of the row, and a row of another kind reads as empty or draws
 * nothing. Drawing code puts back the alignment, colour or font it changed, because the DC is
 * shared with the other columns. The expander column writes to the rows: it sets their expanded
 * flags and then has the table recount.
 */
#include "ui/table/ColumnParser.h"

#include "core/util/PrivateFonts.h"
#include "ui/table/TableCtrl.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <typeinfo>
#include <utility>

void CMXColumnParser::DrawHeader(CDC* dc, const CRect& rect, const CMXColorScheme&,
                                 const CMXTableMetrics& metrics)
{
    if (rect.IsRectEmpty())
        return;
    // The point is the middle of the cell, which centres the title only under TA_CENTER: a cell
    // from 100 to 160 draws around 130.
    dc->ExtTextOut(rect.left + rect.Width() / 2, rect.top + metrics.headerTextOffset, ETO_CLIPPED, &rect,
                   title);
}

void CMXColumnParser::DrawTotalCell(CDC*, const CRect&, const CMXColorScheme&, const CMXTableMetrics&,
                                    CMXTableRow*)
{
}

bool CMXColumnParser::OnCellClick(int, int, const CRect&, CMXTableRow*, CMXTableCtrl*)
{
    return false;
}

bool CMXColumnParser::OnHeaderClick(int, int, const CRect&, CMXTableCtrl*)
{
    return false;
}

bool CMXColumnParser::Less(const CMXTableRow*, const CMXTableRow*) const
{
    // With Less and Greater both false, any two rows count as equal, so a stable sort by such a
    // column changes nothing.
    return false;
}

bool CMXColumnParser::Greater(const CMXTableRow*, const CMXTableRow*) const
{
    return false;
}

std::string CMXColumnParser::GetEditText(CMXTableRow*)
{
    return {};
}

bool CMXColumnParser::ApplyEdit(int, CMXTableRow*, const std::string&)
{
    return false;
}

CMXStringColumnParser::CMXStringColumnParser(std::string title, int cellIndex) : cellIndex(cellIndex)
{
    this->title = std::move(title);
    sortable = true;
}

namespace
{
// CellOf returns a reference, so its empty answer needs a string that outlives the call.
const std::string kNoText;

// A sort reads two cells per comparison: the exact type is checked first, as a
// dynamic_cast walks the class hierarchy each time. Where one type has two
// type records (across shared libraries) the cast still answers.
inline const std::string& CellOf(const CMXTableRow* row, int index)
{
    // Must come before the typeid below, which throws for a dereferenced null pointer.
    if (row == nullptr)
        return kNoText;
    const auto* stringRow = &typeid(*row) == &typeid(CMXStringRow) ? static_cast<const CMXStringRow*>(row)
                                                                   : dynamic_cast<const CMXStringRow*>(row);
    // A row may have fewer cells than the table has columns; an index past its end reads as empty
    // text.
    if (stringRow == nullptr || index < 0 || static_cast<size_t>(index) >= stringRow->cells.size())
        return kNoText;
    return stringRow->cells[static_cast<size_t>(index)];
}

// Keeps the alignment (and optionally the text colour) of a DC for one drawing.
class TextStateGuard
{
public:
    explicit TextStateGuard(CDC* dc) : m_dc(dc), m_align(dc->GetTextAlign()), m_colour(dc->GetTextColor()) {}
    ~TextStateGuard()
    {
        m_dc->SetTextAlign(m_align);
        m_dc->SetTextColor(m_colour);
    }
    TextStateGuard(const TextStateGuard&) = delete;
    TextStateGuard& operator=(const TextStateGuard&) = delete;

private:
    CDC* m_dc;
    UINT m_align;
    COLORREF m_colour;
};
} // namespace

void CMXStringColumnParser::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme&,
                                     const CMXTableMetrics&, CMXTableRow* row)
{
    const int margin = GetPrivateFonts().averageCharWidth;
    // Made before the first change, so that it saves the table's own state and restores it when
    // the method ends.
    TextStateGuard guard(dc);
    dc->SetTextAlign(TA_LEFT);
    dc->ExtTextOut(rect.left + margin, rect.top + margin, ETO_CLIPPED, &rect, CellOf(row, cellIndex));
}

bool CMXStringColumnParser::Less(const CMXTableRow* a, const CMXTableRow* b) const
{
    const std::string& left = CellOf(a, cellIndex);
    const std::string& right = CellOf(b, cellIndex);
    // An empty left cell is before nothing, and an empty right one is after each filled one. Two
    // empty cells give false both ways and so count as equal, which a strict ordering needs.
    if (left.empty())
        return false;
    return right.empty() || left < right;
}

bool CMXStringColumnParser::Greater(const CMXTableRow* a, const CMXTableRow* b) const
{
    // Empty cells go last here too, so the ordering stays strict.
    const std::string& left = CellOf(a, cellIndex);
    const std::string& right = CellOf(b, cellIndex);
    if (left.empty())
        return false;
    // The operands are swapped against Less, but the empty test is not: "b" comes before "a", and
    // both come before an empty cell.
    return right.empty() || right < left;
}

CMXSubExpanderColumnParser::CMXSubExpanderColumnParser(bool allExpanded) : allExpanded(allExpanded)
{
    sortable = false;
    resizable = false;
    movable = false;
    headerClick = true;
}

namespace
{
void DrawGlyph(CDC* dc, CRect rect, const char* glyph)
{
    // DrawText centres within the rectangle by itself and expects TA_LEFT; under the table's
    // TA_CENTER the glyph would be shifted.
    CFont* previousFont = dc->SelectObject(&GetPrivateFonts().toolGlyphs);
    const UINT previousAlign = dc->SetTextAlign(TA_LEFT);
    dc->DrawText(glyph, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SetTextAlign(previousAlign);
    if (previousFont != nullptr)
        dc->SelectObject(previousFont);
}
} // namespace

void CMXSubExpanderColumnParser::DrawHeader(CDC* dc, const CRect& rect, const CMXColorScheme&,
                                            const CMXTableMetrics&)
{
    DrawGlyph(dc, rect, allExpanded ? "l" : "k");
}

void CMXSubExpanderColumnParser::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme&,
                                          const CMXTableMetrics&, CMXTableRow* row)
{
    if (row == nullptr || !row->HasChildren())
        return;
    DrawGlyph(dc, rect, row->expanded ? "R" : "]");
}

bool CMXSubExpanderColumnParser::OnCellClick(int, int, const CRect&, CMXTableRow* row, CMXTableCtrl* table)
{
    // A row without children answers false before anything changes, so the table has no reason to
    // lay out again.
    if (row == nullptr || !row->HasChildren())
        return false;
    row->expanded = !row->expanded;
    if (table != nullptr)
        table->RecountRows();
    return true;
}

bool CMXSubExpanderColumnParser::OnHeaderClick(int, int, const CRect&, CMXTableCtrl* table)
{
    // The header's own flag decides, not the rows' states: with one row open, one closed and the
    // flag false, a click opens both.
    allExpanded = !allExpanded;
    if (table != nullptr)
    {
        for (int i = 0; i < table->GetTopLevelRowCount(); ++i)
        {
            CMXTableRow* row = table->GetTopLevelRow(i);
            if (row->HasChildren())
                row->expanded = allExpanded;
        }
        // One recount after the loop serves all the changed rows.
        table->RecountRows();
    }
    return true;
}

CMXParserKey::CMXParserKey(std::string title)
{
    this->title = std::move(title);
    resizable = false;
    movable = false;
}

void CMXParserKey::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme&, const CMXTableMetrics&,
                            CMXTableRow* row)
{
    // The cast gives null for a null row as well as for a row of another kind, so one test covers
    // both.
    const auto* keyValue = dynamic_cast<const CMXKeyValueRow*>(row);
    if (keyValue == nullptr)
        return;
    CRect cell = rect;
    // 0 stands for no colour, so black cannot be asked for as a marker or text colour. The strip
    // gets the local copy, whose edges then place and clip the text.
    if (keyValue->markerColour != 0)
        GetMXVisualManager()->DrawMarkerStrip(dc, &cell, keyValue->markerColour);
    const int margin = GetPrivateFonts().averageCharWidth;
    TextStateGuard guard(dc);
    dc->SetTextAlign(TA_RIGHT);
    if (keyValue->textColour != 0)
        dc->SetTextColor(keyValue->textColour);
    // Under TA_RIGHT the point is the text's right end: a cell ending at 200 with a margin of 7
    // ends its text at 193.
    dc->ExtTextOut(cell.right - margin, cell.top + margin, ETO_CLIPPED, &cell, keyValue->key);
}

CMXParserValue::CMXParserValue(std::string title)
{
    this->title = std::move(title);
    resizable = false;
    movable = false;
}

void CMXParserValue::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme&, const CMXTableMetrics&,
                              CMXTableRow* row)
{
    const auto* keyValue = dynamic_cast<const CMXKeyValueRow*>(row);
    if (keyValue == nullptr)
        return;
    const int margin = GetPrivateFonts().averageCharWidth;
    TextStateGuard guard(dc);
    if (keyValue->textColour != 0)
        dc->SetTextColor(keyValue->textColour);
    // Relies on the table's TA_CENTER, which the guard leaves in force here.
    dc->ExtTextOut(rect.left + rect.Width() / 2, rect.top + margin, ETO_CLIPPED, &rect, keyValue->value);
}
