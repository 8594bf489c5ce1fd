/*
 * Runs the window that edits one spread as a set of child rows, one for each leg. SetSpread turns
 * a spread into leg records and creates a row for each. OnOK reads the rows back, resolves them
 * against the window's own option table and hands the result to the owner's callback. A strategy
 * choice and the copied primary spread both pass through SetSpread, so they replace all rows. Two
 * signal connections keep the chain and the underlying's quote current for rows added later. The
 * window must exist before SetSpread, since no row is made without it.
 */
#include "views/spreadselect/spreadwidgets/DlgEditSpread.h"

#include "core/data/OptionList.h"
#include "core/util/PrivateFonts.h"
#include "options/spread/StrategyCatalog.h"
#include "options/spread/StrategyTypeMenu.h"
#include "platform/base/UiThread.h"
#include "platform/controls/Controls.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace
{
constexpr UINT kRowId = 2;
// Widths in dialog units, in the order of kLabelTexts and of a leg row's controls: 26 for the side
// list, 33 for the quantity, 68 for the expiration list and so on. A control width changed in the
// row has to change here too, or the headings drift off their columns.
constexpr int kLabelWidths[] = {26, 33, 68, 42, 26, 48, 33};
constexpr const char* kLabelTexts[] = {"Buy/Sell", "Quantity", "Expiration", "Strike",
                                       "Call/Put", "Price",    "Fill Price"};
constexpr int kContentX = 9;
constexpr int kClientWidth = 311;

// Picks out the strategies whose legs expire on different dates by design, so that
// OnFirstRowExpirationChanged leaves their expirations alone.
bool IsCalendarOrDiagonal(StrategyType type)
{
    using namespace strategy_type;
    return type == CallCalendarSpread || type == PutCalendarSpread || type == BearCallDiagonal ||
           type == BullPutDiagonal || type == BullCallDiagonal || type == BearPutDiagonal;
}
} // namespace

// The chain goes entry by entry into the window's own table, so later changes to the caller's
// table do not show here. The two signals are held by reference and passed to each new row, so
// they must outlive the editor.
DlgEditSpread::DlgEditSpread(CWnd*, CSnapshot* quoteHandle, COptionList* list, const COptionTable& table,
                             OptionListIndexedPtr index, SpreadQuoteSignal& quotes,
                             SpreadOptionListSignal& lists, ResultFn result, StrategyFn builder)
    : optionList(list), quote(quoteHandle), optionIndex(std::move(index)), onResult(std::move(result)),
      quoteSignal(quotes), optionListSignal(lists), strategyBuilder(std::move(builder))
{
    optionTable.underlying = table.underlying;
    table.ForEach(
        [this](const OptionDescriptor& entry)
        {
            optionTable.Insert(entry);
            return true;
        });
    spread.spread.strategyType = strategy_type::NotClassified;
    quoteConnection = quoteSignal.connect(
        [this](CSnapshot* handle, bool, const SpreadSignals::SpreadSnapshotCriteria& key)
        {
            // The signal can announce quotes other than the underlying's; storing one of those
            // would give new rows the wrong quote.
            if (SpreadSignals::NamesUnderlying(key))
                OnQuote(handle);
        });
    optionListConnection = optionListSignal.connect([this](COptionList* chain) { OnOptionList(chain); });
}

