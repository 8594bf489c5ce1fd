#pragma once
// Dialogs from templates (DialogTemplate.h): modal (DoModal, EndDialog; the
// owner is disabled meanwhile) and modeless (Create). The dialog manager
// moves the focus with Tab/Shift-Tab and the arrow keys within a group,
// turns Enter into the default button's command (DM_SETDEFID) and Esc into
// IDCANCEL, unless the focused control asks for the key (WM_GETDLGCODE).

#include "platform/dialogs/DataExchange.h"
#include "platform/paint/GdiObjects.h"
#include "platform/window/Wnd.h"

struct DialogTemplate;

class CDialog : public CWnd
{
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modeless.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL CreateIndirect(const DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
    // Runs until EndDialog; returns its code, or -1 when the dialog could not be made.
    virtual int DoModal();
    void EndDialog(int result);

    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void MapDialogRect(CRect* rect) const;
    void SetDefID(UINT id);
    // MAKELONG(id, DC_HASDEFID).
    DWORD GetDefID() const;
    void NextDlgCtrl();
    void PrevDlgCtrl();
    void GotoDlgCtrl(CWnd* control);
    // The next (or previous) enabled, visible tab stop after `control`, wrapping.
    CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;
    // The next (or previous) enabled, visible control of `control`'s group, wrapping.
    CWnd* GetNextDlgGroupItem(CWnd* control, BOOL previous = FALSE) const;
    BOOL IsDialogMessage(MSG* msg);
    BOOL PreTranslateMessage(MSG* msg) override;

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_templateId = 0;
    CWnd* m_pParentWnd = nullptr;
    int m_nModalResult = -1;

private:
    BOOL CreateFromTemplate(const DialogTemplate& dialogTemplate, CWnd* parent);
    BOOL CreateItems(const DialogTemplate& dialogTemplate);
    void PlaceWindow(const DialogTemplate& dialogTemplate, CWnd* parent, CRect* rect) const;
    CWnd* DirectChild(CWnd* wnd) const;
    BOOL HandleDialogKey(CWnd* control, UINT dialogCode, UINT key);
    void SendButtonCommand(int id);

    CFont m_font;
    CSize m_baseUnits{8, 16};
    UINT m_defId = IDOK;
    bool m_modal = false;
    bool m_ended = false;
};
