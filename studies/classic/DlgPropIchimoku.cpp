/*
 * Edits three lengths, a line offset and a set of pens held in arrays. OnInitDialog attaches the
 * line controls before the base initialisation, then sets the spin ranges and binds the pens
 * through OnBlockReloaded.
 */
#include "studies/classic/DlgPropIchimoku.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropIchimoku::CDlgPropIchimoku(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropIchimoku::OnInitDialog()
{
    // The index ties kLineIds, m_lines and pens together: i = 0 is control 2167 and pens[0].
    // Changing the order of one array would let a control edit another line's pen.
    for (int i = 0; i < kLineCount; ++i)
        m_lines[i].SubclassDlgItem(kLineIds[i], this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kTenkanSpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kKijunSpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kSpanBSpinId, kMinLength, kMaxLength);
    // Unlike the lengths, the offset may be 0, which leaves the lines unshifted.
    SetSpinRange(this, kOffsetSpinId, 0, kMaxOffset);
    for (CLineEdit& line : m_lines)
        line.SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropIchimoku::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kTenkanLengthId, tenkanLength);
    DDV_MinMaxInt(dx, tenkanLength, kMinLength, kMaxLength);
    DDX_Text(dx, kKijunLengthId, kijunLength);
    DDV_MinMaxInt(dx, kijunLength, kMinLength, kMaxLength);
    DDX_Text(dx, kSpanBLengthId, spanBLength);
    DDV_MinMaxInt(dx, spanBLength, kMinLength, kMaxLength);
    // A negative offset would place values before the first bar.
    DDX_Text(dx, kOffsetId, offset);
    DDV_MinMaxInt(dx, offset, 0, kMaxOffset);
}

void CDlgPropIchimoku::OnBlockReloaded()
{
    for (int i = 0; i < kLineCount; ++i)
    {
        m_lines[i].Init(this, &pens[i]);
        m_lines[i].Invalidate();
    }
}
