#pragma once
// The one-line strip of the option profile's criteria: expiration, days, the sides shown,
// strikes around the money, minimum trade volume and the histogram switch. Every change of a
// control is reported at once through the criteria callback; showing criteria reports nothing.

#include "ui/controls/ThemedDialog.h"
#include "views/profiles/OptionProfileCriteria.h"

#include <cstdint>
#include <functional>
#include <set>

class DlgOptionProfileCriteria : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 539;
    static constexpr int kExpirationId = 4048;
    static constexpr int kDaysId = 2090;
    static constexpr int kDaysSpinId = 2089;
    static constexpr int kDisplayId = 4206;
    static constexpr int kStrikesId = 2099;
    static constexpr int kStrikesSpinId = 4031;
    static constexpr int kVolumeId = 2091;
    static constexpr int kVolumeSpinId = 2087;
    static constexpr int kHistogramId = 1137;

    using CriteriaCallback = std::function<void(const OptionProfileCriteria&)>;

    explicit DlgOptionProfileCriteria(CWnd* parent = nullptr);
    ~DlgOptionProfileCriteria() override;

    void SetCriteriaCallback(CriteriaCallback callback) { m_callback = std::move(callback); }
    // Refills the expiration list, ascending; the selection is left to SetCriteria.
    void SetExpirations(const std::set<std::int32_t>& expirations);
    // Shows the criteria without reporting them back.
    void SetCriteria(const OptionProfileCriteria& criteria);
    // Reports the controls' criteria, unless the strip is filling its own controls or no
    // expiration is selected.
    void OnControlChange();

    BOOL OnInitDialog() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    // The field's leading digits held to [low, high]: digits typed past the range read as its end.
    int ReadNumber(int id, int low, int high) const;

    CriteriaCallback m_callback;
    bool m_updating = false;
};
