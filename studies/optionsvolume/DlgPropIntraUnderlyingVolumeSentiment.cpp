/*
 * Edits the buy/sell mode, basis, day-start reset and colours of the underlying volume sentiment,
 * filling its list before the shared start-up and moving values through DoDataExchange.
 */
#include "studies/optionsvolume/DlgPropIntraUnderlyingVolumeSentiment.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

BOOL CDlgPropIntraUnderlyingVolumeSentiment::OnInitDialog()
{
    FillCombos();
    // The mode is stored by position: 0 is buy volume, 1 is sell volume.
    FillCombo(1757, {"Buy Volume", "Sell Volume"});
    return COptionsVolumeDialog::OnInitDialog();
}

void CDlgPropIntraUnderlyingVolumeSentiment::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, 1757, buySellMode);
    DDX_Text(dx, 4680, basisFactor, kFractionRange);
    DDX_Check(dx, 2171, autoResetAtDayStart);
    ExchangeColors(
        dx, {{1098, &callBuyColor}, {1099, &putBuyColor}, {1100, &callSellColor}, {1101, &putSellColor}});
}
