#pragma once
// "Stock Filter Settings": which symbols of a heat-map group are shown. The
// caller fills the members, runs the dialog and reads them back after IDOK.

#include "ui/controls/ThemedDialog.h"

class CDlgHeatMapFilter : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4503;
    static constexpr int kFilterOnId = 4246;
    static constexpr int kMinimumVolumeId = 2091;
    static constexpr int kMinimumPriceId = 4081;
    static constexpr int kMaximumPriceId = 4082;
    static constexpr int kNetFilterId = 2170;

    explicit CDlgHeatMapFilter(CWnd* parent);

    BOOL OnInitDialog() override;

    int stockFilterOn = 1;
    double minimumOptionsVolume = 100.0;
    double minimumPrice = 5.0;
    double maximumPrice = 0.0;
    int netFilter = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
