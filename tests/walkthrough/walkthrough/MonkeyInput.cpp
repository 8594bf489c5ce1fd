/*
 * Drives the program with random clicks, drags, keys and text, one raw event per timer step. A
 * step takes the next event from a queue; when the queue is empty, Plan picks an action by
 * weighted chance and queues the presses, moves and releases it consists of, and Deliver logs each
 * event and then sends it. The toolkit's own file and print dialogs are looked for first at each
 * step and handled by a separate, narrower plan. Start and Stop raise a generation number that
 * ends older timer chains, and the object must be owned by a shared_ptr because the timers hold
 * weak references. The choices draw on one seeded generator, so an added or removed draw shifts
 * those after it.
 */
#include "tests/walkthrough/walkthrough/MonkeyInput.h"

#include "platform/window/NonClient.h"
#include "tests/support/ui/UiTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <unistd.h>
#include <utility>

namespace monkey
{
void EventLog::Add(std::string text)
{
    std::lock_guard guard(m_lock);
    // A ring: event number n, counted from 0, goes to slot n % kKept and overwrites the one kKept
    // events older. The count itself keeps growing and is not wrapped.
    m_ring[static_cast<std::size_t>(m_count % kKept)] = std::move(text);
    ++m_count;
}

std::string EventLog::Last(int count) const
{
    std::lock_guard guard(m_lock);
    // Goes back at most as far as the ring reaches and not before the first event. With 10 events
    // added and 3 asked for, first is 7 and the lines read #8, #9 and #10, oldest first.
    const long long first = std::max<long long>(0, m_count - std::min(count, kKept));
    std::string text;
    for (long long i = first; i < m_count; ++i)
        text += "  #" + std::to_string(i + 1) + " " + m_ring[static_cast<std::size_t>(i % kKept)] + "\n";
    return text;
}

long long EventLog::Count() const
{
    // Counts the events ever added, including those the ring has dropped.
    std::lock_guard guard(m_lock);
    return m_count;
}

namespace
{
// What a user types where a number belongs and beyond: limits of a double and an int, signs and
// exponents alone, separators of other locales, words where numbers belong.
constexpr std::array kExtremes = {
    "1e308",       "-1e308",     "1e-308",     "1.7976931348623157e308",
    "4.9e-324",    "1e309",      "-0",         "-0.0",
    "0",           "NaN",        "nan",        "-nan",
    "inf",         "-inf",       "Infinity",   "99999999999999999999",
    "-2147483649", "2147483648", "4294967296", "9223372036854775808",
    "0x7fffffff",  "1,5",        "1.000.000",  "12e",
    "e",           "-",          ".",          "+",
    "1e+",         "--1",        "0.00000001", "1/2",
    "   42   ",    "-1",         "1e5",        "1E-5",
    "+5",          "٣",          "１２",       "0.5.5",
    "$100",
};
// Words, symbols and what a name field must survive. A path climbs fewer folders than the test's
// working folder lies deep in its own temporary folder.
constexpr std::array kWords = {
    "AAPL",
    "ZZZZ",
    "SPY",
    "A",
    "a b",
    "hello",
    "TEST$",
    "BRK.B",
    "^VIX",
    "%s%s%n",
    "\"",
    "';--",
    "../../../x/y.txt",
    "C:\\con\\nul",
    "<b>x</b>",
    "\t",
    "é€✓",
    "日本語",
    "🙂",
    "\u202eabc",
    "MSFT",
    "nova",
    "Semiconductors",
    " ",
    "x\ny",
    "IBM 100",
    "@",
    "#",
    "&&",
    "||",
};

char RandomAlphaNumeric(std::mt19937_64& random)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The distribution includes both ends and sizeof counts the terminating zero: 62 characters
    // give a size of 63, so the last index is 61.
    return kChars[std::uniform_int_distribution<std::size_t>(0, sizeof(kChars) - 2)(random)];
}

// The code points of a UTF-8 text, each as its own text.
std::vector<std::string> CodePoints(const std::string& text)
{
    std::vector<std::string> points;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length, tested from the largest mark down after plain ASCII: é
        // is 2 bytes, € is 3. A stray continuation byte counts as 1, so the loop moves on whatever
        // the text holds.
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        points.push_back(text.substr(i, length));
        i += length;
    }
    return points;
}

