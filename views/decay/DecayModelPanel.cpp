/*
 * Lets the user edit a list of option models in three nested windows: a panel with header and add
 * button, a scrolling list in it, and one row of fields per model. An edit in a row rewrites the
 * paired offset and value fields and calls the list, which reads the rows into m_models and passes
 * them through the panel to m_setModels. Models coming the other way arrive over the signal and
 * rebuild the rows if they differ. Offsets and values live in the field texts, not in members, and
 * DBL_MIN marks a value or reference that is not known.
 */
#include "views/decay/DecayModelPanel.h"

#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"
#include "views/decay/DecayModelEdit.h"

#include <algorithm>
#include <cfloat>

namespace
{
constexpr COLORREF kDecayModelRemoveColor = RGB(0xCC, 0x33, 0x33);
constexpr COLORREF kDecayModelArrowColor = RGB(0x60, 0x60, 0x60);
constexpr DWORD kDecayModelEditStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_RIGHT;
// UDS_SETBUDDYINT is left out, so the system does not write the spin's position into the field;
// OnSpinDelta writes the text instead.
constexpr DWORD kDecayModelSpinStyle =
    WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS;

void SetDecayModelFont(CWnd& wnd)
{
    if (CFont* font = SharedUiFont())
        wnd.SetFont(font);
}

std::string DecayModelText(const CWnd& wnd)
{
    std::string text;
    // A control whose window does not exist yet gives an empty text.
    if (wnd.GetSafeHwnd())
        wnd.GetWindowText(text);
    return text;
}

bool DecayModelIsNA(const std::string& text)
{
    // Matches "N/A" anywhere in the text, while the parsers want it to be the whole text apart
    // from spaces.
    return text.find("N/A") != std::string::npos;
}
} // namespace

// ---------------------------------------------------------------------------
// One model row

DecayOptionModel::DecayOptionModel(std::function<void()> changed, RemoveCallback remove, COLORREF color)
    : m_changed(std::move(changed)), m_removeCallback(std::move(remove)), m_initialColor(color),
      m_referencePrice(DBL_MIN), m_referenceVolatility(DBL_MIN)
{
}

DecayOptionModel::~DecayOptionModel()
{
    // The callbacks are dropped before the window, so that a message sent during its destruction,
    // such as a lost focus, cannot call into the list.
    m_changed = nullptr;
    m_removeCallback = nullptr;
    if (GetSafeHwnd())
        DestroyWindow();
}

int DecayOptionModel::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    CreateControls();
    return 0;
}

void DecayOptionModel::CreateControls()
{
    m_swatch.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(4, 21, 18, 35), this, kSwatchId);
    m_swatch.SetColor(m_initialColor);

    const DWORD labelStyle = WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE;
    m_priceLabel.Create("[U]", labelStyle, CRect(21, 4, 39, 26), this);
    m_volatilityLabel.Create("[V]", labelStyle, CRect(21, 29, 39, 51), this);

    // Offsets stand on the left and values on the right, with the price on the upper line and the
    // volatility below it.
    const std::tuple<CEditNumber*, CMXSpinButtonCtrl*, CRect, UINT, UINT> edits[] = {
        {&m_priceOffset, &m_priceOffsetSpin, CRect(42, 4, 122, 26), kPriceOffsetId, kPriceOffsetSpinId},
        {&m_priceValue, &m_priceValueSpin, CRect(162, 4, 242, 26), kPriceValueId, kPriceValueSpinId},
        {&m_volatilityOffset, &m_volatilityOffsetSpin, CRect(42, 29, 122, 51), kVolatilityOffsetId,
         kVolatilityOffsetSpinId},
        {&m_volatilityValue, &m_volatilityValueSpin, CRect(162, 29, 242, 51), kVolatilityValueId,
         kVolatilityValueSpinId}};
    for (const auto& [edit, spin, rect, editId, spinId] : edits)
    {
        edit->Create(kDecayModelEditStyle, rect, this, editId);
        SetDecayModelFont(*edit);
        // An empty rectangle is enough: with UDS_ALIGNRIGHT the spin places itself at the right
        // edge of its buddy.
        spin->Create(kDecayModelSpinStyle, CRect(), this, spinId);
        spin->SetBuddy(edit);
        // The system's default range, whose up arrow reports a step of -1.
        spin->SetRange32(100, 0);
    }

    m_unit.Create("$", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(123, 4, 144, 26), this, kUnitId);
    m_unit.SetTooltip("Toggle Offset as Dollars or Percent");

    CSize glyph = DecayCommon::GlyphButtonSize();
    // The two lines of fields reach from 4 to 51 and are 47 high. A glyph 17 high gets (47 - 17) /
    // 2 + 5 = 20 as its top, which puts it about halfway down.
    const int top = (47 - glyph.cy) / 2 + 5;
    m_remove.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(245, top, 245 + glyph.cx, top + glyph.cy),
                    this, kRemoveId);
    m_remove.SetTextColor(kDecayModelRemoveColor);
    m_remove.SetTooltip("Remove Model");
    for (CWnd* wnd :
         std::initializer_list<CWnd*>{&m_swatch, &m_priceLabel, &m_volatilityLabel, &m_unit, &m_remove})
        SetDecayModelFont(*wnd);
    // The button was created with "$"; this brings its text in line with m_percent.
    SetUnit(m_percent);
}

