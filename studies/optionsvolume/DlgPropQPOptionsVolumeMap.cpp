/*
 * Edits the settings of the profile options volume map through the same shared helpers as the
 * plain map, with two volume profile models added.
 */
#include "studies/optionsvolume/DlgPropQPOptionsVolumeMap.h"

BOOL CDlgPropQPOptionsVolumeMap::OnInitDialog()
{
    return InitVolumeMapDialog(
        {"Price Volume", "Contract Volume", "Open Interest", "Volume Profile 5", "Volume Profile 3"});
}

void CDlgPropQPOptionsVolumeMap::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    ExchangeVolumeMapFields(dx, static_cast<CQPOptionsVolumeMapProperties&>(*this));
    // Ids 1091 and 1092 carry the alternative call and put colours, which the plain map's dialog
    // does not exchange.
    ExchangeColors(dx, {{1085, &volumeCallColor},
                        {1086, &volumePutColor},
                        {1089, &oiCallColor},
                        {1090, &oiPutColor},
                        {1091, &altCallColor},
                        {1092, &altPutColor},
                        {1087, &currentColor},
                        {1088, &historicColor}});
}
