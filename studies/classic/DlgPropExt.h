#pragma once
// The dialogs of the external data study: the list of the file's fields with
// a check mark for each shown one ("External Data"), and one field's name,
// line and transition levels ("External Data Field", opened by a double
// click on the list). Each edits its own copy of the fields.

#include "platform/controls/Controls.h"
#include "studies/classic/Ext.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"
#include "ui/controls/ThemedDialog.h"

#include <functional>

class CDlgPropExtItem : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4511;
    static constexpr int kNameId = 1000;
    static constexpr int kLineId = 1016;
    static constexpr int kFirstLevelId = 4547;

    explicit CDlgPropExtItem(CWnd* parent);

    ExtField field;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CLineEdit m_line;
};

class CDlgPropExt : public CStudyDialog, public CExtProperties
{
public:
    static constexpr UINT kTemplateId = 4404;
    static constexpr int kListId = 1578;
    static constexpr int kCountId = 1926;

    explicit CDlgPropExt(CWnd* parent);

    // The list from the dialog's fields: names, levels and shown flags as
    // they stand there.
    void FillFieldList();
    // Edits the selected field in its own dialog; nothing without a selection.
    void OnFieldDoubleClick();
    // How a field is edited: the field dialog, unless a test puts in another.
    // Answers whether the field was changed.
    std::function<bool(ExtField& field)> editField;

    CCheckListBox& GetList() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    // Taking the data: each entry's check mark becomes its field's shown flag.
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CCheckListBox m_list;
};
