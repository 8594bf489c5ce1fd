/*
 * Writes one list to the tagged-record store and reads it back. Save puts three groups inside an
 * outer one: a header with the name and counts, the columns, then the rows. Load walks the same
 * groups in the same order and takes from the header how many records to read.
 */
#include "views/quotesheet/QuoteSheetList.h"

#include "core/store/FlexiStore.h"

#include <algorithm>

namespace
{
// Counts from a file: a damaged one must not make the reader allocate without bound.
constexpr int kMaxRecordCount = 100000;
} // namespace

void QuoteSheetList::Save(CFlexiStore& store, bool templateMode) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(kTagName, name);
    store.WriteInt(kTagColumnCount, static_cast<int>(columns.size()));
    if (!templateMode)
        store.WriteInt(kTagRowCount, static_cast<int>(rows.size()));
    store.EndGroup();
    store.BeginGroup();
    for (const auto& column : columns)
        column->Save(store);
    store.EndGroup();
    store.BeginGroup();
    if (!templateMode)
        for (const auto& row : rows)
            row->Save(store);
    store.EndGroup();
    store.EndGroup();
}

void QuoteSheetList::Load(CFlexiStore& store, bool templateMode, CQuoteSheetView* owner)
{
    int columnCount = 0;
    int rowCount = 0;
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        // A template leaves the list's own name alone. Records with other tags are skipped.
        if (record->tag == kTagName && !templateMode)
            name = record->GetString() != nullptr ? record->GetString() : "";
        else if (record->tag == kTagColumnCount)
            columnCount = std::clamp(record->GetInt(), 0, kMaxRecordCount);
        else if (record->tag == kTagRowCount)
            rowCount = std::clamp(record->GetInt(), 0, kMaxRecordCount);
    }
    store.EndGroup();
    store.BeginGroup();
    // The loop ends as soon as the store reports an error, even if the count promises more.
    for (int i = 0; i < columnCount && !store.HasError(); ++i)
    {
        auto column = std::make_unique<QuoteSheetColumn>(owner, 0);
        column->Load(store);
        columns.push_back(std::move(column));
    }
    store.EndGroup();
    store.BeginGroup();
    // The rows group is opened and closed in template mode too, so the nesting matches what Save
    // wrote.
    if (!templateMode)
        for (int i = 0; i < rowCount && !store.HasError(); ++i)
        {
            auto row = std::make_unique<QuoteSheetRow>();
            row->Load(store);
            rows.push_back(std::move(row));
        }
    store.EndGroup();
    store.EndGroup();
}
