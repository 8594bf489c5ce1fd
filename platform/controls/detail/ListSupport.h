#pragma once
// Messages private to the list box, its check-list form and the combo box
// whose drop list is a list box. Included only by platform .cpp files.

#include "platform/base/Messages.h"

namespace ctl_detail
{
// Check boxes in front of the items (the check list box): wParam TRUE turns them on.
constexpr UINT kLbEnableChecks = 0xBFE0;
// wParam the index, lParam the state (BST_*); LB_ERR for a bad index.
constexpr UINT kLbSetCheck = 0xBFE1;
// wParam the index; the state, or LB_ERR.
constexpr UINT kLbGetCheck = 0xBFE2;
// Sent by a drop list to its combo: wParam the item, lParam TRUE when the
// choice ends the drop (click, Enter), FALSE when only the selection moved.
constexpr UINT kCbListSelect = 0xBFE3;
// Sent by a drop list to its combo: close without choosing.
constexpr UINT kCbListCancel = 0xBFE4;
// Asks a combo whether its list is dropped (the list's capture loss closes it).
constexpr UINT kCbIsDropped = 0xBFE5;
} // namespace ctl_detail
