#pragma once
// The standard and common controls as MFC-style wrappers. Each wrapper only
// sends the control's messages: the behaviour belongs to the window class
// ("Button", "Edit", "ComboBox", ...), so a window created from a dialog
// template behaves the same whichever object subclasses it. Notifications go
// to the parent as WM_COMMAND (id, code) or WM_NOTIFY (NMHDR); owner-drawn
// items come back to the wrapper through reflection (DrawItem, MeasureItem).

#include "platform/base/ControlMessages.h"
#include "platform/window/Wnd.h"

#include <string>

class CStatic : public CWnd
{
public:
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id = 0xFFFF);
    // An SS_ICON static draws its icon (HICON) at its top-left corner.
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

class CListBox : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    int AddString(const char* text);
    // -1 appends.
    int InsertString(int index, const char* text);
    // The count left, or LB_ERR.
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetText(int index, std::string& text) const;
    int GetTextLen(int index) const;
    // Without case; FindString matches a prefix. The search starts after
    // `startAfter` (-1: from the top) and wraps.
    int FindString(int startAfter, const char* text) const;
    int FindStringExact(int startAfter, const char* text) const;
    int SelectString(int startAfter, const char* text);
    int GetCurSel() const;
    int SetCurSel(int index);
    // Multiple-selection lists.
    int GetSel(int index) const;
    int SetSel(int index, BOOL select = TRUE);
    int GetSelCount() const;
    int GetTopIndex() const;
    int SetTopIndex(int index);
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    int GetItemHeight(int index) const;
    int SetItemHeight(int index, UINT height);
    int GetItemRect(int index, CRect* rect) const;
    UINT ItemFromPoint(CPoint point, BOOL& outside) const;
    int GetCaretIndex() const;
    int SetCaretIndex(int index, BOOL scroll = TRUE);
    // Owner-drawn lists (LBS_OWNERDRAW*) draw and measure their items here.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT measureItem);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
};

// A list box with a check box in front of each item: a click on the box (or
// the space key) toggles it and sends CLBN_CHKCHANGE to the parent.
class CCheckListBox : public CListBox
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
    int SetCheck(int index, int check);
    int GetCheck(int index) const;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void PreSubclassWindow() override;
};

class CComboBox : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetLBText(int index, std::string& text) const;
    int GetLBTextLen(int index) const;
    int FindString(int startAfter, const char* text) const;
    int FindStringExact(int startAfter, const char* text) const;
    int SelectString(int startAfter, const char* text);
    int GetCurSel() const;
    int SetCurSel(int index);
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    // -1 is the selection field.
    int GetItemHeight(int index) const;
    int SetItemHeight(int index, UINT height);
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const;
    void GetDroppedControlRect(CRect* rect) const;
    int SetDroppedWidth(UINT width);
    int GetTopIndex() const;
    int SetTopIndex(int index);
    BOOL LimitText(int max);
    // The field, button, edit and drop-list windows.
    BOOL GetComboBoxInfo(PCOMBOBOXINFO info) const;
    DWORD GetEditSel() const;
    BOOL SetEditSel(int start, int end);
    // Owner-drawn combos (CBS_OWNERDRAW*) draw and measure their items here.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT measureItem);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
};
