/*
 * Turns the values of a quote-sheet row into cell text, sort numbers and update flags, with a
 * parser class for each kind of column. MakeQuoteParser picks the class from a type code.
 * QuoteSheetColumn owns the parser and stores that code ahead of the parser's own records, because
 * loading must build the right class before it can read them. CQuoteParser supplies defaults that
 * refuse or do nothing, so a derived class overrides just what its value supports. The CQP classes
 * draw on the row's quote, position and texts, the QSR classes on its info record.
 */
#include "views/quotesheet/QuoteParser.h"

#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "views/quotesheet/QuoteSheetRow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Format 1001 becomes the decimals of the quote; `fallback` when there is none.
int ResolveFormat(int format, const CSnapshot* quote, int fallback)
{
    // Other codes pass straight through: 102 stays 102 with or without a quote. With 1001, a quote
    // whose owner reports 4 decimals gives 4.
    if (format != kQuoteDecimalsFormat)
        return format;
    if (quote == nullptr || quote->GetOwner() == nullptr)
        return fallback;
    return quote->GetOwner()->GetDecimals();
}

bool FormatValue(double value, int format, std::string& out)
{
    // DBL_MIN is the mark for "no value" throughout these parsers. It gives false and leaves the
    // caller's text untouched, so the result must be checked before the text is used.
    if (value == DBL_MIN)
        return false;
    out.clear();
    FormatPrice(out, value, format);
    return true;
}

// Fields whose stored format always becomes the symbol's decimals.
bool IsPriceField(int id)
{
    // The list covers each catalogue field that starts with kQuoteDecimalsFormat (2, 3, 4, 5, 9,
    // 10, 12 and 14), and also 17 and 18. A new price field has to be added here too, or a
    // reloaded column keeps its stored format.
    switch (id)
    {
    case 2:
    case 3:
    case 4:
    case 5:
    case 9:
    case 10:
    case 12:
    case 14:
    case 17:
    case 18:
        return true;
    default:
        return false;
    }
}

// Base of the parsers that find their value by a field id. Text and numbers come from the derived
// classes; the id, its storage and the update and tick queries are shared here.
class CQPIndexed : public CQuoteParser
{
public:
    using CQuoteParser::CQuoteParser;
    // The outer group holds the base class's own group followed by the field id. Save writes the
    // same nesting, and the two must change together or older stores no longer read correctly.
    void Load(CFlexiStore& store) override
    {
        store.BeginGroup();
        CQuoteParser::Load(store);
        while (const FlexiRecord* record = store.ReadNext())
            if (record->tag == kTagFieldId)
                fieldId = record->GetInt();
        store.EndGroup();
    }
    void Save(CFlexiStore& store) const override
    {
        store.BeginGroup();
        CQuoteParser::Save(store);
        store.WriteInt(kTagFieldId, fieldId);
        store.EndGroup();
    }
    bool HasUpdate(const QuoteSheetRow& row) const override
    {
        return row.live != nullptr && row.live->HasField(fieldId);
    }
    char GetTickFlag(const QuoteSheetRow& row) const override
    {
        return row.live != nullptr ? row.live->GetTickFlag(fieldId) : 0;
    }
    int GetFieldId() const override { return fieldId; }
    void SetFieldId(int id) override { fieldId = id; }

    int fieldId = 0;
};

class CQPIndexedString : public CQPIndexed
{
public:
    CQPIndexedString() : CQPIndexed(QP_INDEXED_STRING, 1, 1, -1) {}
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        const CSnapshot* quote = row.GetQuote();
        if (quote == nullptr)
            return false;
        // The zeroed buffer and the passed size limit the text to what fits in 256 bytes.
        char buffer[256] = {};
        if (!quote->GetText(fieldId, buffer, sizeof(buffer)))
            return false;
        out = buffer;
        return true;
    }
};

// Takes the text from the row itself and not from the quote, so the symbol still shows while the
// row has no quote.
class CQPIndexedSymbol : public CQPIndexed
{
public:
    CQPIndexedSymbol() : CQPIndexed(QP_INDEXED_SYMBOL, 1, 1, -1) {}
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        out = row.text;
        return true;
    }
};

