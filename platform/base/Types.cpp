#include "platform/base/Types.h"

// The vocabulary is header-only; this unit keeps the library non-empty
// while the rest of the layer is spread over its own files.
static_assert(RGB(1, 2, 3) == 0x00030201u, "COLORREF is 0x00BBGGRR");
