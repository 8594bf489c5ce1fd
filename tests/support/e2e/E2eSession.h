#pragma once
// What the end-to-end tests and benchmarks share: a fresh user under a
// temporary folder, the fake peers with the program's settings pointed at them,
// the program started and closed as a user does, modal dialogs answered as a
// user would, and the windows they look at.

#include "platform/window/Wnd.h"

#include <json/json.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CChartView;
class CKVChartApp;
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

// A bar subscription of the program that streams now: the fake keeps those of
// a program closed before, whose reference ids the running one reuses for
// other subscriptions.
struct BarSubscription
{
    std::string referenceId;
    int uic = 0;
    int horizon = 0; // minutes
};
// The last bar subscription asked for, among the calls since the program
// started, in the context of the newest streaming connection; false when that
// program has none (yet).
bool FindLiveBarSubscription(FakeBroker& broker, BarSubscription& found);
// The running program streams bars: a live bar subscription and an open connection.
bool StreamsBars(FakeBroker& broker);
// The current bar of the subscription with its high raised `raise` above the
// synthetic bar's (well above the others); null when there is no current bar.
Json::Value RaisedBar(const BarSubscription& subscription, double raise);
// The broker's current bar of the subscription (its market's when it has one) with
// a new high `fraction` of the price above the bar's; null when there is none.
Json::Value RaisedBar(const FakeBroker& broker, const BarSubscription& subscription, double fraction);

// Pushes the broker's raised current bar of the live bar subscription: a move a
// live market makes, so the chart's price scale stays where the history has it.
// The pushed high, or 0 when nothing was sent.
double PushRaisedBar(FakeBroker& broker, double fraction = 0.004);

// A fresh user: configuration, documents and data under one temporary folder,
// removed with the object; the toolkit started headless unless QT_QPA_PLATFORM
// says otherwise.
struct FreshUser
{
    FreshUser();
    ~FreshUser();
    FreshUser(const FreshUser&) = delete;
    FreshUser& operator=(const FreshUser&) = delete;
    std::string root;
};

// Both peers on loopback, the user's settings pointed at them and the sign-in
// redirect followed by the caller itself. The peers are started once per
// process and shared by every user after that: the data-service client reads
// its address once per process, as the program does once per run.
struct Peers
{
    bool Start(const FreshUser& user, std::string& error);
    ~Peers();
    DemoPeers* peers = nullptr;
    std::unique_ptr<SignInRedirects> redirects;
};

// Starts the program as the user does: the login answered with the peers'
// credentials, the broker signed in, the main frame shown at `width` x
// `height` (0 x 0: where the program places it). The broker's record of calls
// starts anew. The main frame, or null with the reason in `error`.
CMainFrame* StartProgram(CKVChartApp& app, Peers& peers, int width, int height, std::string& error);
// Closes the main frame as the user does and ends the application; the time
// the shut-down took.
std::chrono::milliseconds CloseProgram(CKVChartApp& app, CMainFrame& frame);
// Starts an X server of the process's own on a free display (Xvfb, once a process, at the size
// of the first call; it ends with the process) and points the toolkit at it, which must not
// have started yet. False when none could be started.
bool UseOwnXServer(int width, int height);

// Where the tests leave pictures for a person to look at: the build folder
// that ctest names in KV_BUILD_FOLDER, else the working folder.
std::string ScreenshotFolder();
} // namespace e2e_session