// Type and format are constructor parameters so that the whole-number and percent columns can
// reuse this text path with their own code and default.
class CQPIndexedDouble : public CQPIndexed
{
public:
    explicit CQPIndexedDouble(int type = QP_INDEXED_DOUBLE, int format = 2) : CQPIndexed(type, 0, 0, format)
    {
    }
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        const CSnapshot* quote = row.GetQuote();
        double value = 0;
        if (quote == nullptr || !quote->GetValue(fieldId, value))
            return false;
        return FormatValue(value, ResolveFormat(format, quote, 2), out);
    }
    bool GetNumber(const QuoteSheetRow& row, double& out) const override
    {
        const CSnapshot* quote = row.GetQuote();
        // On false, out may already hold DBL_MIN or be unchanged, so callers must go by the
        // result.
        return quote != nullptr && quote->GetValue(fieldId, out) && out != DBL_MIN;
    }
};

class CQPIndexedDWORD : public CQPIndexedDouble
{
public:
    CQPIndexedDWORD() : CQPIndexedDouble(QP_INDEXED_DWORD, -1) {}
    bool GetNumber(const QuoteSheetRow& row, double& out) const override
    {
        int value = 0;
        if (!GetQuoteInt(row, value))
            return false;
        // The value is widened through an unsigned type, so a count above 2147483647 does not turn
        // negative: a stored -1 reads as 4294967295.
        out = static_cast<double>(static_cast<std::uint32_t>(value));
        return true;
    }
    bool GetQuoteInt(const QuoteSheetRow& row, int& out) const override
    {
        const CSnapshot* quote = row.GetQuote();
        return quote != nullptr && quote->GetInt(fieldId, out);
    }
    void ApplyDefaultFormat() override
    {
        // A negative format means that none was chosen, as after construction. Field 7 then takes
        // 4000 and the others 0, while a format that was set or loaded stays.
        if (format < 0)
            format = fieldId == 7 ? 4000 : 0;
    }
};

class CQPIndexedPercent : public CQPIndexedDouble
{
public:
    CQPIndexedPercent() : CQPIndexedDouble(QP_INDEXED_PERCENT, 102) {}
    bool GetQuoteInt(const QuoteSheetRow& row, int& out) const override
    {
        double value = 0;
        if (!GetNumber(row, value))
            return false;
        // Gives the value in hundredths as a whole number, cutting off the rest: 1.25 becomes 125.
        out = static_cast<int>(static_cast<std::uint32_t>(value * 100));
        return true;
    }
};

class CQPPositionSize : public CQuoteParser
{
public:
    CQPPositionSize() : CQuoteParser(QP_POSITION_SIZE, 0, 0, -1) {}
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        // A short position is shown in brackets, -300 as "(300)". A size of zero gives an empty
        // text but still true, so the cell counts as filled with nothing.
        if (row.size == 0)
            out.clear();
        else if (row.size < 0)
            out = "(" + NumberToGeneralText(-row.size) + ")";
        else
            out = NumberToGeneralText(row.size);
        return true;
    }
    bool GetNumber(const QuoteSheetRow& row, double& out) const override
    {
        out = row.size;
        return true;
    }
};

class CQPPositionEntry : public CQuoteParser
{
public:
    CQPPositionEntry() : CQuoteParser(QP_POSITION_ENTRY, 0, 0, 2) {}
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        return FormatValue(row.entry, ResolveFormat(format, row.live, 2), out);
    }
    bool GetNumber(const QuoteSheetRow& row, double& out) const override
    {
        out = row.entry;
        return row.entry != DBL_MIN;
    }
};

class CQPPositionProfit : public CQuoteParser
{
public:
    CQPPositionProfit() : CQuoteParser(QP_POSITION_PROFIT, 0, 0, 2) {}
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        return FormatValue(row.profit, ResolveFormat(format, row.live, 2), out);
    }
    bool GetNumber(const QuoteSheetRow& row, double& out) const override
    {
        out = row.profit;
        return row.profit != DBL_MIN;
    }
    // Profit is no field of the quote, so a new last price is what counts as its update.
    bool HasUpdate(const QuoteSheetRow& row) const override
    {
        return row.live != nullptr && row.live->HasField(SSX_LAST);
    }
};

