/*
 * Shows m_text in a single field under the given title and reads it back through the data
 * exchange.
 */
#include "chart/dialogs/DlgText.h"

#include "platform/dialogs/DataExchange.h"

#include <utility>

CDlgText::CDlgText(std::string title, CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_title(std::move(title))
{
}

BOOL CDlgText::OnInitDialog()
{
    SetWindowText(m_title.c_str());
    return CMXThemedChromeDialog::OnInitDialog();
}

void CDlgText::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Text(dx, kTextId, m_text);
    // Zero or a negative length skips the check.
    if (m_maxLength > 0)
        DDV_MaxChars(dx, m_text, m_maxLength);
}
