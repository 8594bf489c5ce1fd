#pragma once
// The program's visual manager: owns the current colour scheme, answers the
// system colours from it (through the layer's colour table, see
// SysColorHook.h), keeps the line-colour list, and tells interested windows
// when the scheme changes. One instance for the process, made on first use
// by GetMXVisualManager; UI thread only.

#include "core/util/BoostSignal.h"
#include "platform/base/Messages.h"
#include "platform/menus/MenuLook.h"
#include "ui/theme/CaptionButtons.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/ControlRenderer.h"

#include <array>
#include <vector>

class CComboBox;
class CMenu;
class CWnd;
struct HICON__;
using HICON = HICON__*;

// The picture strips, one pair of PNG resources (Light, Dark) each.
enum MXRenderer
{
    kRendererFace,     // push and tool buttons, combo frames, throbber background
    kRendererBandFace, // faces on coloured bands, tool-button interiors, table cells
    kRendererCheck,    // check box
    kRendererRadio,    // radio button
    kRendererClose,    // caption buttons ...
    kRendererMaximize,
    kRendererRestore,
    kRendererMinimize,
    kRendererFloat,
    kRendererDock,
    kRendererGroup,     // one picture per link group
    kRendererThrobber,  // animation frames
    kRendererToggleOff, // caption toggle button
    kRendererToggleOn,
    kRendererCount
};

// Nominal sizes at 96 DPI, scaled and rounded to the nearest pixel.
struct MXMetrics
{
    int frameWidth = 8;
    int frameHeight = 8;
    int captionHeight = 22;
    int captionButtonHeight = 21;
    int systemButtonWidth = 28;
    int closeButtonWidth = 48;
    int paneButtonWidth = 64;
    int paneButtonInset = 18;
    int stripeWidth = 6;
    int stripeTextInset = 8;
    int checkSize = 13;
    int throbberSize = 40;
    int throbberPicture = 24;

    static MXMetrics Scaled(double scale);
};

// What the push-button painter needs to know of a button.
struct MXPushButtonState
{
    bool selected = false;      // ODS_SELECTED
    bool checkedToggle = false; // a check- or radio-style button that is checked
    bool hovered = false;
    bool flat = false;
    bool disabled = false;
    bool transparent = false;         // it sits on a coloured band
    COLORREF faceColor = CLR_INVALID; // its own face colour, if any
};

class CMXVisualManager
{
public:
    CMXVisualManager();
    ~CMXVisualManager();
    CMXVisualManager(const CMXVisualManager&) = delete;
    CMXVisualManager& operator=(const CMXVisualManager&) = delete;

    // Emitted synchronously by SetColorScheme after the new scheme is applied.
    boost::signals2::signal<void()> SchemeChanged;

    int GetSchemeIndex() const { return m_scheme; }
    const CMXColorScheme& GetScheme() const { return GetSchemeRecord(m_scheme); }

    // False, and nothing else, when `index` is already current or is not a
    // scheme (0 Light, 1 Dark); otherwise applies it, emits SchemeChanged and
    // answers true. Callers redraw their windows afterwards.
    bool SetColorScheme(int index);

    // Rebuilds what depends on the scheme: the scheme's system colours (12 of
    // the 31; the rest keep the real colours), the line-colour list and the
    // background brush.
    void ApplyScheme();
    // The system colours changed: apply the scheme again.
    void OnUpdateSystemColors() { ApplyScheme(); }

    // Real colours while a standard file dialog shows, the scheme's otherwise.
    static void UseSystemColors();
    static void UseSchemeColors();
    // Puts the print painter in place of the window's procedure: after the window's own handling
    // of WM_PRINT with PRF_NONCLIENT, its non-client area is filled in the scheme's light edge
    // colour. One slot keeps the replaced procedure for all such windows; a window already
    // painted this way is left as it is. Nothing for a null window.
    static void SubclassForPrint(CWnd* wnd);

    // "Light" and "Dark" in index order; nothing for a null combo.
    static void FillSchemeCombo(CComboBox* combo);
    // The six preset names as items firstId..firstId + 5.
    static void AppendChartPaletteMenu(CMenu* menu, UINT firstId);
    // The three palette names as items firstId..firstId + 2.
    static void AppendListPaletteMenu(CMenu* menu, UINT firstId);

    // Preset `index`; any index outside 0..5 follows the scheme (Light or Dark).
    const CMXChartPalette& GetChartPalette(int index) const;
    const CMXChartPalette& GetDefaultChartPalette() const;
    // One colour per spread leg, the same in every scheme.
    static const std::array<COLORREF, 8>& GetLegColors();

