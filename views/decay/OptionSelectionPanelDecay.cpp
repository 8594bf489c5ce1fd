/*
 * Keeps a set of option rows in step with the list of selected options that the view holds. A
 * change in a row runs CollectSelections, which rereads the rows into m_selection and hands the
 * list to the view; a list coming from the view goes through ShowSelectedOptions, which rebuilds
 * the rows when it differs from m_selection. Quotes and chains reach the rows through the panel's
 * own signals, and the panel remembers the last of each for rows created later. Steps that change
 * the rows mark the layout dirty and call Layout, which places the windows and asks the owner for
 * a new arrangement through m_relayout. Removed rows wait in m_retired until a posted message
 * frees them.
 */
#include "views/decay/OptionSelectionPanelDecay.h"

#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "platform/paint/Dc.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ControlFonts.h"
#include "ui/controls/StrikeComboBox.h"
#include "ui/theme/VisualManager.h"
#include "views/decay/DecayModelEdit.h"
#include "views/decay/DecayOptionChoice.h"

#include <algorithm>
#include <cfloat>

namespace
{
constexpr COLORREF kDecayRemoveColor = RGB(0xCC, 0x33, 0x33);
// SS_CENTERIMAGE centres the text vertically. WS_VISIBLE is left out on purpose here: the panel's
// labels start hidden and appear in user-models mode, while a row adds the flag for its own
// labels.
constexpr DWORD kDecayStaticStyle = WS_CHILD | SS_CENTERIMAGE;

void SetDecayFont(CWnd& wnd)
{
    if (CFont* font = SharedUiFont())
        wnd.SetFont(font);
}

// Gives an empty string while the window does not exist, so the text getters can be called before
// creation.
std::string DecayWindowText(const CWnd& wnd)
{
    std::string text;
    if (wnd.GetSafeHwnd())
        wnd.GetWindowText(text);
    return text;
}

// Does nothing before the window exists, so a mode set early has to be applied again once the
// controls are there; CreateControls does that for a row.
void ShowDecayWindow(CWnd& wnd, bool show)
{
    if (wnd.GetSafeHwnd())
        wnd.ShowWindow(show ? SW_SHOW : SW_HIDE);
}
} // namespace

// ---------------------------------------------------------------------------
// One row

OptionSelectorDecay::OptionSelectorDecay(ResetSignal& resetSignal, QuoteSignal& quoteSignal,
                                         OptionListSignal& chainSignal, std::function<void()> changed,
                                         bool isCall, RemoveCallback remove, COLORREF color)
    : OptionSelector(
          resetSignal, quoteSignal, chainSignal,
          [this](OptionSelector*, ChangeHint)
          {
              // Both arguments of the base's notification are dropped: the panel rereads the state
              // of its rows on any change, so it needs no hint about which row or what changed.
              if (m_changed)
                  m_changed();
          },
          isCall),
      m_initialColor(color), m_changed(std::move(changed)), m_removeCallback(std::move(remove))
{
}

// The callbacks go first so that nothing triggered by the teardown can report to the panel, then
// the signals, then the window. The window is destroyed here because the control members it hosts
// are still alive at this point.
OptionSelectorDecay::~OptionSelectorDecay()
{
    m_changed = nullptr;
    m_removeCallback = nullptr;
    DisconnectSignals();
    if (GetSafeHwnd())
        DestroyWindow();
}

// The full width is the left edge of the remove button (449), the glyph and a margin of 4: a glyph
// 16 pixels wide gives 469. The compact width of 330 ends 4 pixels after the Call/Put list (276 +
// 50 = 326). Both must follow any change to the positions in CreateControls.
int OptionSelectorDecay::GetPreferredWidth(bool compact)
{
    return compact ? kCompactWidth : 453 + DecayCommon::GlyphButtonSize().cx;
}

int OptionSelectorDecay::OnCreate(LPCREATESTRUCT cs)
{
    if (OptionSelector::OnCreate(cs) == -1)
        return -1;
    CreateControls();
    return 0;
}