class CQPNotes : public CQuoteParser
{
public:
    CQPNotes() : CQuoteParser(QP_NOTES, 1, 1, -1) {}
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        out = row.notes;
        return true;
    }
};

// Base of the columns fed by the row's info record. Its field ids follow another numbering than
// the quote's, so the update and tick queries inherited from CQPIndexed are replaced.
class QSRIndexed : public CQPIndexed
{
public:
    using CQPIndexed::CQPIndexed;
    bool HasUpdate(const QuoteSheetRow& row) const override
    {
        // Ids 100 to 109 map to bits 0 to 9 of the presence set: field 105 tests bit 5. The range
        // check keeps other ids from reaching outside those bits.
        return row.info != nullptr && fieldId >= 100 && fieldId < 110 &&
               row.info->presence.TestBit(fieldId - 100);
    }
    char GetTickFlag(const QuoteSheetRow&) const override { return 0; }
    void ClearUpdates(QuoteSheetRow& row) const override
    {
        // This clears the marks of all the row's info fields and not just this column's, so it
        // belongs after each info column has been asked for its update.
        if (row.info != nullptr)
            row.info->presence.ClearAll();
    }
    bool IsInfoColumn() const override { return true; }
    bool GetInfoInt(const QuoteSheetRow& row, int& out) const override
    {
        // Sector and group are the two integer codes of the record; other ids are refused and
        // leave out unchanged.
        if (row.info == nullptr || (fieldId != QSR_SECTOR && fieldId != QSR_GROUP))
            return false;
        out = fieldId == QSR_SECTOR ? row.info->sector : row.info->group;
        return true;
    }
};

class QSRIndexedDouble : public QSRIndexed
{
public:
    QSRIndexedDouble() : QSRIndexed(QP_INFO_DOUBLE, 0, 0, 2) {}
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        double value = 0;
        return GetNumber(row, value) && FormatValue(value, ResolveFormat(format, row.live, format), out);
    }
    bool GetNumber(const QuoteSheetRow& row, double& out) const override
    {
        return row.info != nullptr && row.info->GetValue(fieldId, out);
    }
    // Withdraws the integer access of the base, since these columns hold fractional values.
    bool GetInfoInt(const QuoteSheetRow&, int&) const override { return false; }
};

class QSRIndexedInt : public QSRIndexed
{
public:
    QSRIndexedInt() : QSRIndexed(QP_INFO_INT, 0, 0, 0) {}
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        int value = 0;
        return GetInfoInt(row, value) && FormatValue(value, ResolveFormat(format, row.live, format), out);
    }
};

class QSRIndexedGroupSector : public QSRIndexed
{
public:
    QSRIndexedGroupSector() : QSRIndexed(QP_INFO_GROUP_SECTOR, 1, 1, -1) {}
    bool GetText(const QuoteSheetRow& row, std::string& out) const override
    {
        int code = 0;
        if (!GetInfoInt(row, code))
            return false;
        out.clear();
        // An integer code has no "no value" mark, so it goes to FormatPrice directly without the
        // DBL_MIN test of FormatValue.
        FormatPrice(out, code, format);
        return true;
    }
};
} // namespace

void CQuoteParser::Load(CFlexiStore& store)
{
    store.BeginGroup();
    // Records with other tags are skipped, and a missing record leaves the constructor's value in
    // place. A title record without text becomes an empty title.
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kTagTitle)
            title = record->GetString() != nullptr ? record->GetString() : "";
        else if (record->tag == kTagFormat)
            format = record->GetInt();
    }
    store.EndGroup();
}

void CQuoteParser::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteString(kTagTitle, title);
    store.WriteInt(kTagFormat, format);
    store.EndGroup();
}

bool CQuoteParser::GetInfoInt(const QuoteSheetRow&, int&) const
{
    return false;
}

bool CQuoteParser::GetText(const QuoteSheetRow&, std::string&) const
{
    return false;
}

bool CQuoteParser::GetNumber(const QuoteSheetRow&, double&) const
{
    return false;
}

bool CQuoteParser::GetQuoteInt(const QuoteSheetRow&, int&) const
{
    return false;
}