std::string Shorten(const std::string& text)
{
    std::string shown;
    // Cuts after 40 bytes, not characters, and writes line breaks and tabs as escapes so that a
    // log entry stays on one line.
    for (const char c : text.substr(0, 40))
        shown += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    return "\"" + shown + (text.size() > 40 ? "...\" (" + std::to_string(text.size()) + " bytes)" : "\"");
}

std::string ModifierNames(UINT keys)
{
    std::string names;
    if (keys & MK_CONTROL)
        names += "+ctrl";
    if (keys & MK_SHIFT)
        names += "+shift";
    if (keys & uitest::kAltKey)
        names += "+alt";
    return names;
}

const char* ButtonName(UINT button)
{
    return button == MK_LBUTTON ? "left" : button == MK_RBUTTON ? "right" : "middle";
}

// A print system that could put a page on paper: then a print dialog is only ever cancelled.
bool PrintSystemRuns()
{
    // Looked up at the first call and kept for the rest of the process. A set CUPS_SERVER is
    // enough, even with an empty value.
    static const bool runs = std::getenv("CUPS_SERVER") != nullptr ||
                             access("/run/cups/cups.sock", F_OK) == 0 ||
                             access("/var/run/cups/cups.sock", F_OK) == 0;
    return runs;
}

CRect ScreenRect()
{
    return CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}
} // namespace

