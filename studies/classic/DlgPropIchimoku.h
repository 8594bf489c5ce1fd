#pragma once
// The property dialog of the Ichimoku cloud: the three lengths, the offset
// and the five lines. It edits its own copy of the settings.

#include "studies/classic/Ichimoku.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropIchimoku : public CStudyDialog, public CIchimokuProperties
{
public:
    static constexpr UINT kTemplateId = 576;
    static constexpr int kTenkanLengthId = 2183;
    static constexpr int kTenkanSpinId = 1073;
    static constexpr int kKijunLengthId = 2184;
    static constexpr int kKijunSpinId = 1075;
    static constexpr int kSpanBLengthId = 2185;
    static constexpr int kSpanBSpinId = 1069;
    static constexpr int kOffsetId = 2187;
    static constexpr int kOffsetSpinId = 1070;
    // The line controls in output order.
    static constexpr int kLineIds[kLineCount] = {2167, 1017, 1018, 1021, 1022};

    explicit CDlgPropIchimoku(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_lines[kLineCount];
};
