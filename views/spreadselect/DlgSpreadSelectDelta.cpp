#include "views/spreadselect/DlgSpreadSelectDelta.h"

CDlgSpreadSelectDelta::CDlgSpreadSelectDelta(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true)
{
}

void CDlgSpreadSelectDelta::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Text(dx, kMinimumPercentId, m_minimumPercent);
    DDX_Text(dx, kMaximumPercentId, m_maximumPercent);
}
