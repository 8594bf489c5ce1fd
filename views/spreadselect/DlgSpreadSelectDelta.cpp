#include "views/spreadselect/DlgSpreadSelectDelta.h"

CDlgSpreadSelectDelta::CDlgSpreadSelectDelta(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true)
{
}

void CDlgSpreadSelectDelta::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Text(dx, kMinimumPercentId, m_minimumPercent);
    DDV_MinMaxDouble(dx, m_minimumPercent, 0, 100);
    DDX_Text(dx, kMaximumPercentId, m_maximumPercent);
    DDV_MinMaxDouble(dx, m_maximumPercent, 0, 100);
}
