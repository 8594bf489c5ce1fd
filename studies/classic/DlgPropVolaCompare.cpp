/*
 * Edits six volatility lines, three implied and three historic, as parallel arrays in which one
 * index picks the control ids, the setting and the pen. OnInitDialog fills the combos and attaches
 * the line controls before the base class initialises, then sets the spin ranges and binds the
 * pens. DoDataExchange moves the remaining values, and OnBlockReloaded binds the pens again and
 * repaints.
 */
#include "studies/classic/DlgPropVolaCompare.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

namespace
{
// In an unsorted combo a string's position is the index that DDX_CBIndex exchanges with
// histSource, so 3 means "Price - Close" and reordering would change what a setting means.
constexpr const char* kVolaCompareSources[] = {"Price - Open", "Price - High", "Price - Low", "Price - Close",
                                               "Price - (High + Low) / 2"};
constexpr const char* kVolaCompareTypes[] = {"Sample", "Population"};

// Maps an output number from 0 to 5 to its line control: 1 gives kCivLineIds[1], which is 1243,
// and 4 gives kHistLineIds[1], which is 1246.
int LineId(int output)
{
    return output < 3 ? CDlgPropVolaCompare::kCivLineIds[static_cast<size_t>(output)]
                      : CDlgPropVolaCompare::kHistLineIds[static_cast<size_t>(output - 3)];
}
} // namespace

CDlgPropVolaCompare::CDlgPropVolaCompare(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropVolaCompare::OnInitDialog()
{
    for (size_t k = 0; k < 3; ++k)
    {
        if (CWnd* combo = GetDlgItem(kHistSourceIds[k]))
            for (const char* item : kVolaCompareSources)
                combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        if (CWnd* combo = GetDlgItem(kHistTypeIds[k]))
            for (const char* item : kVolaCompareTypes)
                combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    for (int output = 0; output < 6; ++output)
        m_lines[static_cast<size_t>(output)].SubclassDlgItem(LineId(output), this);
    const BOOL result = CStudyDialog::OnInitDialog();
    for (size_t k = 0; k < 3; ++k)
    {
        SetSpinRange(this, kSmoothSpinIds[k], kMinLength, kMaxLength);
        SetSpinRange(this, kHistSpinIds[k], kMinLength, kMaxLength);
    }
    for (size_t output = 0; output < 6; ++output)
    {
        m_lines[output].SetBackground(chartBackground);
        m_lines[output].Init(this, &pens[output]);
    }
    return result;
}

void CDlgPropVolaCompare::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    for (size_t v = 0; v < 3; ++v)
    {
        DDX_Check(dx, kShowCivIds[v], showCiv[v]);
        DDX_Check(dx, kSmoothIds[v], smooth[v]);
        // The limits apply whether or not the smoothing box is ticked.
        DDX_Text(dx, kSmoothLengthIds[v], smoothLength[v]);
        DDV_MinMaxInt(dx, smoothLength[v], kMinLength, kMaxLength);
    }
    for (size_t k = 0; k < 3; ++k)
    {
        DDX_Text(dx, kHistLengthIds[k], histLength[k]);
        DDV_MinMaxInt(dx, histLength[k], kMinLength, kMaxLength);
        DDX_Check(dx, kShowHistIds[k], showHist[k]);
        DDX_CBIndex(dx, kHistSourceIds[k], histSource[k]);
        DDX_CBIndex(dx, kHistTypeIds[k], histType[k]);
    }
}

void CDlgPropVolaCompare::OnBlockReloaded()
{
    for (size_t output = 0; output < 6; ++output)
    {
        m_lines[output].Init(this, &pens[output]);
        m_lines[output].Invalidate();
    }
}
