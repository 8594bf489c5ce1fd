/*
 * Implements small bound editors for line and marker styles. Init stores a pointer to the caller's
 * record, derives the layout from dialog units and creates the child spin and colour combo or
 * reuses them. The children notify their parent control, whose WindowProc writes the new value
 * into the record and invalidates, and painting then reads the record back. CLinePropertyControl
 * holds the shared pieces; CMarkerEdit routes clicks, steps and colours through virtual methods,
 * which CDualMarkerEdit overrides to serve two records.
 */
#include "ui/controls/LineEdit.h"

#include "platform/dialogs/Dialog.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{
LineColorComboMaker& ComboMaker()
{
    // Built on first use, so a maker can be installed at any point of start-up. An empty function
    // means that no maker is installed.
    static LineColorComboMaker maker;
    return maker;
}

constexpr DWORD kComboStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;

// The notification the spin sends its parent, or null.
const NMUPDOWN* SpinStep(LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Every notification begins with an NMHDR, so the sender and code are checked before the
    // pointer is read as the longer NMUPDOWN.
    if (header == nullptr || header->idFrom != static_cast<UINT_PTR>(kLineSpinId) ||
        header->code != UDN_DELTAPOS)
        return nullptr;
    return reinterpret_cast<const NMUPDOWN*>(lParam);
}

// A line of the style through the middle of `rect`, clipped to it.
void DrawSampleLine(CDC* dc, const CRect& rect, int style, int width, COLORREF color)
{
    try
    {
        CSmartPen pen(style, width, color);
        // The pen is made before the state is saved, so a pen that throws leaves nothing to
        // restore. Restoring drops both the clip and the selected pen while the pen object still
        // exists. The clip keeps a thick line from spilling over the neighbouring controls.
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom);
        dc->SelectObject(&pen);
        const int y = rect.top + rect.Height() / 2;
        dc->MoveTo(rect.left, y);
        dc->LineTo(rect.right, y);
        dc->RestoreDC(saved);
    }
    catch (const std::runtime_error&)
    {
        // A pen that cannot be made leaves the sample empty.
    }
}
} // namespace

void SetLineColorComboMaker(LineColorComboMaker maker)
{
    ComboMaker() = std::move(maker);
}

// With a range of 1 to 100 and value and position both 5, a delta of 1 gives 6. At 100 the next
// value, 101, is out of range and the position equals the value, so nothing changes and false
// tells the caller to skip the repaint. If the value were 7 while the spin stood at 100, the value
// would become 100.
bool ApplySpinStep(std::int32_t& value, int position, int delta, int low, int high)
{
    const int next = position + delta;
    if (next >= low && next <= high && next != value)
    {
        value = next;
        return true;
    }
    if (position != value)
    {
        value = position;
        return true;
    }
    return false;
}

CLinePropertyControl::CLinePropertyControl(const char* className)
{
    // Shared by all instances, so controls with the same class name, such as CMarkerEdit and
    // CDualMarkerEdit, register it once. A name is added only after success, which lets a later
    // constructor try again after a failure.
    static std::set<std::string> registered;
    if (registered.count(className) != 0)
        return;
    if (!RegisterWindowClass(className, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW)))
        throw std::runtime_error(std::string("cannot register the window class ") + className);
    registered.insert(className);
}

void CLinePropertyControl::TakeUnits(CDialog* dialog)
{
    // Dialog units are quarters of the font's base width and eighths of its base height. With base
    // units of 6 by 16 pixels, 72 by 12 units become m_w = 108 and m_u = 24. Without a dialog the
    // numbers are taken as pixels. The examples below use 108 and 24.
    CRect units(0, 0, 72, 12);
    if (dialog != nullptr)
        dialog->MapDialogRect(&units);
    m_w = units.right;
    m_u = units.bottom;
}

void CLinePropertyControl::CreateSpin(const CRect& rect, int low, int high, int position)
{
    // The rectangle counts only on the first call; a later binding just resets the range and
    // position.
    if (m_spin.GetSafeHwnd() == nullptr)
    {
        m_spin.Create(WS_CHILD | WS_VISIBLE, rect, this, kLineSpinId);
        CMXVisualManager::DisableVisualStyles(&m_spin);
    }
    // The range goes first because the spin limits a new position to the range in force at that
    // moment.
    m_spin.SetRange32(low, high);
    m_spin.SetPos32(position);
}

