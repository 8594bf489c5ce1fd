#pragma once
// The option cross view: for one underlying and one expiration, rows of
// per-strike call and put charts around the money, below the symbol header,
// the settings bar, an optional chart of the underlying with the call/put
// volume study and the column header.
//
// The window is thin; COptionCrossInfo, which it embeds, holds the logic. The
// feed calls OnQuote and OnOptionList on its threads: they compare the
// reporting handle or list with the current one under `lock`, set a pending
// bit and post 0x8003 only when no bit was pending. LoadSymbol swaps the
// pointers under the same lock, so late events of an old symbol are dropped.

#include "chart/BaseChartWnd.h"
#include "core/data/DataFeed.h"
#include "core/data/LockOrder.h"
#include "core/util/BitFlags.h"
#include "options/headers/DlgSymbolHeader.h"
#include "platform/system/CriticalSection.h"
#include "views/optioncross/OptionCrossCharts.h"
#include "views/optioncross/OptionCrossPanel.h"

#include <boost/signals2/connection.hpp>

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDropTarget;
class COptionCrossView;
class LinkPayload;

class COptionCrossInfo
{
public:
    static constexpr UINT kPendingMessage = 0x8003;
    static constexpr int kLastPriceField = 5;
    static constexpr UINT kFormId = 1000;
    static constexpr UINT kChartId = 1001;
    static constexpr UINT kHeaderId = 1002;
    static constexpr UINT kPanelId = 1003;
    // Page record tags.
    static constexpr std::int32_t kTagSymbol = 102;
    static constexpr std::int32_t kTagLinkChannel = 357;
    static constexpr std::int32_t kTagStrikeCount = 375;
    static constexpr std::int32_t kTagBarStyle = 112;
    static constexpr std::int32_t kTagCrossHairs = 108;
    static constexpr std::int32_t kTagDataWindow = 109;
    static constexpr std::int32_t kTagShareScaling = 164;
    static constexpr std::int32_t kTagChartSize = 336;
    static constexpr std::int32_t kTagOrder = 376;
    static constexpr std::int32_t kTagShowUnderlying = 377;
    static constexpr std::int32_t kTagReserved = 438;

    enum PendingBits : std::uint32_t
    {
        PendingQuote = 1,
        PendingOptionList = 2,
    };
    enum StateBits : std::uint32_t
    {
        QuoteAwaited = 1,
        QuoteLoaded = 2,
        ListAwaited = 4,
        ListLoaded = 8,
    };

    COptionCrossInfo(int linkChannel, COptionCrossView& view);
    ~COptionCrossInfo();

    // The view's children, made in its WM_CREATE.
    void CreateChildren();
    void Relayout();

    void SetLinkChannel(int channel);
    void SetSymbol(const std::string& text, int channel, bool force);
    void OnSymbolEntered(std::string& text);
    int OnLink(const LinkPayload& payload);
    void OnChar(int character);
    void LoadSymbol();
    void Release();

    static void OnQuote(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnOptionList(CON_type code, COptionList* list, FeedUserWord user);
    void OnPendingWork();

    void SelectExpiration(std::int32_t expiration);
    void BuildRows();

    // The settings bar's menus: shown, and the choice applied.
    void ShowExpirationMenu(int x, int y);
    void ShowStrikeCountMenu(int x, int y);
    void ShowChartSizeMenu(int x, int y);
    void ShowOrderMenu(int x, int y);
    void ChooseStrikeCount(int count);
    void ChooseChartSize(int size);
    void ChooseOrder(int newOrder);
    // The expiration menu's items: every expiration of a loaded chain; empty before.
    std::vector<std::int32_t> ExpirationMenuItems() const;

    void SetBarStyle(int command);
    void ShowCrossHairs(bool on);
    void SetDataWindow(bool on);
    void SetShareScaling(bool on);
    void SetUnderlyingChart(bool on);
    void OnMouseWheel(int delta);
    void SetPriceScaleWidth(int width);
    // A row chart laid its panes out: its scale width and the shared volume scale.
    void OnRowChartLaidOut(int scaleWidth);

    void Load(CFlexiStore& store);
    void Save(CFlexiStore& store);

    // The feed the view subscribes with; null takes the process-wide one.
    IDataFeed* feed = nullptr;

    // Settings.
    std::string symbol;
    int strikeCount = 3;
    int barStyle = 32772;
    int crossHairs = 1;
    int dataWindow = 0;
    int shareScaling = 0;
    int chartSize = 128;
    int order = 2;
    int showUnderlying = 0;
    int reserved = 0;
    int linkChannel = -1;
    boost::signals2::scoped_connection linkConnection;

    COptionCrossView& view;
    CBitFlags pending;
    CBitFlags state;
    mutable lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the option cross view's lock"};
    CSnapshot* quote = nullptr;
    COptionList* optionList = nullptr;
    std::int32_t expiration = -1;
    double callAtmStrike = DBL_MIN;
    double putAtmStrike = DBL_MIN;
    int strikeColumnWidth = 0;
    int headerHeight = 0;
    HeaderSymbolSignal symbolChanged;
    HeaderQuoteSignal quoteChanged;

    std::unique_ptr<DlgSymbolHeader> header;
    COptionCrossForm form;
    COptionCrossUnderlyingChartPane chart;
    COptionCrossHeader columnHeader;
    COptionCrossPanel panel;

    // How often the default expiration was chosen (tests).
    int defaultSelections = 0;

private:
    IDataFeed* Feed() const;
    void PublishOnOwnChannel();
    // Sets the bit; true when the word was empty, so a message must be posted.
    bool AddPending(std::uint32_t bit);
    void Post();
    void RedrawView();
    void FocusView();

    int settingWidth = 0;
};

class COptionCrossView : public CBaseChartWnd
{
public:
    static constexpr int kViewKind = 22;
    static constexpr int kFrameWidth = 1024;
    static constexpr int kFrameHeight = 864;
    static constexpr int kMinTrackWidth = 280;
    static constexpr int kMinTrackHeight = 500;

    explicit COptionCrossView(int linkChannel);
    ~COptionCrossView() override;

    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int force) override;
    void AfterOpening(int force) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return info.linkChannel; }
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    // A dropped text: upper case, cut at its first tab.
    void OnDroppedText(const std::string& text);
    // The layout of the children in the client size.
    void LayoutChildren(int cx, int cy);

    COptionCrossInfo& GetInfo() { return info; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnGetMinMaxInfo(MINMAXINFO* minMax) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    COptionCrossInfo info;
    std::unique_ptr<CDropTarget> dropTarget;
    boost::signals2::scoped_connection schemeConnection;
};
