/*
 * Turns a flat list of positions into table rows in two passes. GroupKeys first finds the
 * correlation keys that make a group; BuildPositionRows then emits a parent with its children for
 * each such key, and after all groups the remaining positions as single rows. The parent's text is
 * composed from its children, so it can be written only once they are attached.
 */
#include "trading/account/PositionRows.h"

#include "broker/TavroFeed.h"

#include <map>
#include <set>

namespace positionrows_detail
{
std::string SymbolOf(const BrokerPosition& position)
{
    if (position.instrument == nullptr)
        return {};
    std::string text = position.instrument->symbol;
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Keys shared by positions with different ids.
std::set<std::string> GroupKeys(const std::vector<BrokerPosition>& positions)
{
    // Ids are gathered in a set, so two records with the same id under one key count once and make
    // no group.
    std::map<std::string, std::set<std::int32_t>> ids;
    for (const BrokerPosition& position : positions)
        if (!position.correlationKey.empty())
            ids[position.correlationKey].insert(position.positionId);
    std::set<std::string> keys;
    for (const auto& [key, set] : ids)
        if (set.size() > 1)
            keys.insert(key);
    return keys;
}

// The parent stands for the underlying of the first member. Its instrument is null when that
// member has no instrument or no underlying, and PositionGroupText then falls back on the first
// child.
BrokerPosition ParentRecord(const BrokerPosition& first)
{
    BrokerPosition parent;
    parent.status = static_cast<PositionStatusCode>(3);
    parent.accountId = first.accountId;
    parent.priced = true;
    parent.decimals = 2;
    parent.correlationKey = first.correlationKey;
    parent.instrument = first.instrument != nullptr ? first.instrument->underlying : nullptr;
    if (parent.instrument != nullptr)
        parent.assetTypeCode = parent.instrument->assetTypeCode;
    return parent;
}
} // namespace positionrows_detail

std::string PositionGroupText(const CTavroPositionRow& parent)
{
    using positionrows_detail::SymbolOf;
    std::string text;
    if (parent.position.instrument != nullptr)
        text = SymbolOf(parent.position);
    else if (parent.HasChildren())
        text = SymbolOf(dynamic_cast<const CTavroPositionRow&>(*parent.GetChild(0)).position);
    text += " ";
    std::set<std::int32_t> written;
    for (int i = 0; i < parent.ChildCount(); ++i)
    {
        const BrokerPosition& member = dynamic_cast<const CTavroPositionRow&>(*parent.GetChild(i)).position;
        if (member.instrument == nullptr)
            continue;
        if (!IsOptionPosition(member))
        {
            text += SymbolOf(member) + " ";
            continue;
        }
        const std::int32_t expiry = member.instrument->expiry;
        // The first option of an expiry also writes the strikes of the later ones, so those are
        // skipped when the outer loop reaches them.
        if (!written.insert(expiry).second)
            continue;
        text += CTavroFeed::FormatExpiryCode(expiry) + " " +
                CTavroFeed::FormatStrikeText(member.instrument->strike, member.instrument->isCall);
        for (int j = i + 1; j < parent.ChildCount(); ++j)
        {
            const BrokerPosition& later =
                dynamic_cast<const CTavroPositionRow&>(*parent.GetChild(j)).position;
            if (IsOptionPosition(later) && later.instrument->expiry == expiry)
                text +=
                    "/" + CTavroFeed::FormatStrikeText(later.instrument->strike, later.instrument->isCall);
        }
    }
    return text;
}

std::vector<std::unique_ptr<CTavroPositionRow>> BuildPositionRows(const std::string& accountId,
                                                                  std::vector<BrokerPosition>& positions)
{
    using namespace positionrows_detail;
    const std::set<std::string> keys = GroupKeys(positions);
    std::vector<std::unique_ptr<CTavroPositionRow>> rows;
    std::set<std::string> handled;
    for (BrokerPosition& position : positions)
    {
        // The first member met makes the whole group; later members find their key in `handled`
        // and are passed over.
        if (keys.count(position.correlationKey) == 0 || !handled.insert(position.correlationKey).second)
            continue;
        auto parent = std::make_unique<CTavroPositionRow>(accountId, ParentRecord(position), "");
        for (BrokerPosition& member : positions)
        {
            if (member.correlationKey != position.correlationKey)
                continue;
            // Set before the child row is made, so that the row's own copy carries the flag too.
            member.grouped = true;
            auto child = std::make_unique<CTavroPositionRow>(accountId, member, SymbolOf(member));
            parent->AddChild(child.release());
        }
        parent->text = PositionGroupText(*parent);
        rows.push_back(std::move(parent));
    }
    for (BrokerPosition& position : positions)
        if (keys.count(position.correlationKey) == 0)
            rows.push_back(std::make_unique<CTavroPositionRow>(accountId, position, SymbolOf(position)));
    return rows;
}

// Children count as rows: five positions, three of them sharing a key, give 5 + 1 = 6, although
// BuildPositionRows returns three top-level rows.
int CountPositionRowsOf(const std::vector<BrokerPosition>& positions)
{
    return static_cast<int>(positions.size() + positionrows_detail::GroupKeys(positions).size());
}
