// The risk graph view's spread editor: opened over one of its spread tables,
// its result handed to the table and the view, and the view's controls held
// disabled while it is open.
#include "views/riskgraph/RiskGraphView.h"

#include "core/data/OptionTable.h"
#include "platform/base/UiThread.h"
#include "views/riskgraph/RiskGraphChildren.h"

#include <initializer_list>

namespace riskgraph_editing
{
// Compares the active flag, the color and the legs; a difference in any other field doesn't count.
bool SameSpread(const OptionSpreadData& a, const OptionSpreadData& b)
{
    return a.active == b.active && a.color == b.color && LegsEqual(a.spread.legs, b.spread.legs);
}

// Accepts null and windows not yet created or already destroyed, so callers can pass every control
// without checking.
void EnableIf(CWnd* wnd, bool enable)
{
    if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
        wnd->EnableWindow(enable ? TRUE : FALSE);
}

// Closes an editor from inside its own button handler: hidden now, destroyed once the handler returned.
void CloseEditorLater(std::shared_ptr<DlgEditSpread> editor)
{
    if (!editor)
        return;
    if (editor->GetSafeHwnd() != nullptr)
        editor->ShowWindow(SW_HIDE);
    // The task holds its own share of the editor, so the object outlives the handler that is still
    // running in it, even though the view has given up its pointer.
    PostToUiThread(
        [editor]
        {
            // The handle is tested again because the window may have been destroyed before the
            // task ran.
            if (editor->GetSafeHwnd() != nullptr)
                editor->DestroyWindow();
        });
}
} // namespace riskgraph_editing

// The editor is created as a child of this view, so the view needs a window of its own first.
void RiskGraphView::EditSpread(SpreadWnd* table, OptionSpreadData spread)
{
    if (!m_children || table == nullptr || GetSafeHwnd() == nullptr)
        return;
    RiskGraphChildren& c = *m_children;
    // One editor at a time: a second request replaces the first.
    riskgraph_editing::CloseEditorLater(std::move(c.spreadEditor));
    // Kept so that OnSpreadEdited knows which table receives the result.
    c.editedSpreadWnd = table;
    EnableControls(false);

    CSnapshot* quote = m_underlyingQuote.load();
    COptionList* list = m_feed.GetOptionList();
    // The shared copy keeps the chain alive while the editor is constructed; with no chain an
    // empty table takes its place.
    const std::shared_ptr<const COptionTable> chain = m_feed.GetChainCopy();
    const COptionTable none;
    const COptionTable& options = chain ? *chain : none;
    // Both callbacks hold a bare this and are valid only as long as the view exists.
    auto onResult = [this](const OptionSpreadData& result, bool ok) { OnSpreadEdited(result, ok); };
    auto builder = [this](int type) { return MakeSpreadOfType(type); };
    // The choice goes by content and not by table: a spread equal to the first one gets the plain
    // editor, any other gets the one that can also copy the primary spread.
    const bool primary =
        !m_chart.m_spreads.empty() && riskgraph_editing::SameSpread(spread, m_chart.m_spreads.front());
    if (primary)
        c.spreadEditor = std::make_shared<DlgEditSpread>(this, quote, list, options, m_feed.GetOptionIndex(),
                                                         snapshotSignal, optionListSignal, onResult, builder);
    else
        c.spreadEditor = std::make_shared<DlgEditSpreadCopy>(
            this, quote, list, options, m_feed.GetOptionIndex(), snapshotSignal, optionListSignal, onResult,
            builder, [this](int) { return CopyPrimarySpread(false); });

    CRect tableRect;
    table->GetWindowRect(&tableRect);
    ScreenToClient(&tableRect);
    // The editor opens to the right of the table's content. With the table at 10 and a content
    // width of 300, its left edge is at 310 in client coordinates.
    const CPoint topLeft(tableRect.left + SpreadWnd::GetContentWidth(false), tableRect.top);
    if (!c.spreadEditor->CreateEditor(this, topLeft, WS_EX_COMPOSITED))
    {
        // Undoes the steps above, otherwise the view would stay disabled with no editor to end it.
        c.spreadEditor.reset();
        c.editedSpreadWnd = nullptr;
        EnableControls(true);
        return;
    }
    c.spreadEditor->SetSpread(spread);
    c.spreadEditor->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    c.spreadEditor->SetFocus();
    CRect client;
    GetClientRect(&client);
    // The view is laid out again now that the editor is open.
    Layout(client.Width(), client.Height());
}

void RiskGraphView::OnSpreadEdited(const OptionSpreadData& spread, bool ok)
{
    if (!m_children)
        return;
    RiskGraphChildren& c = *m_children;
    SpreadWnd* table = c.editedSpreadWnd;
    // When ok is false the table and the view's data stay untouched, and only the closing steps
    // below run.
    if (ok && table != nullptr)
    {
        table->SetSpread(spread);
        // A compare table feeds the comparison, which is worked out again from the panel's present
        // criteria.
        if (dynamic_cast<CompareSpread*>(table) != nullptr && c.comparePanel)
            OnCompareCriteria(c.comparePanel->GetCompareCriteria());
        else
            ApplyPrimarySpread(spread);
    }
    EnableControls(true);
    c.editedSpreadWnd = nullptr;
    // The move empties the view's pointer at once, so no editor counts as open while the old
    // window waits to be destroyed.
    riskgraph_editing::CloseEditorLater(std::move(c.spreadEditor));
    if (GetSafeHwnd() != nullptr)
    {
        // Erased and painted right away, so the area the editor covered doesn't linger on screen.
        Invalidate(TRUE);
        UpdateWindow();
    }
}

void RiskGraphView::EnableControls(bool enable)
{
    if (!m_children)
        return;
    RiskGraphChildren& c = *m_children;
    using riskgraph_editing::EnableIf;
    // The editor is not in the list and so stays usable while the rest is disabled. Entries taken
    // with get() may be null, which EnableIf allows. A new control has to be added here, or it
    // would still react during editing.
    for (CWnd* wnd : std::initializer_list<CWnd*>{
             c.header.get(),       c.spreadSummary.get(), c.profitPanel.get(),    c.spreadWnd.get(),
             c.comparePanel.get(), &c.repairPanel,        c.plotLinesPanel.get(), &c.plotLinesSummary,
             &c.spreadToggle,      &c.plotLinesToggle,    &c.profitToggle,        &c.panelLessButton,
             &c.panelMoreButton,   c.buttonHolder.get(),  &c.showChartButton,     &c.resetButton,
             &c.zoomInButton,      &c.zoomOutButton,      &c.singleButton,        &c.compareButton,
             &c.repairButton,      &c.plotPane,           &c.underlyingPricePane, &c.priceScalePane,
             &c.horzPricePane,     &c.greekPane,          &c.studyScalePane})
        EnableIf(wnd, enable);
}
