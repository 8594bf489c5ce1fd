#include "views/spreadselect/DlgSpreadSelectFilters.h"

#include "core/util/DisplayFormat.h"
#include "platform/base/ControlMessages.h"
#include "views/spreadselect/DlgSpreadSelectDelta.h"

#include <cfloat>
#include <cmath>

CDlgSpreadSelectFilters::CDlgSpreadSelectFilters(double selectedDelta, CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_selectedDelta(selectedDelta)
{
}

int CDlgSpreadSelectFilters::FirstControlId(int index)
{
    return index < 4 ? 4543 + 12 * index : 4591;
}

int CDlgSpreadSelectFilters::NetDeltaControlId(int index)
{
    return index < 4 ? 4603 + 3 * index : 4615;
}

double CDlgSpreadSelectFilters::DeltaPercent(double delta, double percent)
{
    return std::floor(delta * percent * 100.0 + 0.5) / 10000.0;
}

BOOL CDlgSpreadSelectFilters::OnInitDialog()
{
    CMXThemedChromeDialog::OnInitDialog();
    if (m_selectedDelta != DBL_MIN)
    {
        std::string text;
        FormatPrice(text, m_selectedDelta, 4);
        SetDlgItemText(kSelectedDeltaId, text.c_str());
        for (int id : {kUpdateDeltaId, kSelectedDeltaLabelId, kSelectedDeltaId})
            if (CWnd* control = GetDlgItem(id))
                control->ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void CDlgSpreadSelectFilters::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    // A leg's delta lies between -1 and 1, two legs' net between -2 and 2; days run up to ten
    // years.
    constexpr double kMaxLegDelta = 1.0;
    constexpr double kMaxNetDelta = 2.0;
    constexpr int kMaxDays = 3650;
    const auto delta = [dx](int id, double& value, double limit)
    {
        DDX_Text(dx, id, value);
        DDV_MinMaxDouble(dx, value, -limit, limit);
    };
    const auto days = [dx](int id, std::int32_t& value)
    {
        DDX_Text(dx, id, value);
        DDV_MinMaxInt(dx, value, 0, kMaxDays);
    };
    for (int i = 0; i < SpreadLegFilter::kCount; ++i)
    {
        SpreadLegFilter& filter = m_filters[static_cast<std::size_t>(i)];
        const int id = FirstControlId(i);
        DDX_Check(dx, id, filter.longDeltaOn);
        delta(id + 1, filter.longDeltaMin, kMaxLegDelta);
        delta(id + 2, filter.longDeltaMax, kMaxLegDelta);
        DDX_Check(dx, id + 3, filter.longDaysOn);
        days(id + 4, filter.longDaysMin);
        days(id + 5, filter.longDaysMax);
        DDX_Check(dx, id + 6, filter.shortDeltaOn);
        delta(id + 7, filter.shortDeltaMin, kMaxLegDelta);
        delta(id + 8, filter.shortDeltaMax, kMaxLegDelta);
        DDX_Check(dx, id + 9, filter.shortDaysOn);
        days(id + 10, filter.shortDaysMin);
        days(id + 11, filter.shortDaysMax);
        const int net = NetDeltaControlId(i);
        DDX_Check(dx, net, filter.netDeltaOn);
        delta(net + 1, filter.netDeltaMin, kMaxNetDelta);
        delta(net + 2, filter.netDeltaMax, kMaxNetDelta);
    }
}

BOOL CDlgSpreadSelectFilters::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED || (id != kFactorySettingsId && id != kUpdateDeltaId))
        return CMXThemedChromeDialog::OnCommand(wParam, lParam);
    try
    {
        if (id == kFactorySettingsId)
            ResetToFactory();
        else
            UpdateDelta();
    }
    catch (const std::exception&)
    {
        // The dialog keeps what it shows.
    }
    return TRUE;
}

void CDlgSpreadSelectFilters::ResetToFactory()
{
    m_filters = SpreadLegFilter::Factory();
    m_minimumPercent = kDefaultMinimumPercent;
    m_maximumPercent = kDefaultMaximumPercent;
    UpdateData(FALSE);
}

void CDlgSpreadSelectFilters::UpdateDelta()
{
    if (m_selectedDelta == DBL_MIN)
        return;
    // What the user typed so far stays: the refresh below shows every filter again.
    if (!UpdateData(TRUE))
        return;
    CDlgSpreadSelectDelta percents(this);
    percents.m_minimumPercent = m_minimumPercent;
    percents.m_maximumPercent = m_maximumPercent;
    if (percents.DoModal() != IDOK)
        return;
    m_minimumPercent = percents.m_minimumPercent;
    m_maximumPercent = percents.m_maximumPercent;
    SpreadLegFilter& bullCall = m_filters[0];
    bullCall.netDeltaOn = 1;
    bullCall.netDeltaMin = DeltaPercent(m_selectedDelta, m_minimumPercent);
    bullCall.netDeltaMax = DeltaPercent(m_selectedDelta, m_maximumPercent);
    UpdateData(FALSE);
}