std::string RandomText(std::mt19937_64& random)
{
    const auto pick = [&random](int count)
    { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    // Out of 100 draws about 30 give a number, 25 an extreme value, 25 a word from the list, 8 a
    // short alphanumeric word and 12 a very long text.
    const int kind = pick(100);
    if (kind < 30)
    {
        // A number as typed: an integer, a decimal, a negative one.
        std::string number = pick(4) == 0 ? "-" : "";
        // One number in three may have up to 18 digits, the others up to 5. Leading zeros are
        // possible.
        const int digits = 1 + pick(pick(3) == 0 ? 18 : 5);
        for (int i = 0; i < digits; ++i)
            number += static_cast<char>('0' + pick(10));
        if (pick(3) == 0)
        {
            number += '.';
            for (int i = 1 + pick(5); i > 0; --i)
                number += static_cast<char>('0' + pick(10));
        }
        return number;
    }
    if (kind < 55)
        return kExtremes[static_cast<std::size_t>(pick(static_cast<int>(kExtremes.size())))];
    if (kind < 80)
        return kWords[static_cast<std::size_t>(pick(static_cast<int>(kWords.size())))];
    if (kind < 88)
    {
        std::string word;
        for (int i = 1 + pick(12); i > 0; --i)
            word += RandomAlphaNumeric(random);
        return word;
    }
    // Thousands of characters: one repeated, a pattern, or noise.
    const int length = 1000 + pick(7000);
    std::string text;
    // The loops below append whole patterns and may overshoot: the longest pattern, Ж€日, is 2 + 3
    // + 3 = 8 bytes and can end up to 7 past the length.
    text.reserve(static_cast<std::size_t>(length) + 8);
    switch (pick(4))
    {
    case 0:
        text.assign(static_cast<std::size_t>(length), '9');
        break;
    case 1:
        while (static_cast<int>(text.size()) < length)
            text += "1e308";
        break;
    case 2:
        while (static_cast<int>(text.size()) < length)
            text += "Ж€日";
        break;
    default:
        while (static_cast<int>(text.size()) < length)
            text += RandomAlphaNumeric(random);
        break;
    }
    return text;
}

MonkeyInput::MonkeyInput(std::uint64_t seed, EventLog& log) : m_random(seed), m_log(log) {}

// Begins a new chain of steps, the first one after one interval. An interval of zero or less
// becomes 1.
void MonkeyInput::Start(CWnd* mainFrame, int intervalMs)
{
    m_mainFrame = mainFrame;
    m_intervalMs = std::max(1, intervalMs);
    m_queue.clear();
    m_running = true;
    m_ending = false;
    m_sameTopPlans = 0;
    // Raising the number makes a step still due from an earlier Start return at once, so two
    // chains do not run side by side.
    const unsigned generation = ++m_generation;
    // A waiting timer must not keep the object alive: if it is gone when the timer fires, lock
    // gives null and the chain ends. Without a shared_ptr owner this reference would be empty and
    // no step would run.
    std::weak_ptr<MonkeyInput> self = weak_from_this();
    uitest::CallLater(m_intervalMs,
                      [self, generation]
                      {
                          if (auto input = self.lock())
                              input->Step(generation);
                      });
}

void MonkeyInput::Stop()
{
    m_running = false;
    // A timer already set cannot be taken back here; it fires, finds another generation and does
    // nothing.
    ++m_generation;
    m_queue.clear();
    m_ending = false;
    m_mainFrame = nullptr;
    m_heldButtons = 0;
}

// Puts a left click ahead of whatever is planned. Both events go to the front, so the release is
// pushed first for the press to come out first.
void MonkeyInput::QueueClick(CPoint point)
{
    m_queue.push_front(Event::Pointer(Event::MouseUp, point, MK_LBUTTON));
    m_queue.push_front(Event::Pointer(Event::MouseDown, point, MK_LBUTTON));
}

void MonkeyInput::Step(unsigned generation)
{
    if (!m_running || generation != m_generation)
        return;
    // The next step is due before this one's event is delivered: an event that opens a dialog or
    // a menu returns only once it closes, and the steps go on inside its loop meanwhile.
    std::weak_ptr<MonkeyInput> self = weak_from_this();
    uitest::CallLater(m_intervalMs,
                      [self, generation]
                      {
                          if (auto input = self.lock())
                              input->Step(generation);
                      });
    // The dialog check comes first because it may empty the queue or fill it with its own plan. It
    // also returns true after shutting a file dialog with nothing queued, and then this step
    // delivers nothing.
    if (!PlanInsideGuardedDialog() && m_queue.empty())
        Plan();
    if (m_queue.empty())
        return;
    // Taken out of the queue before delivery: if the event opens a modal loop, nested steps change
    // the queue while Deliver is still running and would otherwise send the same event again.
    const Event next = std::move(m_queue.front());
    m_queue.pop_front();
    Deliver(next);
}

// Returns true when this step belongs to a toolkit dialog, so that Plan is not called, and false
// when ordinary input may go on.
bool MonkeyInput::PlanInsideGuardedDialog()
{
    bool print = false;
    for (const uitest::ScreenWindow& shown : uitest::ShownWindows())
    {
        // Windows that have a CWnd are left to the ordinary plans; the others are known by their
        // kind name alone.
        if (shown.wnd != nullptr)
            continue;
        if (shown.kind.find("FileDialog") != std::string::npos)
        {
            m_queue.clear();
            m_counts.fileDialogsShut += uitest::CancelToolkitDialogs("FileDialog");
            m_log.Add("the toolkit's file dialog cancelled unused");
            return true;
        }
        // The search goes on after a print dialog, since a file dialog further down the list takes
        // precedence.
        print = print || shown.kind.find("Print") != std::string::npos;
    }
    if (!print)
        return false;
    if (!m_queue.empty() && m_queue.front().guarded)
        return true; // planned here: the rest of it goes in
    // Nothing planned before the dialog opened goes in: no typing, no held button, no held key.
    m_queue.clear();
    std::vector<Event> plan;
    // The queue just dropped may have held the releases of these buttons, so they are released
    // here; Deliver then also takes them out of m_heldButtons.
    if (m_heldButtons != 0)
        for (const UINT button : {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON})
            if (m_heldButtons & button)
                plan.push_back(Event::Pointer(Event::MouseUp, PointIn(ScreenRect()), button));
    // Sent whether or not the keys are down, since no record of held modifiers is kept as there is
    // for buttons.
    for (const UINT modifier : {VK_CONTROL, VK_SHIFT, VK_MENU})
        plan.push_back(Event::Key(Event::KeyUp, modifier, 0));
    // Half of the plans just move the pointer. Of the rest, 35 in 100 press Escape and 15 press
    // Return, and those 15 become Escape too where a print system runs.
    const double r = Uniform();
    if (r < 0.5)
        plan.push_back(Event::Pointer(Event::MouseMove, PointIn(ScreenRect())));
    else
    {
        // Cancel, or print to the file the dialog proposes in the home folder.
        const UINT vk = r < 0.85 || PrintSystemRuns() ? VK_ESCAPE : VK_RETURN;
        plan.push_back(Event::Key(Event::KeyDown, vk, 0));
        plan.push_back(Event::Key(Event::KeyUp, vk, 0));
    }
    for (Event& event : plan)
    {
        // The mark by which the next step knows that the rest of the queue was planned for the
        // dialog and does not throw it away.
        event.guarded = true;
        m_queue.push_back(event);
    }
    return true;
}

double MonkeyInput::Uniform()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
}

