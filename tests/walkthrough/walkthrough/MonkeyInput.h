#pragma once
// A seeded generator of a user's random input: clicks, double and right clicks, drags, wheel
// turns, pointer moves, keys with their modifiers, typed and pasted text (digits, words,
// extremes such as 1e308, -0 and NaN, strings of thousands of characters), spread over every
// window the program shows, its pop-ups and modal dialogs first, as a person whose eyes follow
// what opened. It runs from a timer on the UI thread, so it goes on inside every nested loop a
// dialog or menu runs; each step sends one event, and the last events are kept for a report.
//
// The toolkit's own print and file dialogs reach the file system as they are told: random input
// there could move or delete any file the process may touch. In them the user only prints to the
// proposed file (in the home folder) or cancels; a file dialog is cancelled at once.

#include "platform/window/Wnd.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace monkey
{
// The last events sent, readable from any thread (a watchdog's report).
class EventLog
{
public:
    void Add(std::string text);
    std::string Last(int count) const;
    long long Count() const;

private:
    static constexpr int kKept = 64;
    mutable std::mutex m_lock;
    std::vector<std::string> m_ring = std::vector<std::string>(kKept);
    long long m_count = 0;
};

// What the generator has sent, by kind.
struct InputCounts
{
    long long events = 0; // every single event: a press, a release, a move, a key, a text
    long long clicks = 0;
    long long rightClicks = 0;
    long long doubleClicks = 0;
    long long drags = 0;
    long long wheels = 0;
    long long moves = 0;
    long long keys = 0;
    long long texts = 0;
    long long longTexts = 0; // a thousand characters or more
    long long pastes = 0;
    long long closes = 0;          // windows asked to close as the desktop does
    long long fileDialogsShut = 0; // the toolkit's file dialogs cancelled unused
};

// Random text of the kinds a user types into a field.
std::string RandomText(std::mt19937_64& random);

class MonkeyInput : public std::enable_shared_from_this<MonkeyInput>
{
public:
    MonkeyInput(std::uint64_t seed, EventLog& log);

    // Sends one event every `intervalMs` until Stop; `mainFrame` comes back from the task bar
    // when it is minimised.
    void Start(CWnd* mainFrame, int intervalMs);
    // No event after this one.
    void Stop();
    bool IsRunning() const { return m_running; }
    // A user who wants out: dialogs and menus are dismissed more often than used.
    void SetEnding(bool ending) { m_ending = ending; }
    // A click at `point` (screen), sent before the next planned action.
    void QueueClick(CPoint point);
    // Where the titles of the main frame's menu bar are now (screen points): now and then a
    // menu is opened there, and its items are what the input goes to next.
    void SetMenuTitles(std::function<std::vector<CPoint>()> titles) { m_menuTitles = std::move(titles); }

    const InputCounts& Counts() const { return m_counts; }
    std::mt19937_64& Random() { return m_random; }

private:
    struct Event
    {
        enum Kind
        {
            MouseDown,
            MouseUp,
            MouseMove,
            Wheel,
            KeyDown,
            KeyUp,
            Text,
            Clipboard,
            DesktopClose,
            Restore,
        } kind = MouseMove;
        CPoint point;
        UINT button = 0;
        UINT keys = 0; // modifiers and held buttons, as uitest takes them
        UINT vk = 0;
        int delta = 0;
        std::string text;
        HWND window = nullptr;
        bool guarded = false; // planned inside the toolkit's print dialog

        static Event Pointer(Kind kind, CPoint point, UINT button = 0, UINT keys = 0)
        {
            Event event;
            event.kind = kind;
            event.point = point;
            event.button = button;
            event.keys = keys;
            return event;
        }
        static Event Key(Kind kind, UINT vk, UINT keys)
        {
            Event event;
            event.kind = kind;
            event.vk = vk;
            event.keys = keys;
            return event;
        }
        static Event Carrying(Kind kind, std::string text)
        {
            Event event;
            event.kind = kind;
            event.text = std::move(text);
            return event;
        }
    };

    void Step(unsigned generation);
    void Plan();
    // In the toolkit's print or file dialog: false when none is shown.
    bool PlanInsideGuardedDialog();
    void Deliver(const Event& event);
    std::string Describe(const Event& event) const;

    void PlanPointer(double choice);
    void PlanClick(CPoint point, UINT button, UINT keys, int count);
    void PlanDrag(CPoint from, CPoint to, UINT button, UINT keys);
    void PlanKey(UINT vk, UINT keys);
    void PlanRandomKey();
    void PlanText();
    void PlanDesktopClose();

    double Uniform();
    int Between(int low, int high);
    UINT RandomModifiers();
    CPoint PointIn(const CRect& rect);
    CPoint RandomPointOnWindow();

    std::mt19937_64 m_random;
    EventLog& m_log;
    std::deque<Event> m_queue;
    InputCounts m_counts;
    CWnd* m_mainFrame = nullptr;
    int m_intervalMs = 5;
    unsigned m_generation = 0;
    bool m_running = false;
    bool m_ending = false;
    UINT m_heldButtons = 0;
    std::function<std::vector<CPoint>()> m_menuTitles;
    std::string m_topKind; // the window the input went to last, and for how many plans
    int m_sameTopPlans = 0;
};
} // namespace monkey
