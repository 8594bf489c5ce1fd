/*
 * Runs two dialogs over external data fields: a checked list of them all, and an editor for a
 * single field. The list dialog keeps list positions equal to field indices, which lets it match
 * check marks and double clicks to fields. A double click passes a copy of the field to editField,
 * and the copy replaces the original when that call reports a change.
 */
#include "studies/classic/DlgPropExt.h"

#include "core/util/NumberText.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

#include <string>

// --- CDlgPropExtItem -------------------------------------------------------------------

CDlgPropExtItem::CDlgPropExtItem(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgPropExtItem::OnInitDialog()
{
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    m_line.SetBackground(RGB(0, 0, 0));
    // The pen belongs to this dialog's own field, so the caller must assign field before DoModal,
    // as the default editField does.
    m_line.Init(this, &field.pen);
    return result;
}

void CDlgPropExtItem::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Text(dx, kNameId, field.name);
    // Any number of the field's own scale is a level; 0 leaves it unused.
    constexpr double kLevelLimit = 1e12;
    // The four level edits must have consecutive ids: k = 0 to 3 gives 4547 to 4550.
    for (int k = 0; k < 4; ++k)
    {
        DDX_Text(dx, kFirstLevelId + k, field.levels[static_cast<size_t>(k)]);
        DDV_MinMaxDouble(dx, field.levels[static_cast<size_t>(k)], -kLevelLimit, kLevelLimit);
    }
}

// --- CDlgPropExt -----------------------------------------------------------------------

CDlgPropExt::CDlgPropExt(CWnd* parent) : CStudyDialog(kTemplateId, parent)
{
    // The default editor copies the field into the item dialog and copies it back on IDOK. Any
    // other result leaves the caller's field untouched and returns false.
    editField = [this](ExtField& field)
    {
        CDlgPropExtItem item(this);
        item.field = field;
        if (item.DoModal() != IDOK)
            return false;
        field = item.field;
        return true;
    };
}

BOOL CDlgPropExt::OnInitDialog()
{
    m_list.SubclassDlgItem(kListId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetDlgItemText(kCountId, (std::to_string(fields.size()) + " Fields found").c_str());
    // With no fields there is nothing to accept, so OK is disabled.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(!fields.empty());
    FillFieldList();
    return result;
}

void CDlgPropExt::FillFieldList()
{
    // Callers may run this before the list has a window; it then does nothing.
    if (m_list.GetSafeHwnd() == nullptr)
        return;
    m_list.ResetContent();
    for (size_t k = 0; k < fields.size(); ++k)
    {
        const ExtField& field = fields[k];
        std::string text = field.name + " (";
        for (size_t level = 0; level < field.levels.size(); ++level)
            text += (level > 0 ? ", " : "") + NumberToGeneralText(field.levels[level]);
        text += ")";
        // SetCheck below addresses the new entry as k, which requires that entries stay in the
        // order they are added.
        m_list.AddString(text.c_str());
        m_list.SetCheck(static_cast<int>(k), field.shown ? BST_CHECKED : BST_UNCHECKED);
    }
}

void CDlgPropExt::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    // Check marks are read only when data is taken from the dialog; FillFieldList puts them in.
    if (!dx->m_bSaveAndValidate || m_list.GetSafeHwnd() == nullptr)
        return;
    // Stops at the shorter of fields and list, so a list not yet filled leaves the remaining flags
    // alone.
    for (size_t k = 0; k < fields.size() && static_cast<int>(k) < m_list.GetCount(); ++k)
        fields[k].shown = m_list.GetCheck(static_cast<int>(k)) == BST_CHECKED ? 1 : 0;
}

void CDlgPropExt::OnFieldDoubleClick()
{
    const int selected = m_list.GetCurSel();
    // GetCurSel gives a negative value without a selection, and an empty editField cannot be
    // called.
    if (selected < 0 || selected >= static_cast<int>(fields.size()) || !editField)
        return;
    ExtField edited = fields[static_cast<size_t>(selected)];
    if (!editField(edited))
        return;
    fields[static_cast<size_t>(selected)] = edited;
    FillFieldList();
    // Refilling the list drops the selection, so the edited entry is selected again.
    m_list.SetCurSel(selected);
}

BOOL CDlgPropExt::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the control id and the high word the notification code; other commands go
    // to the base class.
    if (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_DBLCLK)
    {
        OnFieldDoubleClick();
        return TRUE;
    }
    return CStudyDialog::OnCommand(wParam, lParam);
}
