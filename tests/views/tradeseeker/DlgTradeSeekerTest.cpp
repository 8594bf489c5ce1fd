// The trade seeker's filter panel on its own, with a stand-in for its view:
// what the controls show and read back, Run Scan and Cancel, the collapsed
// bar, the scan slots, presets, the option-filter slots and the scan list.
#include "views/tradeseeker/DlgTradeSeeker.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/UserFolder.h"
#include "platform/base/UiThread.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MFCTabCtrl.h"
#include "platform/menus/Menu.h"
#include "platform/window/Application.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/tradeseeker/ScanCatalog.h"
#include "views/tradeseeker/TradeSeekerPageRecord.h"
#include "views/tradeseeker/TradeSeekerScan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dlgtradeseeker_test
{
// Takes the panel's calls as the view would, and records them.
class ViewStandIn : public TradeSeekerDialogSignals
{
public:
    // The slots capture this object, so it has to outlive the panel that calls them.
    void GetSaveResultsSlot(SaveResultsSlot& slot) override
    {
        slot = [this](int kind) { saved.push_back(kind); };
    }
    void GetModifiedSlot(ModifiedSlot& slot) override
    {
        slot = [this](bool on) { modified.push_back(on); };
    }
    // This slot calls back into the panel before it returns, so a scan start is tested with the
    // nested signal it meets in use.
    void GetCriteriaChangedSlot(CriteriaChangedSlot& slot) override
    {
        slot = [this](const TradeSeekerCriteria& criteria, TradeSeekerCriteria::modifyflags_t flags)
        {
            applied.push_back(criteria);
            // Only the flags of the latest call are kept, while applied holds the criteria of each
            // one.
            appliedFlags = flags;
            // The view sends criteria back while it starts the scan.
            TradeSeekerCriteria echo = criteria;
            // No test types 77, so if it ever shows in field 4081 it can only have come from this
            // echo.
            echo.price.minPrice = 77;
            CriteriaSignal(echo, true);
        };
    }
    std::vector<int> saved;
    std::vector<bool> modified;
    std::vector<TradeSeekerCriteria> applied;
    int appliedFlags = 0;
};

// Scan menu commands are a base number plus the catalogue index, so tests look the index up by
// scan number. -1 means the catalogue has no such scan, and callers check for it before they build
// a command.
int CatalogIndexOf(int scanNumber)
{
    for (const ScanCatalogEntry& entry : ScanCatalog::Instance().GetEntries())
        if (entry.scanNumber == scanNumber)
            return entry.index;
    return -1;
}

class PanelFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The user folder is redirected before the panel is built, because a panel knows the saved
        // slot names without its window being created. The old folder is kept for TearDown.
        previousFolder = GetUserFolder();
        SetUserFolder(folder.path.string());
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1400, 400), nullptr, 0));
        // The panel works on the fixture's own expanded flag, so tests can see a toggle there, and
        // it reports each relayout through the callback.
        panel = std::make_unique<DlgTradeSeeker>(
            expanded, [this] { ++relayouts; }, &host);
        ASSERT_TRUE(panel->Create(DlgTradeSeeker::kTemplateId, &host));
        panel->ConnectView(view);
        panel->SetCriteria(TradeSeekerCriteria(), true);
    }
    // The order matters: a menu left open is ended first, then the panel's window goes before its
    // object, and the panel before its host. The user folder is put back only when no panel is
    // left to use it.
    void TearDown() override
    {
        ::EndMenu();
        panel->DestroyWindow();
        panel.reset();
        host.DestroyWindow();
        SetUserFolder(previousFolder);
        uitest::Pump(0);
    }
    // A control that is not found reads as empty text.
    std::string Text(int id)
    {
        std::string text;
        if (CWnd* control = panel->FindControl(id))
            control->GetWindowText(text);
        return text;
    }
    // Setting the text counts as an edit by the user: after it the panel reports itself as
    // modified and shows Cancel.
    void Type(int id, const std::string& text)
    {
        // A failed assertion leaves only this helper; the test itself goes on.
        ASSERT_NE(panel->FindControl(id), nullptr) << id;
        panel->FindControl(id)->SetWindowText(text);
    }
    bool Checked(int id) { return panel->FindControl(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; }
    // BM_SETCHECK changes the box without a click notification, so the panel does not learn of it.
    // A test that needs the panel to react sends the BN_CLICKED command as well.
    void Check(int id, bool on)
    {
        panel->FindControl(id)->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
    }
    // Looks at the control's own style bit and not at its parents, so a control on a tab page that
    // is not in front still counts as visible.
    bool Visible(int id) { return (panel->FindControl(id)->GetStyle() & WS_VISIBLE) != 0; }
    // With a plain id the notification code in the high word is 0, which fits menu items and
    // button clicks. Other notifications are packed in with MAKEWPARAM.
    void Command(UINT id) { panel->SendMessage(WM_COMMAND, id); }

    testsupport::TempFolder folder;
    std::string previousFolder;
    CWnd host;
    // The flag, the counter and the view are declared before the panel, so they are destroyed
    // after it and its references to them stay valid.
    bool expanded = true;
    int relayouts = 0;
    ViewStandIn view;
    std::unique_ptr<DlgTradeSeeker> panel;
};

