/*
 * The dialog inherits the settings block, so the line control edits the dialog's own pen and the
 * study's stays unchanged while the dialog is open.
 */
#pragma once
// The property dialog of the accumulation distribution line: its pen.

#include "studies/classic/AccumDstrb.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropAccumDstrb : public CStudyDialog, public CAccumDstrbProperties
{
public:
    static constexpr UINT kTemplateId = 1886;
    static constexpr int kLineId = 1016;

    explicit CDlgPropAccumDstrb(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
