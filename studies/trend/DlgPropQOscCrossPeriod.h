/*
 * Declares a dialog that is a window and a settings object at once. The values live in the
 * CQOscCrossPeriodProperties base, so the exchange writes straight into the dialog object, and the
 * caller's settings are separate from it.
 */
#pragma once
// The property dialog of the QOsc crossover on another period: the period
// and the QOsc settings, the crossovers with their qualification, early
// warnings and sounds, the higher time frame that filters them, and the
// lines, arrows and early-warning marker.

#include "studies/framework/StudyDialog.h"
#include "studies/trend/QOscCrossPeriod.h"
#include "ui/controls/LineEdit.h"

#include <string>

class CDlgPropQOscCrossPeriod : public CStudyDialog, public CQOscCrossPeriodProperties
{
public:
    static constexpr UINT kTemplateId = 4502;
    // The numbers must match the controls of the dialog template and stay unique within it. The
    // spins have no constants here; OnInitDialog names them by number.
    static constexpr int kPeriodId = 1003;
    static constexpr int kHigherPeriodId = 1004;
    static constexpr int kLength1Id = 1072;
    static constexpr int kLength2Id = 1074;
    static constexpr int kTypeId = 1080;
    static constexpr int kSourceId = 1066;
    static constexpr int kStdDevLengthId = 1067;
    static constexpr int kCompletedBarsOnlyId = 1022;
    static constexpr int kQualifiedId = 4549;
    static constexpr int kQualificationLevelId = 1019;
    static constexpr int kEarlyWarningId = 4550;
    static constexpr int kEarlyLevelId = 1027;
    static constexpr int kAudibleAlertId = 1652;
    static constexpr int kUpSoundId = 4547;
    static constexpr int kUpBrowseId = 4679;
    static constexpr int kUpSystemId = 4686;
    static constexpr int kDownSoundId = 4548;
    static constexpr int kDownBrowseId = 4685;
    static constexpr int kDownSystemId = 4687;
    static constexpr int kHigherTimeFrameId = 1023;
    static constexpr int kHigherLength1Id = 1972;
    static constexpr int kHigherLength2Id = 1076;
    static constexpr int kStdDevsAboveId = 1024;
    static constexpr int kStdDevsBelowId = 1025;
    static constexpr int kDisplayLinesId = 1020;
    static constexpr int kLineId = 1016;
    static constexpr int kExtendLineId = 1265;
    static constexpr int kDrawArrowId = 2162;
    static constexpr int kArrowStyleId = 2170;
    static constexpr int kThicknessId = 4486;
    static constexpr int kHeightId = 4488;
    static constexpr int kOffsetId = 1070;
    static constexpr int kMarkerId = 2167;

    explicit CDlgPropQOscCrossPeriod(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // OnInitDialog also calls this directly as its last step, so it must work both on first
    // display and on a later reload.
    void OnBlockReloaded() override;

private:
    void ShowSounds();

    // Members are destroyed before base classes, so the pen and marker whose addresses these
    // controls receive outlive them.
    CLineEdit m_line;
    CMarkerEdit m_marker;
};
