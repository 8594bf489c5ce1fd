#pragma once
// A titled panel whose header strip, along one of its four sides, carries a
// collapse/expand glyph button and optionally a maximise/restore one. Derived
// tables lay their content out in the rest of the panel and show or hide it
// in ShowContent; the owner hears of collapse and maximise changes through
// the state callback. The state is saved with the owner's settings. UI thread only.

#include "ui/controls/Button.h"
#include "ui/window/BufferedWnd.h"

#include <functional>
#include <string>

class CFlexiStore;

enum CP_MSG : int
{
    CP_EXPANDED = 0,
    CP_COLLAPSED = 1,
    CP_MAXIMISED = 2,
    CP_RESTORED = 3,
};

class CMXCollapsePanel : public CBufferedWnd
{
public:
    enum Side : int
    {
        sideTop = 0,
        sideBottom = 1,
        sideLeft = 2,
        sideRight = 3,
    };
    static constexpr UINT kCollapseButtonId = 1677;
    static constexpr UINT kMaximiseButtonId = 4461;
    static constexpr int kTagExpanded = 422;
    static constexpr int kTagMaximised = 430;

    using StateCallback = std::function<void(CP_MSG message, CMXCollapsePanel* panel)>;

    CMXCollapsePanel(std::string title, int headerSide, bool maximisable, StateCallback callback);

    // Reads the panel's group (other tags are skipped) and refreshes the
    // buttons and the content; the state callback is not called.
    void LoadState(CFlexiStore* store);
    void SaveState(CFlexiStore* store) const;
    // Back to expanded and not maximised, without the state callback.
    virtual void ResetState();
    // SW_SHOW when the panel expands, SW_HIDE when it collapses.
    virtual void ShowContent(int showCommand) = 0;

    bool IsExpanded() const { return m_expanded; }
    bool IsMaximised() const { return m_maximised; }
    int GetHeaderSize() const { return m_headerSize; }
    int GetHeaderSide() const { return m_side; }
    const std::string& GetTitle() const { return m_title; }
    CMXGlyphButton& CollapseButton() { return m_collapseButton; }
    CMXGlyphButton& MaximiseButton() { return m_maximiseButton; }

    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void RefreshCollapseButton();
    void RefreshMaximiseButton();
    void ToggleMaximised();
    bool CreateButton(CMXGlyphButton& button, UINT id);

    std::string m_title;
    int m_side;
    bool m_maximisable;
    StateCallback m_callback;
    CMXGlyphButton m_collapseButton;
    CMXGlyphButton m_maximiseButton;
    bool m_expanded = true;
    bool m_maximised = false;
    int m_headerSize = 0;
};