void OptionSelectorDecay::CreateControls()
{
    m_swatch.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(4, 8, 18, 22), this, kSwatchId);
    m_swatch.SetColor(m_initialColor);

    // Left edge and width of the base's lists, with 3 pixels between neighbours: 21 + 160 + 3 =
    // 184, 184 + 89 + 3 = 276. The height of 422 is far beyond the row's 30 pixels because a
    // drop-down combo box counts its opened list in its height.
    const std::pair<CWnd*, std::pair<int, int>> lists[] = {
        {expirationList.get(), {21, 160}}, {strikeList.get(), {184, 89}}, {sideList.get(), {276, 50}}};
    for (const auto& [list, place] : lists)
        if (list != nullptr && list->GetSafeHwnd())
            list->MoveWindow(place.first, 4, place.second, 422);

    m_volatilityLabel.Create("Option IV:", kDecayStaticStyle | WS_VISIBLE, CRect(329, 4, 393, 26), this);
    m_volatility.Create("", kDecayStaticStyle | WS_VISIBLE | SS_RIGHT, CRect(396, 4, 446, 26), this,
                        kVolatilityId);

    const CSize glyph = DecayCommon::GlyphButtonSize();
    // Centres the glyph in the 22-pixel band that starts at y = 4, in line with the labels: a
    // glyph 16 pixels high gets (22 - 16) / 2 + 4 = 7.
    const int top = (22 - glyph.cy) / 2 + 4;
    m_remove.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(449, top, 449 + glyph.cx, top + glyph.cy),
                    this, kRemoveId);
    m_remove.SetTextColor(kDecayRemoveColor);
    m_remove.SetTooltip("Remove Option");
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_swatch, &m_volatilityLabel, &m_volatility, &m_remove})
        SetDecayFont(*wnd);
    // SetCompact may have run before the controls existed and then changed nothing but the flag.
    // The flag is cleared first because SetCompact returns at once when the value is already set.
    if (m_compact)
    {
        m_compact = false;
        SetCompact(true);
    }
}

// The swatch counts only once it has a window and a real colour; until then the colour given to
// the constructor stands in, so the panel can collect colours from rows that have no window yet.
COLORREF OptionSelectorDecay::GetColor() const
{
    if (!m_swatch.GetSafeHwnd())
        return m_initialColor;
    const COLORREF color = m_swatch.GetColor();
    return color == CMFCColorButton::kNoColor ? m_initialColor : color;
}

void OptionSelectorDecay::EnableRemove(bool enable)
{
    if (m_remove.GetSafeHwnd())
        m_remove.EnableWindow(enable ? TRUE : FALSE);
}

// The value is not stored: before the label exists the call has no effect, and GetVolatilityText
// reads back the formatted text, not the number.
void OptionSelectorDecay::SetVolatility(double volatility)
{
    if (m_volatility.GetSafeHwnd())
        m_volatility.SetWindowText(DecayModelEdit::FormatVolatility(volatility));
}

std::string OptionSelectorDecay::GetVolatilityText() const
{
    return DecayWindowText(m_volatility);
}

// Hides or shows the remove button and the volatility controls; the swatch and the lists stay. The
// repaint is needed because DrawPane draws a frame in the full form and none in the compact one.
void OptionSelectorDecay::SetCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    ShowDecayWindow(m_remove, !compact);
    ShowDecayWindow(m_volatilityLabel, !compact);
    ShowDecayWindow(m_volatility, !compact);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void OptionSelectorDecay::LoadOptionList(COptionList* chain)
{
    // A row that already holds a chain ignores a further one, so a repeated chain signal does not
    // disturb the user's selection. The panel sends a reset before a symbol change for this
    // reason.
    if (chain == nullptr || list != nullptr || !ListsCreated())
        return;
    expirationList->ResetContent();
    strikeList->ResetContent();
    list = chain;
    std::vector<OptionExpirationText> all;
    chain->GetExpirationList(all, false);
    // The comparison below is strict: with the local time at 1000000 the limit is 1172800, an
    // expiration at exactly that second is left out and one at 1172801 is kept.
    const std::int32_t earliest = NowLocal() + kMinimumLead;
    expirations.clear();
    for (const OptionExpirationText& expiration : all)
        if (expiration.expiry > earliest)
            expirations.push_back(expiration);
    chain->GetStrikes(strikes, false);
    // The lists must be filled before the fallback runs, since the fallback looks at the strike
    // list's current selection and leaves an existing one alone.
    FillListsFromVectors();
    SelectFallbackStrike();
    expirationList->EnableWindow(TRUE);
    strikeList->EnableWindow(TRUE);
}

