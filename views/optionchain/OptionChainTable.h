#pragma once
// The rows and columns of the option chain's table: a group row per
// expiration that draws itself, a strike row whose cells the column parsers
// draw (call values left, strike in the middle, put values right), the
// "Calls"/"Puts" title band, and the 27 columns with their colours, the
// two-second highlight of changed quotes, tick glyphs and leg counts.
// Drawing runs on the UI thread; quote handles are read under their own locks.

#include "ui/table/ColumnParser.h"
#include "ui/table/TableRow.h"
#include "views/optionchain/OptionChainData.h"

#include <functional>
#include <string>

class CMXTableCtrl;
struct CMXColorScheme;

// An expiration group: whole-width, expanded at first, children are its strike rows.
class COptionChainRow : public CMXTableRow
{
public:
    explicit COptionChainRow(OptionChainExpiration* group);
    void Draw(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics) override;
    // The expand/collapse button at the left end and the close button at the right end.
    static CRect LeftButton(const CRect& rowRect);
    static CRect RightButton(const CRect& rowRect);

    OptionChainExpiration* group;
};

// A strike row; the parsers draw its cells.
class COptionChainSubRow : public CMXTableRow
{
public:
    explicit COptionChainSubRow(OptionChainStrikeRow* data) : data(data) { isChild = true; }
    OptionChainStrikeRow* data;
};

// The band above the header: "Calls" left of the strike column, "Puts" right of it.
class COptionChainTitle : public CMXTableTitle
{
public:
    explicit COptionChainTitle(int strikeColumn) : strikeColumn(strikeColumn) {}
    void Draw(CMXTableCtrl* table, CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
              const CMXTableMetrics& metrics) override;
    int strikeColumn;
};

// Base of the chain's parsers: a side and the option of that side in a strike row.
class COptionChainParser : public CMXColumnParser
{
public:
    COptionChainParser(std::string title, bool isCall);
    // The side's data of a strike row that is not a gap row; null otherwise.
    COptionChainStrikeData* SideOf(CMXTableRow* row) const;
    static bool IsGapRow(CMXTableRow* row);

    bool isCall;
};

// A leg's ask cell shade (0) and the same changed (1), in the scheme.
COLORREF ChainLegAskShade(const CMXColorScheme& scheme, bool changed);
// Fill of a value cell: the at-the-money shade of the side, else the anchored shade, else none (-1).
COLORREF ChainValueFill(const COptionChainStrikeData& data, const CMXColorScheme& scheme);
// Fill of a quote cell: highlighted while the quote watches the field, at-the-money, anchored.
COLORREF ChainQuoteFill(const COptionChainStrikeData& data, int field, const CMXColorScheme& scheme);
// The text of a quote field; empty when it cannot be read. Format -1: the option's decimals.
std::string ChainQuoteText(CSnapshot* quote, int field, int format);

class COptionParserRowData : public COptionChainParser
{
public:
    COptionParserRowData(std::string title, bool isCall, int valueIndex);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
    int valueIndex; // 0 break-even, 1 in the money
};

class COptionParserGreek : public COptionChainParser
{
public:
    COptionParserGreek(std::string title, bool isCall, int valueIndex, int format);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
    // The text of a value: "-" when missing or unlimited.
    static std::string ValueText(double value, int format);
    double ValueOf(const COptionChainStrikeData& data) const;
    int valueIndex; // 0 delta, 1 gamma, 3 vega, 4 theta, 5 implied volatility
    int format;
};

class COptionParserSnapshot : public COptionChainParser
{
public:
    COptionParserSnapshot(std::string title, bool isCall, int field, int format);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
    int field;
    int format;
};

class COptionParserLast : public COptionParserSnapshot
{
public:
    COptionParserLast(std::string title, bool isCall);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
};

// Bid or ask: clickable; shows how many contracts of the option the spread panel holds on
// the click's side.
class COptionParserBidAsk : public COptionParserSnapshot
{
public:
    // (option symbol, buy) -> the panel's absolute quantity of that leg, 0 when none.
    using LegCounter = std::function<int(const std::string& optionSymbol, bool buy)>;
    using ClickHandler = std::function<void(COptionChainStrikeData* data, int field)>;

    COptionParserBidAsk(std::string title, bool isCall, int field, LegCounter countLegs, ClickHandler onClick);
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
    bool OnCellClick(int x, int y, const CRect& rect, CMXTableRow* row, CMXTableCtrl* table) override;

    LegCounter countLegs;
    ClickHandler onClick;
};

class COptionParserStrike : public COptionChainParser
{
public:
    COptionParserStrike();
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override;
    bool Less(const CMXTableRow* a, const CMXTableRow* b) const override;
};

// Adds the 27 columns, the title band and the row settings to a table not yet created.
void SetupOptionChainColumns(CMXTableCtrl& table, const COptionParserBidAsk::LegCounter& countLegs,
                             const COptionParserBidAsk::ClickHandler& onClick);

inline constexpr int kChainStrikeColumn = 13;
inline constexpr int kChainColumnCount = 27;