TEST_F(PanelFixture, DefaultsShowAndEmptyFieldsReadTheirOpenValues)
{
    EXPECT_EQ(Text(4081), "5.00");
    EXPECT_EQ(Text(4082), "");
    EXPECT_EQ(Text(4083), "300");
    EXPECT_EQ(Text(4085), "");
    EXPECT_EQ(Text(2114), "");
    EXPECT_EQ(Text(2116), "500");
    EXPECT_EQ(Text(2117), "0");

    // An emptied field must not read as 0 where 0 would be a real limit. Minimums become -1, the
    // maximum price infinity, the row count its default of 500, and the percent range the full 0
    // to 100.
    for (const int id : {4081, 4082, 4083, 2116, 4145, 4551, 4552})
        Type(id, "");
    TradeSeekerCriteria read;
    panel->ReadCriteria(read);
    EXPECT_EQ(read.price.minPrice, -1);
    EXPECT_TRUE(std::isinf(read.price.maxPrice));
    EXPECT_EQ(read.price.minAverageVolume, -1);
    EXPECT_EQ(read.price.numberOfRows, 500);
    EXPECT_EQ(read.option.maxProbability, -1);
    EXPECT_EQ(read.stock.priceRangeMinPercent, 0);
    EXPECT_EQ(read.stock.priceRangeMaxPercent, 100);

    struct Typed
    {
        int id;
        const char* text;
    };
    // Each field has its own scale: volume is typed in thousands, so 300 reads as 300000, and
    // volatility in percent, so 45 reads as 0.45. Percentages outside 0 to 100 are pulled to the
    // nearer end.
    for (const Typed& t : {Typed{4083, "300"}, {4551, "-5"}, {4552, "150"}, {4146, "45"}})
        Type(t.id, t.text);
    panel->ReadCriteria(read);
    EXPECT_EQ(read.price.minAverageVolume, 300000);
    EXPECT_EQ(read.stock.priceRangeMinPercent, 0);
    EXPECT_EQ(read.stock.priceRangeMaxPercent, 100);
    EXPECT_DOUBLE_EQ(read.option.minImpliedVolatility, 0.45);

    // Now the other way, from criteria to controls. 1999 shares show as 1, since only whole
    // thousands are displayed, and a value without a limit, or a percent maximum above 100, leaves
    // its field empty.
    TradeSeekerCriteria shown;
    shown.price.minAverageVolume = 1999;
    shown.option.maxProbability = TRADESEEKER_NO_LIMIT;
    shown.option.maxMoneynessRatio = TRADESEEKER_NO_LIMIT;
    shown.stock.priceRangeMaxPercent = 150;
    shown.option.moneyness = 3;
    shown.useScanList = false;
    shown.scanList = {"IBM", "AAPL"};
    panel->SetCriteria(shown, false);
    EXPECT_EQ(Text(4083), "1");
    EXPECT_EQ(Text(4145), "");
    EXPECT_EQ(Text(4160), "");
    EXPECT_EQ(Text(4147), "75");
    EXPECT_EQ(Text(4552), "");
    EXPECT_EQ(Text(4153), "Out of The Money");
    // The edit window keeps its lines with LF.
    EXPECT_EQ(Text(4079), "AAPL\nIBM\n");
    EXPECT_FALSE(Checked(4078));
}

