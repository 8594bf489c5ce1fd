#pragma once
// The property dialog of the candle patterns: one check box and one colour
// per pattern, and how the patterns are marked.

#include "chart/ColorComboBox.h"
#include "studies/classic/CdlPtrn.h"
#include "studies/framework/StudyDialog.h"

#include <array>

class CDlgPropCdlPtrn : public CStudyDialog, public CCdlPtrnProperties
{
public:
    static constexpr UINT kTemplateId = 1575;
    static constexpr int kOutlineId = 2142;
    static constexpr int kShadeId = 1968;
    static constexpr int kLabelsId = 1714;
    // In pattern order.
    static constexpr std::array<int, kCandlePatternCount> kCheckIds = {
        1689, 1690, 1691, 1692, 1693, 1901, 1694, 1695, 1696, 1697, 1698, 1699, 1903};
    static constexpr std::array<int, kCandlePatternCount> kColorIds = {
        1700, 1701, 1702, 1706, 1707, 1902, 1708, 1709, 1710, 1711, 1712, 1713, 1904};

    explicit CDlgPropCdlPtrn(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    std::array<CColorComboBox, kCandlePatternCount> m_colors;
};
