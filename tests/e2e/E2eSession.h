#pragma once
// What the end-to-end tests share: a fresh user under a temporary folder, the
// fake peers with the program's settings pointed at them, modal dialogs
// answered as a user would, and the windows the tests look at.

#include "platform/window/Wnd.h"

#include <functional>
#include <memory>
#include <string>

class CChartView;
class FakeBroker;
class CMainFrame;
class CSettingsStore;
class DemoPeers;
class SignInRedirects;

namespace e2e_session
{
// Types the credentials into the login dialog once it shows, and logs in.
void AnswerLogin(const std::string& userName, const std::string& password, bool& answered);

// Once a modal dialog that `matches` shows (the window holding the focus or one
// of its parents), runs `answer` on it, again and again while it answers false
// (a dialog that waits for the broker between the user's clicks); `answered` is
// set at the first run.
void AnswerModal(std::function<bool(CWnd& dialog)> matches, std::function<bool(CWnd& dialog)> answer,
                 bool& answered);
// Presses a dialog's button by its command, as a click would.
void PressButton(CWnd& dialog, int buttonId);

// The chart page of the first MDI child, else null.
CChartView* FirstChart(CMainFrame& frame);

// The chart's data set as the chart holds it: its bar count, the last bar's
// high and the set's state.
struct LastBar
{
    int count = 0;
    double high = 0;
    int state = 0;
};
LastBar LastBarOf(const CChartView& chart);

// Pushes the current bar of the first live bar subscription with its high
// raised well above the others; the pushed high, or 0 when nothing was sent.
double PushRaisedBar(FakeBroker& broker);

// A fresh user: configuration, documents and data under one temporary folder,
// removed with the object.
struct FreshUser
{
    FreshUser();
    ~FreshUser();
    FreshUser(const FreshUser&) = delete;
    FreshUser& operator=(const FreshUser&) = delete;
    std::string root;
    // The data-service client reads its address once per process, as the program
    // does once per run: only the first user of a process reaches its peers, so a
    // later one skips (ctest runs each test in a process of its own).
    bool firstInProcess = false;
};

// Both peers started on loopback, the settings pointed at them and the sign-in
// redirect followed by the test itself.
struct Peers
{
    bool Start(const FreshUser& user, std::string& error);
    ~Peers();
    std::unique_ptr<DemoPeers> peers;
    std::unique_ptr<SignInRedirects> redirects;
};
} // namespace e2e_session