CEditNumber& DecayOptionModel::GetEdit(UINT id)
{
    switch (id)
    {
    case kPriceOffsetId:
        return m_priceOffset;
    case kVolatilityOffsetId:
        return m_volatilityOffset;
    case kPriceValueId:
        return m_priceValue;
    // An id other than the three above gets the volatility value field, so callers must pass the
    // id of one of the four fields.
    default:
        return m_volatilityValue;
    }
}

std::string DecayOptionModel::GetFieldText(UINT id) const
{
    // The cast lets a const method use GetEdit; the control is just read.
    return DecayModelText(const_cast<DecayOptionModel*>(this)->GetEdit(id));
}

void DecayOptionModel::SetText(CWnd& wnd, const std::string& text)
{
    if (wnd.GetSafeHwnd())
        wnd.SetWindowText(text);
}

void DecayOptionModel::SetUnit(bool percent)
{
    // The offset text is not converted here, so a caller that switches the unit has to rewrite the
    // price fields as well.
    m_percent = percent;
    SetText(m_unit, percent ? "%" : "$");
    if (m_unit.GetSafeHwnd())
        m_unit.Invalidate(FALSE);
}

void DecayOptionModel::WritePriceFields(double price, double offset)
{
    // Writing the texts does not start another edit, because OnCommand acts on EN_KILLFOCUS and
    // not on changes of the text.
    SetText(m_priceValue, DecayModelEdit::FormatPrice(price));
    SetText(m_priceOffset, DecayModelEdit::FormatOffset(offset));
}

// Offsets in points: the value field shows percent, the offset field points.
void DecayOptionModel::WriteVolatilityFields(double volatility, double offset)
{
    SetText(m_volatilityValue, DecayModelEdit::FormatVolatility(volatility));
    // DBL_MIN is passed on unscaled: multiplied by 100 it would no longer equal the mark, and the
    // field would show a number instead of "N/A".
    SetText(m_volatilityOffset, DecayModelEdit::FormatOffset(offset == DBL_MIN ? DBL_MIN : offset * 100.0));
}

void DecayOptionModel::SetReferenceValues(double price, double volatility)
{
    m_referencePrice = price;
    // The offset stays and the value moves with the reference: +5.00 dollars shows $105.00 at a
    // reference of 100 and $115.00 at 110. The list is not told, since the offsets it collects are
    // the same. The reference has to be stored before this call, which calculates with it.
    OnPriceOffsetEdited(false);
    m_referenceVolatility = volatility;
    OnVolatilityOffsetEdited(false);
}

void DecayOptionModel::SetPriceValue(double price)
{
    if (price == DBL_MIN)
    {
        WritePriceFields(DBL_MIN, DBL_MIN);
        return;
    }
    price = std::max(price, 0.0);
    // Without a reference the price can still be shown, but its offset is "N/A".
    const double offset = m_referencePrice == DBL_MIN
                              ? DBL_MIN
                              : DecayModelEdit::OffsetFromPrice(m_referencePrice, price, m_percent);
    WritePriceFields(price, offset);
}

void DecayOptionModel::SetPriceOffset(double offset, bool percent)
{
    SetUnit(percent);
    if (offset == DBL_MIN)
    {
        WritePriceFields(DBL_MIN, DBL_MIN);
        return;
    }
    // The floor of -100 percent needs no reference, but the dollar floor does. At a reference of
    // 50, an offset of -60 dollars becomes -50 and the price 0; with no reference a dollar offset
    // stays as given.
    if (percent || m_referencePrice != DBL_MIN)
        offset = DecayModelEdit::ClampPriceOffset(offset, percent, m_referencePrice);
    const double price = m_referencePrice == DBL_MIN
                             ? DBL_MIN
                             : DecayModelEdit::PriceFromOffset(m_referencePrice, offset, percent);
    WritePriceFields(price, offset);
}

