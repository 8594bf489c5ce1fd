/*
 * Gives rows their default drawing, child ownership and text lookup, and ties a column to the
 * parser it owns, so a table can draw and delete them without knowing their contents.
 */
#include "ui/table/TableRow.h"

#include "ui/table/ColumnParser.h"
#include "ui/theme/ColorScheme.h"

#include <utility>

void CMXTableRow::Draw(CDC*, const CRect&, const CMXColorScheme&, const CMXTableMetrics&) {}

void CMXTableRow::DrawBackground(CDC*, const CRect&, const CMXColorScheme&, const CMXTableMetrics&) {}

void CMXTableRow::AddChild(CMXTableRow* row)
{
    if (row == nullptr)
        return;
    // The parent's vector owns the row from the next line on, so the same row must not be added
    // twice.
    row->isChild = true;
    children.emplace_back(row);
}

CMXNotificationRow::CMXNotificationRow(std::string text) : text(std::move(text))
{
    kind = kindWholeWidth;
}

void CMXNotificationRow::Draw(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                              const CMXTableMetrics& metrics)
{
    dc->FillSolidRect(&rect, scheme.secondaryRowBackground);
    // x is the middle of the row (left 10, right 210 gives 110), so the text is centred only if dc
    // already has a centring text alignment.
    dc->ExtTextOut(rect.left + rect.Width() / 2, rect.top + metrics.rowTextOffset, ETO_CLIPPED, &rect, text);
}

const std::string& CMXStringRow::Cell(int index) const
{
    static const std::string empty;
    if (index < 0 || static_cast<size_t>(index) >= cells.size())
        return empty;
    return cells[static_cast<size_t>(index)];
}

CMXKeyValueRow::CMXKeyValueRow(std::string key, std::string value, std::string alternativeValue,
                               COLORREF textColour, COLORREF markerColour)
    : key(std::move(key)), value(std::move(value)), alternativeValue(std::move(alternativeValue)),
      textColour(textColour), markerColour(markerColour)
{
}

CMXTableColumn::CMXTableColumn(CMXColumnParser* parser, int id, int width, int nominalWidth)
    : parser(parser), id(id), width(width), nominalWidth(nominalWidth)
{
}

// Defined here because unique_ptr can delete a parser only where CMXColumnParser is a complete
// type; the header merely declares it.
CMXTableColumn::CMXTableColumn(CMXTableColumn&&) noexcept = default;
CMXTableColumn& CMXTableColumn::operator=(CMXTableColumn&&) noexcept = default;
CMXTableColumn::~CMXTableColumn() = default;
