/*
 * Paints a dialog and its controls in the bands of the colour scheme and, in a second class, the
 * dialog's own caption and borders. OnInitDialog puts themed objects over the template's plain
 * controls. After that OnEraseBkgnd and OnCtlColor both work from the background style, the band
 * top and the boundary list, so the two must keep choosing bands by the same rule. Positions taken
 * from controls need the dialog window to exist, while the style has to be set before the controls
 * are themed. The free functions work on control ids and exchange numbers with edits and combo
 * boxes.
 */
#include "ui/controls/ThemedDialog.h"

#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "core/util/TextUtils.h"
#include "platform/dialogs/FieldRefusal.h"
#include "platform/menus/MenuAccelerators.h"
#include "platform/window/Application.h"
#include "platform/window/ModalLoops.h"
#include "platform/window/NonClient.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/Edit.h"
#include "ui/controls/GroupBox.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace
{
std::string ClassNameOf(HWND wnd)
{
    char name[51] = {};
    return GetClassName(wnd, name, sizeof name) > 0 ? std::string(name) : std::string();
}

// Takes `wnd` over with `control` (made on the heap); false, and the object
// gone, when the window cannot be taken over.
template <class Control> Control* TakeOver(HWND wnd, Control* control)
{
    // Only a failed take-over is cleaned up here, so a caller must not delete or use the object it
    // passed in when null comes back.
    if (control->SubclassWindow(wnd))
        return control;
    delete control;
    return nullptr;
}

// Check boxes and radio buttons keep the check state their template or the
// derived dialog gave them.
template <class Control> void TakeOverKeepingCheck(HWND wnd, Control* control)
{
    const LRESULT check = SendMessage(wnd, BM_GETCHECK);
    if (TakeOver(wnd, control) != nullptr)
        control->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}
} // namespace

CMXThemedDialog::CMXThemedDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent)
{
    // Group 0: g++ 12 takes the empty group key of an ungrouped connect for an
    // uninitialised value.
    m_schemeConnection = GetMXVisualManager()->SchemeChanged.connect(0, [this] { OnSchemeChanged(); });
}

CMXThemedDialog::~CMXThemedDialog()
{
    // No scheme change may reach a dialog on its way out.
    m_schemeConnection.disconnect();
}

BOOL CMXThemedDialog::OnInitDialog()
{
    // A composited window paints itself and its children into one buffer, so laying controls over
    // the bands does not flicker.
    ModifyStyleEx(0, WS_EX_COMPOSITED);
    CDialog::OnInitDialog();
    // Last, so that a control already bound to an object by now is recognised as such and left
    // alone.
    ThemeChildControls();
    return TRUE;
}

