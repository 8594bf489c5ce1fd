#pragma once
// The feature-pack style buttons the library's own buttons build on. The
// window stays a standard "Button": its class keeps the clicks, the check
// state of check and radio styles, the keyboard and the dialog codes. This
// object paints it instead, through the visual manager and in the colours of
// the scheme: background, border (a face picture), content and focus, each a
// virtual step; and it adds a hover state, its own text, hover and face
// colours, flat styles, a tooltip and auto-repeat. CMFCMenuButton adds a
// pop-up menu that opens on a press.

#include "platform/controls/Controls.h"

#include <memory>
#include <string>

class CToolTipCtrl;

class CMFCButton : public CButton
{
public:
    enum FlatStyle
    {
        BUTTONSTYLE_3D,
        BUTTONSTYLE_FLAT,     // a face only while hovered or pressed
        BUTTONSTYLE_SEMIFLAT, // drawn as BUTTONSTYLE_3D
        BUTTONSTYLE_NOBORDERS // no face: the background and the content
    };
    enum AlignStyle
    {
        ALIGN_LEFT,
        ALIGN_RIGHT,
        ALIGN_CENTER
    };
    // Colours not set.
    static constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);
    static constexpr UINT_PTR kAutoRepeatTimerId = 3;

    CMFCButton();
    ~CMFCButton() override;

    // Content colours; kNoColor gives the defaults back.
    void SetTextColor(COLORREF color) { m_clrRegular = color; }
    COLORREF GetTextColor() const { return m_clrRegular; }
    void SetTextHotColor(COLORREF color) { m_clrHover = color; }
    COLORREF GetTextHotColor() const { return m_clrHover; }
    // The face colour fills the button under the face picture.
    void SetFaceColor(COLORREF color, BOOL redraw = TRUE);
    COLORREF GetFaceColor() const { return m_clrFace; }
    // An empty text removes the tooltip.
    void SetTooltip(const char* text);
    // While the button is held down over itself, BN_CLICKED repeats every
    // `ms` milliseconds (0 turns it off); the release still clicks once.
    void SetAutorepeatMode(int ms = 500);
    BOOL IsAutorepeatCommandMode() const { return m_autoRepeatMs > 0; }
    // The mouse is over the button.
    BOOL IsHighlighted() const { return m_highlighted; }
    BOOL IsPressed() const { return (GetState() & BST_PUSHED) != 0; }
    BOOL IsCheckStyle() const;
    BOOL IsRadioStyle() const;
    // The size the text needs with the button's margins; resizes the button
    // (keeping its position) unless only the size is asked for.
    virtual CSize SizeToContent(BOOL calcOnly = FALSE);

    FlatStyle m_nFlatStyle = BUTTONSTYLE_3D;
    AlignStyle m_nAlignStyle = ALIGN_CENTER;
    BOOL m_bTransparent = FALSE; // it sits on a coloured band
    BOOL m_bDrawFocus = TRUE;

    // Paints background, border, content and focus; check and radio
    // buttons of the library replace it.
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The parent's brush, or the face colour; for a button without a face
    // (flat at rest, no borders) or a transparent one.
    virtual void OnFillBackground(CDC* dc, const CRect& client);
    // The face picture; leaves in `client` the rectangle the content takes.
    virtual void OnDrawBorder(CDC* dc, CRect& client, UINT state);
    // The content: the window text, aligned, in the content colour.
    virtual void OnDraw(CDC* dc, const CRect& rect, UINT state);
    virtual void OnDrawText(CDC* dc, const CRect& rect, const std::string& text, UINT format, UINT state);
    virtual void OnDrawFocusRect(CDC* dc, const CRect& client);
    // Selects the content font into `dc` and returns the previous one.
    virtual CFont* SelectFont(CDC* dc);
    // The space kept for an image beside the text.
    virtual int GetImageHorzMargin() const { return 0; }

    // The brush and colours the parent answered to WM_CTLCOLORBTN for the
    // paint in progress (null brush: none given).
    CBrush* m_parentBrush = nullptr;
    COLORREF m_clrRegular = kNoColor;
    COLORREF m_clrHover = kNoColor;
    COLORREF m_clrFace = kNoColor;
    bool m_highlighted = false;

private:
    void Paint();
    void TrackHover(CPoint point);
    void SendClick();

    std::unique_ptr<CToolTipCtrl> m_toolTip;
    std::string m_toolTipText;
    int m_autoRepeatMs = 0;
    bool m_trackingLeave = false;
};

class CMFCMenuButton : public CMFCButton
{
public:
    CMFCMenuButton();

    // The pop-up to open (not owned); null: a plain button.
    HMENU m_hMenu = nullptr;
    // Split mode: a press on the face clicks, a press on the arrow opens the menu.
    BOOL m_bDefaultClick = FALSE;
    // The command chosen from the menu before the BN_CLICKED that reports it; 0 for a face click.
    int m_nMenuResult = 0;

    CSize SizeToContent(BOOL calcOnly = FALSE) override;
    // True while the menu is open.
    bool IsMenuOpen() const { return m_menuOpen; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The arrow zone in client coordinates.
    virtual CRect GetArrowRect(const CRect& client) const;
    // Opens the menu below the button and reports a chosen command.
    virtual void OnShowMenu();
    void OnDrawBorder(CDC* dc, CRect& client, UINT state) override;

private:
    bool m_menuOpen = false;
};
