/*
 * Builds the side columns of the risk graph's compare and repair modes. In compare mode, a row
 * change travels through callbacks: the row reports to its list, the list calls the panel, and the
 * panel sends the whole list onward as criteria. Height changes take a second path, from row to
 * list to panel, because the buttons sit right below the list. The rows share one "viewed" choice,
 * kept by clearing every row's flag before setting one. Scroll state lives in a small struct whose
 * page and content must be current before its offset is clamped. Repair mode reuses that struct
 * over a fixed height.
 */
#include "views/riskgraph/ComparePanel.h"

#include "core/util/PrivateFonts.h"
#include "options/spread/StrategyCatalog.h"
#include "options/spread/StrategyTypeMenu.h"
#include "platform/base/UiThread.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace
{
// Half of this gap is where separators go: DrawPane draws them 4 pixels above the next row or
// button.
constexpr int kRowGap = 8;
// Space kept above the list only while it has rows; the upper separator at y 18 falls inside it.
constexpr int kHeaderBand = 20;
constexpr COLORREF kRemoveColor = RGB(204, 51, 51);

// Rows get a spread signal that nothing emits: the list sets their spreads itself.
SpreadDataSignal& SilentSpreadSignal()
{
    // One signal, made on first use, serves the rows of every list and lives until the program
    // ends, so rows can hold a reference to it.
    static SpreadDataSignal silent;
    return silent;
}

void DrawSeparator(CDC* dc, int width, int y)
{
    // The old pen goes back before this one is destroyed, since a GDI pen must not be deleted
    // while it is selected into a device context.
    CPen pen(PS_SOLID, 2, GetColorScheme().panelSeparator);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(0, y);
    dc->LineTo(width, y);
    dc->SelectObject(old);
}
} // namespace

// Moves the offset for one scroll code and returns false when there is nothing to redraw. Steps
// are cut at the ends, so the offset stays within 0 to Range(). With content 500 and page 200 the
// range is 300 and a line is 30; a line down from 290 moves only 10, to 300, and the next one
// returns false.
bool PanelScroll::Apply(UINT code, int thumb)
{
    const int range = Range();
    const int line = range / 10;
    switch (code)
    {
    case SB_LINEUP:
    case SB_PAGEUP:
        if (offset <= 0)
            return false;
        offset -= std::min(code == SB_LINEUP ? line : page, offset);
        return true;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        if (offset >= range)
            return false;
        offset += std::min(code == SB_LINEDOWN ? line : page, range - offset);
        return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The thumb position comes from outside, so unlike the steps above it has to be clamped
        // afterwards.
        offset = thumb;
        Clamp();
        return true;
    case SB_BOTTOM:
        offset = range;
        return true;
    default:
        return false;
    }
}

// ---- one row -----------------------------------------------------------------------

CompareSpread::CompareSpread(SpreadWnd::Callbacks callbacks, SpreadQuoteSignal& quotes,
                             SpreadDataSignal& spreads, std::function<void(CompareSpread*)> remove,
                             std::function<void()> clearFlags)
    : SpreadWnd(false, true, std::move(callbacks), quotes, spreads), onRemove(std::move(remove)),
      clearViewFlags(std::move(clearFlags))
{
}

int CompareSpread::OnCreate(LPCREATESTRUCT cs)
{
    if (SpreadWnd::OnCreate(cs) == -1)
        return -1;
    const int box = 13;
    // Centres the 13 pixel box in a strip 12 dialog units high that starts 2 units down.
    const int top = DlgUnits::YToPixels(2) + (DlgUnits::YToPixels(12) - box) / 2;
    const int left = DlgUnits::XToPixels(2);
    if (!viewBox.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(left, top, left + box, top + box),
                        this, kViewBoxId))
        return -1;
    viewBox.SetTooltip("View this Spread");
    viewBox.SetCheck(spread.active ? BST_CHECKED : BST_UNCHECKED);
    if (!removeButton.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 14, 14), this, kRemoveId))
        return -1;
    removeButton.SetTextColor(kRemoveColor);
    removeButton.SetTooltip("Remove Spread");
    return 0;
}

