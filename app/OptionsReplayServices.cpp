/*
 * Registers two callbacks with the replay studies: a lambda that forwards to
 * BuildStrategyForSymbol, and OpenEditor, which creates and shows a DlgEditSpread. The caller gets
 * one shared pointer to the window, and releasing the last copy destroys the window, the editor
 * and its signals together.
 */
#include "app/OptionsReplayServices.h"

#include "studies/optionsvolume/ReplayServices.h"
#include "trading/StrategyLegs.h"
#include "views/spreadselect/spreadwidgets/DlgEditSpread.h"

namespace replayinstall
{
// The editor with the two signals it listens to; the replay never raises them.
struct EditorHolder
{
    SpreadQuoteSignal quoteSignal;
    SpreadOptionListSignal optionListSignal;
    // Declared after the signals so that it is destroyed before them; the editor was constructed
    // with both.
    std::unique_ptr<DlgEditSpread> editor;

    ~EditorHolder()
    {
        if (editor && editor->GetSafeHwnd() != nullptr)
            editor->DestroyWindow();
    }
};

std::shared_ptr<CWnd> OpenEditor(const ReplaySpreadEditorArgs& args)
{
    if (args.parent == nullptr || args.table == nullptr)
        return nullptr;
    auto holder = std::make_shared<EditorHolder>();
    holder->editor = std::make_unique<DlgEditSpread>(
        args.parent, args.quote, args.optionList, *args.table, args.index, holder->quoteSignal,
        holder->optionListSignal, args.onClose, args.spreadOfType);
    if (!holder->editor->CreateEditor(args.parent, args.topLeft))
        return nullptr;
    // SWP_NOSIZE makes the call ignore the 0 and 100, so only position and visibility change.
    holder->editor->SetWindowPos(&CWnd::wndTop, args.topLeft.x, args.topLeft.y, 0, 100,
                                 SWP_SHOWWINDOW | SWP_NOSIZE);
    holder->editor->SetSpread(args.spread);
    holder->editor->RecalcLayout();
    DlgEditSpread* window = holder->editor.get();
    // The aliasing constructor points at the window but shares ownership of the holder.
    return std::shared_ptr<CWnd>(holder, window);
}
} // namespace replayinstall

void InstallOptionsReplayServices()
{
    SetReplayStrategyBuilder(
        [](const CBitArray& strategies, const OptionListIndexed& chain, double price, int strikeRange,
           std::vector<OptionSpread>& out, std::int32_t asOf)
        { BuildStrategyForSymbol(strategies, chain, price, strikeRange, out, 1, asOf); });
    SetReplaySpreadEditorFactory(&replayinstall::OpenEditor);
}