void DecayOptionModel::SetVolatilityValue(double volatility)
{
    if (volatility == DBL_MIN)
    {
        WriteVolatilityFields(DBL_MIN, DBL_MIN);
        return;
    }
    volatility = std::max(volatility, DecayModelEdit::kMinimumVolatility);
    // Both are fractions, so 0.35 against a reference of 0.30 is an offset of 0.05, which the
    // field shows as +5.00.
    const double offset = m_referenceVolatility == DBL_MIN ? DBL_MIN : volatility - m_referenceVolatility;
    WriteVolatilityFields(volatility, offset);
}

void DecayOptionModel::SetVolatilityOffset(double offset)
{
    if (offset == DBL_MIN)
    {
        WriteVolatilityFields(DBL_MIN, DBL_MIN);
        return;
    }
    // The offset is kept in its field while the reference is missing, so that SetReferenceValues
    // can work out the volatility from it later.
    if (m_referenceVolatility == DBL_MIN)
    {
        WriteVolatilityFields(DBL_MIN, offset);
        return;
    }
    offset = DecayModelEdit::ClampVolatilityOffset(offset, m_referenceVolatility);
    WriteVolatilityFields(m_referenceVolatility + offset, offset);
}

std::pair<double, bool> DecayOptionModel::GetPriceOffset() const
{
    // The number is read back from the field, so an offset set as 1.234 returns as 1.23, the two
    // decimals shown.
    return {DecayModelEdit::ParsePriceOffset(DecayModelText(m_priceOffset)), m_percent};
}

double DecayOptionModel::GetVolatilityOffset() const
{
    return DecayModelEdit::ParseVolatilityOffset(DecayModelText(m_volatilityOffset));
}

COLORREF DecayOptionModel::GetColor() const
{
    // Before the swatch has a window, and while it reports kNoColor, the row counts as having the
    // colour it was made with, so NextFreeColor does not hand that colour out again.
    if (!m_swatch.GetSafeHwnd())
        return m_initialColor;
    const COLORREF color = m_swatch.GetColor();
    return color == CMFCColorButton::kNoColor ? m_initialColor : color;
}

void DecayOptionModel::EnableRemove(bool enable)
{
    if (m_remove.GetSafeHwnd())
        m_remove.EnableWindow(enable ? TRUE : FALSE);
}

void DecayOptionModel::Notify()
{
    // DrawPane draws the frame in the row's colour, so a changed colour needs a repaint.
    if (GetSafeHwnd())
        Invalidate(FALSE);
    // Called last, because the models the list sends out may come back different and have this row
    // retired.
    if (m_changed)
        m_changed();
}

// Typed text is taken as typed: the floors belong to the spins and setters.
void DecayOptionModel::OnPriceOffsetEdited(bool notify)
{
    // The text is parsed and written back in the standard form, so "5" becomes "+5.00". A typed
    // "%" is stripped and does not switch the unit, which m_percent alone decides.
    const double offset = DecayModelEdit::ParsePriceOffset(DecayModelText(m_priceOffset));
    const double price = offset == DBL_MIN || m_referencePrice == DBL_MIN
                             ? DBL_MIN
                             : DecayModelEdit::PriceFromOffset(m_referencePrice, offset, m_percent);
    WritePriceFields(price, offset);
    if (notify)
        Notify();
}

void DecayOptionModel::OnVolatilityOffsetEdited(bool notify)
{
    const double offset = DecayModelEdit::ParseVolatilityOffset(DecayModelText(m_volatilityOffset));
    const double volatility =
        offset == DBL_MIN || m_referenceVolatility == DBL_MIN ? DBL_MIN : m_referenceVolatility + offset;
    // The offset is written back even if no volatility can be calculated, so typed input is not
    // lost while the reference is unknown.
    WriteVolatilityFields(volatility, offset);
    if (notify)
        Notify();
}

void DecayOptionModel::OnPriceValueEdited(bool notify)
{
    const double price = DecayModelEdit::ParseValue(DecayModelText(m_priceValue));
    const double offset = m_referencePrice == DBL_MIN
                              ? DBL_MIN
                              : DecayModelEdit::OffsetFromPrice(m_referencePrice, price, m_percent);
    WritePriceFields(price, offset);
    if (notify)
        Notify();
}

