/*
 * Stores the option skew page's settings as nested groups of tagged records and reads them back.
 * Save and Load walk the groups in the same order, so a change to one needs its counterpart in the
 * other, and Load also takes the older layout with two records. The constructor gives each record
 * its type and both scales a starting range.
 */
#include "views/optionskew/OptionSkewModel.h"

#include "core/store/FlexiStore.h"

#include <optional>

OptionSkewModel::OptionSkewModel(int linkChannel) : linkChannel(linkChannel)
{
    for (int type = 0; type < 3; ++type)
        records[static_cast<std::size_t>(type)].type = static_cast<common_definitions::e_skewtype_t>(type);
    // The strike/days axis runs from its minimum at the left to its maximum at the right.
    xScale.inverted = 1;
    // SetRange takes the maximum first, so this is the range 10 to 20.
    xScale.SetRange(20, 10);
    yScale.SetRange(1, -1);
}

void OptionSkewModel::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(kTagSymbol, symbol);
    store.WriteInt(kTagLinkChannel, linkChannel);
    store.WriteInt(kTagMarker, kFormatMarker);
    store.EndGroup();
    for (const DlgStrikeSkewData& record : records)
        record.Save(store);
    store.BeginGroup();
    store.WriteInt(kTagMarker, activeType);
    store.EndGroup();
    store.EndGroup();
}

void OptionSkewModel::Load(CFlexiStore& store)
{
    store.BeginGroup();
    store.BeginGroup();
    int marker = 0;
    std::optional<int> oldLinkChannel;
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kTagSymbol && record->kind == CFlexiStore::kindString)
            symbol = record->GetString();
        else if (record->kind != CFlexiStore::kindInt)
            continue;
        else if (record->tag == kTagLinkChannel)
            linkChannel = record->GetInt();
        else if (record->tag == kTagOldLinkChannel)
            oldLinkChannel = record->GetInt();
        else if (record->tag == kTagMarker)
            marker = record->GetInt();
    }
    store.EndGroup();
    records[0].Load(store);
    records[1].Load(store);
    if (marker == kFormatMarker)
    {
        records[2].Load(store);
        store.BeginGroup();
        while (const FlexiRecord* record = store.ReadNext())
        {
            if (record->tag == kTagMarker && record->kind == CFlexiStore::kindInt)
                marker = record->GetInt();
        }
        store.EndGroup();
    }
    // Without the format marker the value read first is the type itself: marker 1 gives type 1.
    // With it, the 5 has been replaced by the second group's value; if that group held none, the 5
    // remains and becomes type 0.
    activeType = marker == 1 || marker == 2 ? marker : 0;
    store.EndGroup();
    if (oldLinkChannel)
        linkChannel = *oldLinkChannel;
}
