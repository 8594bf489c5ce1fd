#pragma once
// Icons: the system's stock pictures (the message-box icons and the
// application icon), 32 x 32 pixels with alpha.

#include "platform/base/Types.h"

class CDC;
struct HICON__;
using HICON = HICON__*;

constexpr UINT IDI_APPLICATION = 32512;
constexpr UINT IDI_HAND = 32513;
constexpr UINT IDI_QUESTION = 32514;
constexpr UINT IDI_EXCLAMATION = 32515;
constexpr UINT IDI_ASTERISK = 32516;
constexpr UINT IDI_ERROR = IDI_HAND;
constexpr UINT IDI_WARNING = IDI_EXCLAMATION;
constexpr UINT IDI_INFORMATION = IDI_ASTERISK;

// The stock icon `id` without an instance; null for other ids and for
// program icons (an instance given). Stock icons live for the process.
HICON LoadIcon(const void* instance, UINT id);
// Draws the icon with its top-left corner at (x, y); FALSE for a null icon.
BOOL DrawIcon(CDC* dc, int x, int y, HICON icon);
// The icon's size, or (0, 0) for a null icon.
CSize GetIconSize(HICON icon);
