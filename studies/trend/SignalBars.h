#pragma once
// Where the trend studies' signal outputs stand.

#include "core/data/Field.h"

// The last bar of the series holding a value, -1 when none.
inline int LastPresentBar(const COperator& series)
{
    for (int i = series.count() - 1; i >= 0; --i)
        if (series.value(i) != NO_VALUE)
            return i;
    return -1;
}
