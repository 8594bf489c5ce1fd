#pragma once
// The quote sheet's field catalogue: the columns the "Fields" menu offers (commands 33900 +
// position) and the default columns of a new tab.

#include <array>

struct QuoteSheetField
{
    const char* title; // null: an empty entry
    int fieldId;
    int type; // parser type code; 0: no parser
    int format;
};

inline constexpr int kQuoteSheetFieldCount = 33;
const std::array<QuoteSheetField, kQuoteSheetFieldCount>& GetQuoteSheetFields();
// Positions in the catalogue of Symbol, Name, Open, High, Low, Last, Net, Net %, Volume.
const std::array<int, 9>& GetDefaultQuoteSheetFields();
// Nominal width of a new column in dialog units; "Notes" columns are wider.
inline constexpr int kQuoteSheetColumnUnits = 40;
inline constexpr int kQuoteSheetNotesUnits = 200;
// A default "Name" column (field 1) holds a company's name ("Nova Semiconductors") whole.
inline constexpr int kQuoteSheetNameField = 1;
inline constexpr int kQuoteSheetNameUnits = 100;
