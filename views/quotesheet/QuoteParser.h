#pragma once
// The columns of a quote-sheet tab. A column is a width and, unless empty, one parser: the
// parser knows which value of a row it shows, its text, the number it sorts by, whether it
// changed in the latest quote update, its tick, and how it is saved. Parsers keep no state of
// rows and take no locks: the view calls them under its row lock or while it holds the
// row's quote lock.

#include <memory>
#include <string>

class CFlexiStore;
class QuoteSheetRow;

// Parser type codes.
enum QuoteParserType
{
    QP_INDEXED_STRING = 1,
    QP_INDEXED_DOUBLE = 2,
    QP_INDEXED_DWORD = 3,
    QP_INDEXED_PERCENT = 4,
    QP_POSITION_SIZE = 5,
    QP_POSITION_ENTRY = 6,
    QP_POSITION_PROFIT = 7,
    QP_INFO_DOUBLE = 15,
    QP_INFO_INT = 16,
    QP_INFO_GROUP_SECTOR = 18,
    QP_INDEXED_SYMBOL = 19,
    QP_NOTES = 20,
};

// The format code that stands for the price decimals of the row's quote.
inline constexpr int kQuoteDecimalsFormat = 1001;

class CQuoteParser
{
public:
    static constexpr int kTagTitle = 172;
    static constexpr int kTagFormat = 142;
    static constexpr int kTagFieldId = 173;

    CQuoteParser(int type, int leftAligned, int textSort, int format)
        : typeCode(type), leftAligned(leftAligned), textSort(textSort), format(format)
    {
    }
    virtual ~CQuoteParser() = default;

    virtual void Load(CFlexiStore& store);
    virtual void Save(CFlexiStore& store) const;
    virtual bool GetInfoInt(const QuoteSheetRow& row, int& out) const;
    virtual bool GetText(const QuoteSheetRow& row, std::string& out) const;
    virtual bool GetNumber(const QuoteSheetRow& row, double& out) const;
    virtual bool GetQuoteInt(const QuoteSheetRow& row, int& out) const;
    virtual bool HasUpdate(const QuoteSheetRow& row) const;
    virtual char GetTickFlag(const QuoteSheetRow& row) const;
    virtual int GetFieldId() const { return -1; }
    virtual void SetFieldId(int) {}
    virtual void ApplyDefaultFormat() {}
    virtual void ClearUpdates(QuoteSheetRow& row) const;
    virtual bool IsInfoColumn() const { return false; }

    int typeCode;
    int leftAligned;
    int textSort;
    std::string title;
    int format;
};

// The parser of a type code; null for a code that makes none (an empty column).
std::unique_ptr<CQuoteParser> MakeQuoteParser(int typeCode);

class CQuoteSheetView;

class QuoteSheetColumn
{
public:
    static constexpr int kTagWidth = 171;
    static constexpr int kMaxColumnWidth = 10000;
    static constexpr int kTagType = 142;

    QuoteSheetColumn() = default;
    QuoteSheetColumn(CQuoteSheetView* owner, int width) : owner(owner), width(width) {}
    QuoteSheetColumn(CQuoteSheetView* owner, const std::string& title, int width, int typeCode, int fieldId,
                     int format);

    // Makes the parser of the type code on this column (the caller cleared it first).
    void SetKind(const std::string& title, int typeCode, int fieldId, int format);
    void Clear() { parser.reset(); }
    void Load(CFlexiStore& store);
    void Save(CFlexiStore& store) const;

    CQuoteSheetView* owner = nullptr;
    std::unique_ptr<CQuoteParser> parser;
    int width = 0;
};
