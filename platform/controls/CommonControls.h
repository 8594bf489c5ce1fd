#pragma once
// The common controls as MFC-style wrappers that only send messages (see
// Controls.h): trackbar, progress bar, month calendar, date-time picker,
// tooltip and tab control. Notifications reach the parent as WM_HSCROLL /
// WM_VSCROLL (trackbar) or WM_NOTIFY.

#include "platform/controls/Controls.h"

#include <string>

class CSliderCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    void GetRange(int& minimum, int& maximum) const;
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetRangeMin(int minimum, BOOL redraw = FALSE);
    void SetRangeMax(int maximum, BOOL redraw = FALSE);
    int GetPos() const;
    void SetPos(int pos);
    int SetLineSize(int size);
    int GetLineSize() const;
    int SetPageSize(int size);
    int GetPageSize() const;
    BOOL SetTic(int pos);
    int GetTic(int index) const;
    void ClearTics(BOOL redraw = FALSE);
    UINT GetNumTics() const;
    void SetTicFreq(int frequency);
};

class CProgressCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    void SetRange32(int lower, int upper);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void GetRange(int& lower, int& upper) const;
    // Each returns the previous position or step.
    int SetPos(int pos);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();
    COLORREF SetBarColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
};

class CMonthCalCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    BOOL SetCurSel(const SYSTEMTIME& time);
    BOOL GetCurSel(SYSTEMTIME& time) const;
    // Either limit may be null (no limit on that side).
    BOOL SetRange(const SYSTEMTIME* minimum, const SYSTEMTIME* maximum);
    // GDTR_MIN | GDTR_MAX for the limits that are set.
    DWORD GetRange(SYSTEMTIME* minimum, SYSTEMTIME* maximum) const;
    COLORREF SetColor(int part, COLORREF color);
    COLORREF GetColor(int part) const;
    // Today's date as the calendar marks it.
    void SetToday(const SYSTEMTIME* time);
};

class CDateTimeCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // GDT_VALID, or GDT_NONE when a DTS_SHOWNONE picker has no date.
    DWORD GetTime(SYSTEMTIME* time) const;
    // Null clears a DTS_SHOWNONE picker.
    BOOL SetTime(const SYSTEMTIME* time);
    BOOL SetRange(const SYSTEMTIME* minimum, const SYSTEMTIME* maximum);
    DWORD GetRange(SYSTEMTIME* minimum, SYSTEMTIME* maximum) const;
    // A display format in the toolkit's date pattern letters ("dd MMM yyyy").
    BOOL SetFormat(const char* format);
};

class CToolTipCtrl : public CWnd
{
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // Text given as LPSTR_TEXTCALLBACK is asked for with TTN_NEEDTEXT when the tip shows.
    BOOL AddTool(CWnd* wnd, const char* text = LPSTR_TEXTCALLBACK, const CRect* toolRect = nullptr,
                 UINT_PTR toolId = 0);
    void DelTool(CWnd* wnd, UINT_PTR toolId = 0);
    void UpdateTipText(const char* text, CWnd* wnd, UINT_PTR toolId = 0);
    void SetToolRect(CWnd* wnd, UINT_PTR toolId, const CRect* rect);
    int GetToolCount() const;
    // Mouse messages of the tools' windows: the tip shows after the initial delay over a tool.
    void RelayEvent(MSG* msg);
    void Activate(BOOL activate);
    void Pop();
    void Update();
    void Popup();
    BOOL SetTitle(UINT icon, const char* title);
    int SetMaxTipWidth(int width);
    int GetMaxTipWidth() const;
    void SetDelayTime(DWORD duration, int milliseconds);
    int GetDelayTime(DWORD duration) const;
    void SetMargin(const CRect* rect);
    void SetTipBkColor(COLORREF color);
    void SetTipTextColor(COLORREF color);
};

class CTabCtrl : public CWnd
{
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // The index of the new item, or -1.
    int InsertItem(int index, const char* text, LPARAM data = 0);
    int InsertItem(int index, TCITEM* item);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL GetItem(int index, TCITEM* item) const;
    BOOL SetItem(int index, TCITEM* item);
    BOOL GetItemRect(int index, CRect* rect) const;
    int GetCurSel() const;
    // Returns the previous selection; sends no notification.
    int SetCurSel(int index);
    CSize SetItemSize(CSize size);
    void SetPadding(CSize size);
    int HitTest(TCHITTESTINFO* info) const;
    // Owner-drawn tabs (TCS_OWNERDRAWFIXED) draw here.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
