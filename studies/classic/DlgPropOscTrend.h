#pragma once
// The property dialog of Osc Trend: the oscillator and its source, the
// signal rules, the targets, the cancel line and the two marker styles. It
// edits its own copy of the settings.

#include "studies/classic/OscTrend.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/LineEdit.h"

#include <array>

class CDlgPropOscTrend : public CStudyDialog, public COscTrendProperties
{
public:
    static constexpr UINT kTemplateId = 1887;
    static constexpr int kMarkerId = 1016;
    static constexpr int kSourceId = 1066;
    static constexpr int kStdDevLengthId = 1067;
    static constexpr int kLength1Id = 1072;
    static constexpr int kLength2Id = 1074;
    static constexpr int kTypeId = 1080;
    static constexpr int kBarsId = 1265;
    static constexpr int kBarsSpinId = 1266;
    static constexpr int kMultiplierId = 1799;
    static constexpr int kSignalLengthId = 1889;
    static constexpr int kSignalLengthSpinId = 1890;
    static constexpr int kConfirmLengthId = 1892;
    static constexpr int kConfirmLengthSpinId = 1893;
    static constexpr int kSignalThresholdId = 1895;
    static constexpr int kConfirmThresholdId = 1896;
    static constexpr int kCrossoverId = 1901;
    static constexpr int kTriggerId = 1902;
    static constexpr int kOscConfirmId = 1903;
    static constexpr int kTargetAtrLengthId = 1904;
    static constexpr int kTargetAtrLengthSpinId = 1905;
    static constexpr int kTarget1Id = 1908;
    static constexpr int kTarget2Id = 1909;
    static constexpr int kEntry1Id = 1910;
    static constexpr int kEntry2Id = 1911;
    static constexpr int kCancelAtrLengthId = 1912;
    static constexpr int kCancelAtrLengthSpinId = 1913;
    static constexpr int kRePrimeId = 2142;
    static constexpr int kBackTrackId = 2171;

    explicit CDlgPropOscTrend(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    // The ten numeric edits, in the order of kNumberIds.
    std::array<CEditNumber, 10> m_numbers;
    CDualMarkerEdit m_marker;
};
