#pragma once
// An owner-drawn tab strip in the scheme's study-tab colours: the study pane
// lists its studies in it and the quote sheet its portfolios. Its height
// follows its font (GetItemHeight). Mouse input is the tab control's own.
// UI thread only.

#include "platform/controls/CommonControls.h"

class CFont;

class CMXStudyTabCtrl : public CTabCtrl
{
public:
    static constexpr int kDefaultItemHeight = 16;

    CMXStudyTabCtrl() = default;

    // Sets the font (redrawing), and derives from its metrics the strip's
    // height (height + internal leading + 2), the tabs' height (height +
    // internal leading) and the padding (two average characters across).
    void SetTabFont(CFont* font);
    int GetItemHeight() const { return m_itemHeight; }

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    // The background, then every tab through DrawItem.
    void Paint();

    bool m_childThemed = false;
    int m_itemHeight = kDefaultItemHeight;
};
