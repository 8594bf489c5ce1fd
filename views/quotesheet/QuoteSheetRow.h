#pragma once
// One line of a quote-sheet tab: a symbol, a compound expression, a label or a subtotal, with
// its position (size, entry, computed profit), its quote handles and its cell highlights.
// Rows are read and written under the owning view's row lock; quote handles are released by
// the owner before a row is destroyed.

#include "core/data/FeedCallback.h"
#include "core/data/SnapshotCache.h"
#include "platform/base/Types.h"
#include "views/quotesheet/QuoteSheetInfo.h"

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

class CFlexiStore;

// Display kinds and group roles of a row.
enum QuoteSheetDisplayKind
{
    QS_ROW_QUOTE = 0,
    QS_ROW_LABEL = 1,
    QS_ROW_SUBTOTAL = 2,
};
enum QuoteSheetGroupRole
{
    QS_GROUP_NONE = 0,
    QS_GROUP_HEADER = 1,
    QS_GROUP_LEG = 2,
    QS_GROUP_END = 3,
};

class QuoteSheetRow
{
public:
    struct Highlight
    {
        int column = 0;
        DWORD expiry = 0;
    };

    // Record tags.
    static constexpr int kTagText = 102;
    static constexpr int kTagGroupRole = 266;
    static constexpr int kTagDisplayKind = 142;
    static constexpr int kTagNotes = 335;
    static constexpr int kTagSize = 168;
    static constexpr int kTagEntry = 169;
    static constexpr int kTagPositionFlag = 170;

    QuoteSheetRow() = default;
    QuoteSheetRow(const QuoteSheetRow&) = delete;
    QuoteSheetRow& operator=(const QuoteSheetRow&) = delete;

    // The live handle when there is one, else the snapshot-only one, else null.
    CSnapshot* GetQuote() const { return live != nullptr ? live : snapshot; }

    // The quote handles are taken, subscribed and released by the owning view, which alone
    // knows its callbacks and its row lock.
    void ReleaseInfo() { info.reset(); }

    // The profit from the live quote: the bid/ask midpoint with `midpoint`, else the last
    // price. False (profit unchanged) without a live handle, entry, size or price. The
    // caller holds the quote's lock or runs inside its callback.
    bool ComputeProfit(bool midpoint);
    // The same, only when the price fields changed in the handle's latest update.
    bool ComputeProfitFromUpdate(bool midpoint);
    void ResetPosition();

    void SetHighlight(int column, DWORD expiry);
    DWORD GetHighlight(int column) const;
    // Drops the entries whose expiry is at or before now; how many went.
    int ExpireHighlights(DWORD now);

    void Load(CFlexiStore& store);
    void Save(CFlexiStore& store) const;

    CSnapshot* live = nullptr;
    CSnapshot* snapshot = nullptr;
    std::vector<Highlight> highlights;
    double size = 0.0;
    double entry = DBL_MIN;
    int positionFlag = 0;
    double profit = DBL_MIN;
    std::shared_ptr<QuoteSheetResult> info;
    QuoteSheetRequestToken request;
    std::string text;
    int groupRole = QS_GROUP_NONE;
    int displayKind = QS_ROW_QUOTE;
    std::string notes;
};