void DecayOptionModel::OnVolatilityValueEdited(bool notify)
{
    // The field holds percent: 45 is read as 0.45, and against a reference of 0.40 the offset
    // becomes 0.05, shown as +5.00.
    const double volatility = DecayModelEdit::ParseValue(DecayModelText(m_volatilityValue)) / 100.0;
    const double offset = m_referenceVolatility == DBL_MIN ? DBL_MIN : volatility - m_referenceVolatility;
    WriteVolatilityFields(volatility, offset);
    if (notify)
        Notify();
}

void DecayOptionModel::OnToggleOffsetUnit()
{
    // The unit has to change first, because the offset is worked out with m_percent. At a
    // reference of 200 and a price of 210, +10.00 dollars turns into +5.00 percent.
    SetUnit(!m_percent);
    // The model price stays; its offset is said in the other unit.
    OnPriceValueEdited(true);
}

void DecayOptionModel::OnSpinDelta(UINT spinId, int delta)
{
    // One click is a tenth of a dollar or of a percentage point. The up arrow reports -1, so the
    // step is -0.1, and subtracting it below raises the value.
    const double step = delta / 10.0;
    // An offset of "N/A" counts as 0, so a first click on the up arrow gives +0.10.
    auto startOf = [](double value) { return value == DBL_MIN ? 0.0 : value; };
    switch (spinId)
    {
    case kPriceOffsetSpinId:
    {
        const std::string text = DecayModelText(m_priceOffset);
        const double offset = DecayModelIsNA(text) ? 0.0 : startOf(DecayModelEdit::ParsePriceOffset(text));
        SetPriceOffset(offset - step, m_percent);
        break;
    }
    case kPriceValueSpinId:
        SetPriceValue(DecayModelEdit::ParseValue(DecayModelText(m_priceValue)) - step);
        break;
    case kVolatilityValueSpinId:
    {
        const double volatility = DecayModelEdit::ParseValue(DecayModelText(m_volatilityValue)) / 100.0;
        SetVolatilityValue(std::max(volatility - step / 100.0, DecayModelEdit::kMinimumVolatility));
        break;
    }
    case kVolatilityOffsetSpinId:
    {
        const double offset = startOf(GetVolatilityOffset());
        // The field counts in points but the setter takes a fraction, so a step of 0.1 changes the
        // offset by 0.001.
        SetVolatilityOffset(offset - step / 100.0);
        break;
    }
    default:
        return;
    }
    // The setters write the fields without telling the list, so the change is announced here, once
    // for each click.
    Notify();
}

void DecayOptionModel::RunEditHandler(UINT id)
{
    switch (id)
    {
    case kPriceOffsetId:
        OnPriceOffsetEdited(true);
        break;
    case kVolatilityOffsetId:
        OnVolatilityOffsetEdited(true);
        break;
    case kPriceValueId:
        OnPriceValueEdited(true);
        break;
    case kVolatilityValueId:
        OnVolatilityValueEdited(true);
        break;
    // OnCommand passes on the id of whichever control lost the focus, so ids that are not fields
    // must be ignored.
    default:
        break;
    }
}

BOOL DecayOptionModel::PreTranslateMessage(MSG* msg)
{
    // Enter applies the focused field just as leaving it would. The key is not consumed and still
    // goes to the base class.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
    {
        const CWnd* focus = CWnd::GetFocus();
        for (UINT id : {kPriceOffsetId, kVolatilityOffsetId, kPriceValueId, kVolatilityValueId})
            if (focus != nullptr && focus == &GetEdit(id))
            {
                RunEditHandler(id);
                break;
            }
    }
    return CBufferedWnd::PreTranslateMessage(msg);
}

BOOL DecayOptionModel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Leaving a field applies it even if its text was not touched, so the list can be told of
    // models that have not changed.
    if (code == EN_KILLFOCUS)
    {
        RunEditHandler(id);
        return TRUE;
    }
    if (code == BN_CLICKED)
    {
        // The callback is called through a local copy, which stays alive even if the row and its
        // member are released during the call.
        if (id == kRemoveId)
        {
            // The list may release this row: nothing of it is touched afterwards.
            if (RemoveCallback remove = m_removeCallback)
                remove(this);
            return TRUE;
        }
        // The row does not store the new colour; the list asks the swatch for it through GetColor
        // when it collects the models.
        if (id == kSwatchId)
        {
            Notify();
            return TRUE;
        }
        if (id == kUnitId)
        {
            OnToggleOffsetUnit();
            return TRUE;
        }
    }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

