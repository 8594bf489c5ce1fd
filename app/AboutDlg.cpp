#include "app/AboutDlg.h"

#include "app/AppSupport.h"
#include "platform/paint/Icon.h"

CAboutDlg::CAboutDlg(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CAboutDlg::OnInitDialog()
{
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    SetWindowText("About " + GetAppTitle());
    SetDlgItemText(kTitleId, GetAppTitle().c_str());
    SetDlgItemText(kVersionId, m_version.empty() ? "" : ("Version " + m_version).c_str());
    m_link.SubclassDlgItem(kLinkId, this);
    m_link.SetUrl(kHelpAddress);
    // The template's icon has no id of its own: it is the one icon static.
    for (CWnd* child : GetChildren())
    {
        if ((child->GetStyle() & SS_TYPEMASK) == SS_ICON)
            child->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_APPLICATION)));
    }
    return result;
}