int MonkeyInput::Between(int low, int high)
{
    // Both ends are included. An empty or reversed range gives low without a draw, since the
    // distribution requires low not to exceed high.
    return high <= low ? low : std::uniform_int_distribution<int>(low, high)(m_random);
}

UINT MonkeyInput::RandomModifiers()
{
    // Out of 100 draws about 62 have no modifier, 13 Shift, 15 Ctrl, 5 Alt, 3 Ctrl with Shift and
    // 2 Ctrl with Alt.
    const double r = Uniform();
    if (r < 0.62)
        return 0;
    if (r < 0.75)
        return MK_SHIFT;
    if (r < 0.9)
        return MK_CONTROL;
    if (r < 0.95)
        return uitest::kAltKey;
    if (r < 0.98)
        return MK_CONTROL | MK_SHIFT;
    return MK_CONTROL | uitest::kAltKey;
}

CPoint MonkeyInput::PointIn(const CRect& rect)
{
    // The right and bottom edges lie outside a rectangle, so a width of 100 from 0 gives 0 to 99.
    // An empty rectangle gives its top left corner.
    return CPoint(Between(rect.left, std::max(rect.left, rect.right - 1)),
                  Between(rect.top, std::max(rect.top, rect.bottom - 1)));
}

CPoint MonkeyInput::RandomPointOnWindow()
{
    const std::vector<uitest::ScreenWindow> windows = uitest::ShownWindows();
    if (windows.empty())
        return PointIn(ScreenRect());
    // The eyes follow what opened last: a pop-up or a modal dialog takes most of the input.
    const uitest::ScreenWindow& top = windows.front();
    const uitest::ScreenWindow* target = &top;
    const double stay = top.popup || top.modal ? 0.9 : 0.6;
    // The other draw covers the whole list, the top window included, so that window gets somewhat
    // more than its 0.9 or 0.6.
    if (Uniform() >= stay)
        target = &windows[static_cast<std::size_t>(Between(0, static_cast<int>(windows.size()) - 1))];
    const std::vector<CRect> targets = uitest::ClickTargets(*target);
    if (targets.size() > 1 && Uniform() < 0.8)
    {
        // The draw starts at 1 and leaves out the first target. With a single target, or in one
        // case out of five, the point falls anywhere in the window's rectangle.
        const CRect& control =
            targets[static_cast<std::size_t>(Between(1, static_cast<int>(targets.size()) - 1))];
        return Uniform() < 0.3 ? control.CenterPoint() : PointIn(control);
    }
    return PointIn(target->rect);
}

// Queues complete press and release pairs at one point; a double click is a count of 2.
void MonkeyInput::PlanClick(CPoint point, UINT button, UINT keys, int count)
{
    for (int i = 0; i < count; ++i)
    {
        m_queue.push_back(Event::Pointer(Event::MouseDown, point, button, keys));
        m_queue.push_back(Event::Pointer(Event::MouseUp, point, button, keys));
    }
}