// Rows are created with an empty rectangle and get their real one from LayoutRows, so zero sizes
// are skipped here. The remove button is kept at the right edge and centred in the top 12 dialog
// units.
void CompareSpread::OnSize(UINT type, int cx, int cy)
{
    if (cx == 0 || cy == 0)
        return;
    SpreadWnd::OnSize(type, cx, cy);
    if (removeButton.GetSafeHwnd() != nullptr)
    {
        CSize size;
        removeButton.GetButtonSize(size, true);
        const int top = std::max(0, (DlgUnits::YToPixels(12) - size.cy) / 2);
        removeButton.MoveWindow(CRect(cx - size.cx, top, cx, top + size.cy));
    }
}

// Stays silent because the list calls it on every row in the middle of a change; a report from
// here would send criteria with no row viewed.
void CompareSpread::ClearViewed()
{
    spread.active = false;
    if (viewBox.GetSafeHwnd() != nullptr)
        viewBox.SetCheck(BST_UNCHECKED);
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

// Viewing a row clears all rows first, this one included, so its own flag must be set after that
// call. The flag must also be set before the report, because the report makes the panel read the
// flags of all rows. With viewed false only this row changes, which can leave no row viewed.
void CompareSpread::SetViewed(bool viewed, bool report)
{
    if (viewed && clearViewFlags)
        clearViewFlags();
    spread.active = viewed;
    if (viewBox.GetSafeHwnd() != nullptr)
        viewBox.SetCheck(viewed ? BST_CHECKED : BST_UNCHECKED);
    if (report && callbacks.onSpreadChanged)
        callbacks.onSpreadChanged(spread);
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

// A row that receives a spread becomes the viewed one. The other rows are cleared and this one is
// flagged before the base class takes the data.
void CompareSpread::SetSpread(const OptionSpreadData& data)
{
    if (clearViewFlags)
        clearViewFlags();
    spread.active = true;
    if (viewBox.GetSafeHwnd() != nullptr)
        viewBox.SetCheck(BST_CHECKED);
    if (GetSafeHwnd() != nullptr)
        Invalidate();
    SpreadWnd::SetSpread(data);
}

void CompareSpread::OnRowClicked()
{
    // A click on the row already viewed does nothing, so it causes no repeated report.
    if (!IsViewed())
        SetViewed(true, true);
}

// Picking a colour also makes the row the viewed one. The flag is set without a report of its own
// before the base class handles the colour change.
void CompareSpread::OnColorChangedViewed()
{
    if (clearViewFlags)
        clearViewFlags();
    spread.active = true;
    if (viewBox.GetSafeHwnd() != nullptr)
        viewBox.SetCheck(BST_CHECKED);
    OnColorChanged();
}

void CompareSpread::OnLButtonUp(UINT flags, CPoint point)
{
    SpreadWnd::OnLButtonUp(flags, point);
    OnRowClicked();
}

BOOL CompareSpread::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case kViewBoxId:
        // An auto check box has already toggled itself when the click arrives, so GetCheck gives
        // the new state.
        SetViewed(viewBox.GetCheck() == BST_CHECKED, true);
        return TRUE;
    case kRemoveId:
        // The row leaves the list inside this call, but the object is freed only by a later posted
        // task, so returning through its members' code is still valid.
        if (onRemove)
            onRemove(this);
        return TRUE;
    case kColorStripId:
        OnColorChangedViewed();
        return TRUE;
    default:
        return SpreadWnd::OnCommand(wParam, lParam);
    }
}

// ---- the list ----------------------------------------------------------------------

CompareSpreadPanel::CompareSpreadPanel(SpreadWnd::Callbacks callbacks, SpreadQuoteSignal& quoteSignal,
                                       std::function<void()> listChanged, std::function<void()> relayout)
    : rowCallbacks(std::move(callbacks)), quotes(quoteSignal), onListChanged(std::move(listChanged)),
      relayoutPanel(std::move(relayout)), whiteBrush(RGB(255, 255, 255))
{
}

CompareSpreadPanel::~CompareSpreadPanel()
{
    // Members are destroyed in reverse order of declaration, which would take the scroll bars and
    // the brush before the rows. Clearing here destroys the rows while the panel is still whole.
    rows.clear();
}

