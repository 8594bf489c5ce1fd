#pragma once
// Helpers shared by the spread select tests.

#include "core/util/BitArray.h"
#include "platform/base/UiThread.h"
#include "platform/window/Wnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace spreadselect_test
{
inline std::set<int> TypesOf(const CBitArray& bits)
{
    std::set<int> types;
    for (int bit = 0; bit < bits.GetBitCount(); ++bit)
        if (bits.TestBit(bit))
            types.insert(bit);
    return types;
}

// Runs `act` on the next modal dialog that shows a control `probeId` (found
// as the parent of the focused control), once it shows.
inline void WhenDialogShown(int probeId, std::function<void(CWnd&)> act, int attempts = 2000)
{
    PostToUiThread(
        [probeId, act, attempts]
        {
            CWnd* focus = CWnd::GetFocus();
            CWnd* dialog = focus != nullptr ? focus->GetParent() : nullptr;
            if (dialog != nullptr && dialog->GetDlgItem(probeId) != nullptr)
                act(*dialog);
            else if (attempts > 0)
                WhenDialogShown(probeId, act, attempts - 1);
            else
                ADD_FAILURE() << "no dialog with control " << probeId << " showed";
        });
}
} // namespace spreadselect_test