// The base selects the at-the-money strike only from an indexed chain; a row
// of this view must never report a strike of 0, so it takes the listed strike
// nearest the last price (the middle one while no price is known).
void OptionSelectorDecay::SelectFallbackStrike()
{
    if (strikes.empty() || strikeList->GetCurSel() >= 0)
        return;
    // With an even count this is the upper of the two middle entries: four strikes give index 2.
    // The value also stays in force when the search for the nearest strike returns nothing.
    // DBL_MIN in lastPrice means that no price is known.
    double strike = strikes[strikes.size() / 2];
    if (lastPrice != DBL_MIN)
        if (const std::optional<double> nearest = NearestStrikeHigherOnTie(strikes, lastPrice))
            strike = *nearest;
    SelectStrike(strike);
}

void OptionSelectorDecay::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    if (m_compact)
    {
        // The panel's frame encloses the row; the row shows the panel's ground.
        dc->FillSolidRect(&client, GetColorScheme().BandColor(0));
        return;
    }
    // The frame has the row's own colour, which ties the row to its option in the view. The old
    // brush and pen are selected back before the function ends because the pen is destroyed there
    // and must not still be selected into the device context.
    CPen pen(PS_SOLID, 1, GetColor());
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(GetColorScheme().BandBrush(0));
    dc->Rectangle(&client);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

BOOL OptionSelectorDecay::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // The callback is copied into a local before the call, so the function object being run
    // survives even if the row and its member are destroyed meanwhile.
    if (id == kRemoveId && code == BN_CLICKED)
    {
        // The owner may release this row: nothing of it is touched afterwards.
        if (RemoveCallback remove = m_removeCallback)
            remove(this);
        return TRUE;
    }
    if (id == kSwatchId && code == BN_CLICKED)
    {
        OnColorPicked();
        return TRUE;
    }
    return OptionSelector::OnCommand(wParam, lParam);
}

// The colour is part of a selected option, so picking one counts as a change of the selection: the
// frame is repainted and m_changed makes the panel send the complete list again.
void OptionSelectorDecay::OnColorPicked()
{
    UpdateAvailability();
    Invalidate(FALSE);
    if (m_changed)
        m_changed();
}

// ---------------------------------------------------------------------------
// The panel

OptionSelectionPanelDecay::OptionSelectionPanelDecay(QuoteSignal& quoteSignal, ChainSignal& chainSignal,
                                                     SelectionSignal& selectionSignal,
                                                     SetSelectedOptionsCallback setSelectedOptions,
                                                     std::function<void()> relayout,
                                                     std::function<void()> resetReference)
    : m_setSelectedOptions(std::move(setSelectedOptions)), m_relayout(std::move(relayout)),
      m_resetReference(std::move(resetReference))
{
    // The pointer is remembered without ownership, so whoever sends the signal must keep the quote
    // alive until it sends another or null. It is stored before the rows hear of it, so that a row
    // created in response already gets the new quote.
    m_connections.emplace_back(quoteSignal.connect(
        [this](CSnapshot* quote, bool)
        {
            m_quote = quote;
            m_rowQuotes(quote);
        }));
    m_connections.emplace_back(chainSignal.connect(
        [this](COptionList* chain)
        {
            m_chain = chain;
            // A new symbol: the rows forget the old chain before the next one comes.
            if (chain == nullptr)
                m_rowReset();
            m_rowChains(chain);
        }));
    m_connections.emplace_back(selectionSignal.connect(
        [this](const std::vector<DecayCommon::SelectedOption>& options) { ShowSelectedOptions(options); }));
}

