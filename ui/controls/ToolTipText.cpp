/*
 * Reads and answers tool tip text requests in their ANSI and wide forms, whose structures differ
 * behind a common header, so the notification code decides every cast.
 */
#include "ui/controls/ToolTipText.h"

#include "platform/window/Wnd.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tooltip_text
{
template <typename Info> void Fill(Info& info, const char* text)
{
    const std::size_t n = std::min(std::strlen(text), std::size(info.szText) - 1);
    // For a wide request each char is widened by itself, which is right for ASCII only.
    std::copy(text, text + n, info.szText);
    info.szText[n] = 0;
    info.lpszText = info.szText;
}
} // namespace tooltip_text

int ToolTipRequestId(const NMHDR* header)
{
    if (header == nullptr || (header->code != TTN_NEEDTEXT && header->code != TTN_NEEDTEXTW))
        return -1;
    const UINT flags = header->code == TTN_NEEDTEXT ? reinterpret_cast<const NMTTDISPINFO*>(header)->uFlags
                                                    : reinterpret_cast<const NMTTDISPINFOW*>(header)->uFlags;
    // With TTF_IDISHWND set, idFrom holds a window handle, not an id.
    if ((flags & TTF_IDISHWND) == 0)
        return static_cast<int>(header->idFrom);
    CWnd* tool = CWnd::FromHandle(reinterpret_cast<HWND>(header->idFrom));
    return tool != nullptr ? tool->GetDlgCtrlID() : -1;
}

void AnswerToolTipText(NMHDR* header, const char* text)
{
    if (header->code == TTN_NEEDTEXT)
        tooltip_text::Fill(*reinterpret_cast<NMTTDISPINFO*>(header), text);
    else
        tooltip_text::Fill(*reinterpret_cast<NMTTDISPINFOW*>(header), text);
}
