#pragma once
// The caption buttons of a window that draws its own frame: laid out from the
// right edge of the caption band, drawn from the visual manager's caption
// pictures, with the hover and press state the window's mouse handling keeps.

#include "platform/base/Types.h"

#include <cstdint>
#include <vector>

// Commands of the caption buttons besides the system ones.
constexpr int ID_CAPTION_TOGGLE = 34572;     // the view's own on/off switch
constexpr int ID_CAPTION_FLOAT = 34498;      // move the view to a floating frame
constexpr int ID_CAPTION_DOCK = 34499;       // move it back into the MDI area
constexpr int ID_CAPTION_LINK_GROUP = 34562; // the link-group menu

struct CMXCaptionButton
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t command = 0;
    BYTE postsSystemCommand = 0; // 1: posted as WM_SYSCOMMAND, 0: as WM_COMMAND
    BYTE gapBefore = 0;          // stands a frame width further left than the previous one
    BYTE visible = 1;
};

struct CMXCaptionButtons
{
    std::vector<CMXCaptionButton> entries;
    std::int32_t hovered = -1;
    std::int32_t pressed = -1;
    bool tracking = false; // a mouse-leave notification has been asked for
    std::int32_t group = 0;
    std::int32_t toggle = 0;
};