bool CQuoteParser::HasUpdate(const QuoteSheetRow&) const
{
    return false;
}

char CQuoteParser::GetTickFlag(const QuoteSheetRow&) const
{
    return 0;
}

void CQuoteParser::ClearUpdates(QuoteSheetRow&) const {}

std::unique_ptr<CQuoteParser> MakeQuoteParser(int typeCode)
{
    // The codes are written to stores, so existing numbers must keep their meaning, and a new
    // parser class needs a case here before its columns can be loaded.
    switch (typeCode)
    {
    case QP_INDEXED_STRING:
        return std::make_unique<CQPIndexedString>();
    case QP_INDEXED_DOUBLE:
        return std::make_unique<CQPIndexedDouble>();
    case QP_INDEXED_DWORD:
        return std::make_unique<CQPIndexedDWORD>();
    case QP_INDEXED_PERCENT:
        return std::make_unique<CQPIndexedPercent>();
    case QP_POSITION_SIZE:
        return std::make_unique<CQPPositionSize>();
    case QP_POSITION_ENTRY:
        return std::make_unique<CQPPositionEntry>();
    case QP_POSITION_PROFIT:
        return std::make_unique<CQPPositionProfit>();
    case QP_INFO_DOUBLE:
        return std::make_unique<QSRIndexedDouble>();
    case QP_INFO_INT:
        return std::make_unique<QSRIndexedInt>();
    case QP_INFO_GROUP_SECTOR:
        return std::make_unique<QSRIndexedGroupSector>();
    case QP_INDEXED_SYMBOL:
        return std::make_unique<CQPIndexedSymbol>();
    case QP_NOTES:
        return std::make_unique<CQPNotes>();
    default:
        return nullptr;
    }
}

QuoteSheetColumn::QuoteSheetColumn(CQuoteSheetView* owner, const std::string& title, int width, int typeCode,
                                   int fieldId, int format)
    : owner(owner), width(width)
{
    SetKind(title, typeCode, fieldId, format);
}

void QuoteSheetColumn::SetKind(const std::string& title, int typeCode, int fieldId, int format)
{
    parser = MakeQuoteParser(typeCode);
    // An unknown code or 0 leaves the column empty, and title and format are dropped with it.
    // SetFieldId does nothing for the parsers that have no field, such as the position ones.
    if (parser == nullptr)
        return;
    parser->title = title;
    parser->format = format;
    parser->SetFieldId(fieldId);
}

void QuoteSheetColumn::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteInt(kTagWidth, width);
    // An empty column writes its width alone; Load takes the missing type record as "no parser".
    if (parser != nullptr)
        store.WriteInt(kTagType, parser->typeCode);
    store.EndGroup();
    if (parser != nullptr)
        parser->Save(store);
    store.EndGroup();
}

void QuoteSheetColumn::Load(CFlexiStore& store)
{
    int typeCode = 0;
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kTagType)
            typeCode = record->GetInt();
        else if (record->tag == kTagWidth)
            // Wider than any screen is a damaged record: columns are summed into positions.
            width = std::clamp(record->GetInt(), 0, kMaxColumnWidth);
    }
    store.EndGroup();
    parser = typeCode != 0 ? MakeQuoteParser(typeCode) : nullptr;
    if (parser != nullptr)
    {
        parser->Load(store);
        // A string column on field 0 is turned into a symbol column under the same title, so its
        // text comes from the row and needs no quote. The next save stores the new type code.
        if (parser->typeCode == QP_INDEXED_STRING && parser->GetFieldId() == 0)
        {
            auto symbol = MakeQuoteParser(QP_INDEXED_SYMBOL);
            symbol->title = parser->title;
            symbol->SetFieldId(0);
            parser = std::move(symbol);
        }
        // Runs after the parser's Load so that it overrides the stored format: a "Last" column
        // saved with 2 decimals returns as 1001, while "Net %" (field 23) keeps 102.
        if ((parser->typeCode == QP_INDEXED_DOUBLE || parser->typeCode == QP_INFO_DOUBLE) &&
            IsPriceField(parser->GetFieldId()))
            parser->format = kQuoteDecimalsFormat;
    }
    store.EndGroup();
}
