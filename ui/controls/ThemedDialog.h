#pragma once
// The base of the program's dialogs. It paints its client area in the bands
// of the current scheme (one of ten background styles: one band, a top and a
// lower part, or alternating stripes), answers every control's colour request
// with the colours of the band the control stands in, replaces the plain
// controls of its template by the library's own when it initialises, follows
// scheme changes while open, and hands every key to the main window's
// accelerators first, so the program's shortcuts work while a dialog has the
// focus.
//
// CMXThemedChromeDialog draws its own caption (title and close button) and
// borders in the scheme's chrome colours.
//
// UI thread only.

#include "platform/dialogs/Dialog.h"
#include "ui/theme/CaptionButtons.h"

#include <boost/signals2/connection.hpp>

#include <vector>

class CMXThemedDialog : public CDialog
{
public:
    CMXThemedDialog(UINT templateId, CWnd* parent = nullptr);
    ~CMXThemedDialog() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Puts the library's controls over the template's plain ones (by window
    // class and style); controls already wrapped by an object are left alone.
    void ThemeChildControls();
    // Band top := the top of that control (client coordinates); nothing when
    // there is no such control.
    void SetBandTop(int controlId);
    // Band top := a client y, for a dialog whose layout moves with its content.
    void SetBandTopAt(int y) { m_bandTop = y; }
    // Band boundaries, appended in increasing order: the top of a control, or
    // the middle between one control's bottom and the next one's top.
    void AddSeparatorAt(int controlId);
    void AddSeparatorBetween(int firstId, int secondId);

    int GetBackgroundStyle() const { return m_backgroundStyle; }
    int GetBandTop() const { return m_bandTop; }
    const std::vector<int>& GetBandBoundaries() const { return m_boundaries; }
    // The band whose colours a control with this bottom edge (client
    // coordinates) gets.
    int BandOfBottom(int bottom) const;

    // A derived dialog re-applies colours it keeps itself; called on every
    // scheme change before the dialog repaints.
    virtual void OnColorSchemeChanged() {}

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    void OnMeasureItem(int id, LPMEASUREITEMSTRUCT measureItem) override;

    // Set by a derived dialog's constructor (before the controls are themed).
    int m_backgroundStyle = 0;

private:
    void OnSchemeChanged();
    bool ControlRectInClient(int controlId, CRect* rect) const;

    int m_bandTop = 0;
    std::vector<int> m_boundaries;
    boost::signals2::scoped_connection m_schemeConnection;
};

class CMXThemedChromeDialog : public CMXThemedDialog
{
public:
    CMXThemedChromeDialog(UINT templateId, CWnd* parent, bool withCloseButton);

    BOOL OnInitDialog() override;
    const CMXCaptionButtons& GetCaptionButtons() const { return m_captionButtons; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) override;

private:
    CMXCaptionButtons m_captionButtons;
    bool m_closePressed = false;
};

// Small dialog helpers over lists of control ids; ids without a control are skipped.
void ClearDlgItemTexts(CWnd* dialog, const int* ids, int count);
void ClearComboSelections(CWnd* dialog, const int* ids, int count);
void EnableDlgItems(CWnd* dialog, const int* ids, int count, bool enable);

// A number in a combo box that lists numbers (font sizes and the like).
// Saving: an empty text is 0, otherwise the number the text begins with.
// Loading: the value as "%g", selecting the item with exactly that text when
// there is one, else as the text.
void DDX_DoubleText(CDataExchange* dx, int id, double& value);
// A price in an edit, in a display format; with `blankZero` 0 shows as an
// empty field. Saving reads the number the text begins with.
void DDX_DoublePrecision(CDataExchange* dx, int id, double& value, int formatCode, bool blankZero);
