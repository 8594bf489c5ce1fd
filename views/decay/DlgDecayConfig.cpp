/*
 * Runs the decay view's settings bar: the user's choices go out through three callbacks, and the
 * setters bring the controls in line with the view's state. While a setter or the initialisation
 * changes a control, m_updating is set, and OnCommand then swallows the selection and check box
 * notifications instead of reporting them as user input.
 */
#include "views/decay/DlgDecayConfig.h"

#include "core/util/NumberText.h"
#include "platform/dialogs/DataExchange.h"

#include <cfloat>
#include <cstdio>

// Any of the callbacks may be empty; OnCommand tests each one before calling it.
CDlgDecayConfig::CDlgDecayConfig(std::function<void(DecayCommon::SweetSpot)> setSweetSpot,
                                 std::function<void(bool)> setUserModels, std::function<void()> resetReference)
    : CMXThemedDialog(kTemplateId), m_setSweetSpot(std::move(setSweetSpot)),
      m_setUserModels(std::move(setUserModels)), m_resetReference(std::move(resetReference))
{
    m_backgroundStyle = 1;
}

void CDlgDecayConfig::DoDataExchange(CDataExchange* dx)
{
    CMXThemedDialog::DoDataExchange(dx);
    DDX_Control(dx, kSweetSpotId, m_sweetSpot);
    DDX_Control(dx, kUserModelsId, m_userModels);
    DDX_Control(dx, kResetId, m_reset);
}

BOOL CDlgDecayConfig::OnInitDialog()
{
    // Comes first because the base initialisation runs the data exchange that binds the control
    // members used below.
    CMXThemedDialog::OnInitDialog();
    m_updating = true;
    // The order of the rows matters: OnCommand takes row 0 as Early, and the enum value Normal is
    // used directly as a row index.
    m_sweetSpot.AddString("Early");
    m_sweetSpot.AddString("Normal");
    m_sweetSpot.SetCurSel(DecayCommon::Normal);
    m_updating = false;
    m_reset.SetGlyph('N');
    m_reset.SetTooltip("Reset Underlying Price and Option IVs to Current Values");
    SetUnderlyingPrice(DBL_MIN);
    return TRUE;
}

void CDlgDecayConfig::SetSweetSpotSelection(int index)
{
    m_updating = true;
    // Without a window the call has no effect and the index is not remembered, so it has to be set
    // again once the bar exists.
    if (m_sweetSpot.GetSafeHwnd())
        m_sweetSpot.SetCurSel(index);
    m_updating = false;
}

void CDlgDecayConfig::SetUserModelsCheck(bool on)
{
    m_updating = true;
    if (m_userModels.GetSafeHwnd())
        m_userModels.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    // The reference price and its reset button are shown just while the user models are off.
    ShowReferenceControls(!on);
    m_updating = false;
}

// DBL_MIN stands for "no price" and is compared exactly, so callers must pass that very constant.
// Zero counts as a price and is shown as one.
void CDlgDecayConfig::SetUnderlyingPrice(double price)
{
    if (!GetSafeHwnd())
        return;
    // Shown to the user in the format the bar has always used.
    const std::string text = price == DBL_MIN ? std::string("N/A") : "$" + NumberToText(price, 2);
    SetDlgItemText(kPriceId, text.c_str());
}

void CDlgDecayConfig::ShowReferenceControls(bool show)
{
    for (int id : {kPriceLabelId, kPriceId, kResetId})
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL CDlgDecayConfig::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == kSweetSpotId && code == CBN_SELCHANGE)
    {
        // A combo box without a selection returns -1, which ends up as Normal.
        if (!m_updating && m_setSweetSpot)
            m_setSweetSpot(m_sweetSpot.GetCurSel() == 0 ? DecayCommon::Early : DecayCommon::Normal);
        return TRUE;
    }
    if (id == kUserModelsId && code == BN_CLICKED)
    {
        if (!m_updating)
        {
            const bool checked = m_userModels.GetCheck() == BST_CHECKED;
            if (m_setUserModels)
                m_setUserModels(checked);
            // Needed here because a click does not pass through SetUserModelsCheck, which
            // otherwise switches these controls.
            ShowReferenceControls(!checked);
        }
        return TRUE;
    }
    // Needs no m_updating test, since no setter here touches the button's state.
    if (id == kResetId && code == BN_CLICKED)
    {
        if (m_resetReference)
            m_resetReference();
        return TRUE;
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}
