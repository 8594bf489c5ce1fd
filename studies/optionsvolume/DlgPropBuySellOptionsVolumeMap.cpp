/*
 * Connects the volume map's settings to its dialog controls, including two line editors that are
 * bound to the line properties themselves. Combos are filled and editors subclassed first, then
 * the base class initialises, and last the editors receive their background and their lines.
 */
#include "studies/optionsvolume/DlgPropBuySellOptionsVolumeMap.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

BOOL CDlgPropBuySellOptionsVolumeMap::OnInitDialog()
{
    FillCombos();
    // The item's position is the stored value: 0 shows buys and 1 sells, as Draw tests sellSide.
    FillCombo(kSellSideId, {"Buy Volume", "Sell Volume"});
    m_callLine.SubclassDlgItem(kCallLineId, this);
    m_putLine.SubclassDlgItem(kPutLineId, this);
    const BOOL result = COptionsVolumeDialog::OnInitDialog();
    // The spin carries the range of its edit.
    SetSpinRange(this, kOffsetSpinId, 0, 100);
    for (CLineEdit* line : {&m_callLine, &m_putLine})
        line->SetBackground(chartBackground);
    m_callLine.Init(this, &oppositeCallLine);
    m_putLine.Init(this, &oppositePutLine);
    return result;
}

void CDlgPropBuySellOptionsVolumeMap::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kStrikeCountComboId, strikeCount);
    DDX_CBIndex(dx, kSellSideId, sellSide);
    ExchangeChecks(dx, {{4540, &autoReadjust}, {1039, &accumulate}});
    DDX_Text(dx, kSplitFactorId, splitFactor, kFractionRange);
    DDX_Text(dx, kOffsetId, futureBars);
    // Comes right after the text exchange of the same edit, which is the control a failed check
    // refers to.
    DDV_MinMaxInt(dx, futureBars, 0, 100);
    ExchangeColors(dx, {{1085, &callsColor},
                        {1086, &putsColor},
                        {1087, &callBuyColor},
                        {1088, &putBuyColor},
                        {1089, &callSellColor},
                        {1090, &putSellColor},
                        {1091, &strikeBackgroundColor}});
}

// Binds the line editors again and repaints them so that they show the reloaded lines.
void CDlgPropBuySellOptionsVolumeMap::OnBlockReloaded()
{
    m_callLine.Init(this, &oppositeCallLine);
    m_putLine.Init(this, &oppositePutLine);
    m_callLine.Invalidate();
    m_putLine.Invalidate();
}