// Gives null when no maker is installed, the maker returns nothing or the window cannot be
// created, so callers must test the result. On a failed creation the combo object is destroyed on
// return. The colours are filled in last, once the window and its font are in place.
std::unique_ptr<ILineColorCombo> CLinePropertyControl::MakeCombo(CDialog* dialog, int id, const CRect& rect)
{
    if (!ComboMaker())
        return nullptr;
    std::unique_ptr<ILineColorCombo> combo = ComboMaker()();
    if (combo == nullptr)
        return nullptr;
    CRect place = rect;
    if (!combo->Combo().Create(kComboStyle, place, this, static_cast<UINT>(id)))
        return nullptr;
    if (dialog != nullptr)
        combo->Combo().SetFont(dialog->GetFont(), FALSE);
    combo->FillColors();
    return combo;
}

// A true return means that `*result` is the final answer; on false it is untouched and the caller
// goes on with its own handling. In these messages wParam is read as a CDC pointer, not as a
// device context handle.
bool CLinePropertyControl::HandleThemed(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message)
    {
    case WM_ERASEBKGND:
    {
        CRect client;
        GetClientRect(&client);
        reinterpret_cast<CDC*>(wParam)->FillSolidRect(&client, GetColorScheme().band0);
        *result = 1;
        return true;
    }
    // The WM_CTLCOLOR messages are numbered consecutively from WM_CTLCOLORMSGBOX, so the
    // subtraction yields the matching CTLCOLOR code: 1 for an edit, 6 for a static.
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG:
        *result = reinterpret_cast<LRESULT>(ThemedCtlColor(reinterpret_cast<CDC*>(wParam),
                                                           CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                                                           message - WM_CTLCOLORMSGBOX, 0, 0));
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------

CLineEdit::CLineEdit() : CLinePropertyControl("LineEditControl"), m_background(GetSysColor(COLOR_WINDOW)) {}

// The control's window must exist already, since its client size is read and the children are
// created in it. A null `pen` unbinds the control but leaves the combo's colour as it was.
void CLineEdit::Init(CDialog* dialog, CPenStyle* pen)
{
    if (dialog != nullptr)
        SetFont(dialog->GetFont(), FALSE);
    m_pen = pen;
    TakeUnits(dialog);
    CRect client;
    GetClientRect(&client);
    // The sample fills the space between combo and spin, with a gap of a third of m_u after the
    // combo. For a client width of 300 it starts at 108 + 8 = 116 and is 300 - 116 - 24 = 160
    // wide.
    m_sampleLeft = m_w + m_u / 3;
    m_sampleWidth = client.Width() - m_sampleLeft - m_u;
    m_sampleHeight = 2 * m_u;
    // m_u stands for 12 dialog units, so 136 * m_u / 12 is 136 units in pixels, here 272. That
    // height includes the dropped list, not just the closed box.
    if (m_combo == nullptr)
        m_combo = MakeCombo(dialog, kLineColorComboId, CRect(0, m_u / 2, m_w, m_u / 2 + 136 * m_u / 12));
    if (m_combo != nullptr && pen != nullptr)
        m_combo->SelectOrAddColor(static_cast<COLORREF>(pen->color));
    CreateSpin(CRect(client.Width() - m_u, 0, client.Width(), 2 * m_u), kMinLineWidth, kMaxLineSize,
               pen != nullptr ? pen->width : kMinLineWidth);
}

void CLineEdit::Paint(CDC* dc)
{
    if (m_pen == nullptr)
        return;
    const CRect sample = GetSampleRect();
    dc->FillSolidRect(&sample, m_background);
    DrawSampleLine(dc, sample, m_pen->penStyle, m_pen->width, static_cast<COLORREF>(m_pen->color));
    // Type 0 means no marker. Otherwise the marker is drawn over the middle of the line, under its
    // own clip, because its size may exceed the sample. An empty painter draws nothing.
    if (m_pen->markerType != 0)
    {
        if (MarkerPainter painter = m_pen->GetPainter())
        {
            const int saved = dc->SaveDC();
            dc->IntersectClipRect(sample.left, sample.top, sample.right, sample.bottom);
            painter(dc, m_sampleLeft + m_sampleWidth / 2, m_sampleHeight / 2, m_pen->markerSize,
                    static_cast<COLORREF>(m_pen->markerColor));
            dc->RestoreDC(saved);
        }
    }
}

LRESULT CLineEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleThemed(message, wParam, lParam, &result))
        return result;
    switch (message)
    {
    case WM_PAINT:
    {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_NOTIFY:
        if (const NMUPDOWN* step = SpinStep(lParam))
        {
            // UDN_DELTAPOS arrives before the spin has moved, so iPos is the old position and the
            // delta is added by ApplySpinStep. Returning 0 then lets the spin move; a non-zero
            // answer would stop it.
            if (m_pen != nullptr &&
                ApplySpinStep(m_pen->width, step->iPos, step->iDelta, kMinLineWidth, kMaxLineSize))
                Invalidate();
            return 0;
        }
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == CBN_SELCHANGE)
        {
            // The combo takes its own new colour first (reflection), then the record follows.
            CLinePropertyControl::WindowProc(message, wParam, lParam);
            if (LOWORD(wParam) == kLineColorComboId && m_combo != nullptr && m_pen != nullptr)
                m_pen->color = static_cast<std::int32_t>(m_combo->GetColor());
            Invalidate();
            return 0;
        }
        break;
    default:
        break;
    }
    return CLinePropertyControl::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