// What is typed into the whole-number fields is held to int's range before it is
// scaled: a wrapped product would turn a high minimum into no filter at all.
TEST_F(PanelFixture, HugeOrNonNumberEntriesInWholeNumberFieldsAreHeldToTheirRange)
{
    // One typed text and what each kind of field must make of it: plain numbers keep int's full
    // range, thousands are limited before the multiplication, percentages stay within 0 to 100.
    struct Row
    {
        const char* text;
        int rows;       // 2116
        int minValue;   // 2117
        int thousands;  // 2165 and 2166, times 1000
        int minPercent; // 4551
        int maxPercent; // 4552
    };
    // The largest multiple of 1000 that fits an int, 2147483000. Typing 3000000 into a thousands
    // field would mean 3000000000, which does not fit, so it is held to this value.
    const int most = INT_MAX / 1000 * 1000;
    const Row table[] = {
        {"3000000", 3000000, 3000000, most, 100, 100},
        {"1e12", INT_MAX, INT_MAX, most, 100, 100},
        {"-1e12", INT_MIN, INT_MIN, -most, 0, 0},
        {"inf", INT_MAX, INT_MAX, most, 100, 100},
        {"nan", 0, 0, 0, 0, 0},
        {"12", 12, 12, 12000, 12, 12},
        {"0.5", 0, 0, 0, 0, 0},
    };
    for (const Row& row : table)
    {
        SCOPED_TRACE(row.text);
        // All six fields get the same text, so each row tries every limit in one read.
        for (const int id : {2116, 2117, 2165, 2166, 4551, 4552})
            Type(id, row.text);
        TradeSeekerCriteria read;
        panel->ReadCriteria(read);
        EXPECT_EQ(read.price.numberOfRows, row.rows);
        EXPECT_EQ(read.price.minValue, row.minValue);
        EXPECT_EQ(read.stock.minTotalCallPriceVolume, row.thousands);
        EXPECT_EQ(read.stock.minTotalPutPriceVolume, row.thousands);
        EXPECT_EQ(read.stock.priceRangeMinPercent, row.minPercent);
        EXPECT_EQ(read.stock.priceRangeMaxPercent, row.maxPercent);
    }
}

