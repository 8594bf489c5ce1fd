#pragma once
// "Calculate Target Date": when the chart's price could first reach a target
// price, projected from the historical volatility of its bars with the
// three-month rate as drift, and the first option expiration at least ten
// days after that date. The bar pane's context menu opens it; after OK the
// caller reads the target date, the expiration and whether the user asked
// for the risk graph ("Open Risk Graph") rather than a pin ("Drop Pin").

#include "ui/controls/ThemedDialog.h"

#include <cstdint>
#include <functional>

class CDataSet;
class COptionList;

// The bar time at which a data set's price could first reach `target`
// (-1 never). The studies library holds the projection; the program installs
// it at start, and without one every target is out of reach.
using TargetDateProjection = std::function<std::int32_t(const CDataSet& data, double target, double drift)>;
void SetTargetDateProjection(TargetDateProjection projection);

class CDlgCalcDate : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 678;
    static constexpr int kPriceId = 1808;
    static constexpr int kCalculateId = 4682;
    static constexpr int kDateId = 4546;
    static constexpr int kExpirationId = 4547;
    static constexpr int kExcludeWeekliesId = 1932;
    static constexpr int kOpenRiskGraphId = 2192;
    // An expiration must lie at least this many whole days after the target date.
    static constexpr int kMinDaysToExpiration = 10;

    // `options` may be null; it is used only once loaded.
    CDlgCalcDate(CDataSet* data, COptionList* options, double targetPrice, CWnd* parent);

    double m_targetPrice;
    std::int32_t m_targetDate = -1;
    std::int32_t m_targetExpiration = -1;
    int m_excludeWeeklies = 1;
    int m_openRiskGraph = 0;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Compute();

    CDataSet* m_data;
    COptionList* m_options;
};