CLineThicknessEdit::CLineThicknessEdit() : CLinePropertyControl("LineThicknessEditControl") {}

void CLineThicknessEdit::Init(CDialog* dialog, std::int32_t* width)
{
    m_width = width;
    TakeUnits(dialog);
    CRect client;
    GetClientRect(&client);
    // There is no combo here, so the sample starts at the left edge and runs up to the spin.
    m_sampleWidth = client.Width() - m_u;
    m_sampleHeight = 2 * m_u;
    CreateSpin(CRect(client.Width() - m_u, 0, client.Width(), 2 * m_u), kMinLineWidth, kMaxLineSize,
               width != nullptr ? *width : kMinLineWidth);
}

LRESULT CLineThicknessEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
    {
        // The paint DC is made even when no width is bound, because it validates the window;
        // without that WM_PAINT would keep coming.
        CPaintDC dc(this);
        if (m_width != nullptr)
        {
            const CRect sample(0, 0, m_sampleWidth, m_sampleHeight);
            dc.FillSolidRect(&sample, GetSysColor(COLOR_WINDOW));
            DrawSampleLine(&dc, sample, PS_SOLID, *m_width, RGB(0, 0, 0));
        }
        return 0;
    }
    case WM_NOTIFY:
        if (const NMUPDOWN* step = SpinStep(lParam))
        {
            if (m_width != nullptr &&
                ApplySpinStep(*m_width, step->iPos, step->iDelta, kMinLineWidth, kMaxLineSize))
                Invalidate();
            return 0;
        }
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == CBN_SELCHANGE)
        {
            CLinePropertyControl::WindowProc(message, wParam, lParam);
            Invalidate();
            return 0;
        }
        break;
    default:
        break;
    }
    return CLinePropertyControl::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

CMarkerEdit::CMarkerEdit()
    : CLinePropertyControl("MarkerEditControl"), m_background(GetSysColor(COLOR_WINDOW))
{
}

void CMarkerEdit::Init(CDialog* dialog, CPenStyle* pen)
{
    if (dialog != nullptr)
        SetFont(dialog->GetFont(), FALSE);
    m_pen = pen;
    m_showRow = true;
    TakeUnits(dialog);
    CRect client;
    GetClientRect(&client);
    m_sampleLeft = m_w + m_u / 3;
    m_sampleWidth = client.Width() - m_sampleLeft - m_u;
    // The combo's row is one m_u high, followed by a gap of a third and the row of cells. The
    // cells start at 24 + 8 = 32 and end at 56, which is also the sample's height.
    m_rowTop = m_u + m_u / 3;
    m_sampleHeight = 2 * m_u + m_u / 3;
    if (m_combo == nullptr)
        m_combo = MakeCombo(dialog, kLineColorComboId, CRect(0, 0, m_w, 136 * m_u / 12));
    if (m_combo != nullptr && pen != nullptr)
        m_combo->SelectOrAddColor(static_cast<COLORREF>(pen->markerColor));
    CreateSpin(CRect(client.Width() - m_u, 0, client.Width(), m_sampleHeight), kMinMarkerSize, kMaxLineSize,
               pen != nullptr ? pen->markerSize : kMinMarkerSize);
}

CRect CMarkerEdit::GetCellRect(int type) const
{
    // The six cells share the combo's width: at 108 each is 18 wide, and type 2 covers 18 up to
    // 36. Pixels left over by the division stay unused at the right end.
    const int width = m_w / 6;
    return CRect((type - 1) * width, m_rowTop, type * width, m_rowTop + m_u);
}

