#pragma once
// The library's edit: a one-pixel frame in the scheme's line colour on the
// background of the band it stands on, and its own context menu (Undo, Cut,
// Copy, Paste, Delete, Select All), each item enabled as the edit's state
// allows and carried out by sending the edit its own message.

#include "platform/controls/Controls.h"

class CMenu;

class CMXEdit : public CEdit
{
public:
    // The menu command of "Select &All"; the others are the edit messages themselves.
    static constexpr UINT kSelectAllCommand = 0x7400;

    explicit CMXEdit(bool autoDelete = false) : m_autoDelete(autoDelete) {}

    // Fills an empty pop-up menu with the context menu's items for the edit's state now.
    void BuildContextMenu(CMenu* menu);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    // Shows the context menu at the screen point and carries out the choice.
    virtual void ShowContextMenu(CPoint screenPoint);

private:
    bool m_autoDelete;
};

// The non-client frame of an edit: the window's rectangle filled with the
// brush its parent answers to WM_CTLCOLORBTN, outlined in the line colour.
void PaintEditBorder(CWnd* edit);
