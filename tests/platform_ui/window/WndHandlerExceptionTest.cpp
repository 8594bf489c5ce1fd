// An exception that escapes a message handler is caught by the dispatch,
// reported once, and the program runs on.

#include "platform/window/HandlerExceptions.h"
#include "platform/window/Wnd.h"

#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace wndhandlerexception_tests
{
using wndtest::CreateTopLevel;

constexpr UINT kThrowError = WM_APP + 10;
constexpr UINT kThrowOther = WM_APP + 11;
constexpr UINT kSendToOther = WM_APP + 12;
constexpr UINT kPlain = WM_APP + 13;
constexpr UINT kSendThenDefault = WM_APP + 14;

struct Report
{
    UINT message;
    std::string what;
};
// Shared by all tests of the fixture, so SetUp empties it before each one.
std::vector<Report> g_reports;

// Has the signature of a reporter; the text is copied into a string, so a report stays readable
// after the exception object is gone.
void Record(UINT message, const char* what)
{
    g_reports.push_back({message, what});
}

class CThrowingWnd : public CWnd
{
public:
    CWnd* m_other = nullptr;
    // Must be set before the window is created, as it is read while WM_CREATE is handled.
    bool m_throwOnCreate = false;
    int m_plain = 0;
    std::vector<std::pair<UINT, WPARAM>> m_defaults; // the program's messages Default() passed on

    // Each program message takes one path: throw, send to another window whose handler throws, or
    // answer. WM_CREATE that does not throw leaves the switch and gets the base handling like any
    // other message.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message)
        {
        case WM_CREATE:
            if (m_throwOnCreate)
                throw std::runtime_error("no resources");
            break;
        case kThrowError:
            throw std::runtime_error("cannot value the option");
        case kThrowOther:
            // An int is no std::exception, so this reaches the dispatch only if it catches
            // exceptions of other types too.
            throw 42;
        case kSendToOther:
            // The exception stays in the inner dispatch; this handler goes on.
            m_other->SendMessage(kThrowError);
            return 7;
        case kPlain:
            // Returns the new count, so the first kPlain after a throw answers 1.
            return ++m_plain;
        case kSendThenDefault:
            m_other->SendMessage(kThrowError);
            // Default() takes no arguments and must find the message being handled by itself. The
            // throw in the inner dispatch has to leave kSendThenDefault as the current one here.
            return Default();
        default:
            break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // System messages keep their normal handling, so that creating and destroying the window
        // work; only messages from WM_APP up are recorded.
        if (message < WM_APP)
            return CWnd::DefWindowProc(message, wParam, lParam);
        m_defaults.emplace_back(message, wParam);
        // The sum proves that both parameters came through: 5 and 6 give 11.
        return static_cast<LRESULT>(wParam) + lParam;
    }
};

class WndHandlerExceptionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_reports.clear();
        // Keeps the reporter that was installed before, so that TearDown can put it back.
        previous = SetHandlerExceptionReporter(Record);
    }
    void TearDown() override { SetHandlerExceptionReporter(previous); }

    HandlerExceptionReporter previous = nullptr;
};

TEST_F(WndHandlerExceptionTest, SentMessagesReportOnceAndGiveZero)
{
    CThrowingWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 10, 10), WS_POPUP));
    EXPECT_EQ(w.SendMessage(kThrowError), 0);
    EXPECT_EQ(w.SendMessage(kThrowOther), 0);
    EXPECT_EQ(w.SendMessage(kPlain), 1); // the window still works

    CThrowingWnd outer;
    ASSERT_TRUE(CreateTopLevel(outer, CRect(0, 0, 10, 10), WS_POPUP));
    outer.m_other = &w;
    // The 7 is returned after the nested send, so it shows that the outer handler ran to its end.
    EXPECT_EQ(outer.SendMessage(kSendToOther), 7);

    // Two direct throws and one through outer make three; a further report from the outer dispatch
    // would make four.
    ASSERT_EQ(g_reports.size(), 3u);
    EXPECT_EQ(g_reports[0].message, kThrowError);
    EXPECT_EQ(g_reports[0].what, "cannot value the option");
    // Only the message is compared, since a thrown int carries no text.
    EXPECT_EQ(g_reports[1].message, kThrowOther);
    EXPECT_EQ(g_reports[2].message, kThrowError);
    outer.DestroyWindow();
    w.DestroyWindow();
}

TEST_F(WndHandlerExceptionTest, AfterAnInnerHandlerThrowsDefaultServesTheOuterMessage)
{
    CThrowingWnd inner;
    CThrowingWnd outer;
    ASSERT_TRUE(CreateTopLevel(inner, CRect(0, 0, 10, 10), WS_POPUP));
    ASSERT_TRUE(CreateTopLevel(outer, CRect(0, 0, 10, 10), WS_POPUP));
    outer.m_other = &inner;
    EXPECT_EQ(outer.SendMessage(kSendThenDefault, 5, 6), 11);
    ASSERT_EQ(outer.m_defaults.size(), 1u);
    // One entry with the outer message and its own wParam: the inner kThrowError was not passed on
    // in its place.
    EXPECT_EQ(outer.m_defaults[0], std::make_pair(kSendThenDefault, WPARAM{5}));
    // Once the message is served no handler is running: Default() has nothing to pass on.
    EXPECT_EQ(outer.Default(), 0);
    EXPECT_EQ(outer.m_defaults.size(), 1u);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].message, kThrowError);
    outer.DestroyWindow();
    inner.DestroyWindow();
}

TEST_F(WndHandlerExceptionTest, PostedMessagesReportOnceAndTheLoopGoesOn)
{
    CThrowingWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 10, 10), WS_POPUP));
    ASSERT_TRUE(w.PostMessage(kThrowError));
    ASSERT_TRUE(w.PostMessage(kPlain));
    // kPlain was queued behind the throwing message, so a count of 1 means the loop outlived the
    // exception.
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.m_plain == 1; }));
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].message, kThrowError);
    w.DestroyWindow();
}

TEST_F(WndHandlerExceptionTest, ACreateHandlerThatThrowsCreatesNoWindow)
{
    CThrowingWnd w;
    w.m_throwOnCreate = true;
    // The throw ends in a failed creation with no handle left on the object, and it is still
    // reported once, under WM_CREATE.
    EXPECT_FALSE(CreateTopLevel(w, CRect(0, 0, 10, 10), WS_POPUP));
    EXPECT_EQ(w.GetSafeHwnd(), nullptr);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].message, static_cast<UINT>(WM_CREATE));
}
} // namespace wndhandlerexception_tests