// Reads m_pen without a test, so callers check it first. The shapes are drawn at half of m_u,
// whatever marker size the record holds.
void CMarkerEdit::PaintRow(CDC* dc, COLORREF markerColor)
{
    for (int type = 1; type <= 6; ++type)
    {
        const CRect cell = GetCellRect(type);
        GetMXVisualManager()->DrawButtonFace(dc, cell, type == m_pen->markerType ? 3 : 0, "");
        if (MarkerPainter painter = GetLinePainter(type))
            painter(dc, cell.CenterPoint().x, cell.CenterPoint().y, m_u / 2, markerColor);
    }
}

void CMarkerEdit::Paint(CDC* dc)
{
    if (m_pen == nullptr)
        return;
    PaintRow(dc, static_cast<COLORREF>(m_pen->markerColor));
    const CRect sample(m_sampleLeft, 0, m_sampleLeft + m_sampleWidth, m_sampleHeight);
    dc->FillSolidRect(&sample, m_background);
    // The background is filled before this test, so choosing no marker still wipes the previous
    // one.
    if (m_pen->markerType == 0)
        return;
    if (MarkerPainter painter = m_pen->GetPainter())
    {
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(sample.left, sample.top, sample.right, sample.bottom);
        painter(dc, sample.CenterPoint().x, sample.CenterPoint().y, m_pen->markerSize,
                static_cast<COLORREF>(m_pen->markerColor));
        dc->RestoreDC(saved);
    }
}

// WindowProc calls this and the next two handlers only while m_pen is set, so they and their
// overrides use it untested.
void CMarkerEdit::OnCellClicked(int type)
{
    if (type != m_pen->markerType)
    {
        m_pen->markerType = type;
        Invalidate();
    }
}

void CMarkerEdit::OnSizeStep(int position, int delta)
{
    if (ApplySpinStep(m_pen->markerSize, position, delta, kMinMarkerSize, kMaxLineSize))
        Invalidate();
}

void CMarkerEdit::OnColorChosen(int comboId)
{
    if (comboId == kLineColorComboId && m_combo != nullptr)
        m_pen->markerColor = static_cast<std::int32_t>(m_combo->GetColor());
}

