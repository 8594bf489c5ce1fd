/*
 * Edits the channel length, the mean line's switch and the two pens. The line controls are
 * attached before the base initialisation and receive their pens after it.
 */
#include "studies/classic/DlgPropDonchian.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropDonchian::CDlgPropDonchian(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropDonchian::OnInitDialog()
{
    m_channel.SubclassDlgItem(kChannelLineId, this);
    m_mean.SubclassDlgItem(kMeanLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    m_channel.SetBackground(chartBackground);
    m_mean.SetBackground(chartBackground);
    // Opening goes through the reload handler, so the pens are bound in a single place; the extra
    // repaint request does no harm.
    OnBlockReloaded();
    return result;
}

void CDlgPropDonchian::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    // Affects the flag alone; the mean line's pen stays editable either way.
    DDX_Check(dx, kShowMeanId, showMean);
}

void CDlgPropDonchian::OnBlockReloaded()
{
    m_channel.Init(this, &channelPen);
    m_mean.Init(this, &meanPen);
    m_channel.Invalidate();
    m_mean.Invalidate();
}