BOOL CMXThemedDialog::PreTranslateMessage(MSG* msg)
{
    // The program's shortcuts act on the windows behind a modal dialog: while one is up, the
    // keys are the dialog's own. An edit's editing keys never get here: the edit with the focus
    // keeps them (DispatchInput).
    CWnd* main = AfxGetMainWnd();
    if (msg != nullptr && main != nullptr && main->GetSafeHwnd() != nullptr && GetModalDialogDepth() == 0)
    {
        const HACCEL table = GetWindowAccelerators(main->GetSafeHwnd());
        // A translated key has already gone to the main window as a command; returning TRUE keeps
        // it from also reaching the dialog's own keyboard handling.
        if (table != nullptr && TranslateAccelerator(main->GetSafeHwnd(), table, msg))
            return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CMXThemedDialog::ThemeChildControls()
{
    // Handles first: taking a window over replaces the object that wrapped it.
    std::vector<HWND> children;
    for (CWnd* child : GetChildren())
        children.push_back(child->GetSafeHwnd());
    // Read once for the whole pass: a style set after this would leave the buttons and combo boxes
    // in the look for a plain background.
    const bool onBand = m_backgroundStyle != 0;
    for (HWND child : children)
    {
        if (!IsWindow(child) || CWnd::FromHandlePermanent(child) != nullptr)
            continue;
        const std::string name = ClassNameOf(child);
        const DWORD style = CWnd::FromHandle(child)->GetStyle();
        if (name == "Button")
        {
            // The button kind is one number in the low bits, not a set of flags, so it is masked
            // out and compared as a whole; other style bits would otherwise spoil every match.
            switch (style & BS_TYPEMASK)
            {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON:
                if (CMXButton* button = TakeOver(child, new CMXButton(true)); button != nullptr && onBand)
                    button->m_bTransparent = TRUE;
                break;
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
                TakeOverKeepingCheck(child, new CMXCheckBox(true));
                break;
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
                TakeOverKeepingCheck(child, new CMXRadioButton(true));
                break;
            case BS_GROUPBOX:
                TakeOver(child, new CMXGroupBox);
                break;
            default:
                break; // three-state, user, push box, owner-drawn: left as they are
            }
        }
        else if (name == "Edit")
            TakeOver(child, new CMXEdit(true));
        else if (name == "ComboBox")
        {
            if (CMXComboBox* combo = TakeOver(child, new CMXComboBox(true)))
                combo->SetOnColoredBackground(onBand);
        }
        else if (name == "msctls_updown32")
            TakeOver(child, new CMXSpinButtonCtrl(true));
        else if (name == "Static" && ((style & 0x1F) == SS_ETCHEDHORZ || (style & 0x1F) == SS_ETCHEDVERT))
            TakeOver(child, new CMXEtched(true));
    }
}

bool CMXThemedDialog::ControlRectInClient(int controlId, CRect* rect) const
{
    CWnd* control = GetDlgItem(controlId);
    if (control == nullptr)
        return false;
    control->GetWindowRect(rect);
    ScreenToClient(rect);
    return true;
}

void CMXThemedDialog::SetBandTop(int controlId)
{
    CRect rect;
    if (ControlRectInClient(controlId, &rect))
        m_bandTop = rect.top;
}

// The list has to stay in increasing order, because BandOfBottom stops at the first boundary at or
// below a control's bottom edge and nothing here sorts it.
void CMXThemedDialog::AddSeparatorAt(int controlId)
{
    CRect rect;
    if (ControlRectInClient(controlId, &rect))
        m_boundaries.push_back(rect.top);
}

void CMXThemedDialog::AddSeparatorBetween(int firstId, int secondId)
{
    CRect first;
    CRect second;
    // With the first control ending at 40 and the second starting at 50 the boundary is 45. If
    // either is missing no boundary is added, and the stripes after it change colour.
    if (ControlRectInClient(firstId, &first) && ControlRectInClient(secondId, &second))
        m_boundaries.push_back((first.bottom + second.top) / 2);
}

// Only style 6 looks at the position. With a band top of 300 and boundaries at 50 and 120, a
// bottom edge of 40 gives band 4, 100 gives band 5, and 200 or anything from 300 on gives band 3.
// An edge exactly on a boundary belongs to the stripe above it.
int CMXThemedDialog::BandOfBottom(int bottom) const
{
    if (m_backgroundStyle != 6)
        return m_backgroundStyle;
    if (bottom >= m_bandTop)
        return 3;
    for (size_t i = 0; i < m_boundaries.size(); ++i)
    {
        if (m_boundaries[i] >= bottom)
            return i % 2 == 0 ? 4 : 5;
    }
    return 3;
}

BOOL CMXThemedDialog::OnEraseBkgnd(CDC* dc)
{
    const CMXColorScheme& scheme = GetColorScheme();
    CRect client;
    GetClientRect(&client);
    const int split = std::clamp(m_bandTop, client.top, client.bottom);
    const CRect top(client.left, client.top, client.right, split);
    const CRect lower(client.left, split, client.right, client.bottom);
    const auto fill = [&](const CRect& rect, int band)
    {
        if (!rect.IsRectEmpty())
            dc->FillSolidRect(&rect, scheme.BandColor(band));
    };
    switch (m_backgroundStyle)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        fill(client, m_backgroundStyle);
        break;
    case 6:
    {
        int y = client.top;
        for (size_t i = 0; i < m_boundaries.size() && y < split; ++i)
        {
            // The clamp keeps a stripe from starting above the end of the last one or running into
            // the lower part. A boundary that adds no height still takes its turn in the
            // alternation of 4 and 5, as it does in BandOfBottom, so background and controls stay
            // in step.
            const int end = std::clamp(m_boundaries[i], y, split);
            fill(CRect(client.left, y, client.right, end), i % 2 == 0 ? 4 : 5);
            y = end;
        }
        // Past the last boundary the controls get band 3: so does the background.
        fill(CRect(client.left, y, client.right, split), 3);
        fill(lower, 3);
        break;
    }
    case 7:
        fill(top, 1);
        fill(lower, 2);
        break;
    case 8:
        fill(top, 0);
        fill(lower, 1);
        break;
    case 9:
        fill(top, 0);
        fill(lower, 2);
        break;
    default:
        fill(client, 0);
        break;
    }
    return TRUE;
}

CBrush* CMXThemedDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    int band = m_backgroundStyle;
    if (band == 6 && wnd != nullptr)
    {
        CRect rect;
        wnd->GetWindowRect(&rect);
        ScreenToClient(&rect);
        band = BandOfBottom(rect.bottom);
    }
    return ThemedCtlColor(dc, wnd, ctlColor, band, m_bandTop);
}