// The connections go first so that no signal reaches a half-destroyed panel. The rows go before
// the panel's window because their windows are its children. Retired rows are freed here too,
// without waiting for their message.
OptionSelectionPanelDecay::~OptionSelectionPanelDecay()
{
    m_connections.clear();
    m_rows.clear();
    m_retired.clear();
    if (GetSafeHwnd())
        DestroyWindow();
}

int OptionSelectionPanelDecay::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    // The reference values start one line pitch down, below the compact row. The two text lines
    // run from 33 to 55 and from 58 to 80, which fits the compact height of 86.
    const int p = kLinePitch;
    m_priceLabel.Create("Underlying Price [U]:", kDecayStaticStyle | SS_RIGHT, CRect(8, p, 172, p + 22),
                        this);
    m_volatilityLabel.Create("Option Implied Volatility [V]:", kDecayStaticStyle | SS_RIGHT,
                             CRect(8, p + 25, 172, p + 47), this);
    m_price.Create("", kDecayStaticStyle, CRect(175, p, 243, p + 22), this, kPriceId);
    m_volatility.Create("", kDecayStaticStyle, CRect(175, p + 25, 243, p + 47), this, kVolatilityId);

    const CSize glyph = DecayCommon::GlyphButtonSize();
    // Centres the reset button on the 47 pixels covered by both text lines, one pixel higher: a
    // glyph 16 pixels high starts at 33 + 15 - 1 = 47.
    const int top = p + (47 - glyph.cy) / 2 - 1;
    m_reset.Create("", WS_CHILD | WS_TABSTOP, CRect(252, top, 252 + glyph.cx, top + glyph.cy), this,
                   kResetId);
    m_reset.SetTooltip("Reset Underlying Price and Option IV to Current Value");
    // Created at the origin because its place depends on the rows; Layout moves it, and the dirty
    // flag set below makes sure that it does.
    m_add.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, glyph.cx, glyph.cy), this, kAddId);
    m_add.SetTooltip("Add Option");
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_priceLabel, &m_volatilityLabel, &m_price, &m_volatility,
                                                  &m_reset, &m_add})
        SetDecayFont(*wnd);
    m_layoutDirty = true;
    return 0;
}

// The window dies before the panel object may do so. Cutting both the panel's connections and
// those of the rows keeps later signals from working on windows that are being destroyed.
void OptionSelectionPanelDecay::OnDestroy()
{
    m_connections.clear();
    for (auto& row : m_rows)
        row->DisconnectSignals();
    CBufferedWnd::OnDestroy();
}

LRESULT OptionSelectionPanelDecay::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRetireMessage)
    {
        // Each retired row posts one message, but the first to arrive frees all rows waiting; the
        // later ones find an empty list and do nothing.
        DestroyRetired();
        return 0;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}

CBrush* OptionSelectionPanelDecay::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

BOOL OptionSelectionPanelDecay::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id == kAddId)
    {
        OnAddOption();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == kResetId)
    {
        if (m_resetReference)
            m_resetReference();
        return TRUE;
    }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

void OptionSelectionPanelDecay::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    Layout();
}

// Builds a row wired to the panel's relay signals but does not put it into m_rows; the caller does
// that before loading the chain, so that a change reported while loading is collected with the new
// row included. Without a panel window the row gets no window either.
std::shared_ptr<OptionSelectorDecay> OptionSelectionPanelDecay::CreateRow(COLORREF color, bool isCall)
{
    auto row = std::make_shared<OptionSelectorDecay>(
        m_rowReset, m_rowQuotes, m_rowChains, [this] { CollectSelections(); }, isCall,
        [this](OptionSelectorDecay* r) { RemoveRow(r); }, color);
    // The row takes the last price before its lists fill, for its first strike.
    if (m_quote != nullptr)
        row->OnUnderlyingQuote(m_quote);
    if (GetSafeHwnd())
        row->Create(
            nullptr, "OptionSelectorDecay", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
            CRect(0, 0, OptionSelectorDecay::GetPreferredWidth(false), OptionSelectorDecay::kRowHeight), this,
            1);
    m_layoutDirty = true;
    return row;
}

