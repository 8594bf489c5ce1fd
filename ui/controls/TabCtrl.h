#pragma once
// Tab strips in the colours of the scheme. CMXTabCtrl is the chart tab strip:
// an add button and, optionally, an auto-rotate button with its delay button
// sit at the end of the tab row. While rotating, the next tab is activated at
// every period of the delay and the rotate button pictures the elapsed part
// of the period; any change to the tabs or a tab the user picks ends it.

#include "platform/controls/MFCTabCtrl.h"
#include "ui/controls/Button.h"

#include <string>

class CMXThemedTabCtrl : public CMFCTabCtrl
{
public:
    // The active tab in the scheme's active-tab colour, the others in its tab colour.
    COLORREF GetTabBkColor(int index) const override;
};

// Glyph 0xE0 is the idle picture, 0xE1 and up the progress pictures.
class CMXRotateTabButton : public CMXGlyphButton
{
public:
    static constexpr char kIdleGlyph = static_cast<char>(0xE0);

    CMXRotateTabButton();

    // Fraction of the delay elapsed; negative shows the idle picture.
    void SetProgress(double fraction);
    int GetProgress() const { return m_progress; }

private:
    int m_progress = 0;
};

class CMXTabCtrl : public CMXThemedTabCtrl
{
public:
    static constexpr UINT kAddButtonId = 61184;
    static constexpr UINT kRotateButtonId = 61185;
    static constexpr UINT kDelayButtonId = 61186;
    static constexpr UINT_PTR kRotationTimerId = 1;
    static constexpr UINT kRotationTickMs = 33;
    static constexpr int kDefaultDelay = 3;

    // `tabLimit` 0: the add button is never disabled for the tab count.
    CMXTabCtrl(int addCommand, int closeCommand, bool withRotation, int tabLimit);

    void SetTabsHeight() override;
    void InsertTab(CWnd* wnd, const std::string& label, int index) override;
    BOOL RemoveTab(int index) override;
    void RemoveAllTabs() override;
    BOOL SetActiveTab(int index) override;
    BOOL SwapTabs(int first, int second) override;
    void MoveTab(int from, int to) override;

    bool IsRotating() const { return m_rotationTimer != 0; }
    void StopAutoRotate() { StopRotation(); }
    int GetRotateDelay() const { return m_rotateDelay; }
    const std::string& GetRotateTip() const { return m_rotateTip; }
    CMXGlyphButton& GetAddButton() { return m_addButton; }
    CMXRotateTabButton& GetRotateButton() { return m_rotateButton; }
    CMXGlyphButton& GetDelayButton() { return m_delayButton; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Every timer message is a rotation tick.
    void OnTimer(UINT_PTR id) override;
    // The active tab's close button sends the close command to the owner;
    // the tab itself stays.
    void OnActiveTabClose() override { SendToOwner(m_closeCommand); }
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

    // Milliseconds of the system tick count.
    virtual DWORD Now() const;
    // Shows the delay menu at the screen point; the chosen delay, 0 for none.
    virtual UINT TrackDelayMenu(HMENU menu, CPoint screen);

private:
    void StartRotation();
    void StopRotation();
    void ShowDelayMenu();
    void UpdateButtons();
    void SendToOwner(int command);
    bool CreateButton(CMXGlyphButton& button, char glyph, UINT id, const char* tip);

    int m_addCommand;
    int m_closeCommand;
    bool m_withRotation;
    int m_tabLimit;
    CMXGlyphButton m_addButton;
    CMXRotateTabButton m_rotateButton;
    CMXGlyphButton m_delayButton;
    UINT_PTR m_rotationTimer = 0;
    int m_rotateDelay = kDefaultDelay;
    DWORD m_periodStart = 0;
    std::string m_rotateTip;
};