// A preset slot file or a page's trade seeker record with extreme numbers: the panel shows
// what reads back and paints, a scan asks for it, and the panel reads it back without an
// undefined cast.
TEST_F(PanelFixture, ExtremeNumbersInPresetsAndPageRecordsShowPaintAndQuery)
{
    const std::string pagePath = folder.File("page.kvp");
    // Writes a valid record with a preset applied, which gives the damaged copies real option
    // values to start from.
    const auto writePage = [&]
    {
        TradeSeekerPageRecord record(3);
        record.criteria.option.ApplyAtmCallPreset();
        CFlexiStore store;
        ASSERT_TRUE(store.Open(pagePath, CFlexiStore::modeWrite));
        record.Save(store);
        store.Close();
    };
    // Ties a file to the way it is written and loaded, so presets and page records go through the
    // same loop.
    struct Source
    {
        const char* name;
        std::string path;
        std::function<void()> write;
        // The criteria and the panel page read back.
        std::function<std::pair<TradeSeekerCriteria, int>()> read;
    };
    // The preset path lies in the user folder, so it has to be asked for after SetUp has
    // redirected that folder.
    const Source sources[] = {
        {"preset", TradeSeekerOptionFilter::PresetPath(1), [] { TradeSeekerCriteria().option.SavePreset(1); },
         []
         {
             // A preset stores no panel page, so a fixed page goes with its criteria.
             TradeSeekerCriteria criteria;
             criteria.option.LoadPreset(1);
             return std::make_pair(criteria, 2);
         }},
        {"page record", pagePath, writePage,
         [&]
         {
             TradeSeekerPageRecord record;
             CFlexiStore store;
             // Opening has to succeed for a damaged image too; the damage is dealt with while the
             // record loads.
             EXPECT_TRUE(store.Open(pagePath, CFlexiStore::modeRead));
             record.Load(store);
             return std::make_pair(record.criteria, record.activePanelPage);
         }},
    };
    for (const Source& source : sources)
    {
        // A valid file is written once per source. The damaged images are made from its bytes
        // before the loop starts to overwrite it, so one image never builds on another.
        source.write();
        for (const flexi_test::DamagedImage& image :
             flexi_test::DamagedImages(flexi_test::ReadFileBytes(source.path)))
        {
            SCOPED_TRACE(std::string(source.name) + " " + image.name);
            flexi_test::WriteFileBytes(source.path, image.bytes);
            const auto [criteria, page] = source.read();
            // Whatever number the file held, the page must come back as a kind from 0 to 7.
            // SelectPageByKind accepts kinds without a tab and leaves the page as it is.
            EXPECT_GE(page, 0);
            EXPECT_LE(page, 7);
            panel->SetCriteria(criteria, true);
            panel->SelectPageByKind(page);
            // Painting is timed because an extreme number could keep a drawing loop busy for very
            // long without failing.
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(uitest::PrintWindowToImage(panel.get()).pixels.empty());
            EXPECT_LT(std::chrono::steady_clock::now() - start, flexi_test::kSlowPaint);
            EXPECT_FALSE(BuildScanQuery(criteria).empty());
            TradeSeekerCriteria shown;
            // Nothing is compared afterwards: the fields limit and round what they show, so the
            // values may differ. What counts is that the conversion back runs on these texts.
            panel->ReadCriteria(shown);
        }
    }
}

// Run Scan hands the criteria to the view, which signals changed criteria back before the call
// returns. The panel has to ignore that signal, or the user's entries would be replaced by the
// echo.
TEST_F(PanelFixture, RunScanAppliesAndTheEchoDoesNotReachTheControls)
{
    Type(4081, "12.50");
    EXPECT_TRUE(panel->IsModified());
    EXPECT_TRUE(Visible(IDCANCEL));
    Command(IDOK);
    ASSERT_EQ(view.applied.size(), 1u);
    EXPECT_EQ(view.appliedFlags, 3);
    EXPECT_EQ(view.applied[0].price.minPrice, 12.5);
    // The view's echo (min price 77) arrived while the panel blocked it.
    EXPECT_EQ(Text(4081), "12.50");
    EXPECT_FALSE(panel->IsModified());
    EXPECT_FALSE(Visible(IDCANCEL));
    // The view hears of the change once when the edit starts and once when the scan has taken it
    // over, with no extra calls from the echo.
    EXPECT_EQ(view.modified, (std::vector<bool>{true, false}));
    // Outside Run Scan the criteria signal reaches the panel.
    TradeSeekerCriteria other;
    other.price.minPrice = 8;
    view.CriteriaSignal(other, true);
    EXPECT_EQ(Text(4081), "8.00");
}

TEST_F(PanelFixture, EscapeWhileModifiedRestoresEveryControl)
{
    Type(4081, "9");
    Check(4468, true);
    // Checking box 4468 alone sends no notification, so a click on another control is reported by
    // hand.
    Command(MAKEWPARAM(4107, BN_CLICKED));
    ASSERT_TRUE(panel->IsModified());
    MSG escape{};
    escape.hwnd = panel->FindControl(4081)->GetSafeHwnd();
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    // True means the key is used up here and is not passed on to the dialog's own Escape handling.
    EXPECT_TRUE(panel->PreTranslateMessage(&escape));
    EXPECT_EQ(Text(4081), "5.00");
    EXPECT_FALSE(Checked(4468));
    EXPECT_FALSE(panel->IsModified());
    EXPECT_FALSE(Visible(IDCANCEL));
    // The modified echo from the view ends at once.
    panel->ClearModified();
    EXPECT_EQ(view.modified, (std::vector<bool>{true, false}));
}

