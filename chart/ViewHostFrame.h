#pragma once
// What the frames that host one view share, over the caption drawing of
// CMXChromeWindow: the owned view, the link-group menu under the caption's
// group button, and the caption commands that follow the view's link group
// and toggle. UI thread only.

#include "chart/BaseChartWnd.h"
#include "chart/LockMenu.h"
#include "platform/menus/CmdUI.h"
#include "ui/theme/ChromeWindow.h"
#include "ui/theme/VisualManager.h"

#include <memory>

template <class Base> class CViewHostFrame : public CMXChromeWindow<Base>
{
public:
    using CMXChromeWindow<Base>::CMXChromeWindow;

    static constexpr UINT kFirstGroupCommand = CLockMenu::kFrameCommandBase;                  // "Not Grouped"
    static constexpr UINT kLastGroupCommand = kFirstGroupCommand + CLockMenu::kItemCount - 1; // "All Groups"

    CBaseChartWnd* GetView() const { return m_view.get(); }

    // The user chose `command` (base + channel + 1) from the link-group menu.
    void OnLinkGroupChosen(UINT command)
    {
        if (m_view == nullptr || command < kFirstGroupCommand || command > kLastGroupCommand)
            return;
        this->m_caption.group = static_cast<int>(command - kFirstGroupCommand);
        m_view->SetLinkChannel(CLockMenu::ChannelOfCommand(command, kFirstGroupCommand));
        this->Invalidate(FALSE);
    }

protected:
    // The link-group menu's commands are always enabled: true when `id` is
    // one of them and this is its update.
    static bool EnableGroupCommand(UINT id, int code, void* extra)
    {
        if (code != CN_UPDATE_COMMAND_UI || id < kFirstGroupCommand || id > kLastGroupCommand)
            return false;
        if (extra != nullptr)
            static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return true;
    }

    static bool IsCaptionCommand(UINT id)
    {
        return id == static_cast<UINT>(ID_CAPTION_LINK_GROUP) || id == ID_FRAME_SHOW_LINK_GROUP ||
               id == static_cast<UINT>(ID_CAPTION_TOGGLE) || id == ID_FRAME_SHOW_TOGGLE;
    }

    // Runs a caption command on the view: the link-group menu, the caption
    // reading the view's group or toggle, the toggle flipped. Nothing
    // without a view or for another command.
    void RunCaptionCommand(UINT id)
    {
        if (m_view == nullptr)
            return;
        CMXCaptionButtons& caption = this->m_caption;
        if (id == static_cast<UINT>(ID_CAPTION_LINK_GROUP))
        {
            ShowLinkGroupMenu();
            return;
        }
        if (id == ID_FRAME_SHOW_LINK_GROUP)
            caption.group = m_view->GetLinkChannel() + 1;
        else if (id == static_cast<UINT>(ID_CAPTION_TOGGLE))
        {
            caption.toggle = caption.toggle != 0 ? 0 : 1;
            m_view->SetCaptionToggle(caption.toggle != 0);
        }
        else if (id == ID_FRAME_SHOW_TOGGLE)
            caption.toggle = m_view->GetCaptionToggle() ? 1 : 0;
        else
            return;
        this->Invalidate(FALSE);
    }

    std::unique_ptr<CBaseChartWnd> m_view;

private:
    void ShowLinkGroupMenu()
    {
        m_view->OnBeforeLinkMenu();
        CRect button;
        if (!GetMXVisualManager()->GetCaptionButtonRect(this, this->m_caption, &button,
                                                        ID_CAPTION_LINK_GROUP))
            return;
        this->ClientToScreen(&button);
        CLockMenu menu;
        if (!menu.Build(kFirstGroupCommand, m_view->GetLinkChannel()))
            return;
        const UINT chosen = static_cast<UINT>(
            menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, button.left, button.bottom, this));
        // The menu's loop may have run this frame's destruction.
        if (chosen != 0 && this->GetSafeHwnd() != nullptr)
            OnLinkGroupChosen(chosen);
    }
};
