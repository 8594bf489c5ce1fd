#pragma once
// The standard and common controls as MFC-style wrappers. Each wrapper only
// sends the control's messages: the behaviour belongs to the window class
// ("Button", "Edit", "ComboBox", ...), so a window created from a dialog
// template behaves the same whichever object subclasses it. Notifications go
// to the parent as WM_COMMAND (id, code) or WM_NOTIFY (NMHDR); owner-drawn
// items come back to the wrapper through reflection (DrawItem, MeasureItem).

#include "platform/ControlMessages.h"
#include "platform/Wnd.h"

#include <string>

class CStatic : public CWnd
{
public:
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id = 0xFFFF);
    // Icons are opaque handles here: stored and handed back.
    void* SetIcon(void* icon);
    void* GetIcon() const;
};

class CButton : public CWnd
{
public:
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    void SetState(BOOL highlight);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    // Owner-drawn buttons (BS_OWNERDRAW) paint here.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // (0, -1) selects everything; (-1, x) removes the selection.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const char* text, BOOL canUndo = FALSE);
    BOOL CanUndo() const;
    BOOL Undo();
    void EmptyUndoBuffer();
    void Cut();
    void Copy();
    void Paste();
    void Clear();
    void SetLimitText(UINT max);
    void LimitText(int max = 0) { SetLimitText(static_cast<UINT>(max)); }
    UINT GetLimitText() const;
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    void SetPasswordChar(char ch);
    int GetLineCount() const;
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);
};

class CSpinButtonCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    int SetPos32(int pos);
    // The position; with `error` false when the buddy's text is not a number in range.
    int GetPos32(BOOL* error = nullptr) const;
    int SetPos(int pos) { return SetPos32(pos); }
    int GetPos() const { return GetPos32(); }
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
    int SetBase(int base);
};