BOOL DecayOptionModel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // UDN_DELTAPOS is sent before the position changes, and a result of 1 refuses the change.
    if (header != nullptr && header->code == UDN_DELTAPOS)
    {
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        OnSpinDelta(static_cast<UINT>(header->idFrom), change->iDelta);
        // The fields carry the value; the spin's own position never moves.
        if (result != nullptr)
            *result = 1;
        return TRUE;
    }
    return CBufferedWnd::OnNotify(wParam, lParam, result);
}

CBrush* DecayOptionModel::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

void DecayOptionModel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    CPen pen(PS_SOLID, 1, GetColor());
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(GetColorScheme().BandBrush(0));
    dc->Rectangle(&client);
    // The old objects go back into the device context before the local pen is destroyed, because
    // GDI does not delete a pen that is still selected.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    DrawArrow(dc, m_priceArrow);
    DrawArrow(dc, m_volatilityArrow);
}

void DecayOptionModel::DrawArrow(CDC* dc, const CRect& rect)
{
    CPen pen(PS_SOLID, 3, kDecayModelArrowColor);
    CPen* oldPen = dc->SelectObject(&pen);
    const int middle = rect.top + rect.Height() / 2;
    // The head's strokes run from the tip back over a third of the width. In a rectangle of 30 by
    // 20 at the origin, the shaft lies at y = 10 and the strokes end at x = 20, y = 5 and y = 15.
    const int headX = rect.right - rect.Width() / 3;
    dc->MoveTo(rect.left, middle);
    dc->LineTo(rect.right, middle);
    dc->MoveTo(rect.right, middle);
    dc->LineTo(headX, rect.top + rect.Height() / 4);
    dc->MoveTo(rect.right, middle);
    dc->LineTo(headX, rect.bottom - rect.Height() / 4);
    dc->SelectObject(oldPen);
}

// ---------------------------------------------------------------------------
// The list

DecayModelScrollPane::DecayModelScrollPane(ModelsSignal& modelsSignal, ModelsChanged changed)
    : m_changed(std::move(changed)), m_referencePrice(DBL_MIN), m_referenceVolatility(DBL_MIN)
{
    // The slot captures this, so the connection must be cut before the pane goes; OnDestroy and
    // the destructor both do it.
    m_modelsConnection = modelsSignal.connect([this](const std::vector<DecayCommon::OptionModel>& models)
                                              { ShowModels(models); });
}

DecayModelScrollPane::~DecayModelScrollPane()
{
    // Signal and callback are cut off first, so that no list is shown or reported while the rows
    // are being destroyed.
    m_modelsConnection.disconnect();
    m_changed = nullptr;
    m_rows.clear();
    m_retired.clear();
    if (GetSafeHwnd())
        DestroyWindow();
}

int DecayModelScrollPane::GetPreferredWidth()
{
    return GetSystemMetrics(SM_CXVSCROLL) + 271;
}

int DecayModelScrollPane::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    m_layoutDirty = true;
    return 0;
}

void DecayModelScrollPane::OnDestroy()
{
    m_modelsConnection.disconnect();
    CBufferedWnd::OnDestroy();
}

LRESULT DecayModelScrollPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Retire posts this message, so it is handled after the button handler that retired the row
    // has returned, and releasing the row is possible here.
    if (message == kRetireMessage)
    {
        m_retired.clear();
        return 0;
    }
    if (message == WM_VSCROLL)
    {
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    }
    // The second of two quick presses arrives as a double click. Turned into a plain press, it
    // counts like the first for the scroll bars and the base class.
    if (message == WM_LBUTTONDBLCLK)
        message = WM_LBUTTONDOWN;
    LRESULT result = 0;
    // The scroll bars see a message first, and what they handle does not reach the base class.
    if (m_scrollBars.ForwardHostMessage(message, wParam, lParam, result))
        return result;
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}

void DecayModelScrollPane::SetReferenceValues(double price, double volatility)
{
    m_referencePrice = price;
    m_referenceVolatility = volatility;
    // The rows are updated once both references are known. The values stored above serve rows made
    // later in either case.
    if (price == DBL_MIN || volatility == DBL_MIN)
        return;
    for (const auto& row : m_rows)
        row->SetReferenceValues(price, volatility);
}