COLORREF OptionSelectionPanelDecay::NextFreeColor() const
{
    std::vector<COLORREF> used;
    for (const auto& row : m_rows)
        used.push_back(row->GetColor());
    return DecayCommon::FirstFreeColor(used);
}

// Passes what the rows show now, not m_selection, to the chooser. A strike of 0 in the result
// means there is nothing to propose, and OnAddOption then keeps what the row selected while
// loading.
DecayCommon::SelectedOption OptionSelectionPanelDecay::ChooseNextOption() const
{
    std::vector<DecayCommon::SelectedOption> current;
    for (const auto& row : m_rows)
        current.push_back(
            {row->GetSelectedExpiration(), row->GetSelectedStrike(), row->IsCallSelected(), row->GetColor()});
    const DecayOptionChoice choice = ChooseNextDecayOption(m_chain, current);
    return {choice.expiration, choice.strike, choice.isCall, NextFreeColor()};
}

void OptionSelectionPanelDecay::OnAddOption()
{
    if (m_rows.size() >= kMaxRows)
        return;
    const DecayCommon::SelectedOption next = ChooseNextOption();
    auto row = CreateRow(next.color, next.isCall);
    m_rows.push_back(row);
    row->SetOptionList(m_chain, m_quote);
    if (next.strike != 0.0)
    {
        row->SelectExpiration(next.expiration);
        row->SelectStrike(next.strike);
    }
    m_layoutDirty = true;
    UpdateButtons();
    CollectSelections();
    Layout();
}

// Silences and hides the row at once but frees it later, because the caller may be running inside
// one of the row's own handlers. Without a panel window no message is posted and the row waits for
// the destructor or a later DestroyRetired.
void OptionSelectionPanelDecay::RetireRow(std::shared_ptr<OptionSelectorDecay> row)
{
    row->DisconnectSignals();
    if (row->GetSafeHwnd())
        row->ShowWindow(SW_HIDE);
    m_retired.push_back(std::move(row));
    if (GetSafeHwnd())
        PostMessage(kRetireMessage);
}

void OptionSelectionPanelDecay::DestroyRetired()
{
    // The list is swapped out first, so a row retired while others are being destroyed lands in
    // the fresh m_retired and not in the vector being cleared.
    std::vector<std::shared_ptr<OptionSelectorDecay>> retired;
    retired.swap(m_retired);
    retired.clear();
}

void OptionSelectionPanelDecay::RemoveRow(OptionSelectorDecay* row)
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [row](const auto& entry) { return entry.get() == row; });
    // A row that is no longer in the list, for example one already retired, is ignored.
    if (found == m_rows.end())
        return;
    // This second reference keeps the row alive across the erase, which drops the one held by
    // m_rows.
    std::shared_ptr<OptionSelectorDecay> removed = *found;
    m_rows.erase(found);
    // The row's own button handler is running: it is destroyed after it returns.
    RetireRow(std::move(removed));
    m_layoutDirty = true;
    UpdateButtons();
    CollectSelections();
    Layout();
}