    // Palette `index`; any index outside 0..2 follows the scheme.
    const CMXListPalette& GetListPalette(int index) const;
    const CMXListPalette& GetSchemeExtras() const;

    // Control colours of a themed window (WM_CTLCOLOR*): sets the text and
    // background colours on `dc` and answers the brush. `band` selects the
    // background band; bands 7 and up choose by whether the control's bottom
    // reaches `bandTop` (in the parent's client coordinates).
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor, int band, int bandTop);
    // Text member 16, transparent, background member 4; the band 0 brush.
    CBrush* SetupListDC(CDC* dc);
    // The scheme's COLOR_SCROLLBAR brush.
    CBrush* GetBackgroundBrush(CDC* dc);
    // Visual styles are the layer's own: nothing to switch off.
    static void DisableVisualStyles(CWnd*) {}

    const MXMetrics& GetMetrics() const { return m_metrics; }
    const CMXControlRenderer& GetRenderer(MXRenderer which) const { return m_renderers[which]; }

    // Painting in the current scheme.
    void DrawButtonFace(CDC* dc, const CRect& rect, int picture, const char* text);
    // Face picture, then one character of the tools glyph font centred on it.
    void DrawAlignedText(CDC* dc, const CRect& rect, int picture, char character);
    void DrawCellFrame(CDC* dc, const CRect& rect, int picture);
    void DrawCheckMarkBox(CDC* dc, const CRect& rect, int picture);
    void DrawThrobber(CDC* dc, const CRect& rect, int frame);
    // Fills the colour stripe at the left and moves rect's left edge past it.
    void DrawMarkerStrip(CDC* dc, CRect* rect, COLORREF color);
    void DrawWindowBorder(CDC* dc, CWnd* wnd);
    // A study tab (an ODT_TAB record): its rectangle in the selected or
    // unselected study-tab colour, its text (up to 127 characters) centred in
    // the scheme's text colour. False, drawing nothing, for any other record.
    bool DrawStudyTab(const DRAWITEMSTRUCT* drawItem);

    // The look of the platform's bars, menus, buttons and tabs.
    void OnFillBarBackground(CDC* dc, const CRect& clip);
    void OnDrawBarBorder(CDC* dc, const CRect& rect);
    void OnDrawSeparator(CDC* dc, const CRect& rect, bool horizontalBar);
    // Highlighted or pressed tool-button interiors; regular ones draw nothing.
    void OnFillToolButtonInterior(CDC* dc, const CRect& rect, bool highlighted, bool pressed);
    void OnHighlightMenuItem(CDC* dc, const CRect& rect, COLORREF* textColor);
    COLORREF GetMenuItemTextColor(bool highlighted, bool disabled) const;
    void OnDrawMenuCheck(CDC* dc, const CRect& rect);
    void OnDrawMenuImageFrame(CDC* dc, const CRect& rect, bool regular);
    COLORREF GetToolbarButtonTextColor() const { return GetScheme().text; }
    COLORREF GetTabTextColor() const { return GetScheme().text; }
    bool OnFillMDIClientArea(CDC* dc, const CRect& rect);
    // The face of a push button; true when handled (a flat button at rest
    // shows no face at all).
    bool OnDrawPushButtonFace(CDC* dc, const CRect& rect, const MXPushButtonState& state);

    // Dialogs that draw their own frame: the caption band with the title and
    // the first caption button (the close button), the borders, and the
    // outline of the window's region; window coordinates throughout.
    void DrawDialogChrome(CWnd* wnd, const CMXCaptionButtons& buttons);
    // The HT* code of a screen point; keeps the close button's hover state
    // (repainting the frame when it changes).
    LRESULT DialogChromeHitTest(CWnd* wnd, CMXCaptionButtons& buttons, CPoint screenPoint);
    // The mouse left the frame: no button is hovered any more.
    void DialogChromeMouseLeave(CWnd* wnd, CMXCaptionButtons& buttons);

    // Windows without a system frame (the main window, MDI child frames and
    // floating frames) draw their own inside the client area: a caption band
    // of frame height + caption height at the top, frame-width borders left,
    // right and bottom, and the caption buttons laid out from the right. Each
    // button's right edge is the previous one's left edge + 1, a gap entry
    // standing a frame width further left; painting, hit testing and the
    // menu position all use this one layout (CaptionButtonRect).
    //
    // The main window's set: close, maximise, restore, minimise.
    static void BuildFrameCaptionButtons(CMXCaptionButtons& buttons);
    // Close, maximise, restore, minimise; then the toggle when asked; then
    // float (docked in the MDI area) or dock; then the link group when asked.
    static void BuildCaptionButtons(CMXCaptionButtons& buttons, bool docked, bool groupButton,
                                    bool toggleButton);
    // WM_SIZE: places `child` (may be null) in the inner area, rounds the
    // window's corners unless it is minimised, invalidates it without erasing
    // and shows maximise or restore by whether it is maximised.
    void OnChromeSize(CWnd* wnd, CWnd* child, CMXCaptionButtons& buttons, int cx, int cy);
    // A client size becomes the window's client size with the frame around it.
    void AddChromeFrameSize(CSize* size) const;
    // The inner area of a client rectangle.
    void DeflateByChromeFrame(CRect* rect) const;
    // WM_PAINT: caption, icon (may be null), title, buttons, borders and the
    // outline of the window's region; with `fillInner` the inner area is
    // first filled with the window background. Never paints over the inner area otherwise.
    void DrawChromeFrame(CWnd* wnd, bool active, const CMXCaptionButtons& buttons, HICON icon,
                         bool fillInner);
    // The client rectangle of entry `index` as laid out for a client `width`;
    // empty for an invisible entry.
    CRect CaptionButtonRect(const CMXCaptionButtons& buttons, int index, int width) const;
    // The visible entry under the client point, -1 when none.
    int CaptionButtonAt(CWnd* wnd, const CMXCaptionButtons& buttons, int x, int y) const;
    // False when no visible entry has the command.
    bool GetCaptionButtonRect(CWnd* wnd, const CMXCaptionButtons& buttons, CRect* rect, int command) const;
    // WM_NCHITTEST of a screen point.
    LRESULT ChromeHitTest(CWnd* wnd, const CMXCaptionButtons& buttons, CPoint screenPoint) const;
    // WM_SETCURSOR: the sizing cursor of the hit-test code, else the arrow. Always TRUE.
    static BOOL ChromeSetCursor(CWnd* wnd, UINT hitTest);
    // Mouse handling of the caption buttons, client coordinates. Each answers
    // whether it changed something: the hovered button, a button pressed, a
    // command posted to the window.
    bool ChromeMouseMove(CWnd* wnd, CMXCaptionButtons& buttons, int x, int y);
    bool ChromeLButtonDown(CWnd* wnd, CMXCaptionButtons& buttons, int x, int y);
    bool ChromeLButtonUp(CWnd* wnd, CMXCaptionButtons& buttons, int x, int y);
    void ChromeMouseLeave(CWnd* wnd, CMXCaptionButtons& buttons);

    // Members 113..120 of the current scheme; the risk graph's plot lines.
    const std::vector<COLORREF>& GetLineColors() const { return m_lineColors; }
    // A solid brush of the window background (member 4), rebuilt per scheme.
    CBrush* GetBaseBackgroundBrush() { return &m_background; }

