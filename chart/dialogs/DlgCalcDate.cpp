#include "chart/dialogs/DlgCalcDate.h"

#include "core/data/DataSet.h"
#include "core/data/LockOrder.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "core/util/NumberText.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/FieldRefusal.h"

#include <cmath>
#include <mutex>
#include <string>
#include <utility>

namespace
{
lockorder::OrderedLock g_projectionMutex{lockorder::RANK_LEAF, 0, "the target date projection"};
TargetDateProjection g_projection;

TargetDateProjection CurrentProjection()
{
    std::lock_guard guard(g_projectionMutex);
    return g_projection;
}

// The price with two decimals; a number typed by the user is read back
// whole, and text that is not a number keeps the dialog open.
void DDX_Price(CDataExchange* dx, int id, double& value)
{
    CWnd* edit = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate)
    {
        edit->SetWindowText(NumberToText(value, 2).c_str());
        return;
    }
    std::string text;
    edit->GetWindowText(text);
    double typed = 0;
    if (!ParseTypedNumber(text, &typed))
        DDV_Fail(dx, "Please enter a number.");
    // A share price: above 0 and far below what any share costs.
    DDV_MinMaxDouble(dx, typed, 0.01, 10000000);
    value = typed;
}
} // namespace

void SetTargetDateProjection(TargetDateProjection projection)
{
    std::lock_guard guard(g_projectionMutex);
    g_projection = std::move(projection);
}

CDlgCalcDate::CDlgCalcDate(CDataSet* data, COptionList* options, double targetPrice, CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_targetPrice(targetPrice), m_data(data),
      m_options(options)
{
}

BOOL CDlgCalcDate::OnInitDialog()
{
    CMXThemedChromeDialog::OnInitDialog();
    Compute();
    return TRUE;
}

void CDlgCalcDate::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Price(dx, kPriceId, m_targetPrice);
    DDX_Check(dx, kExcludeWeekliesId, m_excludeWeeklies);
}

void CDlgCalcDate::Compute()
{
    m_targetDate = -1;
    m_targetExpiration = -1;
    const TargetDateProjection projection = CurrentProjection();
    if (m_data != nullptr && projection)
    {
        DataSetLock lock(m_data);
        m_targetDate = projection(*m_data, m_targetPrice, GetInterestRatePercent() / 100.0);
    }
    // A target out of reach has no date, and so no expiration after it.
    // The feed's thread may still be filling the list: its state and options are read under
    // the list's lock.
    if (m_targetDate != -1 && m_options != nullptr)
    {
        std::lock_guard<COptionList> listGuard(*m_options);
        if (m_options->state == OPTIONLIST_LOADED)
            m_targetExpiration = m_options->FirstExpirationAtLeastDaysAfter(
                m_targetDate, kMinDaysToExpiration, m_excludeWeeklies != 0);
    }
    SetDlgItemText(kDateId, FormatDate(m_targetDate, false).c_str());
    SetDlgItemText(kExpirationId, FormatDate(m_targetExpiration, false).c_str());
}

BOOL CDlgCalcDate::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED)
    {
        switch (id)
        {
        case kCalculateId:
            if (UpdateData(TRUE))
                Compute();
            return TRUE;
        case kExcludeWeekliesId:
            m_excludeWeeklies = m_excludeWeeklies != 0 ? 0 : 1;
            CheckDlgButton(kExcludeWeekliesId, m_excludeWeeklies != 0 ? BST_CHECKED : BST_UNCHECKED);
            Compute();
            return TRUE;
        case kOpenRiskGraphId:
            m_openRiskGraph = 1;
            EndDialog(IDOK);
            return TRUE;
        default:
            break;
        }
    }
    return CMXThemedChromeDialog::OnCommand(wParam, lParam);
}