LRESULT CMarkerEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleThemed(message, wParam, lParam, &result))
        return result;
    switch (message)
    {
    case WM_PAINT:
    {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (m_pen != nullptr && m_showRow)
        {
            const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            // PtInRect leaves out the right and bottom edges, so a point on a shared border
            // belongs to one cell only: x = 18 hits type 2, not type 1.
            for (int type = 1; type <= 6; ++type)
                if (GetCellRect(type).PtInRect(point))
                    OnCellClicked(type);
        }
        return 0;
    case WM_NOTIFY:
        if (const NMUPDOWN* step = SpinStep(lParam))
        {
            if (m_pen != nullptr)
                OnSizeStep(step->iPos, step->iDelta);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == CBN_SELCHANGE)
        {
            // The base class runs first so that the combo has taken its new colour before
            // OnColorChosen reads it. The repaint follows here, which is why that handler does not
            // invalidate.
            CLinePropertyControl::WindowProc(message, wParam, lParam);
            if (m_pen != nullptr)
                OnColorChosen(LOWORD(wParam));
            Invalidate();
            return 0;
        }
        break;
    default:
        break;
    }
    return CLinePropertyControl::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

void CDualMarkerEdit::Init(CDialog* dialog, CPenStyle* above, CPenStyle* below, bool showRow)
{
    if (dialog != nullptr)
        SetFont(dialog->GetFont(), FALSE);
    m_pen = above;
    m_below = below;
    m_showRow = showRow;
    TakeUnits(dialog);
    CRect client;
    GetClientRect(&client);
    m_sampleLeft = m_w + m_u / 3;
    m_sampleWidth = client.Width() - m_sampleLeft - m_u;
    // With the row shown there is space for two combo rows above it: the cells start at 48 + 16 =
    // 64 and end at 88, the sample's height. Without it the sample takes the full client height,
    // and WindowProc ignores clicks because m_showRow is false.
    if (showRow)
    {
        m_sampleHeight = 3 * m_u + 2 * (m_u / 3);
        m_rowTop = 2 * m_u + 2 * (m_u / 3);
    }
    else
        m_sampleHeight = client.Height();
    // The pointers are compared, not the contents: two separate records with equal values still
    // get two combos.
    const bool same = above == below;
    CRect first(0, 0, m_w, 136 * m_u / 12);
    // A single combo with no row beneath is centred: in a client height of 60 it moves down by (60
    // - 24) / 2 = 18.
    if (!showRow && same)
        first.OffsetRect(0, (m_sampleHeight - m_u) / 2);
    // An existing combo is moved, since its offset depends on how the control is bound this time.
    if (m_combo == nullptr)
        m_combo = MakeCombo(dialog, kLineColorComboId, first);
    else
        m_combo->Combo().MoveWindow(first);
    if (m_combo != nullptr && above != nullptr)
        m_combo->SelectOrAddColor(static_cast<COLORREF>(above->markerColor));
    // The second combo sits m_u plus a third, here 32 pixels, below the first. It is made when
    // first needed and merely hidden when one record serves both markers, so a later binding to a
    // pair can show it again.
    if (!same && below != nullptr)
    {
        CRect second = first;
        second.OffsetRect(0, m_u + m_u / 3);
        if (m_secondCombo == nullptr)
            m_secondCombo = MakeCombo(dialog, kSecondColorComboId, second);
        if (m_secondCombo != nullptr)
        {
            m_secondCombo->Combo().ShowWindow(SW_SHOW);
            m_secondCombo->SelectOrAddColor(static_cast<COLORREF>(below->markerColor));
        }
    }
    else if (m_secondCombo != nullptr)
        m_secondCombo->Combo().ShowWindow(SW_HIDE);
    // The spin starts from the size of `above`; `below` keeps its own size until a step changes
    // the shared one.
    CreateSpin(CRect(client.Width() - m_u, 0, client.Width(), m_sampleHeight), kMinMarkerSize, kMaxLineSize,
               above != nullptr ? above->markerSize : kMinMarkerSize);
}

void CDualMarkerEdit::Paint(CDC* dc)
{
    if (m_pen == nullptr || m_below == nullptr)
        return;
    // The cells use the scheme's button text colour, as the pair may have two marker colours.
    if (m_showRow)
        PaintRow(dc, GetColorScheme().buttonText);
    const CRect sample(m_sampleLeft, 0, m_sampleLeft + m_sampleWidth, m_sampleHeight);
    dc->FillSolidRect(&sample, m_background);
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(sample.left, sample.top, sample.right, sample.bottom);
    // The markers stand at one and three quarters of the sample: with a left edge of 116 and a
    // width of 160 they are centred at 156 and 236. If both pointers name one record, it is drawn
    // twice.
    const int quarter = m_sampleWidth / 4;
    if (m_pen->markerType != 0)
        if (MarkerPainter painter = m_pen->GetPainter())
            painter(dc, m_sampleLeft + quarter, m_sampleHeight / 2, m_pen->markerSize,
                    static_cast<COLORREF>(m_pen->markerColor));
    if (m_below->markerType != 0)
        if (MarkerPainter painter = static_cast<CMarkerStyle*>(m_below)->GetPainter())
            painter(dc, m_sampleLeft + 3 * quarter, m_sampleHeight / 2, m_below->markerSize,
                    static_cast<COLORREF>(m_below->markerColor));
    dc->RestoreDC(saved);
}

void CDualMarkerEdit::OnCellClicked(int type)
{
    // Written without comparing, unlike in the base class: `above` may already have this type
    // while `below` has another, and one click brings both into line.
    m_pen->markerType = type;
    if (m_below != nullptr && m_below != m_pen)
        m_below->markerType = type;
    Invalidate();
}

void CDualMarkerEdit::OnSizeStep(int position, int delta)
{
    if (!ApplySpinStep(m_pen->markerSize, position, delta, kMinMarkerSize, kMaxLineSize))
        return;
    // The result is copied rather than stepped separately, so sizes that differed become equal.
    // When the step changes nothing, `below` is left alone too.
    if (m_below != nullptr && m_below != m_pen)
        m_below->markerSize = m_pen->markerSize;
    Invalidate();
}

// Unlike shape and size, colours stay separate: the combo's id decides which record is written.
void CDualMarkerEdit::OnColorChosen(int comboId)
{
    if (comboId == kLineColorComboId && m_combo != nullptr)
        m_pen->markerColor = static_cast<std::int32_t>(m_combo->GetColor());
    else if (comboId == kSecondColorComboId && m_secondCombo != nullptr && m_below != nullptr)
        m_below->markerColor = static_cast<std::int32_t>(m_secondCombo->GetColor());
}
