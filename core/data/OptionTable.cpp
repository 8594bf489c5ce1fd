/*
 * Keeps option descriptors in one container with three views of the same nodes: insertion order, a
 * hash by symbol, and an ordered index by side, strike and expiry. An insertion has to pass both
 * unique indexes or nothing is stored, and each lookup then reads the index that fits its key.
 * Nodes do not move, so references and pointers handed out stay valid until the table is cleared
 * or destroyed.
 */
#include "core/data/OptionTable.h"

#include <boost/multi_index/composite_key.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

namespace optiontabledetail
{
namespace bmi = boost::multi_index;

// Empty tag type that names the symbol index for get<>, so a lookup does not depend on the index's
// position.
struct BySymbol
{
};
struct ByContract
{
};

using Container = bmi::multi_index_container<
    OptionDescriptor,
    bmi::indexed_by<bmi::sequenced<>,
                    bmi::hashed_unique<bmi::tag<BySymbol>,
                                       bmi::member<OptionDescriptor, std::string, &OptionDescriptor::symbol>>,
                    bmi::ordered_unique<
                        bmi::tag<ByContract>,
                        bmi::composite_key<
                            OptionDescriptor, bmi::member<OptionDescriptor, bool, &OptionDescriptor::isCall>,
                            bmi::member<OptionDescriptor, double, &OptionDescriptor::strike>,
                            bmi::member<OptionDescriptor, std::int32_t, &OptionDescriptor::expiry>>>>>;
} // namespace optiontabledetail

struct COptionTable::Entries
{
    optiontabledetail::Container container;
};

COptionTable::COptionTable() : m_entries(std::make_unique<Entries>()) {}

COptionTable::~COptionTable()
{
    // The destructor lives here, where Entries is complete, because unique_ptr cannot delete an
    // incomplete type.
    FreeEntries();
}

const OptionDescriptor& COptionTable::Insert(const OptionDescriptor& descriptor)
{
    auto& sequence = m_entries->container.get<0>();
    // A refused insert answers with the entry that blocked it: by symbol, else by contract.
    const auto [it, inserted] = sequence.push_back(descriptor);
    if (inserted)
        return *it;
    if (const OptionDescriptor* bySymbol = FindBySymbol(descriptor.symbol))
        return *bySymbol;
    // With no symbol match it was the contract index that refused the insert, so this lookup finds
    // an entry to dereference.
    return *FindByContract(descriptor.isCall, descriptor.strike, descriptor.expiry);
}

void COptionTable::ForEach(const Predicate& predicate) const
{
    // Calling an empty std::function would throw.
    if (!predicate)
        return;
    for (const OptionDescriptor& entry : m_entries->container.get<0>())
        if (!predicate(entry))
            return;
}

const OptionDescriptor* COptionTable::FindBySymbol(const std::string& symbol) const
{
    const auto& index = m_entries->container.get<optiontabledetail::BySymbol>();
    const auto it = index.find(symbol);
    return it == index.end() ? nullptr : &*it;
}

const OptionDescriptor* COptionTable::FindByContract(bool isCall, double strike, std::int32_t expiry) const
{
    const auto& index = m_entries->container.get<optiontabledetail::ByContract>();
    // Strikes compare as exact doubles: 100.0 and 100.005 are two contracts.
    const auto it = index.find(boost::make_tuple(isCall, strike, expiry));
    return it == index.end() ? nullptr : &*it;
}

void COptionTable::Clear()
{
    FreeEntries();
}

void COptionTable::FreeEntries()
{
    m_entries->container.clear();
}

std::size_t COptionTable::GetCount() const
{
    return m_entries->container.size();
}
