#pragma once
// The base of the analysis views that live in MDI child frames (and in
// floating frames): the operations through which the main frame and the host
// frame talk to any view, the busy animation, the placement of the host frame
// saved with the page, printing the whole frame as a picture, and the frame's
// title and caption state.
//
// The view's parent window is its host frame. UI thread only.

#include "ui/controls/Throbber.h"
#include "ui/window/BufferedWnd.h"

#include <string>

class CFlexiStore;
class CPrintJob;

// Commands a view and its host frame exchange.
constexpr UINT ID_VIEW_PRINT = 57607;            // "Print..."
constexpr UINT ID_VIEW_SIZE_FOR_CAPTURE = 34591; // Ctrl+Alt+V
constexpr UINT ID_FRAME_SHOW_LINK_GROUP = 34563; // the caption reads the view's link group
constexpr UINT ID_FRAME_SHOW_TOGGLE = 34573;     // the caption reads the view's toggle

// The area of a printer page that a picture is printed on: half-inch margins
// and one inch less than the physical page in each direction, in printer
// pixels from the printable area's origin.
struct PrintableArea
{
    CPoint origin;
    CSize size;
};
PrintableArea ComputePrintableArea(const CPrintJob& job);
// Where a picture of `picture` size lands when scaled isotropically onto
// `area`: the largest equal scale on both axes, from the area's origin.
CRect FitIsotropic(CSize picture, const PrintableArea& area);

class CBaseChartWnd : public CBufferedWnd
{
public:
    static constexpr UINT kThrobberId = 2111;
    // Tags of the placement record.
    static constexpr int kTagSavedRect = 185;
    static constexpr int kTagFramePlacement = 182;
    static constexpr CSize kCaptureSize{1308, 981};

    CBaseChartWnd() = default;

    // Loads the view from its page record; `flag` is 1 when a page is opened.
    virtual void LoadSettings(CFlexiStore& store, int flag) = 0;
    // Runs after the main frame opened the view and before it passes a symbol.
    virtual void OnDefaults() {}
    virtual void SaveSettings(CFlexiStore& store) = 0;
    // Loads a symbol as asked on `channel` (5 reaches every view), with the
    // interval and parameter of the request; `force` loads even a symbol the
    // view already shows.
    virtual void SetSymbol(const std::string& symbol, int channel, int interval, int parameter,
                           int force) = 0;
    // After opening: with 1 the view loads the main frame's default symbol.
    virtual void AfterOpening(int how) = 0;
    // -1 no link, 0..4 the groups 1..5, 5 all groups.
    virtual void SetLinkChannel(int channel) = 0;
    virtual int GetLinkChannel() const = 0;
    // The caption toggle means nothing to the base.
    virtual void SetCaptionToggle(bool) {}
    virtual bool GetCaptionToggle() const { return false; }
    // The host frame is about to show its link-group menu.
    virtual void OnBeforeLinkMenu() {}
    // True keeps the host frame open when it is asked to close.
    virtual bool RefuseClosing() { return false; }
    // How wide the view's content wants its client area (a panel of fixed controls along its
    // top, say), for a new host window to grow to; 0 when it takes any width.
    virtual int GetContentWidth() const { return 0; }
    // An interactive move or resize of the host frame begins or ends.
    virtual void OnBeginSizeMove() {}
    virtual void OnEndSizeMove() {}

    int GetViewKind() const { return m_viewKind; }
    const CRect& GetSavedRect() const { return m_savedRect; }
    bool GetSavedMaximized() const { return m_savedMaximized; }
    // The host records where it was before the view moves to a floating frame.
    void SetSavedRect(const CRect& rect, bool maximized)
    {
        m_savedRect = rect;
        m_savedMaximized = maximized;
    }
    CMXThrobber& GetThrobber() { return m_throbber; }

    // Centres the busy animation in the client area and starts it.
    void StartThrobber();
    void StopThrobber();
    // Sets the host frame's text when one is given, and has the caption show
    // the current link group and toggle.
    void SetFrameTitle(const char* text);
    void CloseFrame();
    // The placement record: the saved rectangle, then the host frame's
    // placement, in one group.
    void SavePlacement(CFlexiStore& store) const;
    // Takes the records in any order: the frame placement is applied at once;
    // a saved rectangle only when its blob has exactly 16 bytes.
    void LoadPlacement(CFlexiStore& store);
    // Prints the host frame as a picture, one page per copy asked for.
    void OnPrint();

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

protected:
    // Subclasses call it from their own WM_CREATE handling: default creation,
    // then the hidden throbber. -1 on failure.
    int OnCreate(LPCREATESTRUCT cs) override;

    int m_viewKind = 0;

private:
    CRect m_savedRect;
    bool m_savedMaximized = false;
    CMXThrobber m_throbber;
};
