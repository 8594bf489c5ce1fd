#pragma once
// "Filters": spread select's per-strategy filters (leg delta and days, net
// delta) for its five two-leg strategies. With a selected option's delta the
// dialog also offers "Update Delta...", which turns that delta and two
// percentages into Bull Call Spread's net-delta range. The caller copies its
// filters in, runs the dialog and copies them back after IDOK.

#include "ui/controls/ThemedDialog.h"
#include "views/spreadselect/SpreadLegFilter.h"

#include <array>

class CDlgSpreadSelectFilters : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 656;
    static constexpr int kUpdateDeltaId = 4618;
    static constexpr int kSelectedDeltaLabelId = 3021;
    static constexpr int kSelectedDeltaId = 3022;
    static constexpr int kFactorySettingsId = 33829;
    static constexpr double kDefaultMinimumPercent = 30.0;
    static constexpr double kDefaultMaximumPercent = 50.0;

    // `selectedDelta` is DBL_MIN when no option is selected.
    CDlgSpreadSelectFilters(double selectedDelta, CWnd* parent);

    // The first control of filter `index` (its long-leg delta switch) and of
    // its net-delta row; the other fields follow in field order.
    static int FirstControlId(int index);
    static int NetDeltaControlId(int index);
    // The delta times a percentage, to 4 decimals with halves going up.
    static double DeltaPercent(double delta, double percent);

    BOOL OnInitDialog() override;

    std::array<SpreadLegFilter, SpreadLegFilter::kCount> m_filters = SpreadLegFilter::Factory();
    double m_selectedDelta;
    double m_minimumPercent = kDefaultMinimumPercent;
    double m_maximumPercent = kDefaultMaximumPercent;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ResetToFactory();
    void UpdateDelta();
};
