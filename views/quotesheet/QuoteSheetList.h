#pragma once
// One portfolio tab of a quote sheet: a name, the columns and the rows, and its record in the
// tagged-record store. Template mode carries the columns only.

#include "views/quotesheet/QuoteParser.h"
#include "views/quotesheet/QuoteSheetRow.h"

#include <memory>
#include <string>
#include <vector>

class CFlexiStore;
class CQuoteSheetView;

class QuoteSheetList
{
public:
    static constexpr int kTagName = 172;
    static constexpr int kTagColumnCount = 180;
    static constexpr int kTagRowCount = 181;

    explicit QuoteSheetList(std::string name = {}) : name(std::move(name)) {}
    QuoteSheetList(const QuoteSheetList&) = delete;
    QuoteSheetList& operator=(const QuoteSheetList&) = delete;
    QuoteSheetList(QuoteSheetList&&) = default;

    void DeleteAllColumns() { columns.clear(); }
    void DeleteAllRows() { rows.clear(); }

    // Appends the record's columns (and, unless in template mode, its rows).
    void Load(CFlexiStore& store, bool templateMode, CQuoteSheetView* owner);
    void Save(CFlexiStore& store, bool templateMode) const;

    std::vector<std::unique_ptr<QuoteSheetColumn>> columns;
    std::vector<std::unique_ptr<QuoteSheetRow>> rows;
    std::string name;
};
