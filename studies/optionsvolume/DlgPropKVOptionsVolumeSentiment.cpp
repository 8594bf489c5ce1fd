/*
 * Edits the settings of the KV options volume sentiment: the lists are filled before the shared
 * start-up, and DoDataExchange moves the values.
 */
#include "studies/optionsvolume/DlgPropKVOptionsVolumeSentiment.h"

#include "platform/dialogs/DataExchange.h"

BOOL CDlgPropKVOptionsVolumeSentiment::OnInitDialog()
{
    FillCombos();
    FillCombo(kDisplayId, {"Volume + Buy", "Buy Only"});
    return COptionsVolumeDialog::OnInitDialog();
}

void CDlgPropKVOptionsVolumeSentiment::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kStrikeCountComboId, strikeCount);
    // The list position doubles as the flag: "Volume + Buy" is 0 and "Buy Only" is 1, so the two
    // entries must keep their order.
    DDX_CBIndex(dx, kDisplayId, buyOnly);
    DDX_Check(dx, kSplitLabelsId, splitLabels);
    ExchangeColors(dx, {{1085, &callsColor},
                        {1086, &putsColor},
                        {1098, &callBuyColor},
                        {1099, &putBuyColor},
                        {1087, &currentColor},
                        {1097, &historicColor}});
}