// Each row gets a copy of the shared callbacks with two replaced: layout changes go to this list,
// and spread changes become a plain "list changed", since the whole list is sent anyway. The row's
// window is made only if the list already has one.
std::unique_ptr<CompareSpread> CompareSpreadPanel::MakeRow()
{
    SpreadWnd::Callbacks callbacks = rowCallbacks;
    callbacks.onLayoutChanged = [this] { OnRowLayoutChanged(); };
    callbacks.onSpreadChanged = [this](const OptionSpreadData&)
    {
        if (onListChanged)
            onListChanged();
    };
    auto row = std::make_unique<CompareSpread>(
        callbacks, quotes, SilentSpreadSignal(), [this](CompareSpread* which) { RemoveRow(which); },
        [this] { ClearViewFlags(); });
    if (GetSafeHwnd() != nullptr)
    {
        row->Create(this, CRect(), 1);
        if (CFont* font = SharedUiFont())
            row->SetFont(font);
    }
    return row;
}

// The row joins the list before it gets its spread, because SetSpread clears the flags through the
// list. The height is measured after that, and the offset goes to the end so the new row shows.
// Rows of 120 and 100 with the gap of 8 make 228; with a page of 150 the offset becomes 78. The
// owner's list callback is not called from here directly.
void CompareSpreadPanel::AddSpread(const OptionSpreadData& data)
{
    rows.push_back(MakeRow());
    rows.back()->SetSpread(data);
    scroll.content = GetContentHeight();
    scroll.offset = scroll.Range();
    LayoutRows();
    if (GetSafeHwnd() != nullptr)
    {
        UpdateScrollInfo();
        Invalidate();
        SetFocus();
    }
}

void CompareSpreadPanel::ReplaceSpread(std::size_t index, const OptionSpreadData& data)
{
    if (index >= rows.size())
        return;
    // The old row is destroyed before its successor is created. The slot must be filled again
    // before SetSpread, as that walks all rows and does not expect an empty one.
    rows[index].reset();
    rows[index] = MakeRow();
    rows[index]->SetSpread(data);
    OnRowLayoutChanged();
}

// Takes a row out by its address and ignores one that is not in the list. If it was the viewed
// row, the first remaining row takes over.
void CompareSpreadPanel::RemoveRow(CompareSpread* row)
{
    auto found = std::find_if(rows.begin(), rows.end(),
                              [row](const auto& candidate) { return candidate.get() == row; });
    if (found == rows.end())
        return;
    const bool wasViewed = row->IsViewed();
    std::unique_ptr<CompareSpread> removed = std::move(*found);
    rows.erase(found);
    // Runs after the erase, so the criteria this report sends no longer contain the removed row.
    if (wasViewed && !rows.empty())
        rows.front()->SetViewed(true, true);
    // The row's own remove button is still being handled: free it after this message.
    removed->ShowWindow(SW_HIDE);
    // A shared pointer keeps the lambda copyable, which a captured unique_ptr would not. The
    // lambda's body is empty: the row is freed when the posted task itself is destroyed.
    std::shared_ptr<CompareSpread> later(removed.release());
    PostToUiThread([later] {});
    if (onListChanged)
        onListChanged();
    OnRowLayoutChanged();
}

void CompareSpreadPanel::ClearViewFlags()
{
    for (auto& row : rows)
        row->ClearViewed();
}

std::vector<OptionSpreadData> CompareSpreadPanel::GetSpreads() const
{
    std::vector<OptionSpreadData> spreads;
    for (const auto& row : rows)
        spreads.push_back(row->GetSpreadData());
    return spreads;
}

// Gaps count only between rows, so three rows of 100 give 316 and an empty list gives 0.
int CompareSpreadPanel::GetContentHeight() const
{
    int height = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        height += rows[i]->GetPreferredHeight(0) + (i > 0 ? kRowGap : 0);
    return height;
}

bool CompareSpreadPanel::NeedsScrolling() const
{
    // An exact fit already counts as scrolling, which is why ComparePanel::OnSize makes the list
    // one pixel taller than its content.
    return GetContentHeight() >= scroll.page;
}

void CompareSpreadPanel::LayoutRows()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    // DrawPane starts from the same value and advances by the same steps; change both together or
    // the separators drift from the rows.
    int y = 2 - scroll.offset;
    for (auto& row : rows)
    {
        const int height = row->GetPreferredHeight(0);
        if (row->GetSafeHwnd() != nullptr)
            row->MoveWindow(CRect(0, y, client.Width(), y + height));
        y += height + kRowGap;
    }
}

