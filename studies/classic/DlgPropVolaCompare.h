#pragma once
// The property dialog of the volatility comparison: per implied-volatility
// line whether it shows, its line and its smoothing; per historic
// volatility its length, whether it shows, its line, price field and type.

#include "studies/classic/VolaCompare.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

#include <array>

class CDlgPropVolaCompare : public CStudyDialog, public CVolaCompareProperties
{
public:
    static constexpr UINT kTemplateId = 298;
    // Mean, calls, puts.
    static constexpr std::array<int, 3> kShowCivIds = {1619, 1618, 1617};
    static constexpr std::array<int, 3> kCivLineIds = {1244, 1243, 1242};
    static constexpr std::array<int, 3> kSmoothIds = {1634, 1643, 1644};
    static constexpr std::array<int, 3> kSmoothLengthIds = {1610, 1611, 1612};
    static constexpr std::array<int, 3> kSmoothSpinIds = {1021, 1022, 1023};
    // Historic volatilities 1, 2, 3.
    static constexpr std::array<int, 3> kHistLengthIds = {1607, 1608, 1609};
    static constexpr std::array<int, 3> kHistSpinIds = {1018, 1019, 1020};
    static constexpr std::array<int, 3> kShowHistIds = {1633, 1636, 1639};
    static constexpr std::array<int, 3> kHistLineIds = {1245, 1246, 1247};
    static constexpr std::array<int, 3> kHistSourceIds = {1637, 1641, 1642};
    static constexpr std::array<int, 3> kHistTypeIds = {1635, 1638, 1640};

    explicit CDlgPropVolaCompare(CWnd* parent);

    CLineEdit& GetLineEdit(int output) { return m_lines[static_cast<size_t>(output)]; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    // In output order: CIV mean, calls, puts, historic 1, 2, 3.
    std::array<CLineEdit, 6> m_lines;
};
