/*
 * Declares a dialog that carries its own settings through the CTBRProperties base. Its controls
 * are reached through id arrays, where the index links a control to the setting with the same
 * index.
 */
#pragma once
// The property dialog of the three bar reversal study: per kind its display,
// alert with repeat count and marker; the continuation patterns; the QOsc
// confirmation; the two sounds, the alert limit and the highlight.

#include "studies/framework/StudyDialog.h"
#include "studies/trend/TBR.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/LineEdit.h"

#include <array>
#include <memory>

class CDlgPropTBR : public CStudyDialog, public CTBRProperties
{
public:
    static constexpr UINT kTemplateId = 4501;
    // The four arrays sized by kKinds are parallel: index k names the same kind in all of them. If
    // kKinds grew, entries left out would silently become 0, which names no control of the dialog.
    static constexpr int kDisplayIds[kKinds] = {1035, 1038, 1041, 1044, 1054, 1058, 1059, 1060};
    static constexpr int kAlertIds[kKinds] = {4620, 1654, 1655, 1656, 1657, 1658, 1659, 1660};
    static constexpr int kRepeatIds[kKinds] = {4622, 4624, 4626, 4628, 4630, 4632, 4634, 4636};
    static constexpr int kMarkerIds[kKinds] = {2167, 1017, 1018, 1021, 1022, 1019, 1020, 1025};
    // Entries 0 to 2 belong to upPattern and 3 to 5 to downPattern.
    static constexpr int kPatternIds[6] = {1081, 1082, 1083, 1084, 1085, 1086};
    static constexpr int kCompletedBarsOnlyId = 1023;
    static constexpr int kLimitAlertsId = 1024;
    static constexpr int kAlertLimitId = 1078;
    static constexpr int kHighlightId = 1061;
    static constexpr int kHighlightTimeId = 1076;
    static constexpr int kConfirmId = 4549;
    static constexpr int kLength1Id = 1072;
    static constexpr int kLength2Id = 1074;
    static constexpr int kTypeId = 1080;
    static constexpr int kSourceId = 1066;
    static constexpr int kStdDevLengthId = 1027;
    static constexpr int kStdDevAboveId = 1964;
    static constexpr int kStdDevBelowId = 1966;
    static constexpr int kUpSoundId = 4547;
    static constexpr int kUpBrowseId = 4679;
    static constexpr int kUpSystemId = 4686;
    static constexpr int kDownSoundId = 4548;
    static constexpr int kDownBrowseId = 4685;
    static constexpr int kDownSystemId = 4687;

    explicit CDlgPropTBR(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnBlockReloaded() override;

private:
    void ShowSounds();

    std::array<CMarkerEdit, kKinds> m_markers;
    // Owned by the dialog and created in its constructor, with the stripe function as argument.
    // The size must equal that of kPatternIds, since OnInitDialog uses one index for both.
    std::array<std::unique_ptr<CMXColorStripeComboBox>, 6> m_patterns;
};
