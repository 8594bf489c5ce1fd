#pragma once
// The library's combo boxes. CMXComboBox paints the closed combo itself in the
// scheme (frame pictures, hover, drop arrow), themes its edit field, and while
// its list is dropped takes the drop list over with CMXComboListBox: the
// list's scroll bar becomes the program's own (CMXScrollBars), items can show
// tips, and six hooks let subclasses intercept keys and mouse actions in the
// open list. CMXComboBoxExtended greys out unavailable items,
// CMXColorStripeComboBox shows a colour stripe its owner chooses, and
// CMultiSelectComboBox is a list of check boxes with a summary text.

#include "platform/controls/CommonControls.h"
#include "ui/controls/Edit.h"
#include "ui/table/ScrollBars.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMXComboBox;

class CMXComboListBox : public CListBox
{
public:
    explicit CMXComboListBox(CMXComboBox* owner);
    ~CMXComboListBox() override;

    // Item tips; off unless the owner turns them on before the list drops.
    void EnableItemTips(bool on) { m_tipsOn = on; }
    bool ItemTipsEnabled() const { return m_tipsOn; }

    // Takes the list window over for one drop-down and sets it up: its own
    // scroll bar, the tool tip.
    bool Attach(HWND list);
    // Hides the tip, drops the tool tip and gives the window back.
    void Detach();
    bool IsAttached() const { return GetSafeHwnd() != nullptr; }

    // The tip for item `index` at list client point (x, y): shown with `text`
    // 20 pixels right of and below the point; -1 hides it.
    void ShowTip(int index, int x, int y, const std::string& text);
    void HideTip();
    int GetTipIndex() const { return m_tipIndex; }
    CToolTipCtrl* GetToolTip() const { return m_tip.get(); }

    CMXScrollBars& ScrollBars() { return m_bars; }

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void MeasureItem(LPMEASUREITEMSTRUCT measureItem) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The list's scroll state from its items: range 0 .. count - 1, a page of
    // the items that fit, the top item as position.
    SCROLLINFO ReadScrollInfo();
    void OnVScroll(UINT code, int position);
    // Keeps the bar on the list's top item after the list scrolled itself.
    void SyncPosition();
    void RepaintNow();
    // The engine first; a non-zero answer ends the handling.
    bool EngineTakes(UINT message, int x, int y);
    BOOL CallHook(UINT message, WPARAM wParam, LPARAM lParam);

    CMXComboBox* m_owner;
    CMXScrollBars m_bars;
    std::unique_ptr<CToolTipCtrl> m_tip;
    int m_tipIndex = -1;
    bool m_tipsOn = false;
};

class CMXComboBox : public CComboBox
{
public:
    explicit CMXComboBox(bool autoDelete = false);
    ~CMXComboBox() override;

    // Set by themed dialogs whose background style is not 0: the frame comes
    // from the second control-face strip.
    void SetOnColoredBackground(bool on) { m_onColoredBackground = on; }
    bool IsOnColoredBackground() const { return m_onColoredBackground; }
    bool IsHovered() const { return m_hovered; }

    CMXComboListBox& GetDropList() { return m_list; }
    CMXEdit& GetEditField() { return m_edit; }

    // Hooks into the open list: non-zero handles the message and skips the
    // list's own handling. Keys pass (key, repeat count, flags); mouse
    // messages (flags, x, y) in list client coordinates.
    virtual BOOL OnListKeyDown(UINT key, UINT repeatCount, UINT flags);
    virtual BOOL OnListChar(UINT ch, UINT repeatCount, UINT flags);
    virtual BOOL OnListLButtonDown(UINT flags, int x, int y);
    virtual BOOL OnListLButtonUp(UINT flags, int x, int y);
    virtual BOOL OnListLButtonDblClk(UINT flags, int x, int y);
    virtual BOOL OnListMouseMove(UINT flags, int x, int y);
    // Paints the closed combo; false leaves it to the standard painting.
    virtual bool PaintCombo();
    // Owner-drawn styles: the item's text in the scheme, one list-item height per item.
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void MeasureItem(LPMEASUREITEMSTRUCT measureItem) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreSubclassWindow() override;
    void PostNcDestroy() override;

