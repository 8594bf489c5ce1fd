#pragma once
// What the options replay studies take from the layers above them: the
// strategy builder that turns a strategy type into option legs on a chain,
// and the spread editor window. The application installs both at start-up
// (tests install fakes); without them a replay builds no spread and opens no
// editor.

#include "core/data/OptionList.h"
#include "options/lists/OptionListIndexed.h"
#include "options/spread/OptionSpread.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CBitArray;
class DataServiceClient;
class COptionTable;
class CSnapshot;
class CWnd;

// Fills `out` with the candidate spreads of the set's strategy types on the
// chain, anchored near `price` on the first expiration at least 11 days after
// `asOf`, `strikeRange` strikes on each side. Runs on the UI thread.
using ReplayStrategyBuilder =
    std::function<void(const CBitArray& strategies, const OptionListIndexed& chain, double price,
                       int strikeRange, std::vector<OptionSpread>& out, std::int32_t asOf)>;
void SetReplayStrategyBuilder(ReplayStrategyBuilder builder);

// The first candidate of one strategy type at the strike ranges 0 to 4 in
// turn; false, `out` untouched, when none yields one or no builder is installed.
bool FindReplayCandidate(int strategyType, const OptionListIndexed& chain, double price, std::int32_t asOf,
                         OptionSpread& out);

// What a replay hands its spread editor.
struct ReplaySpreadEditorArgs
{
    CWnd* parent = nullptr;
    CPoint topLeft;
    CSnapshot* quote = nullptr;
    COptionList* optionList = nullptr;
    const COptionTable* table = nullptr;
    OptionListIndexedPtr index;
    OptionSpreadData spread;
    // Called by the editor when the user closes it; `apply` takes the edits.
    std::function<void(const OptionSpreadData& edited, bool apply)> onClose;
    // The default spread of a strategy type the user picks in the editor.
    std::function<OptionSpreadData(int strategyType)> spreadOfType;
};

// Makes and shows the editor as a child of args.parent; null when it could
// not be made. The window is destroyed by the owner, never inside onClose.
using ReplaySpreadEditorFactory = std::function<std::shared_ptr<CWnd>(const ReplaySpreadEditorArgs& args)>;
void SetReplaySpreadEditorFactory(ReplaySpreadEditorFactory factory);
std::shared_ptr<CWnd> OpenReplaySpreadEditor(const ReplaySpreadEditorArgs& args);

// The data-service client of the replay and earnings requests; null (the
// default) for the process-wide one. Tests point it at their own.
void SetReplayDataServiceClient(DataServiceClient* client);
DataServiceClient& GetReplayDataServiceClient();
