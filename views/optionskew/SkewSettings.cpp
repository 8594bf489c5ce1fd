/*
 * Turns a skew record into the curve requests of the plot, and writes and reads the record as
 * nested groups of tagged fields. Save opens an outer group holding two inner ones: the lines,
 * each a group of its own, then the display, side and count. Load walks the same nesting in the
 * same order, so both sides have to change together. No line count is stored; the list ends at the
 * first group that Line::Load refuses.
 */
#include "views/optionskew/SkewSettings.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"

#include <cmath>

SkewLineRequestSet DlgStrikeSkewData::ExpandLines() const
{
    SkewLineRequestSet set;
    set.count = count;
    set.display = display;
    for (const Line& line : lines)
    {
        if (!line.enabled)
            continue;
        // Side 2 passes both tests, so two enabled lines give call, put, call, put: four requests,
        // each pair sharing colour and value.
        if (side == 0 || side == 2)
            set.requests.push_back({line.colour, 2.0, line.value, true, 0});
        if (side == 1 || side == 2)
            set.requests.push_back({line.colour, 2.0, line.value, false, 1});
    }
    return set;
}

void DlgStrikeSkewData::Line::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteInt(kTagEnabled, enabled ? 1 : 0);
    store.WriteInt(kTagColour, static_cast<std::int32_t>(colour));
    store.WriteInt(kTagValueGroup, 0);
    store.BeginGroup();
    // The tag records which alternative the variant held, and Load picks the type back from it.
    if (const auto* expiry = std::get_if<std::int32_t>(&value))
        store.WriteInt(kTagExpiry, *expiry);
    else
        store.WriteDouble(kTagStrike, std::get<double>(value));
    store.EndGroup();
    store.EndGroup();
}

bool DlgStrikeSkewData::Line::Load(CFlexiStore& store)
{
    // A rise in the missing levels across BeginGroup means there was no group to enter; the fields
    // are then skipped, but EndGroup still runs to keep the calls paired.
    const int missingBefore = store.GetMissingLevels();
    store.BeginGroup();
    const bool present = store.GetMissingLevels() == missingBefore;
    bool sawField = false;
    bool sawValueGroup = false;
    bool sawValue = false;
    while (present)
    {
        const FlexiRecord* record = store.ReadNext();
        if (record == nullptr)
            break;
        switch (record->tag)
        {
        case kTagEnabled:
            enabled = record->GetInt() != 0;
            sawField = true;
            break;
        case kTagColour:
            colour = static_cast<COLORREF>(record->GetInt());
            sawField = true;
            break;
        case kTagValueGroup:
            sawValueGroup = true;
            store.BeginGroup();
            while (const FlexiRecord* inner = store.ReadNext())
            {
                if (inner->tag == kTagStrike && inner->kind == CFlexiStore::kindDouble &&
                    std::isfinite(inner->GetDouble()))
                {
                    value = inner->GetDouble();
                    sawValue = true;
                }
                else if (inner->tag == kTagExpiry && inner->kind == CFlexiStore::kindInt)
                {
                    // Old pages stored Saturday expirations; the trading day is the Friday before.
                    value = StartOfTradingDay(inner->GetInt());
                    sawValue = true;
                }
            }
            store.EndGroup();
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    // A value group without a usable value rejects the line even when its flag and colour were
    // read. Without any value group, one known field is enough and the value keeps its default.
    return sawValueGroup ? sawValue : sawField;
}

void DlgStrikeSkewData::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    for (const Line& line : lines)
        line.Save(store);
    store.EndGroup();
    store.BeginGroup();
    store.WriteInt(kTagDisplay, display);
    store.WriteInt(kTagSide, side);
    store.WriteInt(kTagCount, count);
    store.EndGroup();
    store.EndGroup();
}

void DlgStrikeSkewData::Load(CFlexiStore& store)
{
    store.BeginGroup();
    store.BeginGroup();
    lines.clear();
    // A page holds at most a few lines; the bound keeps a damaged file from growing the list.
    constexpr std::size_t maxLines = 64;
    while (lines.size() < maxLines && !store.HasError())
    {
        Line line;
        if (!line.Load(store))
            break;
        lines.push_back(line);
    }
    store.EndGroup();
    store.BeginGroup();
    // Fields may come in any order, and one that is absent leaves the member as it was.
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->kind != CFlexiStore::kindInt)
            continue;
        if (record->tag == kTagDisplay)
            display = record->GetInt();
        else if (record->tag == kTagSide)
            side = record->GetInt();
        else if (record->tag == kTagCount)
            count = record->GetInt();
    }
    store.EndGroup();
    store.EndGroup();
}
