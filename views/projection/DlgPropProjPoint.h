#pragma once
// The small dialog in which the user types the date and the value of one
// point of a projection line. The date picker is limited to the dates
// strictly between the line's first and last point, or disabled for those
// two points, which keep their bar. Values are shown in the display scale of
// the line's number format. UI thread only.

#include "platform/controls/CommonControls.h"
#include "platform/dialogs/Dialog.h"
#include "ui/controls/EditNumber.h"

#include <cstdint>

class CDlgPropProjPoint : public CDialog
{
public:
    static constexpr UINT kTemplateId = 405;
    static constexpr int kValueId = 1798;
    static constexpr double kValueLimit = 10000000;
    static constexpr int kDateId = 1928;

    explicit CDlgPropProjPoint(CWnd* parent);

    BOOL OnInitDialog() override;

    double value = 0.0;
    // Local wall-clock seconds, as the chart's bar times; 0 = unset.
    std::int32_t date = 0;
    bool dateDisabled = false;
    std::int32_t earliest = 0;
    std::int32_t latest = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CEditNumber m_value{1, true};
    CDateTimeCtrl m_date;
};