DlgEditSpread::~DlgEditSpread()
{
    // Both slots capture this, so they are cut before the window and the members go.
    quoteConnection.disconnect();
    optionListConnection.disconnect();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL DlgEditSpread::CreateEditor(CWnd* parent, CPoint topLeft, DWORD extraExStyle)
{
    // The 100 by 100 size is only a start: RecalcLayout, the last step of SetSpread, fits the
    // window to its rows.
    return CreateEx(WS_EX_DLGMODALFRAME | extraExStyle, nullptr, "Edit Spread",
                    WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_VISIBLE, CRect(topLeft, CSize(100, 100)),
                    parent, kRowId);
}

int DlgEditSpread::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CFont* font = SharedUiFont();
    // The controls are all created with empty rectangles. They get their places in RecalcLayout,
    // which is not called here but by SetSpread and by the handlers that add or remove rows.
    if (!colorButton.Create("", WS_CHILD | WS_VISIBLE, CRect(), this, kColorId))
        return -1;
    colorButton.SetColor(spread.color);
    colorButton.EnableOtherButton("More colors...");
    colorButton.SetTooltip("Change color");
    if (!strategyButton.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(), this, kStrategyId))
        return -1;
    strategyButton.SetTooltip("Select a Spread");
    for (const char* text : kLabelTexts)
    {
        auto label = std::make_unique<CStatic>();
        if (!label->Create(text, WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(), this))
            return -1;
        if (font != nullptr)
            label->SetFont(font);
        labels.push_back(std::move(label));
    }
    if (!stockLegButton.Create("Stock Leg", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(), this, kStockLegId) ||
        !optionLegButton.Create("Option Leg", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(), this,
                                kOptionLegId) ||
        !okButton.Create("OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(), this, IDOK) ||
        !cancelButton.Create("Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(), this, IDCANCEL))
        return -1;
    stockLegButton.SetTooltip("Add a Stock Leg");
    optionLegButton.SetTooltip("Add an Option Leg");
    for (CWnd* wnd : std::initializer_list<CWnd*>{&strategyButton, &stockLegButton, &optionLegButton,
                                                  &okButton, &cancelButton})
        if (font != nullptr)
            wnd->SetFont(font);
    UpdateLegButtons();
    // With a list, this replaces the constructor's table and index by a fresh reading of the
    // chain; with null, both stay as they were passed in.
    OnOptionList(optionList);
    return 0;
}

void DlgEditSpread::OnDestroy()
{
    quoteConnection.disconnect();
    optionListConnection.disconnect();
    CWnd::OnDestroy();
    for (auto& row : optionRows)
        if (row->GetSafeHwnd() != nullptr)
            row->DestroyWindow();
    optionRows.clear();
}

// Takes over a new chain. On null only the pointer changes: the table and index of the last chain
// stay, so OnOK still has contracts to resolve the rows against.
void DlgEditSpread::OnOptionList(COptionList* list)
{
    optionList = list;
    if (list == nullptr)
        return;
    COptionTable fresh;
    list->CopyToTable(fresh);
    optionTable.Clear();
    optionTable.underlying = fresh.underlying;
    fresh.ForEach(
        [this](const OptionDescriptor& entry)
        {
            optionTable.Insert(entry);
            return true;
        });
    // A new index is built once the table is refilled, instead of changing the old one, which is
    // const and may still be shared with rows until the loop below reaches them.
    optionIndex = std::make_shared<const OptionListIndexed>(optionTable);
    for (auto& row : optionRows)
        row->SetOptionIndex(optionIndex);
}

void DlgEditSpread::OnQuote(CSnapshot* handle)
{
    // Option rows follow the quote signal on their own; this handle is kept for rows created
    // later.
    quote = handle;
}

// Destroys the row windows at once, unlike OnRemoveRow, so it must not run from inside a row's own
// message handler.
void DlgEditSpread::ClearRows()
{
    if (stockRow)
    {
        if (stockRow->GetSafeHwnd() != nullptr)
            stockRow->DestroyWindow();
        stockRow.reset();
    }
    for (auto& row : optionRows)
        if (row->GetSafeHwnd() != nullptr)
            row->DestroyWindow();
    optionRows.clear();
    UpdateLegButtons();
}

// Replaces everything shown. The stored copy is also what OnCancel returns and where the strategy
// type for the expiration rule comes from. Each record gets its row without a check against
// kMaxOptionRows, which limits only the legs added by the button.
void DlgEditSpread::SetSpread(const OptionSpreadData& data)
{
    ClearRows();
    spread = data;
    std::vector<OptionSpreadDialogData::LegPtr> records;
    DialogLegsFromSpread(spread.spread, records);
    if (colorButton.GetSafeHwnd() != nullptr)
        colorButton.SetColor(spread.color);
    if (strategyButton.GetSafeHwnd() != nullptr)
        strategyButton.SetWindowText(StrategyCatalog::GetDisplayName(spread.spread.strategyType).c_str());
    for (const auto& record : records)
    {
        if (record->stock)
            AddStockRow(record.get());
        else
            AddOptionRow(record.get());
    }
    RecalcLayout();
}

// Creates a row and fills it from the record, which is read only during the call; null leaves the
// row's defaults. If the editor has no window or the row's creation fails, nothing is added.
void DlgEditSpread::AddOptionRow(const OptionSpreadDialogData::Leg* record)
{
    std::function<void()> onExpiration;
    // Only a row created while there are no others reports its expiration changes; the rest follow
    // it.
    if (optionRows.empty())
        onExpiration = [this] { OnFirstRowExpirationChanged(); };
    auto row = std::make_shared<OptionSelectorSpread>(
        quoteSignal, optionListSignal, true, [this](CWnd* wnd) { OnRemoveRow(wnd); },
        std::move(onExpiration));
    if (GetSafeHwnd() == nullptr ||
        !row->Create(nullptr, "", WS_CHILD | WS_VISIBLE,
                     CRect(0, 0, OptionSelectorSpread::GetRowWidth(), OptionSelectorSpread::GetRowHeight()),
                     this, kRowId))
        return;
    if (CFont* font = SharedUiFont())
        row->SetFont(font);
    // The index and the list come before LoadLeg, so that the row has expirations and strikes to
    // select from.
    row->SetOptionIndex(optionIndex);
    row->SetOptionList(optionList, quote);
    if (record != nullptr)
        row->LoadLeg(*record);
    // The row joins the list only after loading: an expiration change reported while the first row
    // loads finds optionRows empty and moves nothing.
    optionRows.push_back(std::move(row));
    UpdateLegButtons();
}

// Keeps at most one stock row: a second request, such as a second stock record in a spread, adds
// nothing.
void DlgEditSpread::AddStockRow(const OptionSpreadDialogData::Leg* record)
{
    if (!stockRow && GetSafeHwnd() != nullptr)
    {
        auto row =
            std::make_shared<StockSelectorSpread>(quoteSignal, [this](CWnd* wnd) { OnRemoveRow(wnd); });
        if (row->Create(
                nullptr, "", WS_CHILD | WS_VISIBLE,
                CRect(0, 0, OptionSelectorSpread::GetRowWidth(), OptionSelectorSpread::GetRowHeight()), this,
                kRowId))
        {
            row->SetQuote(quote);
            if (record != nullptr)
                row->LoadLeg(*record);
            stockRow = std::move(row);
        }
    }
    UpdateLegButtons();
}

void DlgEditSpread::UpdateLegButtons()
{
    if (stockLegButton.GetSafeHwnd() != nullptr)
        stockLegButton.EnableWindow(stockRow == nullptr);
    if (optionLegButton.GetSafeHwnd() != nullptr)
        optionLegButton.EnableWindow(optionRows.size() < kMaxOptionRows);
}

void DlgEditSpread::OnAddOptionLeg()
{
    // The button is disabled at the limit, but this handler is public and has to check for itself.
    if (optionRows.size() >= kMaxOptionRows)
        return;
    OptionSpreadDialogData::LegPtr last;
    // The new row starts as a copy of the last one: after a row selling 2 at strike 105 comes
    // another selling 2 at 105. Without rows, the null record gives the defaults.
    if (!optionRows.empty())
        last = optionRows.back()->ReadLeg();
    AddOptionRow(last.get());
    RecalcLayout();
}

void DlgEditSpread::OnAddStockLeg()
{
    AddStockRow(nullptr);
    RecalcLayout();
}

void DlgEditSpread::OnRemoveRow(CWnd* row)
{
    // The row's own button is still on the stack: hide it now, free it after this message.
    std::shared_ptr<CWnd> keep;
    if (stockRow && row == stockRow.get())
    {
        keep = stockRow;
        stockRow.reset();
    }
    else
    {
        auto found = std::find_if(optionRows.begin(), optionRows.end(),
                                  [row](const auto& candidate) { return candidate.get() == row; });
        // A row that was already taken out is not found, so a repeated click on it does nothing.
        if (found == optionRows.end())
            return;
        keep = *found;
        optionRows.erase(found);
    }
    keep->ShowWindow(SW_HIDE);
    // The captured pointer keeps the row object alive until the posted call has run. The handle is
    // tested because the editor's own destruction may have taken the child window with it in the
    // meantime.
    PostToUiThread(
        [keep]
        {
            if (keep->GetSafeHwnd() != nullptr)
                keep->DestroyWindow();
        });
    UpdateLegButtons();
    RecalcLayout();
}

// Holds the legs to one expiration: when the first row moves to another date, the other rows are
// moved to it as well. Calendars and diagonals are exempt, since levelling their dates would
// destroy the strategy.
void DlgEditSpread::OnFirstRowExpirationChanged()
{
    if (optionRows.empty() || IsCalendarOrDiagonal(spread.spread.strategyType))
        return;
    const std::int32_t expiry = optionRows.front()->GetSelectedExpiration();
    for (auto& row : optionRows)
        row->SelectExpiration(expiry);
}

void DlgEditSpread::OnSelectSpread()
{
    std::unique_ptr<CMenu> menu = StrategyTypeMenu::Instance().Build(true);
    CRect button;
    strategyButton.GetWindowRect(&button);
    // The menu drops from the button's lower left corner, and the command it returns is used
    // directly as the strategy type.
    const UINT command =
        TrackContextMenu(menu->GetSafeHmenu(), button.left, button.bottom, GetParent(), false);
    menu->DestroyMenu();
    OnStrategyChosen(static_cast<int>(command));
}

void DlgEditSpread::OnStrategyChosen(int type)
{
    const StrategyInfo* row = StrategyCatalog::Find(static_cast<StrategyType>(type));
    // An id that the catalogue does not know, or NotClassified, leaves the current rows untouched.
    if (!strategyBuilder || row == nullptr || row->type == strategy_type::NotClassified)
        return;
    OptionSpreadData data = strategyBuilder(row->type);
    // The builder's data brings a colour of its own; the one the user has picked is put over it,
    // so a change of strategy keeps the colour.
    data.color = colorButton.GetSafeHwnd() != nullptr ? colorButton.GetColor() : spread.color;
    SetSpread(data);
}

void DlgEditSpread::OnOK()
{
    if (!onResult)
        return;
    if (colorButton.GetSafeHwnd() != nullptr)
        spread.color = colorButton.GetColor();
    // The stock leg comes first, then the option legs in the order shown. An option row yields
    // only expiration, strike and call or put; the table supplies the contracts that match them.
    std::vector<OptionSpreadDialogData::LegPtr> records;
    if (stockRow)
        records.push_back(stockRow->ReadLeg());
    for (auto& row : optionRows)
        records.push_back(row->ReadLeg());
    spread.spread = BuildLegsFromSelectors(records, optionTable);
    spread.active = true;
    // The callback gets a local copy, because the owner may drop the editor, and the spread member
    // with it, during the call. No member is used after it.
    const OptionSpreadData result = spread;
    onResult(result, true);
}

// Hands back the spread as last stored by SetSpread or OnOK. Edits made in the rows since then,
// and a newly picked colour, are not in it.
void DlgEditSpread::OnCancel()
{
    if (!onResult)
        return;
    const OptionSpreadData result = spread;
    onResult(result, false);
}

void DlgEditSpread::OnClose()
{
    // The base handler is not called: closing counts as Cancel, and the owner decides when the
    // window goes.
    CloseEditor();
}

// Lays out from top to bottom in dialog units, which DlgRect turns into pixels, then fits the
// window around the result. It has to run after each change in the rows. Without rows the buttons
// sit at 26, bottom is 38 and the client area is 42 units high.
void DlgEditSpread::RecalcLayout()
{
    if (GetSafeHwnd() == nullptr)
        return;
    strategyButton.MoveWindow(DlgRect(kContentX, 2, 100, 12));
    int top = 2 + 12 + 2;
    int labelX = 21;
    for (std::size_t i = 0; i < labels.size(); ++i)
    {
        labels[i]->MoveWindow(DlgRect(labelX, top, kLabelWidths[i], 8));
        labelX += kLabelWidths[i] + 2;
    }
    // The loop leaves labelX one gap past the last label: 21 plus widths of 276 plus seven gaps of
    // 2 is 311, so the right edge is 309. Cancel then starts at 243 and OK at 177.
    const int fillLabelRight = labelX - 2;
    top += 8 + 2;
    auto place = [&](CWnd* row)
    {
        row->MoveWindow(DlgRect(kContentX, top, LegRowControls::kRowWidth, LegRowControls::kRowHeight));
        top += LegRowControls::kRowHeight + 2;
    };
    if (stockRow)
        place(stockRow.get());
    for (auto& row : optionRows)
        place(row.get());
    stockLegButton.MoveWindow(DlgRect(kContentX, top, 64, 12));
    optionLegButton.MoveWindow(DlgRect(kContentX + 66, top, 64, 12));
    const int cancelLeft = fillLabelRight - 2 - 64;
    cancelButton.MoveWindow(DlgRect(cancelLeft, top, 64, 12));
    okButton.MoveWindow(DlgRect(cancelLeft - 2 - 64, top, 64, 12));
    const int bottom = top + 12;
    colorButton.MoveWindow(DlgRect(2, 2, 5, bottom - 2));

    CRect window;
    CRect client;
    GetWindowRect(&window);
    GetClientRect(&client);
    const CRect wanted = DlgRect(0, 0, kClientWidth, bottom + 4);
    // The caption and borders, which are the window size less the client size, are added so that
    // the client area itself gets the wanted size.
    const int width = wanted.Width() + window.Width() - client.Width();
    const int height = wanted.Height() + window.Height() - client.Height();
    CRect inParent = window;
    // A child window is positioned in its parent's client coordinates, while GetWindowRect gives
    // screen coordinates; without the conversion the window would jump at each layout.
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&inParent);
    SetWindowPos(&wndTop, inParent.left, inParent.top, width, height, SWP_NOACTIVATE);
    Invalidate();
    UpdateWindow();
}

// Shifts the rectangle without resizing it. With a parent from 100 to 500, a rectangle from 450 to
// 650 moves by -150 to 300 to 500.
void DlgEditSpread::KeepInsideParent(CRect& rect) const
{
    CWnd* parent = GetParent();
    if (parent == nullptr)
        return;
    CRect bounds;
    parent->GetWindowRect(&bounds);
    if (rect.left < bounds.left)
        rect.OffsetRect(bounds.left - rect.left, 0);
    else if (rect.right > bounds.right)
        rect.OffsetRect(bounds.right - rect.right, 0);
    if (rect.top < bounds.top)
        rect.OffsetRect(0, bounds.top - rect.top);
    else if (rect.bottom > bounds.bottom)
        rect.OffsetRect(0, bounds.bottom - rect.bottom);
}

LRESULT DlgEditSpread::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOVING && lParam != 0)
    {
        // For WM_MOVING, lParam points to the proposed screen rectangle; changing it in place and
        // returning TRUE makes the drag use the corrected one.
        KeepInsideParent(*reinterpret_cast<CRect*>(lParam));
        return TRUE;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL DlgEditSpread::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only the editor's own buttons arrive here; the controls inside a leg row send their commands
    // to that row.
    switch (LOWORD(wParam))
    {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    case kOptionLegId:
        OnAddOptionLeg();
        return TRUE;
    case kStockLegId:
        OnAddStockLeg();
        return TRUE;
    case kStrategyId:
        OnSelectSpread();
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

CBrush* DlgEditSpread::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

BOOL DlgEditSpread::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // The rows paint themselves with the same brush, so they blend into the window.
    dc->FillRect(&client, GetColorScheme().BandBrush(0));
    return TRUE;
}

// ---- with "Copy Primary Spread" --------------------------------------------------

DlgEditSpreadCopy::DlgEditSpreadCopy(CWnd* parent, CSnapshot* quoteHandle, COptionList* list,
                                     const COptionTable& table, OptionListIndexedPtr index,
                                     SpreadQuoteSignal& quotes, SpreadOptionListSignal& lists,
                                     ResultFn result, StrategyFn builder, PrimaryFn primarySpread)
    : DlgEditSpread(parent, quoteHandle, list, table, std::move(index), quotes, lists, std::move(result),
                    std::move(builder)),
      primary(std::move(primarySpread))
{
}

int DlgEditSpreadCopy::OnCreate(LPCREATESTRUCT cs)
{
    if (DlgEditSpread::OnCreate(cs) == -1)
        return -1;
    if (!copyButton.Create("Copy Primary Spread", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(), this,
                           kCopyPrimaryId))
        return -1;
    copyButton.SetTooltip("Replace spread with the primary spread");
    if (CFont* font = SharedUiFont())
        copyButton.SetFont(font);
    return 0;
}

void DlgEditSpreadCopy::RecalcLayout()
{
    // The base places everything else and sizes the window; the copy button then goes right of the
    // strategy button, at 9 + 100 + 2 = 111.
    DlgEditSpread::RecalcLayout();
    if (copyButton.GetSafeHwnd() != nullptr)
        copyButton.MoveWindow(DlgRect(kContentX + 100 + 2, 2, 80, 12));
}

void DlgEditSpreadCopy::OnCopyPrimary()
{
    if (!primary)
        return;
    OptionSpreadData data = primary(0);
    // As with a chosen strategy, only the legs are taken over and this spread keeps its own
    // colour.
    data.color = colorButton.GetSafeHwnd() != nullptr ? colorButton.GetColor() : spread.color;
    SetSpread(data);
}

BOOL DlgEditSpreadCopy::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kCopyPrimaryId)
    {
        OnCopyPrimary();
        return TRUE;
    }
    return DlgEditSpread::OnCommand(wParam, lParam);
}
