#pragma once
// "Summary Window Settings": whether the heat map's summary window pops up on
// hover, which panels it shows and how it charts the history. The caller fills
// the members, runs the dialog and reads them back after IDOK.

#include "ui/controls/ThemedDialog.h"

class CDlgHeatMapToolTips : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 670;
    static constexpr int kPopupId = 4051;
    static constexpr int kSummaryDisplayId = 4523;
    static constexpr int kHistoryModeId = 1263;

    explicit CDlgHeatMapToolTips(CWnd* parent);

    BOOL OnInitDialog() override;

    int popupSummary = 1;
    int summaryDisplay = 0;
    int historyMode = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