// Lays the list out again at its present size, then lets the owner move the list and the buttons
// to suit the new height. OnSize must not call relayoutPanel itself, as the owner's layout resizes
// this list and the two would call each other.
void CompareSpreadPanel::OnRowLayoutChanged()
{
    if (GetSafeHwnd() != nullptr)
    {
        CRect client;
        GetClientRect(&client);
        OnSize(0, client.Width(), client.Height());
    }
    if (relayoutPanel)
        relayoutPanel();
}

void CompareSpreadPanel::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    scroll.page = cy;
    scroll.content = GetContentHeight();
    // Needs the new page and content, and must come before the rows are placed. If the page grows
    // from 150 to 200 over a content of 228, the range shrinks to 28 and an offset of 78 is pulled
    // back to 28.
    scroll.Clamp();
    LayoutRows();
    UpdateScrollInfo();
    Invalidate();
}

void CompareSpreadPanel::UpdateScrollInfo()
{
    if (GetSafeHwnd() == nullptr)
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    // SIF_DISABLENOSCROLL asks for a disabled bar instead of a hidden one when everything fits, so
    // the width for rows does not jump.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = scroll.content;
    info.nPage = static_cast<UINT>(std::max(scroll.page, 0));
    info.nPos = scroll.offset;
    scrollBars.SetScrollInfo(SB_VERT, info, TRUE);
}

void CompareSpreadPanel::OnVScroll(UINT code, UINT pos, CWnd*)
{
    // Measured again so that the step sizes and the lower limit match the rows' present heights.
    scroll.content = GetContentHeight();
    if (!scroll.Apply(code, static_cast<int>(pos)))
        return;
    scrollBars.SetScrollPos(SB_VERT, scroll.offset, TRUE);
    LayoutRows();
    UpdateScrollInfo();
    Invalidate();
    SetFocus();
}

LRESULT CompareSpreadPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The scroll bars see each message first; one they handle never reaches the base class.
    if (scrollBars.ForwardHostMessage(message, wParam, lParam, result))
        return result;
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}

void CompareSpreadPanel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, GetColorScheme().BandBrush(0));
    int y = 2 - scroll.offset;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // At offset 0 a first row of 100 spans 2 to 102 and the second starts at 110, so the line
        // lies at 106, midway in the gap.
        if (i > 0)
            DrawSeparator(dc, client.Width(), y - 4);
        y += rows[i]->GetPreferredHeight(0) + kRowGap;
    }
}

CBrush* CompareSpreadPanel::OnCtlColor(CDC*, CWnd*, UINT)
{
    return &whiteBrush;
}

// ---- the panel ---------------------------------------------------------------------

ComparePanel::ComparePanel(SpreadWnd::SymbolFn getSymbol, SpreadQuoteSignal& quotes, CriteriaFn criteria,
                           MakeSpreadFn make, SpreadWnd::EditSpreadFn editSpread,
                           SpreadWnd::GreeksFn getGreeks, SpreadWnd::ProbabilitiesFn getProbabilities,
                           CopyPrimaryFn copy)
    : list(
          SpreadWnd::Callbacks{std::move(getSymbol),
                               std::move(editSpread),
                               std::move(getGreeks),
                               make,
                               std::move(getProbabilities),
                               {},
                               {}},
          quotes, [this] { SendCriteria(); }, [this] { Relayout(); }),
      onCriteria(std::move(criteria)), makeSpread(std::move(make)), copyPrimary(std::move(copy))
{
}

ComparePanel::~ComparePanel() = default;

int ComparePanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    // WS_EX_COMPOSITED paints the child windows together through a buffer, which reduces flicker
    // while rows move.
    ModifyStyleEx(0, WS_EX_COMPOSITED);
    CFont* font = SharedUiFont();
    // The chain stops at the first control that fails, and -1 then cancels the window. The combine
    // box lacks WS_VISIBLE, so it starts hidden.
    if (!combineBox.Create("Combine Active Spreads", WS_CHILD | BS_AUTOCHECKBOX, DlgRect(2, 0, 95, 14), this,
                           kCombineId) ||
        !list.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(), this, 2) ||
        !addButton.Create("Spread", WS_CHILD | WS_VISIBLE | WS_TABSTOP, DlgRect(7, 0, 64, 12), this,
                          kAddSpreadId) ||
        !copyButton.Create("Copy Primary Spread", WS_CHILD | WS_VISIBLE | WS_TABSTOP, DlgRect(0, 0, 80, 12),
                           this, kCopyPrimaryId))
        return -1;
    addButton.SetTooltip("Add a Spread");
    for (CWnd* wnd : std::initializer_list<CWnd*>{&combineBox, &list, &addButton, &copyButton})
        if (font != nullptr)
            wnd->SetFont(font);
    UpdateAddButtons();
    return 0;
}

