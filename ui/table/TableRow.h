#pragma once
// The pieces a table control is made of, apart from the control itself: its
// layout numbers, the rows it shows, the columns that bind a parser to an id
// and a width, and the band that may be drawn above the header. The table
// knows nothing of its data: rows are objects of classes derived from
// CMXTableRow and each column's parser (ColumnParser.h) draws and compares
// them. Rows, columns and titles are made by owners and handed to the table,
// which owns them from then on. UI thread only.

#include "platform/paint/Gdi.h"

#include <memory>
#include <string>
#include <vector>

struct CMXColorScheme;
class CMXColumnParser;
class CMXTableCtrl;

// The layout numbers every drawing slot receives, in pixels.
struct CMXTableMetrics
{
    int textHeight = 0;
    int titleHeight = 0;
    int titleTextOffset = 0;
    int headerHeight = 0;
    int headerTextOffset = 0;
    int rowHeight = 0;
    int rowTextOffset = 0;
    int totalHeight = 0;
    int rowTextAlign = 0; // TA_* flags used for rows
    int cellState = 0;    // of the cell being drawn: 0 normal, 1 hot, 3 pressed
};

class CMXTableRow
{
public:
    enum Kind : int
    {
        kindOrdinary = 0,
        kindWholeWidth = 1, // drawn by the row itself
        kindTotal = 2,      // cells drawn by the parsers' DrawTotalCell
    };

    CMXTableRow() = default;
    CMXTableRow(const CMXTableRow&) = delete;
    CMXTableRow& operator=(const CMXTableRow&) = delete;
    virtual ~CMXTableRow() = default;

    // Rows of kind 1 draw themselves; nothing by default.
    virtual void Draw(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                      const CMXTableMetrics& metrics);
    // Under the cells of every other row; nothing by default.
    virtual void DrawBackground(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                const CMXTableMetrics& metrics);

    // Takes ownership. The table counts children when the row is added, so a
    // row gets all its children before it goes into a table.
    void AddChild(CMXTableRow* row);
    bool HasChildren() const { return !children.empty(); }
    int ChildCount() const { return static_cast<int>(children.size()); }
    CMXTableRow* GetChild(int index) const { return children[static_cast<size_t>(index)].get(); }

    int kind = kindOrdinary;
    bool isChild = false;
    bool expanded = false;
    // Shown in order under an expanded row; a child's own children never are.
    std::vector<std::unique_ptr<CMXTableRow>> children;
};

// A whole-width row with one centred text on the secondary row background.
class CMXNotificationRow : public CMXTableRow
{
public:
    explicit CMXNotificationRow(std::string text);
    void Draw(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
              const CMXTableMetrics& metrics) override;

    std::string text;
};

// A row of texts, one per cell index; the owner fills them.
class CMXStringRow : public CMXTableRow
{
public:
    explicit CMXStringRow(int cellCount) : cells(static_cast<size_t>(cellCount < 0 ? 0 : cellCount)) {}
    // The text of a cell, or an empty text for an index out of range.
    const std::string& Cell(int index) const;

    std::vector<std::string> cells;
};

// A key and its value. Colour 0 keeps the table's text colour; marker 0 draws no marker.
class CMXKeyValueRow : public CMXTableRow
{
public:
    CMXKeyValueRow(std::string key, std::string value, std::string alternativeValue, COLORREF textColour,
                   COLORREF markerColour);

    std::string key;
    std::string value;
    std::string alternativeValue; // kept for the owner; no parser shows it
    COLORREF textColour = 0;
    COLORREF markerColour = 0;
};

// Binds a parser (owned, and moved along when the column moves) to a column id and widths.
class CMXTableColumn
{
public:
    CMXTableColumn() = default;
    CMXTableColumn(CMXColumnParser* parser, int id, int width, int nominalWidth);
    CMXTableColumn(CMXTableColumn&&) noexcept;
    CMXTableColumn& operator=(CMXTableColumn&&) noexcept;
    virtual ~CMXTableColumn();

    std::unique_ptr<CMXColumnParser> parser;
    int id = -1;
    int width = 0;
    int nominalWidth = 0;
};

// The band drawn above the header.
class CMXTableTitle
{
public:
    CMXTableTitle() = default;
    virtual ~CMXTableTitle() = default;
    virtual void Draw(CMXTableCtrl* table, CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                      const CMXTableMetrics& metrics) = 0;
};