COLORREF DecayModelScrollPane::NextFreeColor() const
{
    std::vector<COLORREF> used;
    for (const auto& row : m_rows)
        used.push_back(row->GetColor());
    return DecayCommon::FirstFreeColor(used);
}

std::shared_ptr<DecayOptionModel> DecayModelScrollPane::CreateRow(COLORREF color)
{
    auto row = std::make_shared<DecayOptionModel>([this] { CollectModels(); },
                                                  [this](DecayOptionModel* r) { RemoveRow(r); }, color);
    // Without a window of its own the pane makes a row object that has no controls. With one, each
    // new row starts at the first position, and the caller must run LayoutRows to move it to its
    // place.
    if (GetSafeHwnd())
        row->Create(nullptr, "DecayOptionModel", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                    CRect(0, kRowTop, kRowWidth, kRowTop + kRowHeight), this, 1);
    m_layoutDirty = true;
    return row;
}

int DecayModelScrollPane::MaxOffset(int pageHeight) const
{
    // If the pitch is 60, five rows in a page of 200 can scroll by 300 - 200 = 100; rows that fit
    // the page give 0.
    return std::max(0, static_cast<int>(m_rows.size()) * kRowPitch - pageHeight);
}

void DecayModelScrollPane::AddModel()
{
    auto row = CreateRow(NextFreeColor());
    m_rows.push_back(row);
    // The references come first, because the two setters below measure their offsets against them.
    // A new row therefore starts at the reference values with offsets of +0.00, or with "N/A"
    // where a reference is missing.
    row->SetReferenceValues(m_referencePrice, m_referenceVolatility);
    row->SetPriceValue(m_referencePrice);
    row->SetVolatilityValue(m_referenceVolatility);
    UpdateRemoveButtons();
    CollectModels();
    // Scrolls to the end, where the new row stands.
    m_offset = MaxOffset(m_pageHeight);
    m_scrollBars.SetScrollPos(SB_VERT, m_offset, TRUE);
    m_layoutDirty = true;
    LayoutRows();
    UpdateScrollBar();
    if (GetSafeHwnd())
    {
        Invalidate(FALSE);
        SetFocus();
    }
}

void DecayModelScrollPane::Retire(std::shared_ptr<DecayOptionModel> row)
{
    // The row vanishes at once but lives on in m_retired until kRetireMessage is handled. If the
    // pane has no window nothing is posted, and the row stays there until the list of retired rows
    // is next cleared.
    if (row->GetSafeHwnd())
        row->ShowWindow(SW_HIDE);
    m_retired.push_back(std::move(row));
    if (GetSafeHwnd())
        PostMessage(kRetireMessage);
}

void DecayModelScrollPane::RemoveRow(DecayOptionModel* row)
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [row](const auto& entry) { return entry.get() == row; });
    if (found == m_rows.end())
        return;
    // This reference keeps the row alive past the erase, while its button handler is still on the
    // stack.
    std::shared_ptr<DecayOptionModel> removed = *found;
    m_rows.erase(found);
    // The row's own button handler is running: it is destroyed after it returns.
    Retire(std::move(removed));
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    // Fewer rows leave less to scroll: with a pitch of 60 and a page of 200, going from five rows
    // to four lowers the limit from 100 to 40, and an offset of 100 is pulled back to 40.
    m_offset = std::clamp(m_offset, 0, MaxOffset(client.Height()));
    m_layoutDirty = true;
    UpdateRemoveButtons();
    CollectModels();
    LayoutRows();
    UpdateScrollBar();
}

void DecayModelScrollPane::CollectModels()
{
    m_models.clear();
    for (const auto& row : m_rows)
    {
        const auto [priceOffset, percent] = row->GetPriceOffset();
        m_models.push_back({percent, priceOffset, row->GetVolatilityOffset(), row->GetColor()});
    }
    // m_models is complete before the call. If the receiver sends the same list back over the
    // signal, ShowModels finds it equal and leaves the rows alone, along with the field being
    // edited.
    if (m_changed)
        m_changed(m_models);
}

void DecayModelScrollPane::ShowModels(const std::vector<DecayCommon::OptionModel>& models)
{
    if (models == m_models)
        return;
    m_models = models;
    RebuildRows();
}

