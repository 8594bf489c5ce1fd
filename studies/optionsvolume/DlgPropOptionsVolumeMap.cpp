/*
 * Edits the settings of the options volume map, leaving list set-up and common fields to shared
 * helpers and adding its three models and its own colours.
 */
#include "studies/optionsvolume/DlgPropOptionsVolumeMap.h"

BOOL CDlgPropOptionsVolumeMap::OnInitDialog()
{
    return InitVolumeMapDialog({"Price Volume", "Contract Volume", "Open Interest"});
}

void CDlgPropOptionsVolumeMap::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    // The cast hands the helper the settings part of this dialog.
    ExchangeVolumeMapFields(dx, static_cast<COptionsVolumeMapProperties&>(*this));
    ExchangeColors(dx, {{1085, &volumeCallColor},
                        {1086, &volumePutColor},
                        {1089, &oiCallColor},
                        {1090, &oiPutColor},
                        {1087, &currentColor},
                        {1088, &historicColor}});
}
