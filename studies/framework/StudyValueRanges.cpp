/*
 * Exchanges the field first and checks the range afterwards, so that the check sees the newly
 * typed value rather than the old one.
 */
#include "studies/framework/StudyValueRanges.h"

#include "platform/dialogs/DataExchange.h"

void DDX_Text(CDataExchange* dx, int id, double& value, StudyValueRange range)
{
    DDX_Text(dx, id, value);
    DDV_MinMaxDouble(dx, value, range.minimum, range.maximum);
}

void DDX_Text(CDataExchange* dx, int id, int& value, StudyValueRange range)
{
    DDX_Text(dx, id, value);
    DDV_MinMaxInt(dx, value, static_cast<int>(range.minimum), static_cast<int>(range.maximum));
}
