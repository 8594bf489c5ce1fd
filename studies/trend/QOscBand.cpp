/*
 * Stores one band as an outer group that holds a group of two values and then the pen, so Save and
 * Load must open, close and order these groups alike.
 */
#include "studies/trend/QOscBand.h"

#include "core/store/FlexiStore.h"

#include <cmath>

void QOscBand::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteInt(kTagEnabled, enabled);
    store.WriteDouble(kTagMultiplier, multiplier);
    store.EndGroup();
    pen.Save(store);
    store.EndGroup();
}

void QOscBand::Load(CFlexiStore& store)
{
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        // A whole-number multiplier is accepted as well; one that is not finite is dropped.
        if (record->tag == kTagEnabled && record->kind == CFlexiStore::kindInt)
            enabled = record->GetInt() != 0 ? 1 : 0;
        else if (record->tag == kTagMultiplier &&
                 (record->kind == CFlexiStore::kindDouble || record->kind == CFlexiStore::kindInt) &&
                 std::isfinite(record->GetDouble()))
            multiplier = record->GetDouble();
    }
    store.EndGroup();
    pen.Load(store);
    store.EndGroup();
}
