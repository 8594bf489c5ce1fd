#pragma once
// Column parsers: one per column of a table control. A parser draws its
// column's header and cells, orders two rows for sorting, reacts to clicks
// and provides and applies in-place edits; its flags tell the table what the
// column allows. Owners derive one parser class per kind of column; the
// library offers a text column over CMXStringRow, the expand/collapse column
// and the two columns of key/value rows.
//
// While rows are drawn the table has set the cell text colour, a transparent
// background, the shared UI font and TA_CENTER: a parser that changes the
// alignment or colour restores it.

#include "ui/table/TableRow.h"

#include <string>

class CMXColumnParser
{
public:
    CMXColumnParser() = default;
    CMXColumnParser(const CMXColumnParser&) = delete;
    CMXColumnParser& operator=(const CMXColumnParser&) = delete;
    virtual ~CMXColumnParser() = default;

    // `rect` is the header cell already shrunk by the table. By default the
    // title, centred, clipped to the cell; nothing for an empty rectangle.
    virtual void DrawHeader(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                            const CMXTableMetrics& metrics);
    virtual void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                          const CMXTableMetrics& metrics, CMXTableRow* row) = 0;
    // For a row of the total kind; nothing by default.
    virtual void DrawTotalCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                               const CMXTableMetrics& metrics, CMXTableRow* row);
    // True: rows or their expansion changed, the table relays out.
    virtual bool OnCellClick(int x, int y, const CRect& rect, CMXTableRow* row, CMXTableCtrl* table);
    virtual bool OnHeaderClick(int x, int y, const CRect& rect, CMXTableCtrl* table);
    // Strict orderings: Less for ascending sorts, Greater for descending ones.
    virtual bool Less(const CMXTableRow* a, const CMXTableRow* b) const;
    virtual bool Greater(const CMXTableRow* a, const CMXTableRow* b) const;
    virtual std::string GetEditText(CMXTableRow* row);
    // True: the table repaints.
    virtual bool ApplyEdit(int rowIndex, CMXTableRow* row, const std::string& text);

    std::string title;
    bool sortable = false;
    bool resizable = true;
    bool movable = true;
    bool headerClick = false;
    bool clickable = false;
    bool editable = false;
    // The most characters the column's in-place editor takes; 0 for the edit's own limit.
    int editLimit = 0;
};

// Cell `cellIndex` of a CMXStringRow, left-aligned; sorts case-sensitively
// with empty cells last in both directions.
class CMXStringColumnParser : public CMXColumnParser
{
public:
    CMXStringColumnParser(std::string title, int cellIndex);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
    bool Less(const CMXTableRow* a, const CMXTableRow* b) const override;
    bool Greater(const CMXTableRow* a, const CMXTableRow* b) const override;

    int cellIndex;
};

// The expand/collapse column: a cell click flips its row, a header click all
// top-level rows. Neither calls the table's expansion callback nor clears its
// marked row.
class CMXSubExpanderColumnParser : public CMXColumnParser
{
public:
    explicit CMXSubExpanderColumnParser(bool allExpanded);
    void DrawHeader(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                    const CMXTableMetrics& metrics) override;
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
    bool OnCellClick(int x, int y, const CRect& rect, CMXTableRow* row, CMXTableCtrl* table) override;
    bool OnHeaderClick(int x, int y, const CRect& rect, CMXTableCtrl* table) override;

    bool allExpanded;
};

// The key of a CMXKeyValueRow, right-aligned, after its marker strip.
class CMXParserKey : public CMXColumnParser
{
public:
    explicit CMXParserKey(std::string title);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
};

// The value of a CMXKeyValueRow, centred.
class CMXParserValue : public CMXColumnParser
{
public:
    explicit CMXParserValue(std::string title);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
};
