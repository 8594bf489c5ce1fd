/*
 * Connects a dialog's controls to the fields of one settings block. Prepare fills the lists and
 * subclasses the line controls, Bind sets the spin ranges and hands over the pens, and Exchange
 * moves numbers, list choices and checks in the direction the CDataExchange asks for. Pens do not
 * pass through Exchange: the line controls are given the addresses of the block's pens, which is
 * why Bind ends in Rebind.
 */
#include "studies/trend/QOscDialogControls.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyValueRanges.h"

namespace
{
// The position in this list is the number DDX_CBIndex puts into type, so Exponential is 1, and
// reordering the entries would change the meaning of saved settings.
constexpr const char* kQOscAverageTypes[] = {"Simple", "Exponential", "Weighted"};
} // namespace

void QOscDialogControls::Prepare(CDialog* dialog)
{
    if (CWnd* combo = dialog->GetDlgItem(kTypeId))
        for (const char* item : kQOscAverageTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    FillPriceFieldCombo(dialog, kSourceId);
    m_line.SubclassDlgItem(kLineId, dialog);
    for (size_t k = 0; k < m_bandLines.size(); ++k)
        m_bandLines[k].SubclassDlgItem(kBandIds[k].line, dialog);
}

void QOscDialogControls::Bind(CDialog* dialog, CQuensOscProperties& block, COLORREF background)
{
    using P = CQuensOscProperties;
    SetSpinRange(dialog, kLength1SpinId, P::kMinLength, P::kMaxLength);
    SetSpinRange(dialog, kLength2SpinId, P::kMinLength, P::kMaxLength);
    SetSpinRange(dialog, kStdDevLengthSpinId, P::kMinLength, P::kMaxLength);
    m_line.SetBackground(background);
    for (CLineEdit& line : m_bandLines)
        line.SetBackground(background);
    Rebind(dialog, block);
}

void QOscDialogControls::Exchange(CDataExchange* dx, CQuensOscProperties& block)
{
    using P = CQuensOscProperties;
    DDX_Text(dx, kLength1Id, block.length1);
    // Stands directly after its DDX_Text because MFC returns the focus to the control exchanged
    // last when a range check fails.
    DDV_MinMaxInt(dx, block.length1, P::kMinLength, P::kMaxLength);
    DDX_Text(dx, kLength2Id, block.length2);
    DDV_MinMaxInt(dx, block.length2, P::kMinLength, P::kMaxLength);
    DDX_CBIndex(dx, kTypeId, block.type);
    DDX_CBIndex(dx, kSourceId, block.source);
    DDX_Check(dx, kHistogramId, block.histogram);
    DDX_Text(dx, kStdDevLengthId, block.stdDevLength);
    DDV_MinMaxInt(dx, block.stdDevLength, P::kMinLength, P::kMaxLength);
    for (size_t k = 0; k < kBandIds.size(); ++k)
    {
        QOscBand& band = block.bands[k];
        DDX_Check(dx, kBandIds[k].check, band.enabled);
        DDX_Text(dx, kBandIds[k].multiplier, band.multiplier, kStdDevRange);
    }
}

void QOscDialogControls::Rebind(CDialog* dialog, CQuensOscProperties& block)
{
    m_line.Init(dialog, &block.pen);
    m_line.Invalidate();
    for (size_t k = 0; k < m_bandLines.size(); ++k)
    {
        m_bandLines[k].Init(dialog, &block.bands[k].pen);
        m_bandLines[k].Invalidate();
    }
}