void DecayModelScrollPane::RebuildRows()
{
    // The rows are retired and not destroyed, because this can run inside a row's own handler,
    // when the receiver answers its change with a different list.
    for (auto& row : m_rows)
        Retire(std::move(row));
    // Retire has moved the pointers out, so the entries left here are null.
    m_rows.clear();
    for (const DecayCommon::OptionModel& model : m_models)
    {
        auto row = CreateRow(model.color);
        m_rows.push_back(row);
        // References before offsets again, since the clamps and the shown values depend on them.
        row->SetReferenceValues(m_referencePrice, m_referenceVolatility);
        row->SetPriceOffset(model.priceOffset, model.isPercent);
        row->SetVolatilityOffset(model.volatilityOffset);
    }
    m_layoutDirty = true;
    // CollectModels is not called on this path: m_models already holds this list, and reporting it
    // would send it back to where it came from.
    UpdateRemoveButtons();
    LayoutRows();
    UpdateScrollBar();
}

void DecayModelScrollPane::UpdateRemoveButtons()
{
    // The button of a last remaining row is disabled, so the user cannot empty the list.
    for (const auto& row : m_rows)
        row->EnableRemove(m_rows.size() >= 2);
}

void DecayModelScrollPane::LayoutRows()
{
    if (!GetSafeHwnd())
        return;
    // The row windows move only while the flag is set, so code that changes m_offset or m_rows has
    // to set it before calling here.
    if (m_layoutDirty)
    {
        // A row's top is its index times the pitch less the scroll offset, so rows scrolled out
        // above get negative positions and are clipped by the pane.
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i]->GetSafeHwnd())
                m_rows[i]->MoveWindow(0, static_cast<int>(i) * kRowPitch - m_offset + kRowTop, kRowWidth,
                                      kRowHeight);
        m_layoutDirty = false;
    }
    Invalidate(FALSE);
}

void DecayModelScrollPane::UpdateScrollBar()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // Kept for AddModel and OnVScroll, which take the page height from here.
    m_pageHeight = client.Height();
    SCROLLINFO info;
    // SIF_DISABLENOSCROLL greys the bar out when there is nothing to scroll instead of hiding it,
    // so the width left for the rows does not jump.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = static_cast<int>(m_rows.size()) * kRowPitch;
    info.nPage = static_cast<UINT>(std::max(0, m_pageHeight));
    info.nPos = m_offset;
    m_scrollBars.SetScrollInfo(SB_VERT, info, TRUE);
}

void DecayModelScrollPane::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    // The limit is taken from the new height cy, because m_pageHeight still holds the old one
    // until UpdateScrollBar runs.
    m_offset = std::clamp(m_offset, 0, MaxOffset(cy));
    m_layoutDirty = true;
    LayoutRows();
    UpdateScrollBar();
    Invalidate(FALSE);
}

void DecayModelScrollPane::OnVScroll(UINT code, int position)
{
    const int max = MaxOffset(m_pageHeight);
    // A line is a tenth of the scroll range, so with a range of 200 one arrow click moves 20.
    const int line = max / 10;
    switch (code)
    {
    case SB_LINEUP:
    case SB_PAGEUP:
        if (m_offset > 0)
            m_offset -= std::min(code == SB_LINEUP ? line : m_pageHeight, m_offset);
        break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        // The move is cut to what is left: at offset 190 of 200, a line of 20 moves just 10.
        if (m_offset < max)
            m_offset += std::min(code == SB_LINEDOWN ? line : m_pageHeight, max - m_offset);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        m_offset = position;
        break;
    case SB_BOTTOM:
        m_offset = max;
        break;
    // Other codes, such as SB_ENDSCROLL when the mouse is released, change no offset and need no
    // new layout.
    default:
        return;
    }
    m_scrollBars.SetScrollPos(SB_VERT, m_offset, TRUE);
    m_layoutDirty = true;
    LayoutRows();
    UpdateScrollBar();
    if (GetSafeHwnd())
    {
        Invalidate(FALSE);
        SetFocus();
    }
}

void DecayModelScrollPane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(0));
}

// ---------------------------------------------------------------------------
// The panel

DecayModelPanel::DecayModelPanel(DecayModelScrollPane::ModelsSignal& modelsSignal,
                                 SetModelsCallback setModels)
    : m_list(std::make_shared<DecayModelScrollPane>(
          modelsSignal,
          [this](const std::vector<DecayCommon::OptionModel>& models) { OnModelsChanged(models); })),
      m_setModels(std::move(setModels))
{
}

DecayModelPanel::~DecayModelPanel()
{
    // The list goes first, while the panel's button and m_setModels, which its callback uses,
    // still exist.
    m_list.reset();
    if (GetSafeHwnd())
        DestroyWindow();
}

int DecayModelPanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    const DWORD labelStyle = WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE;
    m_colorLabel.Create("Color", labelStyle, CRect(2, 0, 32, kHeaderHeight), this);
    m_offsetLabel.Create("Offset", labelStyle, CRect(60, 0, 95, kHeaderHeight), this);
    m_valueLabel.Create("Value", labelStyle, CRect(183, 0, 223, kHeaderHeight), this);
    m_add.Create("Add Model", WS_CHILD | WS_VISIBLE | WS_TABSTOP, DlgRect(0, 0, 48, 12), this, kAddId);
    m_add.SetTooltip("Add Model");
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_colorLabel, &m_offsetLabel, &m_valueLabel, &m_add})
        SetDecayModelFont(*wnd);
    CRect client;
    GetClientRect(&client);
    // The lower edge is held to at least kHeaderHeight, so a panel shorter than its header does
    // not give the list a negative height.
    m_list->Create(nullptr, "DecayModelScrollPane", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN,
                   CRect(0, kHeaderHeight, client.Width(), std::max(client.Height(), kHeaderHeight)), this,
                   kListId);
    return 0;
}

void DecayModelPanel::OnDestroy()
{
    // The list pointer is null when the destructor causes this call, because it releases the list
    // before it destroys the window.
    if (m_list && m_list->GetSafeHwnd())
        m_list->DestroyWindow();
    CBufferedWnd::OnDestroy();
}

void DecayModelPanel::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    Layout();
}

void DecayModelPanel::Layout()
{
    // A size message can arrive before OnCreate has made the list's window.
    if (!GetSafeHwnd() || !m_list->GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int rows = static_cast<int>(m_list->GetRowCount());
    // 52 pixels are kept free for the header and the line of the add button.
    const int room = client.Height() - 52;
    const int wanted = rows * DecayModelScrollPane::kRowPitch + 1;
    const int height = room <= 0 ? 0 : std::min(wanted, room);
    m_list->MoveWindow(0, kHeaderHeight, client.Width(), height);
    // The button follows the last row while the rows fit and otherwise stays at the bottom edge.
    // With a pitch of 60 and a height of 400, the room is 348: three rows put the button at 211,
    // while six want 361, so the list is cut to 348 and the button stands at 378.
    const int addTop = wanted <= room ? rows * DecayModelScrollPane::kRowPitch + 31 : client.Height() - 22;
    if (m_add.GetSafeHwnd())
        m_add.MoveWindow(1, addTop, 90, 22);
    // Lists the view sent back may have changed the row count.
    UpdateAddButton();
}

void DecayModelPanel::SetReferenceValues(double price, double volatility)
{
    m_list->SetReferenceValues(price, volatility);
}

void DecayModelPanel::UpdateAddButton()
{
    if (m_add.GetSafeHwnd())
        m_add.EnableWindow(m_list->GetRowCount() < kMaxModels ? TRUE : FALSE);
}

void DecayModelPanel::OnAddModel()
{
    // Checked here as well as through the disabled button, so the limit holds for whatever calls
    // this method.
    if (m_list->GetRowCount() >= kMaxModels)
        return;
    m_list->AddModel();
    UpdateAddButton();
}

void DecayModelPanel::OnModelsChanged(const std::vector<DecayCommon::OptionModel>& models)
{
    // Removing a row also reports through here, which is how the button becomes usable again after
    // the limit was reached.
    UpdateAddButton();
    if (m_setModels)
        m_setModels(models);
}

BOOL DecayModelPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kAddId && HIWORD(wParam) == BN_CLICKED)
    {
        OnAddModel();
        return TRUE;
    }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

CBrush* DecayModelPanel::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // The labels stand on the header strip that DrawPane fills with band1, so they take that
    // band's colours.
    if (ctlColor == CTLCOLOR_STATIC)
    {
        const CMXColorScheme& scheme = GetColorScheme();
        dc->SetTextColor(scheme.band1Text);
        dc->SetBkColor(scheme.band1);
        dc->SetBkMode(TRANSPARENT);
        return nullptr;
    }
    return ThemedCtlColor(dc, wnd, ctlColor);
}

void DecayModelPanel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetColorScheme();
    dc->FillSolidRect(&client, scheme.BandColor(0));
    // The strip is painted after the background, which would otherwise cover it.
    dc->FillSolidRect(0, 0, GetPreferredWidth(), 22, scheme.band1);
}
