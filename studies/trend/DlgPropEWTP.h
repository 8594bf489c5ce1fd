#pragma once
// The property dialog of the Elliott wave turning points: five groups (short,
// ultra short, medium and long term, dynamic), each standing for the kinds
// that share its settings, and the study-wide switches.

#include "studies/framework/StudyDialog.h"
#include "studies/trend/EWTP.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/LineEdit.h"

#include <array>

class CDlgPropEWTP : public CStudyDialog, public CEWTPProperties
{
public:
    static constexpr UINT kTemplateId = 4430;
    static constexpr int kGroups = 5;
    // The controls of one group and the kind it edits.
    struct GroupIds
    {
        int kind;
        int show;
        int line;
        int atrLength;
        int atrSpin;
        int multiplier;
        int lines;
        int zones;
        int confirmation;
        int trailingStop;
        int trailingMode;
    };
    static constexpr GroupIds kGroupIds[kGroups] = {
        {6, 1038, 1017, 1074, 1075, 1039, 1040, 1969, 1264, 4491, 2172},
        {4, 1035, 2167, 1072, 1073, 1036, 1037, 2173, 1263, 4490, 2170},
        {7, 1041, 1018, 1972, 1069, 1042, 1043, 1971, 1265, 4492, 2174},
        {8, 1044, 1021, 1076, 1077, 1045, 1052, 1974, 1266, 4493, 2175},
        {0, 1054, 1022, 1078, 1079, 1055, 1056, 1973, 1267, 4494, 2176},
    };
    static constexpr int kHideOverlapsId = 2171;
    static constexpr int kConfirmedOnlyId = 2162;
    static constexpr int kShowRecentId = 1814;
    static constexpr int kRecentCountId = 1817;
    static constexpr int kRecentCountSpinId = 1816;
    static constexpr int kHeikinAshiId = 4605;

    explicit CDlgPropEWTP(CWnd* parent);

    // The kinds without a group of their own follow theirs: 0 gives 1 to 3,
    // 4 gives 5 and 8 gives 9.
    static void FollowGroups(CEWTPProperties& block);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    std::array<CDualMarkerEdit, kGroups> m_lines;
    std::array<CEditNumber, kGroups> m_multipliers;
};