void CMXThemedDialog::OnMeasureItem(int id, LPMEASUREITEMSTRUCT measureItem)
{
    // An owner-drawn combo box asks for its item height while it is being created, before
    // ThemeChildControls can put an object over it, so the dialog has to answer.
    if (measureItem != nullptr && measureItem->CtlType == ODT_COMBOBOX)
    {
        measureItem->itemHeight = static_cast<UINT>(GetPrivateFonts().listItemHeight);
        return;
    }
    CDialog::OnMeasureItem(id, measureItem);
}

void CMXThemedDialog::OnSchemeChanged()
{
    // The connection is made in the constructor, so a change can arrive before the window exists;
    // the derived dialog still renews its colours and only the redraw is left out.
    OnColorSchemeChanged();
    if (GetSafeHwnd() == nullptr)
        return;
    // The controls take the new colours at their next paint.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    for (CWnd* child : GetChildren())
    {
        if (ClassNameOf(child->GetSafeHwnd()) != "msctls_trackbar32")
            continue;
        // A trackbar redraws its channel and thumb when it gains the focus.
        CWnd* focus = CWnd::GetFocus();
        child->SetFocus();
        if (focus != nullptr)
            focus->SetFocus();
    }
}

// ---------------------------------------------------------------------------

CMXThemedChromeDialog::CMXThemedChromeDialog(UINT templateId, CWnd* parent, bool withCloseButton)
    : CMXThemedDialog(templateId, parent)
{
    if (!withCloseButton)
        return;
    // Sizes are rounded to the nearest pixel: at a scale of 1.25 the 48 by 21 button becomes 60 by
    // 26.
    const double scale = GetPrivateFonts().scale;
    CMXCaptionButton close;
    close.width = static_cast<int>(48 * scale + 0.5);
    close.height = static_cast<int>(21 * scale + 0.5);
    close.command = SC_CLOSE;
    close.postsSystemCommand = 1;
    m_captionButtons.entries.push_back(close);
}

void CMXThemedChromeDialog::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params)
{
    // The caption band and the borders are the dialog's own non-client area.
    if (params == nullptr)
        return;
    const MXMetrics& metrics = GetMXVisualManager()->GetMetrics();
    // The first rectangle comes in as the proposed window and goes out as the client area, so
    // shrinking it in place is the whole answer.
    CRect& client = params->rgrc[0];
    client.left += metrics.frameWidth;
    client.right -= metrics.frameWidth;
    client.top += metrics.frameHeight + metrics.captionHeight;
    client.bottom -= metrics.frameHeight;
    (void)calcValidRects;
}