TEST_F(PanelFixture, ReturnInTheScanListIsANewLineElsewhereItRunsTheScan)
{
    Type(4081, "9");
    MSG enter{};
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    // The focus and the message's window are set to the same control, just as they would be for a
    // real key press.
    panel->GetScanListControl().SetFocus();
    enter.hwnd = panel->GetScanListControl().GetSafeHwnd();
    // False lets the key through to the multiline edit, which makes the new line itself; in field
    // 4081 the panel takes the key and starts the scan.
    EXPECT_FALSE(panel->PreTranslateMessage(&enter));
    EXPECT_TRUE(view.applied.empty());
    panel->FindControl(4081)->SetFocus();
    enter.hwnd = panel->FindControl(4081)->GetSafeHwnd();
    EXPECT_TRUE(panel->PreTranslateMessage(&enter));
    EXPECT_EQ(view.applied.size(), 1u);
}

// Collapsing moves the switch windows themselves to the bar, so the same id finds the same control
// with its state, now under another parent.
TEST_F(PanelFixture, CollapsingCarriesTheSwitchesToTheBarAndBack)
{
    Check(4468, true);
    Check(2183, false);
    panel->OnToggleExpanded();
    EXPECT_FALSE(expanded);
    EXPECT_EQ(relayouts, 1);
    EXPECT_NE(panel->GetBar().GetStyle() & WS_VISIBLE, 0u);
    EXPECT_EQ(panel->FindControl(4468)->GetParent(), &panel->GetBar());
    EXPECT_TRUE(Checked(4468));
    // Kept for the comparison after expanding, as the size is worked out from the current state.
    const int collapsedHeight = panel->GetPanelSize().cy;

    // The bar's strength-levels box with the page's X-Ref box off means the primary scan.
    Check(DlgTradeSeeker::kStrengthLevelsBoxId, true);
    TradeSeekerCriteria read;
    panel->ReadCriteria(read);
    EXPECT_TRUE(read.signals.qslOn);
    EXPECT_FALSE(read.signals.qslCrossReferenceOn);

    // Changed while on the bar, to show that the state made there comes back to the page and the
    // old one does not return.
    Check(4468, false);
    panel->OnToggleExpanded();
    EXPECT_TRUE(expanded);
    EXPECT_GT(panel->GetPanelSize().cy, collapsedHeight);
    EXPECT_FALSE(Checked(4468));
    EXPECT_TRUE(Checked(2180));
}

// The command's base picks the slot, 43000 for the first and 49000 for the second, and the
// catalogue index is added to it. Slot numbers passed to GetScanNumber start at 0.
TEST_F(PanelFixture, AStockScanInSlotOneClearsAnOptionScanInSlotTwo)
{
    const int optionIndex = CatalogIndexOf(2003820);
    const int stockIndex = CatalogIndexOf(670);
    ASSERT_GE(optionIndex, 0);
    ASSERT_GE(stockIndex, 0);
    Command(static_cast<UINT>(49000 + optionIndex));
    ASSERT_EQ(panel->GetScanNumber(1), 2003820);
    // Earnings tab active: the stock filters come forward.
    panel->GetTabs().SetActiveTab(3);
    Command(static_cast<UINT>(43000 + stockIndex));
    EXPECT_EQ(panel->GetScanNumber(0), 670);
    // The option scan in slot two gives way to the stock scan: its number becomes 0 and its text
    // "None", and tab 0 comes to the front.
    EXPECT_EQ(panel->GetScanNumber(1), 0);
    EXPECT_EQ(Text(4084), "None");
    EXPECT_EQ(Text(4080), " Basic Scan: Top Point Losers");
    EXPECT_EQ(panel->GetTabs().GetActiveTab(), 0);
    EXPECT_EQ(view.applied.back().scanNumbers[0], 670);

    // With the scan list showing, slot two keeps its option scan.
    Command(static_cast<UINT>(49000 + optionIndex));
    panel->GetTabs().SetActiveTab(1);
    Command(static_cast<UINT>(43000 + stockIndex));
    EXPECT_EQ(panel->GetScanNumber(1), 2003820);
    EXPECT_EQ(panel->GetTabs().GetActiveTab(), 1);
    // An index past the catalogue is "None".
    Command(53998);
    EXPECT_EQ(panel->GetScanNumber(5), 0);
}