// m_selection is complete before the callback runs. If the view answers with the same list,
// ShowSelectedOptions finds it equal and stops, which breaks the loop between panel and view. The
// repaint is for the compact frame, which uses the first row's colour.
void OptionSelectionPanelDecay::CollectSelections()
{
    m_selection.clear();
    for (const auto& row : m_rows)
        m_selection.push_back(
            {row->GetSelectedExpiration(), row->GetSelectedStrike(), row->IsCallSelected(), row->GetColor()});
    if (m_setSelectedOptions)
        m_setSelectedOptions(m_selection, 0);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// The last row cannot be removed: with one row its button is disabled, with two or more all are
// enabled. "Add Option" is disabled at ten rows, the same limit that OnAddOption checks.
void OptionSelectionPanelDecay::UpdateButtons()
{
    for (const auto& row : m_rows)
        row->EnableRemove(m_rows.size() >= 2);
    if (m_add.GetSafeHwnd())
        m_add.EnableWindow(m_rows.size() < kMaxRows ? TRUE : FALSE);
}

void OptionSelectionPanelDecay::ShowSelectedOptions(const std::vector<DecayCommon::SelectedOption>& options)
{
    if (options == m_selection)
        return;
    m_selection = options;
    // Moving the pointers out leaves empty entries in m_rows, so the clear has to follow before
    // anything walks the rows again.
    for (auto& row : m_rows)
        RetireRow(std::move(row));
    m_rows.clear();
    for (std::size_t i = 0; i < m_selection.size(); ++i)
    {
        const DecayCommon::SelectedOption& option = m_selection[i];
        auto row = CreateRow(option.color, option.isCall);
        m_rows.push_back(row);
        row->SetOptionList(m_chain, m_quote);
        row->SelectExpiration(option.expiration);
        row->SelectStrike(option.strike);
        row->SetCompact(i == 0 && m_compact);
    }
    m_layoutDirty = true;
    UpdateButtons();
    Layout();
}

void OptionSelectionPanelDecay::SetReferenceValues(
    double price, const std::map<DecayCommon::OptionKey, double>& volatilities)
{
    if (!m_selection.empty())
    {
        const auto found = volatilities.find(DecayCommon::KeyOf(m_selection.front()));
        // The models need both values, so one missing value shows "N/A" for both: a price of
        // 101.50 with a volatility of DBL_MIN shows no price either. The test for a missing entry
        // must stay ahead of the read of found->second.
        const bool missing = price == DBL_MIN || found == volatilities.end() || found->second == DBL_MIN;
        if (m_price.GetSafeHwnd())
            m_price.SetWindowText(missing ? std::string("N/A") : DecayModelEdit::FormatPrice(price));
        if (m_volatility.GetSafeHwnd())
            m_volatility.SetWindowText(missing ? std::string("N/A")
                                               : DecayModelEdit::FormatVolatility(found->second));
    }
    // Looks up what each row shows at this moment. An option without an entry keeps its old text,
    // while an entry of DBL_MIN is passed on as unknown.
    for (const auto& row : m_rows)
    {
        const DecayCommon::OptionKey key{row->GetSelectedExpiration(), row->GetSelectedStrike(),
                                         row->IsCallSelected()};
        const auto found = volatilities.find(key);
        if (found != volatilities.end())
            row->SetVolatility(found->second);
    }
}

void OptionSelectionPanelDecay::SetUserModelsMode(bool on)
{
    m_compact = on;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        OptionSelectorDecay& row = *m_rows[i];
        if (i == 0)
        {
            // The first row is hidden while its controls change, so that no half-changed row is
            // painted; the other rows just disappear in user-models mode and come back after it.
            ShowDecayWindow(row, false);
            row.SetCompact(on);
            ShowDecayWindow(row, true);
        }
        else
            ShowDecayWindow(row, !on);
    }
    ShowDecayWindow(m_add, !on);
    for (CWnd* wnd :
         std::initializer_list<CWnd*>{&m_priceLabel, &m_volatilityLabel, &m_price, &m_volatility, &m_reset})
        ShowDecayWindow(*wnd, on);
    m_layoutDirty = true;
    Layout();
}

int OptionSelectionPanelDecay::GetPreferredWidth() const
{
    return OptionSelectorDecay::GetPreferredWidth(m_compact);
}

// With a glyph 16 pixels wide a row takes 469 + 3 = 472 pixels: a width of 1000 gives 2 rows. A
// width of 300 gives 0, raised to 1 because the callers divide by the result.
int OptionSelectionPanelDecay::RowsPerLine(int width) const
{
    return std::max(1, width / (GetPreferredWidth() + kRowGap));
}

