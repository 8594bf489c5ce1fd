#pragma once
// "Calculate Delta": the two percentages of a selected option's delta that
// become a net-delta range. The caller sets them, runs the dialog and reads
// them back after IDOK; an entry that is not a number keeps the dialog open.

#include "ui/controls/ThemedDialog.h"

class CDlgSpreadSelectDelta : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4504;
    static constexpr int kMinimumPercentId = 1809;
    static constexpr int kMaximumPercentId = 1810;

    explicit CDlgSpreadSelectDelta(CWnd* parent);

    double m_minimumPercent = 30.0;
    double m_maximumPercent = 50.0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
