/*
 * Edits two averages, one per entry of kRows, whose index also selects the element of length,
 * source, shift, offset, pen and m_lines. DoDataExchange brings the controls' values into the
 * settings; the shift spins change only the shown text, which the next exchange reads and checks.
 * OK reads the controls, runs Validate and closes only when both pass.
 */
#include "studies/classic/DlgPropMAEnvelope.h"

#include "core/util/NumberText.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/MessageBox.h"
#include "studies/framework/StudyValueRanges.h"

namespace dlgpropmaenvelope_ranges
{
// The envelope's distance from its average in percent: below -100 it would turn the prices' sign.
constexpr StudyValueRange kShiftRange{-100.0, 1000.0};
} // namespace dlgpropmaenvelope_ranges

CDlgPropMAEnvelope::CDlgPropMAEnvelope(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

void CDlgPropMAEnvelope::Validate(std::string& error)
{
    error.clear();
    // All four values must match for a refusal; the pens do not count. Lengths 20 and 20 with
    // equal source and offset but shifts 2.5 and -2.5 are accepted.
    if (length[0] == length[1] && source[0] == source[1] && shift[0] == shift[1] && offset[0] == offset[1])
        error = "Moving averages cannot be identical";
}

BOOL CDlgPropMAEnvelope::OnInitDialog()
{
    for (size_t i = 0; i < 2; ++i)
    {
        FillPriceFieldCombo(this, kRows[i].sourceId);
        m_lines[i].SubclassDlgItem(kRows[i].lineId, this);
    }
    const BOOL result = CStudyDialog::OnInitDialog();
    for (size_t i = 0; i < 2; ++i)
    {
        SetSpinRange(this, kRows[i].lengthSpinId, kMinLength, kMaxLength);
        SetSpinRange(this, kRows[i].offsetSpinId, kMinOffset, kMaxOffset);
        m_lines[i].SetBackground(chartBackground);
        ShowShift(i);
    }
    OnBlockReloaded();
    return result;
}

void CDlgPropMAEnvelope::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    for (size_t i = 0; i < 2; ++i)
    {
        // One int carries length, source and offset in turn; it starts from the member, so filling
        // the controls writes the same value back.
        int value = length[i];
        DDX_Text(dx, kRows[i].lengthId, value);
        DDV_MinMaxInt(dx, value, kMinLength, kMaxLength);
        length[i] = value;
        value = source[i];
        DDX_CBIndex(dx, kRows[i].sourceId, value);
        source[i] = value;
        DDX_Text(dx, kRows[i].shiftId, shift[i], dlgpropmaenvelope_ranges::kShiftRange);
        // A negative offset would place values before the first bar.
        value = offset[i];
        DDX_Text(dx, kRows[i].offsetId, value);
        DDV_MinMaxInt(dx, value, kMinOffset, kMaxOffset);
        offset[i] = value;
    }
}

void CDlgPropMAEnvelope::OnOK()
{
    // Validate looks at the members, so the controls must be read first; a failed read leaves the
    // dialog open.
    if (!UpdateData(TRUE))
        return;
    std::string error;
    Validate(error);
    if (!error.empty())
    {
        AfxMessageBox(error, MB_OK);
        return;
    }
    EndDialog(IDOK);
}

BOOL CDlgPropMAEnvelope::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == UDN_DELTAPOS)
        for (size_t i = 0; i < 2; ++i)
        {
            if (header->idFrom != static_cast<UINT_PTR>(kRows[i].shiftSpinId))
                continue;
            const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
            std::string text;
            GetDlgItemText(kRows[i].shiftId, text);
            double value = 0;
            TextToNumber(text.substr(0, 255), value);
            // The delta is subtracted, so -1 on a shown 2.5 gives 2.6. kShiftRange is applied in
            // the exchange, not here.
            SetDlgItemText(kRows[i].shiftId, NumberToText(value - step->iDelta * kShiftStep, 1).c_str());
            // A nonzero result to UDN_DELTAPOS keeps the spin's own position unchanged, so the
            // text alone holds the value.
            if (result != nullptr)
                *result = 1;
            return TRUE;
        }
    return CStudyDialog::OnNotify(wParam, lParam, result);
}

void CDlgPropMAEnvelope::ShowShift(size_t row)
{
    SetDlgItemText(kRows[row].shiftId, NumberToText(shift[row], 1).c_str());
}

void CDlgPropMAEnvelope::OnBlockReloaded()
{
    for (size_t i = 0; i < 2; ++i)
    {
        m_lines[i].Init(this, &pen[i]);
        m_lines[i].Invalidate();
    }
}
