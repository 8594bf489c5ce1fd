#pragma once
// The property dialog of the QOsc study: lengths, average type, source,
// histogram display, the QOsc line and the standard-deviation bands. It
// edits its own copy of the settings.

#include "studies/framework/StudyDialog.h"
#include "studies/trend/QOscDialogControls.h"
#include "studies/trend/QuensOsc.h"

class CDlgPropQuensOsc : public CStudyDialog, public CQuensOscProperties
{
public:
    static constexpr UINT kTemplateId = 4431;

    explicit CDlgPropQuensOsc(CWnd* parent);

    QOscDialogControls& Controls() { return m_controls; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    QOscDialogControls m_controls;
};
