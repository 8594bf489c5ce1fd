/*
 * Gives window tests a window that logs each message before handling it, together with helpers
 * that create top-level and child windows. WindowProc appends to the window's own list and, if one
 * was given, to a log shared by several windows, which shows the order between them. The query
 * methods filter the own list and leave it unchanged, so results add up until Clear is called.
 */
#pragma once
// A window that records every message it receives, for window tests.

#include "platform/window/Wnd.h"

#include <algorithm>
#include <string>
#include <vector>

namespace wndtest
{
struct Event
{
    std::string who;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class CRecordingWnd : public CWnd
{
public:
    // The shared log is not owned and has to outlive the window, since messages sent during
    // destruction are recorded too.
    explicit CRecordingWnd(std::string name = {}, std::vector<Event>* sharedLog = nullptr)
        : m_name(std::move(name)), m_sharedLog(sharedLog)
    {
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const Event e{m_name, message, wParam, lParam};
        // Recorded before the base class runs, so messages that the handling itself sends come
        // later in the log than the one that caused them.
        m_events.push_back(e);
        if (m_sharedLog != nullptr)
            m_sharedLog->push_back(e);
        return CWnd::WindowProc(message, wParam, lParam);
    }

    int Count(UINT message) const
    {
        return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                              [message](const Event& e) { return e.message == message; }));
    }
    // Messages of the mouse and keyboard ranges, in order.
    std::vector<UINT> InputMessages() const
    {
        std::vector<UINT> out;
        for (const Event& e : m_events)
        {
            if ((e.message >= WM_MOUSEFIRST && e.message <= WM_MOUSELAST) ||
                (e.message >= WM_KEYFIRST && e.message <= WM_KEYLAST) || e.message == WM_MOUSELEAVE)
                out.push_back(e.message);
        }
        return out;
    }
    // The notification codes of the WM_COMMAND messages from control `id`, in order.
    std::vector<UINT> Commands(int id) const
    {
        std::vector<UINT> codes;
        for (const Event& e : m_events)
        {
            // WM_COMMAND packs two values into wParam: the control id in the low word and the
            // notification code in the high word.
            if (e.message == WM_COMMAND && LOWORD(e.wParam) == id)
                codes.push_back(HIWORD(e.wParam));
        }
        return codes;
    }
    // Searches from the newest entry back and returns null if there is none. The pointer refers
    // into m_events, so the next recorded message or Clear can invalidate it.
    const Event* Last(UINT message) const
    {
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
        {
            if (it->message == message)
                return &*it;
        }
        return nullptr;
    }
    void Clear() { m_events.clear(); }

    // Heap windows that delete themselves once destroyed.
    bool m_selfDelete = false;
    int* m_postNcDestroyCount = nullptr;

protected:
    void PostNcDestroy() override
    {
        // The counter belongs to the test and is raised first, because no member may be touched
        // after the delete. Set m_selfDelete only on windows made with new.
        if (m_postNcDestroyCount != nullptr)
            ++*m_postNcDestroyCount;
        if (m_selfDelete)
            delete this;
    }

    std::string m_name;
    std::vector<Event>* m_sharedLog;

public:
    std::vector<Event> m_events;
};

inline BOOL CreateTopLevel(CWnd& wnd, CRect rect = CRect(100, 100, 400, 300),
                           DWORD style = WS_POPUP | WS_VISIBLE, const char* className = nullptr)
{
    return wnd.CreateEx(0, className, "", style, rect, nullptr, 0);
}

inline BOOL CreateChild(CWnd& wnd, CWnd& parent, int id, CRect rect, DWORD style = WS_VISIBLE,
                        const char* className = nullptr)
{
    return wnd.Create(className, "", WS_CHILD | style, rect, &parent, static_cast<UINT>(id));
}
} // namespace wndtest
