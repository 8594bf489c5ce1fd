#pragma once

#include "core/data/OptionDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A view's private snapshot of an underlying's option chain: contracts unique by symbol
// and by (side, strike, expiry), kept in insertion order. Used by one thread; no lock.
class COptionTable
{
public:
    using Predicate = std::function<bool(const OptionDescriptor& descriptor)>;

    COptionTable();
    ~COptionTable();
    COptionTable(const COptionTable&) = delete;
    COptionTable& operator=(const COptionTable&) = delete;

    // Adds a copy unless an entry has the same symbol or the same (side, strike, expiry);
    // the result is the entry now in the table (the earlier one when refused).
    const OptionDescriptor& Insert(const OptionDescriptor& descriptor);
    // Calls the predicate with each entry in insertion order until it returns false.
    void ForEach(const Predicate& predicate) const;

    const OptionDescriptor* FindBySymbol(const std::string& symbol) const;
    const OptionDescriptor* FindByContract(bool isCall, double strike, std::int32_t expiry) const;

    // Empties the table; the underlying stays.
    void Clear();
    // Frees every entry in insertion order.
    void FreeEntries();
    std::size_t GetCount() const;
    bool IsEmpty() const { return GetCount() == 0; }

    std::string underlying;

private:
    struct Entries;
    std::unique_ptr<Entries> m_entries;
};