// Both buttons work up to 24 rows and are disabled at 25. It has to run after every change in the
// row count, also after a removal, to enable them again.
void ComparePanel::UpdateAddButtons()
{
    const bool room = list.GetRowCount() < kMaxRows;
    if (addButton.GetSafeHwnd() != nullptr)
        addButton.EnableWindow(room);
    if (copyButton.GetSafeHwnd() != nullptr)
        copyButton.EnableWindow(room);
}

// Does not test kMaxRows; that limit is applied in the handlers for the user's actions.
void ComparePanel::AddSpread(const OptionSpreadData& data)
{
    list.AddSpread(data);
    UpdateAddButtons();
}

void ComparePanel::ReplaceSpread(std::size_t index, const OptionSpreadData& data)
{
    list.ReplaceSpread(index, data);
}

RiskGraphCommon::CompareCriteria ComparePanel::GetCompareCriteria() const
{
    RiskGraphCommon::CompareCriteria criteria;
    // Before the box has a window the setting reads as false, so criteria can be asked for early.
    criteria.combineActiveSpreads =
        combineBox.GetSafeHwnd() != nullptr && combineBox.GetCheck() == BST_CHECKED;
    criteria.spreads = list.GetSpreads();
    return criteria;
}

// Predicts whether the list will scroll at a given height, by the same sum as OnSize. With a
// button 20 high and rows present, a column of 600 leaves 600 - 20 - 28 = 552, so content of 552
// or more adds the width of a scroll bar.
int ComparePanel::GetRequiredWidth(bool narrow, int columnHeight) const
{
    CRect button = DlgRect(7, 0, 64, 12);
    int room = columnHeight - button.Height();
    if (list.GetRowCount() > 0)
        room -= kHeaderBand + kRowGap;
    const int scrollBar = list.GetContentHeight() >= room ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    return SpreadWnd::GetContentWidth(narrow) + scrollBar;
}

bool ComparePanel::ListNeedsScrolling() const
{
    return list.NeedsScrolling();
}

// A change in the rows leaves the panel's own size alone, so no size message comes and the layout
// is run by hand.
void ComparePanel::Relayout()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    OnSize(0, client.Width(), client.Height());
}

// Places the buttons right under the list, or at the bottom edge when the rows do not fit. Take a
// button 20 high and a panel of 600 with rows, so room is 552. Content of 300 puts the list at 20
// to 321 and the button at 329 to 349; content of 700 puts the list at 20 to 572 and the button at
// 580 to 600.
void ComparePanel::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    // A size message can arrive while the window is being created, before its children exist.
    if (list.GetSafeHwnd() == nullptr)
        return;
    const bool hasRows = list.GetRowCount() > 0;
    CRect button = DlgRect(7, 0, 64, 12);
    const int b = button.Height() + (hasRows ? kRowGap : 0);
    const int c = list.GetContentHeight() + 1;
    const int y0 = hasRows ? kHeaderBand : 0;
    const int room = cy - b - y0;
    if (room < c)
    {
        list.MoveWindow(CRect(0, y0, cx, y0 + std::max(room, 0)));
        button.OffsetRect(0, cy - button.bottom);
    }
    else
    {
        list.MoveWindow(CRect(0, y0, cx, y0 + c));
        button.OffsetRect(0, c + b + y0 - button.bottom);
    }
    addButton.MoveWindow(button);
    CRect copy = DlgRect(2, 0, 80, 12);
    copy.OffsetRect(button.right, button.top);
    copyButton.MoveWindow(copy);
    Invalidate();
}

void ComparePanel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, GetColorScheme().BandBrush(0));
    if (list.GetRowCount() == 0 || addButton.GetSafeHwnd() == nullptr)
        return;
    CRect button;
    addButton.GetWindowRect(&button);
    // GetWindowRect gives screen coordinates, while the separator is drawn in client ones.
    ScreenToClient(&button);
    DrawSeparator(dc, client.Width(), 18);
    DrawSeparator(dc, client.Width(), button.top - 4);
}