BOOL CMXThemedChromeDialog::OnInitDialog()
{
    // The template gives the client area's size: the frame comes around it.
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    // With a template 300 wide and a frame of 8 at either side, the client area first comes out at
    // 284. The window then grows by 16 to 316 and moves 8 to the left, so the client gets its 300
    // and the centre stays put.
    const int extraWidth = window.Width() - client.Width();
    const int extraHeight = window.Height() - client.Height();
    if (extraWidth > 0 || extraHeight > 0)
        SetWindowPos(nullptr, window.left - extraWidth / 2, window.top - extraHeight / 2,
                     window.Width() + extraWidth, window.Height() + extraHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    return CMXThemedDialog::OnInitDialog();
}

LRESULT CMXThemedChromeDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CMXVisualManager* manager = GetMXVisualManager();
    switch (message)
    {
    case WM_NCPAINT:
        manager->DrawDialogChrome(this, m_captionButtons);
        return 0;
    case WM_NCHITTEST:
    {
        const LRESULT hit = manager->DialogChromeHitTest(this, m_captionButtons,
                                                         CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        // One request lasts until the mouse leaves, so the flag spares asking again at every hit
        // test. It stays false when the request fails, and the next hit test tries again.
        if (m_captionButtons.hovered != -1 && !m_captionButtons.tracking)
        {
            // So that leaving the window altogether clears the hover too.
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = GetSafeHwnd();
            m_captionButtons.tracking = TrackMouseEvent(&track) != FALSE;
        }
        return hit;
    }
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
        m_captionButtons.tracking = false;
        manager->DialogChromeMouseLeave(this, m_captionButtons);
        return CMXThemedDialog::WindowProc(message, wParam, lParam);
    case WM_NCLBUTTONDOWN:
        // The press is kept from the default handler, which would run its own loop for the close
        // button and swallow the release handled below.
        m_closePressed = wParam == HTCLOSE;
        if (m_closePressed)
            return 0;
        break;
    case WM_NCLBUTTONUP:
        // The close command is posted, not sent, so the dialog is not torn down inside its own
        // mouse handler.
        if (wParam == HTCLOSE)
        {
            // Only a press that began on the button closes the dialog.
            if (std::exchange(m_closePressed, false))
                PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        }
        m_closePressed = false;
        break;
    default:
        break;
    }
    return CMXThemedDialog::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

void ClearDlgItemTexts(CWnd* dialog, const int* ids, int count)
{
    for (int i = 0; dialog != nullptr && ids != nullptr && i < count; ++i)
        if (CWnd* item = dialog->GetDlgItem(ids[i]))
            item->SetWindowText("");
}

void ClearComboSelections(CWnd* dialog, const int* ids, int count)
{
    for (int i = 0; dialog != nullptr && ids != nullptr && i < count; ++i)
        if (CWnd* item = dialog->GetDlgItem(ids[i]))
            item->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1));
}

void EnableDlgItems(CWnd* dialog, const int* ids, int count, bool enable)
{
    for (int i = 0; dialog != nullptr && ids != nullptr && i < count; ++i)
        if (CWnd* item = dialog->GetDlgItem(ids[i]))
            item->EnableWindow(enable ? TRUE : FALSE);
}

namespace
{
// The number a user typed into a field; an empty field reads as 0. Thousands
// separators are passed over; anything else that is not a plain number
// (letters, an exponent, "inf") is refused with the message naming the field.
double TypedNumber(CDataExchange* dx, std::string text, size_t limit)
{
    if (text.size() > limit)
        text.resize(limit);
    // The text "1,250.5" is parsed as 1250.5, and one of nothing but commas and blanks reads as 0.
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    if (text.find_first_not_of(" \t") == std::string::npos)
        return 0.0;
    double value = 0;
    if (!ParseTypedNumber(text, &value))
        DDV_Fail(dx, "Please enter a number.");
    return value;
}

} // namespace

void DDX_DoubleText(CDataExchange* dx, int id, double& value)
{
    CWnd* control = dx->m_pDlgWnd != nullptr ? dx->m_pDlgWnd->GetDlgItem(id) : nullptr;
    // A drop-down list has no edit part and is prepared as a plain control; the two low style bits
    // hold the kind of combo box.
    const bool dropList = control != nullptr && (control->GetStyle() & 0x3) == CBS_DROPDOWNLIST;
    control = dropList ? dx->PrepareCtrl(id) : dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
    {
        std::string text;
        control->GetWindowText(text);
        value = TypedNumber(dx, text, 1024);
        return;
    }
    const std::string text = NumberToGeneralText(value);
    // Only a combo box has a list to look in: an edit answers the combo
    // message with 0 and would never get its text.
    const bool combo = ClassNameOf(control->GetSafeHwnd()) == "ComboBox";
    // Starting at -1 searches the whole list. No match also answers -1, so that case and an edit
    // both end in setting the text.
    const LRESULT index = combo ? control->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                       reinterpret_cast<LPARAM>(text.c_str()))
                                : -1;
    if (index >= 0)
        control->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
    else
        control->SetWindowText(text);
}

void DDX_DoublePrecision(CDataExchange* dx, int id, double& value, int formatCode, bool blankZero)
{
    CWnd* control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
    {
        std::string text;
        control->GetWindowText(text);
        value = TypedNumber(dx, text, 400);
        return;
    }
    std::string text;
    // For a blanked 0 the text stays empty, and saving reads an empty field back as 0.
    if (!(value == 0.0 && blankZero))
        FormatPrice(text, value, formatCode);
    control->SetWindowText(text);
}