void MonkeyInput::PlanDrag(CPoint from, CPoint to, UINT button, UINT keys)
{
    ++m_counts.drags;
    m_queue.push_back(Event::Pointer(Event::MouseDown, from, button, keys));
    const int steps = Between(2, 12);
    for (int i = 1; i <= steps; ++i)
    {
        // Multiplies before dividing, so the last step lands exactly on the end point. From x 10
        // to 110 in 4 steps the moves go to 35, 60, 85 and 110.
        const CPoint at(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
        // No button changes during a move, so the button argument is 0 and the held one travels in
        // the key flags.
        m_queue.push_back(Event::Pointer(Event::MouseMove, at, 0, keys | button));
    }
    m_queue.push_back(Event::Pointer(Event::MouseUp, to, button, keys));
}

void MonkeyInput::PlanPointer(double choice)
{
    const CPoint point = RandomPointOnWindow();
    // The thresholds add up to these shares: left clicks 55 in 100, right clicks 11, double clicks
    // 9, middle clicks 1, drags 12, wheel turns 8 and plain moves 4.
    if (choice < 0.55)
    {
        ++m_counts.clicks;
        PlanClick(point, MK_LBUTTON, Uniform() < 0.85 ? 0 : RandomModifiers(), 1);
    }
    else if (choice < 0.66)
    {
        ++m_counts.rightClicks;
        PlanClick(point, MK_RBUTTON, 0, 1);
    }
    else if (choice < 0.75)
    {
        ++m_counts.doubleClicks;
        PlanClick(point, MK_LBUTTON, 0, 2);
    }
    else if (choice < 0.76)
    {
        ++m_counts.clicks;
        PlanClick(point, MK_MBUTTON, 0, 1);
    }
    else if (choice < 0.88)
    {
        const CRect screen = ScreenRect();
        CPoint to = Uniform() < 0.7 ? CPoint(point.x + Between(-300, 300), point.y + Between(-300, 300))
                                    : RandomPointOnWindow();
        // A drag of up to 300 pixels from a point near the edge could end off the screen, so the
        // end point is brought back onto it.
        to.x = std::clamp<int>(to.x, 0, screen.right - 1);
        to.y = std::clamp<int>(to.y, 0, screen.bottom - 1);
        PlanDrag(point, to, Uniform() < 0.85 ? MK_LBUTTON : MK_RBUTTON,
                 Uniform() < 0.8 ? 0 : RandomModifiers());
    }
    else if (choice < 0.96)
    {
        ++m_counts.wheels;
        const int notches = Between(1, 5) * (Uniform() < 0.5 ? 1 : -1);
        // A full wheel notch is 120; the 30 plays a finely resolving wheel that reports quarters.
        // Three notches down give -360 or -90.
        const int delta = Uniform() < 0.15 ? notches * 30 : notches * 120;
        const UINT keys = Uniform() < 0.2 ? MK_CONTROL : Uniform() < 0.1 ? MK_SHIFT : 0;
        Event wheel = Event::Pointer(Event::Wheel, point, 0, keys);
        wheel.delta = delta;
        m_queue.push_back(wheel);
    }
    else
    {
        ++m_counts.moves;
        for (int i = Between(1, 5); i > 0; --i)
            m_queue.push_back(Event::Pointer(Event::MouseMove, RandomPointOnWindow()));
    }
}

void MonkeyInput::PlanKey(UINT vk, UINT keys)
{
    // The modifiers go down before the key and up after it, as on a keyboard.
    UINT held = 0;
    // For Ctrl+Shift+A the queue gets Ctrl down, Shift down, A down, A up, Shift up, Ctrl up. Each
    // event carries the modifiers held after it, so the last one carries none.
    const std::array<std::pair<UINT, UINT>, 3> modifiers = {
        {{MK_CONTROL, VK_CONTROL}, {MK_SHIFT, VK_SHIFT}, {uitest::kAltKey, VK_MENU}}};
    for (const auto& [flag, key] : modifiers)
        if (keys & flag)
        {
            held |= flag;
            m_queue.push_back(Event::Key(Event::KeyDown, key, held));
        }
    m_queue.push_back(Event::Key(Event::KeyDown, vk, keys));
    m_queue.push_back(Event::Key(Event::KeyUp, vk, keys));
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        if (keys & it->first)
        {
            held &= ~it->first;
            m_queue.push_back(Event::Key(Event::KeyUp, it->second, held));
        }
}

void MonkeyInput::PlanRandomKey()
{
    ++m_counts.keys;
    static constexpr std::array<UINT, 24> kNamed = {
        VK_RETURN, VK_ESCAPE, VK_TAB,  VK_SPACE, VK_BACK, VK_DELETE, VK_INSERT, VK_LEFT,
        VK_RIGHT,  VK_UP,     VK_DOWN, VK_HOME,  VK_END,  VK_PRIOR,  VK_NEXT,   VK_APPS,
        VK_F1,     VK_F2,     VK_F4,   VK_F5,    VK_F6,   VK_F10,    VK_ADD,    VK_SUBTRACT,
    };
    // The frame's own keys: switching and closing windows, the clipboard, the menu.
    static constexpr std::array<std::pair<UINT, UINT>, 12> kShortcuts = {{
        {VK_TAB, MK_CONTROL},
        {VK_TAB, MK_CONTROL | MK_SHIFT},
        {'W', MK_CONTROL},
        {'A', MK_CONTROL},
        {'C', MK_CONTROL},
        {'V', MK_CONTROL},
        {'X', MK_CONTROL},
        {'Z', MK_CONTROL},
        {VK_F6, 0},
        {VK_F4, uitest::kAltKey},
        {VK_F10, 0},
        {VK_MENU, 0},
    }};
    // About 15 in 100 are shortcuts with modifiers of their own. Named keys take 40, letters 30
    // and digits 15, and these get random modifiers.
    const double r = Uniform();
    if (r < 0.15)
    {
        const auto& [vk, keys] =
            kShortcuts[static_cast<std::size_t>(Between(0, static_cast<int>(kShortcuts.size()) - 1))];
        PlanKey(vk, keys);
        return;
    }
    UINT vk = 0;
    if (r < 0.55)
        vk = kNamed[static_cast<std::size_t>(Between(0, static_cast<int>(kNamed.size()) - 1))];
    else if (r < 0.85)
        vk = static_cast<UINT>('A' + Between(0, 25));
    else
        vk = static_cast<UINT>('0' + Between(0, 9));
    PlanKey(vk, RandomModifiers());
}

void MonkeyInput::PlanText()
{
    const std::string text = RandomText(m_random);
    // Often over what the field held: everything selected first.
    if (Uniform() < 0.25)
        PlanKey('A', MK_CONTROL);
    if (text.size() >= 1000)
    {
        // Thousands of characters come pasted, or typed fast: an input method or a keyboard's
        // bursts deliver a few characters with one key event, never thousands.
        ++m_counts.longTexts;
        if (Uniform() < 0.5)
        {
            ++m_counts.pastes;
            // The clipboard is filled by an event of its own, one step ahead of the Ctrl+V that
            // reads it.
            m_queue.push_back(Event::Carrying(Event::Clipboard, text));
            PlanKey('V', MK_CONTROL);
        }
        else
        {
            ++m_counts.texts;
            // Split by code points so that a burst of 1 to 32 characters does not cut a multi-byte
            // one in half.
            const std::vector<std::string> points = CodePoints(text);
            for (std::size_t at = 0; at < points.size();)
            {
                std::string burst;
                for (int count = Between(1, 32); count > 0 && at < points.size(); --count)
                    burst += points[at++];
                m_queue.push_back(Event::Carrying(Event::Text, burst));
            }
        }
    }
    else if (Uniform() < 0.2)
    {
        // Committed at once, as an input method does.
        ++m_counts.texts;
        m_queue.push_back(Event::Carrying(Event::Text, text));
    }
    else
    {
        // Typed key by key: letters, digits and spaces with their keys, the rest as characters.
        ++m_counts.texts;
        for (const std::string& point : CodePoints(text))
        {
            // Only a one-byte character can have a key here; the zero sends everything longer to
            // the text branch. "BRK.B" becomes Shift with B, R and K, the point as text, and Shift
            // with B again.
            const char c = point.size() == 1 ? point[0] : '\0';
            if (c >= 'a' && c <= 'z')
                PlanKey(static_cast<UINT>(c - 'a' + 'A'), 0);
            else if (c >= 'A' && c <= 'Z')
                PlanKey(static_cast<UINT>(c), MK_SHIFT);
            else if ((c >= '0' && c <= '9') || c == ' ')
                PlanKey(c == ' ' ? VK_SPACE : static_cast<UINT>(c), 0);
            else
                m_queue.push_back(Event::Carrying(Event::Text, point));
        }
    }
    // Leaves the field in half of the cases: Return in 30 of 100, Tab in 15 and Escape in 5.
    const double after = Uniform();
    if (after < 0.3)
        PlanKey(VK_RETURN, 0);
    else if (after < 0.45)
        PlanKey(VK_TAB, 0);
    else if (after < 0.5)
        PlanKey(VK_ESCAPE, 0);
}

void MonkeyInput::PlanDesktopClose()
{
    std::vector<uitest::ScreenWindow> closable;
    for (const uitest::ScreenWindow& shown : uitest::ShownWindows())
        if (!shown.popup && shown.wnd != nullptr && shown.wnd != m_mainFrame)
            closable.push_back(shown);
    if (closable.empty())
        return;
    ++m_counts.closes;
    const uitest::ScreenWindow& chosen =
        closable[static_cast<std::size_t>(Between(0, static_cast<int>(closable.size()) - 1))];
    Event close = Event::Pointer(Event::DesktopClose, CPoint());
    // Keeps the handle and not the pointer, because the window may be gone by the time the event
    // is delivered; Deliver looks it up again.
    close.window = chosen.wnd->GetSafeHwnd();
    m_queue.push_back(close);
}

// Chooses the next action and queues its events; Step calls it only with an empty queue, so an
// action is finished before the next begins.
void MonkeyInput::Plan()
{
    if (m_mainFrame != nullptr && m_mainFrame->GetSafeHwnd() != nullptr && m_mainFrame->IsIconic())
    {
        // Back from the task bar.
        m_queue.push_back(Event::Pointer(Event::Restore, CPoint()));
        return;
    }
    const std::vector<uitest::ScreenWindow> windows = uitest::ShownWindows();
    const bool dialogOnTop = !windows.empty() && (windows.front().popup || windows.front().modal);
    const std::string top = windows.empty() ? std::string() : windows.front().kind;
    // Counts plans, not single events, for which the same kind of window stayed on top. A
    // different kind sets it back to 0; a second dialog of the same kind does not.
    m_sameTopPlans = top == m_topKind ? m_sameTopPlans + 1 : 0;
    m_topKind = top;
    // A user who wants out, or who has been in the same dialog for long, dismisses it.
    const bool dismiss =
        dialogOnTop && (m_ending ? Uniform() < 0.45 : m_sameTopPlans > 200 && Uniform() < 0.2);
    // While ending, a dialog is dismissed in 45 of 100 plans. Otherwise that begins after more
    // than 200 plans under the same kind, in 20 of 100.
    if (dismiss)
    {
        ++m_counts.keys;
        PlanKey(Uniform() < 0.8 ? VK_ESCAPE : VK_RETURN, 0);
        return;
    }
    const double r = Uniform();
    // The title source is optional. If it gives no titles, the small r falls through to
    // PlanPointer, where it means a left click.
    if (r < 0.03 && !dialogOnTop && m_menuTitles)
    {
        const std::vector<CPoint> titles = m_menuTitles();
        if (!titles.empty())
        {
            ++m_counts.clicks;
            PlanClick(titles[static_cast<std::size_t>(Between(0, static_cast<int>(titles.size()) - 1))],
                      MK_LBUTTON, 0, 1);
            return;
        }
    }
    // Dividing by 0.60 stretches this share back to the range 0 to 1 that PlanPointer expects:
    // 0.30 becomes 0.5, a left click. Of the remaining plans 18 in 100 are keys, 19.5 text, 1 a
    // window close and 1.5 a click anywhere.
    if (r < 0.60)
        PlanPointer(r / 0.60);
    else if (r < 0.78)
        PlanRandomKey();
    else if (r < 0.975)
        PlanText();
    else if (r < 0.985)
        PlanDesktopClose();
    else
    {
        // Somewhere on the screen: outside every window as often as not.
        ++m_counts.clicks;
        PlanClick(PointIn(ScreenRect()), Uniform() < 0.8 ? MK_LBUTTON : MK_RBUTTON, 0, 1);
    }
}

std::string MonkeyInput::Describe(const Event& event) const
{
    // Names the window under the point as it is before the event goes in, since the event may
    // close or cover it.
    const auto at = [&event]
    {
        const std::string kind = uitest::WindowKindAt(event.point);
        return std::to_string(event.point.x) + "," + std::to_string(event.point.y) + " (" +
               (kind.empty() ? "desktop" : kind) + ")";
    };
    char vk[16];
    std::snprintf(vk, sizeof vk, "0x%02X", event.vk);
    switch (event.kind)
    {
    case Event::MouseDown:
        return std::string(ButtonName(event.button)) + " down" + ModifierNames(event.keys) + " at " + at();
    case Event::MouseUp:
        return std::string(ButtonName(event.button)) + " up" + ModifierNames(event.keys) + " at " + at();
    case Event::MouseMove:
        return "move" + ModifierNames(event.keys) + " to " + at();
    case Event::Wheel:
        return "wheel " + std::to_string(event.delta) + ModifierNames(event.keys) + " at " + at();
    case Event::KeyDown:
        return std::string("key down ") + vk + ModifierNames(event.keys);
    case Event::KeyUp:
        return std::string("key up ") + vk + ModifierNames(event.keys);
    case Event::Text:
        return "text " + Shorten(event.text);
    case Event::Clipboard:
        return "clipboard " + Shorten(event.text);
    case Event::DesktopClose:
    {
        CWnd* wnd = CWnd::FromHandle(event.window);
        return std::string("desktop close of ") + (wnd != nullptr ? typeid(*wnd).name() : "a window gone");
    }
    case Event::Restore:
        return "main frame restored from the task bar";
    }
    return "?";
}

void MonkeyInput::Deliver(const Event& event)
{
    ++m_counts.events;
    // Logged before sending, so that an event which crashes the program or does not return is
    // already the last entry.
    m_log.Add(Describe(event));
    switch (event.kind)
    {
    case Event::MouseDown:
        // Updated before the call, because a press may open a menu whose loop runs further steps,
        // and these read the held buttons. The pressed button is masked out of the flags passed
        // on, which name the others.
        m_heldButtons |= event.button;
        uitest::ScreenMouseDown(event.point, event.button, event.keys | (m_heldButtons & ~event.button));
        break;
    case Event::MouseUp:
        // Cleared first for the same reason; the flags then hold just the buttons still down.
        m_heldButtons &= ~event.button;
        uitest::ScreenMouseUp(event.point, event.button, event.keys | m_heldButtons);
        break;
    case Event::MouseMove:
        uitest::ScreenMouseMove(event.point, event.keys | m_heldButtons);
        break;
    case Event::Wheel:
        uitest::ScreenMouseWheel(event.point, event.delta, event.keys | m_heldButtons);
        break;
    case Event::KeyDown:
        uitest::FocusKeyDown(event.vk, event.keys);
        break;
    case Event::KeyUp:
        uitest::FocusKeyUp(event.vk, event.keys);
        break;
    case Event::Text:
        uitest::FocusText(event.text);
        break;
    case Event::Clipboard:
        uitest::SetClipboardText(event.text);
        break;
    case Event::DesktopClose:
        // The window may have closed since the event was planned; then the event does nothing.
        if (CWnd* wnd = CWnd::FromHandle(event.window))
            uitest::DesktopClose(wnd);
        break;
    case Event::Restore:
        if (m_mainFrame != nullptr && m_mainFrame->GetSafeHwnd() != nullptr)
            m_mainFrame->ShowWindow(SW_RESTORE);
        break;
    }
}
} // namespace monkey