// The list's change callback. It also refreshes the buttons, which is how removing a row from a
// full list enables them again.
void ComparePanel::SendCriteria()
{
    if (onCriteria)
        onCriteria(GetCompareCriteria());
    UpdateAddButtons();
}

void ComparePanel::OnAddSpread()
{
    std::unique_ptr<CMenu> menu = StrategyTypeMenu::Instance().Build(true);
    CRect button;
    addButton.GetWindowRect(&button);
    // The menu opens at the button's lower left corner, and the chosen command is used directly as
    // the strategy type, so menu ids and type values must agree.
    const UINT command = TrackContextMenu(menu->GetSafeHmenu(), button.left, button.bottom, this, false);
    menu->DestroyMenu();
    OnAddSpreadOfType(static_cast<int>(command));
}

// Adds a spread of the given type. Types the catalogue lacks, unclassified ones and a full list
// are ignored; the row limit is tested here too because the method can be called without the
// button.
void ComparePanel::OnAddSpreadOfType(int type)
{
    const StrategyInfo* row = StrategyCatalog::Find(static_cast<StrategyType>(type));
    if (row == nullptr || row->type == strategy_type::NotClassified || !makeSpread ||
        list.GetRowCount() >= kMaxRows)
        return;
    list.AddSpread(makeSpread(row->type));
    UpdateAddButtons();
    if (onCriteria)
        onCriteria(GetCompareCriteria());
    // Adding to the list does not trigger the owner's layout, so the buttons would stay in their
    // old place without this.
    Relayout();
}

void ComparePanel::OnCopyPrimarySpread()
{
    // Tested before copyPrimary is called, so a full list makes no copy.
    if (!copyPrimary || list.GetRowCount() >= kMaxRows)
        return;
    list.AddSpread(copyPrimary(true));
    UpdateAddButtons();
    if (onCriteria)
        onCriteria(GetCompareCriteria());
    Relayout();
}

BOOL ComparePanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case kAddSpreadId:
        OnAddSpread();
        return TRUE;
    case kCopyPrimaryId:
        OnCopyPrimarySpread();
        return TRUE;
    default:
        return CBufferedWnd::OnCommand(wParam, lParam);
    }
}

CBrush* ComparePanel::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

// ---- repair ------------------------------------------------------------------------

int RepairPanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    narrowWidth = 200;
    wideWidth = 400;
    return 0;
}

// Adds the scroll bar's width at heights up to and including 200, the same limit NeedsScrolling
// uses.
int RepairPanel::GetRequiredWidth(bool narrow, int columnHeight) const
{
    return (narrow ? narrowWidth : wideWidth) +
           (columnHeight <= kContentHeight ? GetSystemMetrics(SM_CXVSCROLL) : 0);
}

void RepairPanel::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    scroll.page = cy;
    // The content height is fixed when the struct is initialised, so a new page is all that can
    // change the range here.
    scroll.Clamp();
    UpdateScrollInfo();
    Invalidate(TRUE);
}

void RepairPanel::UpdateScrollInfo()
{
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = kContentHeight;
    info.nPage = static_cast<UINT>(std::max(scroll.page, 0));
    info.nPos = scroll.offset;
    scrollBars.SetScrollInfo(SB_VERT, info, TRUE);
}

void RepairPanel::OnVScroll(UINT code, UINT pos, CWnd*)
{
    // Codes above SB_THUMBTRACK, SB_BOTTOM and SB_ENDSCROLL among them, are dropped before Apply
    // and leave the focus alone. The remaining codes take the focus even when the offset does not
    // move.
    if (code > SB_THUMBTRACK)
        return;
    if (scroll.Apply(code, static_cast<int>(pos)))
    {
        scrollBars.SetScrollPos(SB_VERT, scroll.offset, TRUE);
        UpdateScrollInfo();
        Invalidate(TRUE);
    }
    SetFocus();
}

LRESULT RepairPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (scrollBars.ForwardHostMessage(message, wParam, lParam, result))
        return result;
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}

void RepairPanel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(0));
    CFont* old = SelectFontIfAny(dc, SharedUiFont());
    dc->SetTextColor(GetColorScheme().text);
    // Keeps the text from painting its own background box over the band colour.
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(0, 0, "Repair");
    if (old != nullptr)
        dc->SelectObject(old);
}
