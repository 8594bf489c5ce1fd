#pragma once
// The kinds of view the program opens, with what the shell needs of each: the
// number pages store, the window title, the command that opens it, the menu
// its child frames show and the picture of its host frame. A view kind whose
// view has not been built yet has no constructor: asking for it opens nothing.
// When a view lands, its row gets its constructor here, and nothing else in
// the shell changes.

#include "platform/base/Types.h"

#include <functional>
#include <span>

class CBaseChartWnd;
struct TradeTicketServices;
struct AccountViewServices;

using ViewConstructor = CBaseChartWnd* (*)(int linkArgument);

struct ViewKindInfo
{
    int kind;
    const char* title; // null: the view titles itself
    UINT command;
    UINT kindMenu;
    UINT icon;
    ViewConstructor construct; // null: not available in this build
};

inline constexpr int kViewKindChart = 17;
inline constexpr int kViewKindQuoteSheet = 2;
inline constexpr int kViewKindRiskGraph = 4;
inline constexpr int kViewKindTradeSeeker = 5;
inline constexpr int kViewKindOptionChain = 6;
inline constexpr int kViewKindOptionSkew = 13;
inline constexpr int kViewKindDecay = 18;
inline constexpr int kViewKindProjection = 20;
inline constexpr int kViewKindOptionProfile = 21;
inline constexpr int kViewKindOptionCross = 22;
inline constexpr int kViewKindStrategyBuilder = 24;
inline constexpr int kViewKindAccount = 25;
inline constexpr int kViewKindTradeTicket = 26;
inline constexpr int kViewKindMyPositions = 31;

std::span<const ViewKindInfo> GetViewKinds();
// Null for a number that names no view of this program.
const ViewKindInfo* FindViewKind(int kind);
const ViewKindInfo* FindViewKindByCommand(UINT command);
// Whether a new view of the kind runs its defaults hook after opening.
bool ViewKindTakesDefaults(int kind);

// What a new trade ticket gets of the program: the process-wide feed, the broker's answers
// and preview when that feed is the broker's, the main frame's default symbol and its
// clear-ticket setting. A source set here replaces it (tests); an empty one restores it.
void SetTradeTicketServicesSource(std::function<TradeTicketServices()> source);

// What a new account view gets of the program: the broker feed's accounts and account-data
// signal. A source set here replaces it (tests); an empty one restores it.
void SetAccountViewServicesSource(std::function<AccountViewServices()> source);
