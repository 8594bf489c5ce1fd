// A number a drawing tool's dialog takes comes back unchanged after a save and a
// load: for every typed field of every tool type's dialog, the largest and the
// smallest of a ladder of values that the dialog accepts are typed, the tool's
// defaults are written and read by a fresh program, and the dialog of the tool
// read back shows the same number. A load that holds a stored value to a
// narrower range than the dialog's changes the user's drawing at every reload.
#include "chart/tools/ComputedLineTools.h"
#include "chart/tools/FibonacciLines.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/StraightLines.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/chart/TypedNumberEdits.h"
#include "tests/core/FlexiStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tooldialogroundtrip_test
{
// From the largest to the smallest: the first one a field takes is its largest, the
// last one its smallest.
const char* const kLadder[] = {"1000000", "10000", "1000", "100",    "20",      "1",
                               "0",       "-1",    "-100", "-10000", "-1000000"};

std::unique_ptr<LineStudyPrototypes> MakePrototypes()
{
    auto prototypes = std::make_unique<LineStudyPrototypes>();
    RegisterStraightLineTools(*prototypes);
    RegisterFibonacciTools(*prototypes);
    RegisterComputedLineTools(*prototypes);
    return prototypes;
}

class ToolDialogRoundTrip : public chart_test::ModalDialogTest
{
protected:
    // Runs `act` on the dialog that the next modal loop shows, found through the
    // keyboard focus; `act` must end it.
    static void OnNextDialog(std::function<void(CDialog&)> act, int attempts = 200)
    {
        PostToUiThread(
            [act, attempts]
            {
                CWnd* wnd = CWnd::GetFocus();
                while (wnd != nullptr && dynamic_cast<CDialog*>(wnd) == nullptr)
                    wnd = wnd->GetParent();
                if (wnd != nullptr)
                    act(*static_cast<CDialog*>(wnd));
                else if (attempts > 0)
                    OnNextDialog(act, attempts - 1);
            });
    }

    // The typed fields of a type's defaults dialog.
    std::vector<int> TypedFields(int typeId)
    {
        std::vector<int> fields;
        auto prototypes = MakePrototypes();
        OnNextDialog(
            [&fields](CDialog& dialog)
            {
                for (CWnd* child : dialog.GetChildren())
                    if (typed_numbers::TakesTypedText(*child) && child->IsWindowEnabled() &&
                        child->GetDlgCtrlID() > 0)
                        fields.push_back(child->GetDlgCtrlID());
                Click(dialog, IDCANCEL);
            });
        prototypes->EditDefaults(typeId, &parent);
        return fields;
    }

    // Types `text` into the field of a type's defaults dialog and presses OK; the
    // prototypes with the dialog's result when the dialog took it, else null.
    std::unique_ptr<LineStudyPrototypes> Typed(int typeId, int field, const char* text)
    {
        auto prototypes = MakePrototypes();
        bool taken = false;
        OnNextDialog(
            [&](CDialog& dialog)
            {
                dialog.SetDlgItemText(field, text);
                const std::size_t said = refusals.size() + boxes.size();
                Click(dialog, IDOK);
                taken = refusals.size() + boxes.size() == said;
                if (!taken)
                    Click(dialog, IDCANCEL);
            });
        prototypes->EditDefaults(typeId, &parent);
        return taken ? std::move(prototypes) : nullptr;
    }

    // What the field shows for the type's prototype of `prototypes`.
    std::string Shown(LineStudyPrototypes& prototypes, int typeId, int field)
    {
        std::string text;
        OnNextDialog(
            [&](CDialog& dialog)
            {
                dialog.GetDlgItemText(field, text);
                Click(dialog, IDCANCEL);
            });
        prototypes.EditDefaults(typeId, &parent);
        return text;
    }

    // The prototypes written to a defaults file and read by a fresh program.
    std::unique_ptr<LineStudyPrototypes> SavedAndRead(LineStudyPrototypes& prototypes)
    {
        const std::string path = folder.File("LineDefaults.cfg");
        prototypes.defaultsChanged = true;
        EXPECT_TRUE(prototypes.SaveDefaults(path));
        auto read = MakePrototypes();
        EXPECT_TRUE(read->LoadDefaults(path));
        return read;
    }

    flexi_test::TempFolder folder;
};

TEST_F(ToolDialogRoundTrip, EveryNumberATypedFieldTakesComesBackAfterASaveAndALoad)
{
    int checked = 0;
    for (const int typeId : kLineDefaultsOrder)
    {
        // A profit line exists only while it is drawn: nothing of it is stored.
        if (typeId == line_tool::kProfitLine)
            continue;
        for (const int field : TypedFields(typeId))
            for (const bool largest : {true, false})
            {
                std::unique_ptr<LineStudyPrototypes> typed;
                const char* value = nullptr;
                for (std::size_t k = 0; k < std::size(kLadder) && typed == nullptr; ++k)
                {
                    value = kLadder[largest ? k : std::size(kLadder) - 1 - k];
                    typed = Typed(typeId, field, value);
                }
                if (typed == nullptr)
                    continue;
                SCOPED_TRACE("tool " + std::to_string(typeId) + " field " + std::to_string(field) +
                             " typed " + value);
                const std::string shown = Shown(*typed, typeId, field);
                std::unique_ptr<LineStudyPrototypes> read = SavedAndRead(*typed);
                const std::string back = Shown(*read, typeId, field);
                EXPECT_EQ(std::strtod(back.c_str(), nullptr), std::strtod(shown.c_str(), nullptr))
                    << "shown \"" << shown << "\" before the save, \"" << back << "\" after";
                ++checked;
            }
    }
    EXPECT_GT(checked, 40);
}
} // namespace tooldialogroundtrip_test