int OptionSelectionPanelDecay::GetPreferredHeight(int width)
{
    if (m_compact)
        return kCompactHeight;
    if (m_rows.empty())
        return kLinePitch;
    if (m_layoutDirty)
        Layout();
    const int rows = static_cast<int>(m_rows.size());
    const int perLine = RowsPerLine(width);
    int lines = (rows + perLine - 1) / perLine;
    const int last = rows % perLine;
    // After a full last line the Add button needs room to the right or a line of its own. With 472
    // pixels a row and a 16-pixel glyph, two rows in a width of 950 need 960, so the height
    // becomes two lines, 66 pixels. Layout places the button by the same test; both must change
    // together.
    if (last == 0 && width < perLine * (GetPreferredWidth() + kRowGap) + DecayCommon::GlyphButtonSize().cx)
        ++lines;
    return lines * kLinePitch;
}

void OptionSelectionPanelDecay::Layout()
{
    if (!GetSafeHwnd())
        return;
    const int w = GetPreferredWidth();
    // The compact form has one fixed arrangement. It returns without calling m_relayout and leaves
    // the dirty flag set, so the rows are placed anew on the first Layout after the mode ends.
    if (m_compact)
    {
        if (!m_rows.empty() && m_rows.front()->GetSafeHwnd())
            m_rows.front()->MoveWindow(0, 0, w, OptionSelectorDecay::kRowHeight);
        return;
    }
    CRect client;
    GetClientRect(&client);
    const int rows = static_cast<int>(m_rows.size());
    const int perLine = RowsPerLine(client.Width());
    const int lines = (rows + perLine - 1) / perLine;
    const int last = rows % perLine;
    bool moved = false;
    // A change in the number of rows sets the dirty flag. With the number unchanged, equal values
    // of lines and last mean equal positions: for several lines they determine perLine, and a
    // single line looks the same for any perLine.
    if (m_layoutDirty || lines != m_lines || last != m_lastLineRows)
    {
        for (int k = 0; k < rows; ++k)
            if (m_rows[static_cast<std::size_t>(k)]->GetSafeHwnd())
                m_rows[static_cast<std::size_t>(k)]->MoveWindow((w + kRowGap) * (k % perLine),
                                                                kLinePitch * (k / perLine), w,
                                                                OptionSelectorDecay::kRowHeight);
        m_lines = lines;
        m_lastLineRows = last;
        moved = true;
    }
    const CSize glyph = DecayCommon::GlyphButtonSize();
    const int m = (kLinePitch - glyph.cy) / 2 - 1;
    CPoint at;
    // Three cases: no rows, a full last line without room beside it, and the slot after the last
    // row. Three rows at two per line leave last = 1, so the button goes to x = 472 in the second
    // line for rows of 469 pixels.
    if (rows == 0)
        at = CPoint(3, m);
    else if (last == 0 && client.Width() < perLine * (w + kRowGap) + glyph.cx)
        at = CPoint(3, kLinePitch * lines + m);
    else
        at = CPoint((w + kRowGap) * (last != 0 ? last : perLine), kLinePitch * (lines - 1) + m);
    const CRect addRect(at, glyph);
    if (!m_layoutDirty && addRect == m_addRect && !moved)
        return;
    if (m_add.GetSafeHwnd())
        m_add.MoveWindow(addRect);
    m_addRect = addRect;
    // Cleared before the callback, because the owner may resize the panel or ask for its height
    // there and so enter Layout again; that call then finds nothing changed and the recursion
    // ends.
    m_layoutDirty = false;
    if (m_relayout)
        m_relayout();
}

void OptionSelectionPanelDecay::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(0));
    if (m_compact && !m_rows.empty())
    {
        CPen pen(PS_SOLID, 1, m_rows.front()->GetColor());
        CPen* oldPen = dc->SelectObject(&pen);
        // The empty brush makes Rectangle draw the outline alone and keeps the ground painted
        // above.
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(&client);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    }
}

std::string OptionSelectionPanelDecay::GetPriceText() const
{
    return DecayWindowText(m_price);
}

std::string OptionSelectionPanelDecay::GetVolatilityText() const
{
    return DecayWindowText(m_volatility);
}
