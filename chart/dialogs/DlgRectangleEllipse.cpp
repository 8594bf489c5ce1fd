/*
 * Moves the settings between m_settings and the controls through the dialog's data exchange, in
 * both directions.
 */
#include "chart/dialogs/DlgRectangleEllipse.h"

#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"

CDlgRectangleEllipse::CDlgRectangleEllipse(CWnd* parent, std::string caption)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_caption(std::move(caption))
{
}

BOOL CDlgRectangleEllipse::OnInitDialog()
{
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    // An empty caption keeps the template's own title.
    if (!m_caption.empty())
        SetWindowText(m_caption.c_str());
    if (CWnd* spin = GetDlgItem(kThicknessSpinId))
        spin->SendMessage(UDM_SETRANGE32, 1, 100);
    return result;
}

void CDlgRectangleEllipse::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    // Each colour combo is attached to its control before its value is exchanged.
    DDX_ColorCombo(dx, kColorId, m_color);
    DDX_ColorComboValue(dx, kColorId, m_settings.color);
    DDX_Text(dx, kThicknessId, m_settings.thickness);
    // Follows its own DDX_Text, so a refused thickness returns the focus to that field.
    DDV_MinMaxInt(dx, m_settings.thickness, 1, kMaxThickness);
    DDX_Check(dx, kShadingId, m_settings.shading);
    DDX_ColorCombo(dx, kShadingColorId, m_shadingColor);
    DDX_ColorComboValue(dx, kShadingColorId, m_settings.shadingColor);
}
