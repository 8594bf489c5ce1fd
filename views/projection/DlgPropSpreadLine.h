#pragma once
// The property dialog of a spread value study whose only setting is its
// line: the line-style control bound to the block's pen, reloaded when the
// defaults or the factory settings replace the block.

#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

template <class Block, UINT TemplateId> class CDlgPropSpreadLine : public CStudyDialog, public Block
{
public:
    static constexpr UINT kTemplateId = TemplateId;
    static constexpr int kLineId = 1016;

    explicit CDlgPropSpreadLine(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override
    {
        m_line.SubclassDlgItem(kLineId, this);
        const BOOL result = CStudyDialog::OnInitDialog();
        m_line.SetBackground(chartBackground);
        m_line.Init(this, &this->pen);
        return result;
    }
    void OnBlockReloaded() override
    {
        m_line.Init(this, &this->pen);
        m_line.Invalidate();
    }

private:
    CLineEdit m_line;
};
