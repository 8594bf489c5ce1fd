#pragma once
// A fixture for modal dialogs run with a user at the keyboard: a parent
// window, the refusals of the data exchange and the texts of message boxes
// recorded instead of shown, and ways to act while a dialog shows.

#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/window/Application.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace chart_test
{
class ModalDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        SetDataExchangeMessageHook([this](const std::string& message) { refusals.push_back(message); });
        previousBoxHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                boxes.push_back(text);
                return IDOK;
            });
    }
    void TearDown() override
    {
        SetMessageBoxHook(previousBoxHook);
        SetDataExchangeMessageHook(nullptr);
        parent.DestroyWindow();
    }

    static void Click(CWnd& dialog, int id)
    {
        uitest::SendClick(dialog.GetDlgItem(id), MK_LBUTTON, CPoint(3, 3));
    }
    // Runs `during` once the modal loop runs; it must end the dialog.
    static void WhileShown(std::function<void()> during) { PostToUiThread(std::move(during)); }
    static int RunShown(CDialog& dialog, std::function<void()> during)
    {
        WhileShown(std::move(during));
        return static_cast<int>(dialog.DoModal());
    }
    // Types `edits` into the shown dialog and presses OK. A dialog that
    // refuses says why (a refusal or a message box) and stays open; Cancel
    // then ends it. True when it stayed open.
    bool OkStaysOpen(CDialog& dialog, std::vector<std::pair<int, std::string>> edits, int& result)
    {
        bool stayed = false;
        result = RunShown(dialog,
                          [&]
                          {
                              for (const auto& [id, text] : edits)
                                  dialog.SetDlgItemText(id, text.c_str());
                              const size_t said = refusals.size() + boxes.size();
                              Click(dialog, IDOK);
                              stayed = refusals.size() + boxes.size() > said;
                              if (stayed)
                                  Click(dialog, IDCANCEL);
                          });
        return stayed;
    }

    CWnd parent;
    std::vector<std::string> refusals;
    std::vector<std::string> boxes;
    MessageBoxHook previousBoxHook;
};
} // namespace chart_test