// Command 4251 fills the controls from a preset, and 4246 puts the defaults back, which leaves the
// hand-checked box 4105 off.
TEST_F(PanelFixture, StockPresetsResetAndAnEditMakesThemCustom)
{
    Check(4105, true);
    Command(4251);
    EXPECT_TRUE(panel->IsModified());
    EXPECT_EQ(Text(4301), "Lo IV Calls, 90 Days, Stk Rot Up in 3 Days");
    EXPECT_TRUE(Checked(4107));
    EXPECT_EQ(Text(4090), "3");
    Command(4246);
    EXPECT_EQ(Text(4301), "Default Values");
    EXPECT_FALSE(Checked(4105));
    // The notification alone is enough: the panel calls the values custom without comparing them
    // with the preset.
    Command(MAKEWPARAM(4090, CBN_SELCHANGE));
    EXPECT_EQ(Text(4301), "Custom Values");
}

// Saving takes two commands: 4379 opens the menu in save mode, then the item picks the slot. The
// name typed in 4161 becomes the name of that slot.
TEST_F(PanelFixture, SavedSlotNamesGoToTheNamesFileAndTheMenu)
{
    Type(4161, "My Calls");
    Command(4379);
    EXPECT_TRUE(panel->IsSlotSaveMode());
    ::EndMenu();
    Command(34633);
    EXPECT_EQ(panel->GetSlotNames()[2], "My Calls");
    EXPECT_EQ(Text(4354), "My Calls");

    CFlexiStore store;
    ASSERT_TRUE(store.Open(DlgTradeSeeker::FilterNamesPath(), CFlexiStore::modeRead));
    std::vector<std::pair<int, std::string>> records;
    // A record without text gives a null string, which is stored as empty so that the pairs can be
    // compared.
    while (const FlexiRecord* record = store.ReadNext())
        records.emplace_back(record->tag, record->GetString() ? record->GetString() : "");
    ASSERT_EQ(records.size(), 5u);
    // The five names have the tags 684 to 688 in slot order, so slot index 2 is found under 686.
    EXPECT_EQ(records[0].first, 684);
    EXPECT_EQ(records[2], (std::pair<int, std::string>{686, "My Calls"}));
    EXPECT_EQ(records[4].first, 688);

    // A new panel reads the names back; loading "Reset" shows the defaults and empties the name.
    bool otherExpanded = true;
    // Only built, never created as a window, so the names it knows can only come from the file.
    DlgTradeSeeker other(otherExpanded, {}, &host);
    EXPECT_EQ(other.GetSlotNames()[2], "My Calls");
    Command(4356);
    ::EndMenu();
    Command(34638);
    EXPECT_EQ(Text(4354), "Default Values");
    EXPECT_EQ(Text(4161), "");
}

TEST_F(PanelFixture, ImportedListsAreCutAtSeparatorsAndUseTheList)
{
    // A line is cut at its first separator and put in capitals, so "aapl,Apple" becomes AAPL.
    // Leading blanks go, while the empty line stays in the list.
    const std::string path = folder.File("list.txt");
    {
        std::ofstream file(path);
        file << "aapl,Apple\n  msft\n\n";
    }
    // Unchecked first, to show that an import switches the scan list on by itself.
    Check(4078, false);
    ASSERT_TRUE(panel->ImportScanListFile(path));
    EXPECT_EQ(Text(4079), "AAPL\nMSFT\n\n");
    EXPECT_TRUE(Checked(4078));
    EXPECT_FALSE(panel->ImportScanListFile(folder.File("missing.txt")));

    // Clearing unchecks the box although the text changed; typing checks it without a change mark.
    Command(4386);
    EXPECT_EQ(Text(4079), "");
    EXPECT_FALSE(Checked(4078));
    panel->GetScanListControl().SetFocus();
    uitest::SendText(&panel->GetScanListControl(), "IBM");
    EXPECT_TRUE(Checked(4078));
    EXPECT_FALSE(panel->IsModified());
    // Symbols added through this call are capitalised and do mark the panel as modified, unlike
    // those typed into the list.
    panel->AddScanListSymbols("xom");
    EXPECT_TRUE(panel->IsModified());
    EXPECT_EQ(Text(4079), "IBM\nXOM");
}

