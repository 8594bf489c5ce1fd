/*
 * Edits the comparison of one implied with one historic volatility, working on the members
 * inherited from CVolaDiffProperties. OnInitDialog fills the three combos and attaches both line
 * controls before the base class initialises, and DoDataExchange then relies on the order of the
 * combo entries. The pens bypass that exchange: both line controls receive their addresses at
 * opening and again in OnBlockReloaded.
 */
#include "studies/classic/DlgPropVolaDiff.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

namespace
{
constexpr const char* kVolaDiffCivKinds[] = {"CIV Mean", "CIV Calls", "CIV Puts"};
constexpr const char* kVolaDiffTypes[] = {"Sample", "Population"};

// Appends the strings in the order given and does nothing when the dialog has no control with this
// id.
void AddItems(CWnd* dialog, int id, std::initializer_list<const char*> items)
{
    if (CWnd* combo = dialog->GetDlgItem(id))
        for (const char* item : items)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}
} // namespace

CDlgPropVolaDiff::CDlgPropVolaDiff(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropVolaDiff::OnInitDialog()
{
    // The entry order defines civKind: 0 is the mean, 1 the calls and 2 the puts. The list must
    // exist before an index can be selected in it.
    AddItems(this, kCivKindId, {kVolaDiffCivKinds[0], kVolaDiffCivKinds[1], kVolaDiffCivKinds[2]});
    AddItems(this, kHistTypeId, {kVolaDiffTypes[0], kVolaDiffTypes[1]});
    FillPriceFieldCombo(this, kHistSourceId);
    m_civLine.SubclassDlgItem(kCivLineId, this);
    m_histLine.SubclassDlgItem(kHistLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    m_civLine.SetBackground(chartBackground);
    m_histLine.SetBackground(chartBackground);
    m_civLine.Init(this, &civPen);
    m_histLine.Init(this, &histPen);
    return result;
}

void CDlgPropVolaDiff::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kCivKindId, civKind);
    // A typed length is held to the spin's range like everywhere else.
    DDX_Text(dx, kLengthId, histLength);
    DDV_MinMaxInt(dx, histLength, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kHistSourceId, histSource);
    DDX_CBIndex(dx, kHistTypeId, histType);
    DDX_ColorCombo(dx, kOverColorId, m_overColor);
    DDX_ColorComboValue(dx, kOverColorId, overColor);
    DDX_ColorCombo(dx, kUnderColorId, m_underColor);
    DDX_ColorComboValue(dx, kUnderColorId, underColor);
    DDX_Check(dx, kHistogramId, histogram);
}

void CDlgPropVolaDiff::OnBlockReloaded()
{
    m_civLine.Init(this, &civPen);
    m_histLine.Init(this, &histPen);
    m_civLine.Invalidate();
    m_histLine.Invalidate();
}