    CMXComboListBox m_list;
    CMXEdit m_edit;

private:
    void AttachEdit();
    // Takes the drop list over once it is shown; gives it back (later, from
    // a posted message) once it is hidden.
    void SyncDropList();
    void TrackHover(bool over);

    bool m_autoDelete;
    bool m_hovered = false;
    bool m_onColoredBackground = false;
    bool m_detachPosted = false;
};

// The closed combo in the scheme: the parent's button brush, an optional
// colour stripe (CLR_INVALID: none), the control-face frame by state, the drop
// arrow and the selection (owner-drawn, the window text, or the edit child's).
void PaintComboBox(CComboBox* combo, COLORREF stripe, bool onColoredBackground, bool hovered);
// One owner-drawn item (or the field, ODS_COMBOBOXEDIT) as a themed combo shows it; `greyed`
// items are unavailable ones.
void DrawComboItem(CComboBox& combo, LPDRAWITEMSTRUCT drawItem, bool greyed);

// Items whose data is 0 are unavailable: with the restrict flag on they can
// be neither chosen by key nor by mouse, and they are drawn greyed in italics;
// hovering one shows a tip that explains why. Owner-drawn (fixed, with strings).
class CMXComboBoxExtended : public CMXComboBox
{
public:
    using TipProvider = std::function<std::string(int index, CMXComboBoxExtended* combo)>;

    explicit CMXComboBoxExtended(bool autoDelete = false);

    BYTE m_restrict = 0;
    // The tip text of an unavailable item; empty: the standard explanation.
    TipProvider m_tipProvider;

    bool IsItemAvailable(int index) const;

    BOOL OnListKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    BOOL OnListLButtonDown(UINT flags, int x, int y) override;
    BOOL OnListLButtonUp(UINT flags, int x, int y) override;
    BOOL OnListLButtonDblClk(UINT flags, int x, int y) override;
    BOOL OnListMouseMove(UINT flags, int x, int y) override;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // The item under a list point, or -1.
    int ItemAt(int x, int y);
    bool BlockedAt(int x, int y);
    LRESULT CharToItem(UINT ch, int caret);
    void OnSelEndOkPosted();

    std::string m_textBeforeSelEnd;
    std::int32_t m_dropSelection = -1;
};

// Shows the colour its owner's function gives at each paint; without a
// function it paints without a stripe.
class CMXColorStripeComboBox : public CMXComboBox
{
public:
    using StripeColor = std::function<COLORREF(CMXColorStripeComboBox* combo)>;

    explicit CMXColorStripeComboBox(StripeColor stripeColor);
    bool PaintCombo() override;

private:
    StripeColor m_stripeColor;
};

// A drop list of check boxes: a press toggles an item and keeps the list
// open; the field shows a summary of what is checked. An optional last
// "all" item (data -1 when added) closes the list on release; section items
// are headers without a check box.
class CMultiSelectComboBox : public CMXComboBox
{
public:
    CMultiSelectComboBox();

    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

    BOOL SetCheck(int index, bool on);
    bool GetCheck(int index) const;
    void CheckAll(bool on);
    int AddAllItem(const char* label);
    void SetSections(std::vector<std::string> sections) { m_sections = std::move(sections); }
    void SetNoneText(std::string text);
    void SetSeveralText(std::string text);
    void SetOneItemText(std::string text);
    // What the field shows (also the window text).
    const std::string& GetSummary();

    BOOL OnListChar(UINT ch, UINT repeatCount, UINT flags) override;
    BOOL OnListLButtonDown(UINT flags, int x, int y) override;
    BOOL OnListLButtonUp(UINT flags, int x, int y) override;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void MeasureItem(LPMEASUREITEMSTRUCT measureItem) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreSubclassWindow() override;

private:
    void Toggle(int index);
    bool IsSection(const std::string& text) const;
    bool IsAllItem(int index) const;

    std::string m_allLabel;
    std::vector<std::string> m_sections;
    std::string m_noneText = "Select";
    std::string m_severalText = "Multiple";
    std::string m_oneItemText;
    std::string m_summary;
    bool m_summaryValid = false;
    bool m_measured = false;
};
