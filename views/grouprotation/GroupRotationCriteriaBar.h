#pragma once
// The one-line bar under the group rotation header: as-of date, days, column spacing, minimum
// stock price, the "Long Trend" switch, four filter buttons and four sort buttons. It edits
// the view's criteria record in place and tells the view after every change; the view tells
// it through its reset and sort signals what to show. UI thread only.

#include "ui/controls/Button.h"
#include "ui/controls/ThemedDialog.h"
#include "views/grouprotation/GroupRotationCriteria.h"

#include <array>
#include <functional>
#include <string>

class DlgGroupStrengthCriteria : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 521;
    static constexpr int kAsOfId = 1717;
    static constexpr int kDaysId = 4230;
    static constexpr int kDaysSpinId = 4232;
    static constexpr int kSpacingId = 4231;
    static constexpr int kSpacingSpinId = 4233;
    static constexpr int kMinPriceId = 4302;
    static constexpr double kMaxMinPrice = 10000000;
    static constexpr int kLongTrendId = 4228;
    static constexpr int kRotatingUpId = 4303;
    static constexpr int kRotatingDownId = 4304;
    static constexpr int kStrengthUpId = 4305;
    static constexpr int kStrengthDownId = 4306;
    static constexpr int kSortSymbolId = 4244;
    static constexpr int kSortNameId = 4239;
    static constexpr int kSortRotationId = 4240;
    static constexpr int kSortStrengthId = 4242;

    static constexpr char kAscendingGlyph = '\x25';
    static constexpr char kDescendingGlyph = '\x26';

    DlgGroupStrengthCriteria(CWnd* parent, GroupStrengthCriteria* criteria);
    ~DlgGroupStrengthCriteria() override;

    // true when the minimum price changed.
    std::function<void(bool minPriceChanged)> criteriaChanged;
    std::function<void(GroupStrengthCriteria::sortorder_t column, bool ascending)> sortChanged;

    // Slots of the view's reset and sort signals.
    void RefreshFromCriteria();
    void ShowSort(GroupStrengthCriteria::sortorder_t column, bool ascending);
    void UpdateAsOfButton();

    void OnEditChange(int id);
    void OnSortButton(int id);
    void OnAsOfDate();
    // The calendar's confirmed day (an OLE date): today reads as "Current".
    void ApplyChosenDate(double oleDate);

    CMXGlyphButton& GetSortButton(GroupStrengthCriteria::sortorder_t column);
    CMXButton& GetAsOfButton() { return m_asOf; }

    BOOL OnInitDialog() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    void OnColorSchemeChanged() override;

private:
    void SetText(int id, const std::string& text);
    std::string GetText(int id) const;

    GroupStrengthCriteria* m_criteria;
    GroupStrengthCriteria::sortorder_t m_sortColumn = GroupStrengthCriteria::sortName;
    bool m_ascending = true;
    bool m_updating = false;
    CMXButton m_asOf;
    std::array<CMXGlyphButton, 4> m_filters;
    std::array<CMXGlyphButton, 4> m_sorts; // symbol, name, rotation, strength
};