private:
    // Pop-up menus painted through the menu members, in the current scheme.
    class MenuLook : public CMenuLook
    {
    public:
        explicit MenuLook(CMXVisualManager& manager) : m_manager(manager) {}
        COLORREF Background() const override;
        COLORREF Border() const override;
        COLORREF Separator() const override;
        void HighlightItem(CDC* dc, const CRect& rect, COLORREF* text) const override;
        COLORREF ItemText(bool highlighted, bool disabled) const override;

    private:
        CMXVisualManager& m_manager;
    };

    void LoadRenderers();

    MenuLook m_menuLook{*this};
    int m_scheme = kSchemeDark;
    std::array<CMXControlRenderer, kRendererCount> m_renderers;
    MXMetrics m_metrics;
    std::vector<COLORREF> m_lineColors;
    CBrush m_background;
};

// The process's visual manager, made (and the scheme applied) on first use.
CMXVisualManager* GetMXVisualManager();
// WM_CTLCOLOR* of every themed window: the visual manager's OnCtlColor
// (band 0 and band top 0 for a window without bands).
CBrush* ThemedCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor, int band = 0, int bandTop = 0);

// Shows `menu` (a pop-up) at the screen point and waits in a local loop until
// it closes; answers the chosen command, 0 for none. With `sendCommand` the
// command then goes to `owner` as WM_COMMAND (SendMessage) when both exist.
// A quit request ends the wait with 0 and stays pending for the main loop.
UINT TrackContextMenu(HMENU menu, int x, int y, CWnd* owner, bool sendCommand);
// Closes the pop-up that the last call opened, if it is still open, and
// opens `menu` without waiting: true when it shows. The chosen command is
// posted to `owner` as WM_COMMAND. A shown menu is taken over and destroyed
// when it closes; on false (a missing menu or owner, or a context menu still
// being tracked) the caller keeps it.
bool ShowPopupMenu(HMENU menu, int x, int y, CWnd* owner);

// The current scheme record. The reference keeps designating that record
// after a scheme change: fetch it again each paint.
const CMXColorScheme& GetColorScheme();
