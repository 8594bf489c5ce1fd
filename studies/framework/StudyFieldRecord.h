#pragma once
// Which records of a study's fields group reach the fields: one that could be
// read whole, and of the doubles one that is a number. An infinite value or no
// number is damage, and the field keeps what it had.

#include "core/store/FlexiStore.h"

#include <cmath>

inline bool IsLoadableField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindNone)
        return false;
    return record.kind != CFlexiStore::kindDouble || std::isfinite(record.GetDouble());
}