// Choosing specific dates only enables the two date buttons; it is not yet a change to the
// criteria, so the panel stays unmodified.
TEST_F(PanelFixture, SpecificDatesEnableTheDateButtonsAndTodayIsCurrent)
{
    auto* range = static_cast<CComboBox*>(panel->FindControl(4469));
    range->SetCurSel(FindChoiceIndex(EarningsDateRangeChoices, 8));
    Command(MAKEWPARAM(4469, CBN_SELCHANGE));
    EXPECT_TRUE(panel->FindControl(4472)->IsWindowEnabled());
    EXPECT_TRUE(panel->FindControl(4482)->IsWindowEnabled());
    EXPECT_FALSE(panel->IsModified());

    const std::int32_t later = TodayLocal() + 10 * 86400;
    panel->ApplyPickedDate(4482, later);
    panel->ApplyPickedDate(4472, TodayLocal());
    EXPECT_EQ(Text(4472), "Current");
    EXPECT_EQ(panel->GetDate(4482), later);
    // The first date now lies a day after the second, so the second moves along with it: both end
    // up eleven days from today. This keeps the range from running backwards.
    panel->ApplyPickedDate(4472, later + 86400);
    EXPECT_EQ(panel->GetDate(4482), later + 86400);

    range->SetCurSel(FindChoiceIndex(EarningsDateRangeChoices, 5));
    Command(MAKEWPARAM(4469, CBN_SELCHANGE));
    // Leaving specific dates disables the buttons but keeps the picked days, so they are still
    // there if the user returns to that choice.
    EXPECT_FALSE(panel->FindControl(4472)->IsWindowEnabled());
    EXPECT_EQ(panel->GetDate(4472), later + 86400);
}

TEST_F(PanelFixture, PageKindsSelectTabsAndAnEmptyDirectoryGivesOneMenuItem)
{
    panel->SelectPageByKind(1);
    EXPECT_EQ(panel->GetTabs().GetActiveTab(), 1);
    EXPECT_EQ(panel->ActivePageKind(), 1);
    panel->SelectPageByKind(0);
    EXPECT_EQ(panel->ActivePageKind(), 0);
    panel->SelectPageByKind(7); // past the tabs: nothing changes
    EXPECT_EQ(panel->ActivePageKind(), 0);

    // Without any groups loaded the menu still has one item, carrying the first id it was given.
    // The caller owns the menu and has to destroy it.
    HMENU menu = DlgTradeSeeker::BuildGroupSectorMenu(41000);
    EXPECT_EQ(::GetMenuItemCount(menu), 1);
    EXPECT_EQ(::GetMenuItemID(menu, 0), 41000u);
    ::DestroyMenu(menu);
}

// Each group is switched on its own: showing the option filters with a false second argument
// leaves 4349 hidden, and the price-volume fields follow their own call.
TEST_F(PanelFixture, OptionFiltersShowOnlyForOptionScans)
{
    panel->ShowOptionFilters(false, false);
    EXPECT_FALSE(Visible(4151));
    panel->ShowOptionFilters(true, false);
    EXPECT_TRUE(Visible(4151));
    EXPECT_FALSE(Visible(4349));
    panel->ShowPriceVolumeFields(true);
    EXPECT_TRUE(Visible(2165));
    panel->ShowPriceVolumeFields(false);
    EXPECT_FALSE(Visible(2165));
}
} // namespace dlgtradeseeker_test
