/*
 * Shows where the user is as a row of breadcrumb buttons with a symbol lookup button behind them,
 * and turns clicks into navigation requests. OnPageChanged is the way in: it stores the ids and
 * the page, then sets labels, visibility, fonts and positions in that order, each step building on
 * the one before. Clicks come through OnCommand and leave through navigationCallback, while a
 * looked-up symbol leaves through symbolCallback. A click does not alter the crumbs itself; they
 * change when OnPageChanged is called again.
 */
#include "views/grouprotation/GroupRotationHeader.h"

#include "core/util/PrivateFonts.h"
#include "dataservice/GroupSectorDirectory.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "platform/window/WndDc.h"
#include "ui/controls/Button.h"
#include "ui/controls/DlgSymbolLookup.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

namespace grouprotationheader_detail
{
// The header band of the scheme, the colour the criteria bars stand on too.
constexpr int kHeaderBand = 1;
constexpr int kMenuArrowWidth = 8;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE;

struct ButtonSpec
{
    UINT command;
    const char* label;
};
constexpr ButtonSpec kButtons[GroupStrengthHeader::crumbCount] = {
    {GroupStrengthHeader::kMarketCommand, "Market"},
    {GroupStrengthHeader::kSectorCommand, "Sector"},
    {GroupStrengthHeader::kGroupCommand, "Group"},
    {GroupStrengthHeader::kRotationCommand, "Groups Rotating Up"},
    {GroupStrengthHeader::kStrengthCommand, "Groups with Strength Up"},
};
} // namespace grouprotationheader_detail

void GroupStrengthHeader::Breadcrumb::SetId(int newId, const GroupSectorDirectory& directory)
{
    id = newId;
    // The returned record must carry the id asked for, otherwise the button shows its label alone.
    // A known id gives two lines, such as "Sector" above the sector's name. Id 0 is not given a
    // caption.
    const std::string caption = directory.FindGroup(newId).id == newId && newId != 0
                                    ? directory.GetDisplayName(newId)
                                    : std::string();
    if (button && button->GetSafeHwnd() != nullptr)
        button->SetWindowText((caption.empty() ? label : label + "\n" + caption).c_str());
}

GroupStrengthHeader::GroupStrengthHeader(const GroupSectorDirectory& directory) : m_directory(directory) {}

GroupStrengthHeader::~GroupStrengthHeader()
{
    // Dropped first, so nothing that happens during the rest of the teardown calls back into the
    // owner.
    symbolCallback = nullptr;
    navigationCallback = nullptr;
}

CWnd* GroupStrengthHeader::GetLookupButton() const
{
    return m_lookupButton.get();
}

int GroupStrengthHeader::OnCreate(LPCREATESTRUCT cs)
{
    using namespace grouprotationheader_detail;
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    const CRect initial(0, 0, 200, 10);
    for (int i = 0; i < crumbCount; ++i)
    {
        std::shared_ptr<CMFCButton> button;
        // The button type decides later behaviour: only the menu buttons for sector and group have
        // an arrow to hit, and only the glyph buttons can change their picture in UpdateLabels.
        if (i == crumbMarket)
            button = std::make_shared<CMXButton>();
        else if (i == crumbSector || i == crumbGroup)
            button = std::make_shared<CMXMenuButton>();
        else
            button = std::make_shared<CMXGlyphButton>(i == crumbRotation ? '\x21' : '\x23');
        button->Create(kButtons[i].label, kButtonStyle, initial, this, kButtons[i].command);
        button->SetFont(&GetPrivateFonts().font10);
        m_crumbs[i].button = button;
        m_crumbs[i].label = kButtons[i].label;
    }
    m_crumbs[crumbMarket].id = GroupStrengthCriteria::kDefaultMarketId;
    auto lookup = std::make_shared<CMXGlyphButton>('\x41');
    lookup->Create("", kButtonStyle, initial, this, kLookupCommand);
    lookup->SetTooltip("Symbol Lookup");
    CSize size;
    lookup->GetButtonSize(size, false, false);
    m_lookupButton = lookup;

    CClientDC dc(this);
    // Measured in the bold font, the larger of the two a crumb can have. The old font is selected
    // back before the DC goes away.
    CFont* old = dc.SelectObject(&GetPrivateFonts().font10Bold);
    const CSize letter = dc.GetTextExtent("M");
    dc.SelectObject(old);
    // Three text lines high, room for a two-line crumb and its margins: a letter height of 16
    // gives 48 pixels.
    SetWindowPos(nullptr, 0, 0, 500, 3 * letter.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // Has to come last, because the layout it triggers uses all the crumbs and the lookup button.
    OnPageChanged(m_crumbs[crumbMarket].id, -1, -1, GroupStrengthCriteria::pageMarket);
    return 0;
}

void GroupStrengthHeader::OnDestroy()
{
    // The lookup is opened on the header's parent when there is one, so it does not necessarily
    // close along with the header. Its callback holds a pointer to this object and must not
    // outlive it.
    if (m_lookup && m_lookup->GetSafeHwnd() != nullptr)
        m_lookup->DestroyWindow();
    m_lookup.reset();
    CWnd::OnDestroy();
}

BOOL GroupStrengthHeader::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(grouprotationheader_detail::kHeaderBand));
    return TRUE;
}

CBrush* GroupStrengthHeader::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, grouprotationheader_detail::kHeaderBand, 0);
}

void GroupStrengthHeader::OnPageChanged(int marketId, int sectorId, int groupId,
                                        GroupStrengthCriteria::currentpage_t page)
{
    // The order matters. Visibility depends on the ids and the page; the layout leaves room only
    // for visible buttons and measures their text, so labels, visibility and fonts have to be
    // settled before Layout runs.
    m_crumbs[crumbMarket].SetId(marketId, m_directory);
    m_crumbs[crumbSector].SetId(sectorId, m_directory);
    m_crumbs[crumbGroup].SetId(groupId, m_directory);
    m_page = page;
    UpdateLabels();
    UpdateVisibility();
    UpdateFonts();
    Layout();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

void GroupStrengthHeader::UpdateLabels()
{
    // The label is more than display text: OnCommand compares it with the "Up" wording to find the
    // direction of the filter. A changed wording has to be changed there and in kButtons too.
    const auto relabel = [this](BreadcrumbIndex index, const char* label, char glyph)
    {
        Breadcrumb& crumb = m_crumbs[index];
        crumb.label = label;
        if (auto* button = dynamic_cast<CMXGlyphButton*>(crumb.button.get()))
            button->SetGlyph(glyph);
        // Changing label alone does not reach the window; SetId writes the button's text anew.
        crumb.SetId(-1, m_directory);
    };
    switch (m_page)
    {
    case GroupStrengthCriteria::pageRotatingUp:
        relabel(crumbRotation, "Groups Rotating Up", '\x21');
        break;
    case GroupStrengthCriteria::pageRotatingDown:
        relabel(crumbRotation, "Groups Rotating Down", '\x22');
        break;
    case GroupStrengthCriteria::pageStrengthUp:
        relabel(crumbStrength, "Groups with Strength Up", '\x23');
        break;
    case GroupStrengthCriteria::pageStrengthDown:
        relabel(crumbStrength, "Groups with Strength Down", '\x24');
        break;
    default:
        break;
    }
}

void GroupStrengthHeader::UpdateVisibility()
{
    const bool rotation =
        m_page == GroupStrengthCriteria::pageRotatingUp || m_page == GroupStrengthCriteria::pageRotatingDown;
    const bool strength =
        m_page == GroupStrengthCriteria::pageStrengthUp || m_page == GroupStrengthCriteria::pageStrengthDown;
    // A filter page shows the market and its own filter crumb. Otherwise the ids decide: sector 5
    // with group -1 shows market and sector, and a group without a sector stays hidden, so the
    // path has no gap.
    const bool hierarchy = !rotation && !strength;
    const bool visible[crumbCount] = {
        true,
        hierarchy && m_crumbs[crumbSector].id >= 0,
        hierarchy && m_crumbs[crumbSector].id >= 0 && m_crumbs[crumbGroup].id >= 0,
        rotation,
        strength,
    };
    for (int i = 0; i < crumbCount; ++i)
        if (m_crumbs[i].button && m_crumbs[i].button->GetSafeHwnd() != nullptr)
            m_crumbs[i].button->ShowWindow(visible[i] ? SW_SHOW : SW_HIDE);
}

void GroupStrengthHeader::UpdateFonts()
{
    // Stays -1 for an unknown page, which matches no button, so none is made bold.
    int active = -1;
    switch (m_page)
    {
    case GroupStrengthCriteria::pageMarket:
        active = crumbMarket;
        break;
    case GroupStrengthCriteria::pageSector:
        active = crumbSector;
        break;
    case GroupStrengthCriteria::pageGroup:
        active = crumbGroup;
        break;
    case GroupStrengthCriteria::pageRotatingUp:
    case GroupStrengthCriteria::pageRotatingDown:
        active = crumbRotation;
        break;
    case GroupStrengthCriteria::pageStrengthUp:
    case GroupStrengthCriteria::pageStrengthDown:
        active = crumbStrength;
        break;
    default:
        break;
    }
    for (int i = 0; i < crumbCount; ++i)
    {
        CMFCButton* button = m_crumbs[i].button.get();
        if (button == nullptr || button->GetSafeHwnd() == nullptr)
            continue;
        // A button once active keeps its bold font.
        if (i == active)
            button->SetFont(&GetPrivateFonts().font10Bold);
        button->SetCheck(BST_UNCHECKED);
    }
}

int GroupStrengthHeader::PlaceButton(CMFCButton& button, int x)
{
    CRect client;
    GetClientRect(&client);
    CSize size;
    // Glyph buttons compute their own size including the picture; for the others
    // SizeToContent(TRUE) only calculates and leaves the moving to the call below.
    if (auto* glyph = dynamic_cast<CMXGlyphButton*>(&button))
        glyph->GetButtonSize(size, true);
    else
        size = button.SizeToContent(TRUE);
    // Leaves 4 pixels above and 3 below: a client height of 48 gives a button of 41. The lower
    // bound of 0 covers a header less than 7 pixels high.
    button.MoveWindow(x, client.top + 4, size.cx, std::max(0, client.Height() - 7));
    return size.cx;
}

void GroupStrengthHeader::Layout()
{
    using namespace grouprotationheader_detail;
    // May be called before OnCreate has made the buttons; the market crumb, the first one made,
    // stands for them all.
    if (GetSafeHwnd() == nullptr || !m_crumbs[crumbMarket].button)
        return;
    // Runs from left to right, each gap following its button. With a market crumb 60 wide and a
    // sector crumb 80 wide, the sector starts at 65 and the group at 65 + 80 + 18 = 163.
    int x = 5;
    const auto place = [&](BreadcrumbIndex index, int gap)
    {
        CMFCButton& button = *m_crumbs[index].button;
        const int width = PlaceButton(button, x);
        // A hidden button is still sized and moved but takes up no room, so the next one lands in
        // its place.
        if (button.IsWindowVisible())
            x += width + gap;
    };
    place(crumbMarket, 0);
    if (m_page == GroupStrengthCriteria::pageRotatingUp || m_page == GroupStrengthCriteria::pageRotatingDown)
        place(crumbRotation, kMenuArrowWidth + 44);
    else if (m_page == GroupStrengthCriteria::pageStrengthUp ||
             m_page == GroupStrengthCriteria::pageStrengthDown)
        place(crumbStrength, kMenuArrowWidth + 44);
    else
    {
        place(crumbSector, kMenuArrowWidth + 10);
        place(crumbGroup, kMenuArrowWidth + 10);
    }
    CRect client;
    GetClientRect(&client);
    CRect lookup;
    // The rectangle is in screen coordinates, which does no harm as only its width and height are
    // used. The button keeps its size and is centred vertically behind the last visible crumb.
    m_lookupButton->GetWindowRect(&lookup);
    m_lookupButton->MoveWindow(x, (client.Height() - lookup.Height()) / 2, lookup.Width(), lookup.Height());
}

// Callers pass either a directory id with two zeros, or id 0 with 1 (up) or -1 (down) in one of
// the other two arguments.
void GroupStrengthHeader::Navigate(int id, int rotation, int strength)
{
    if (navigationCallback)
        navigationCallback(id, rotation, strength);
}

void GroupStrengthHeader::OnBreadcrumbCommand(BreadcrumbIndex index, bool onArrow)
{
    const Breadcrumb& crumb = m_crumbs[index];
    if (onArrow)
    {
        // The menu offers the crumb's siblings, numbered from kFirstDirectoryCommand, and a choice
        // is resolved in OnCommand. The menu belongs to this method, which destroys it after
        // tracking; without a menu the click does nothing.
        HMENU menu = m_directory.CreateSiblingMenu(crumb.id, kFirstDirectoryCommand);
        if (menu == nullptr)
            return;
        CRect rect;
        crumb.button->GetWindowRect(&rect);
        TrackContextMenu(menu, rect.left, rect.bottom, this, true);
        DestroyMenu(menu);
        return;
    }
    // A crumb without an id, marked by -1, leads nowhere.
    if (crumb.id >= 0)
        Navigate(crumb.id, 0, 0);
}

void GroupStrengthHeader::OnLookup()
{
    // One lookup at a time: while m_lookup is set, a further click is ignored.
    if (m_lookup)
        return;
    OpenSymbolLookup(m_lookup, "", GetParent() != nullptr ? GetParent() : this,
                     [this](const std::string& symbol) { OnSymbolChosen(symbol); });
}

void GroupStrengthHeader::OnSymbolChosen(const std::string& symbol)
{
    // An empty choice is dropped, so the callback can count on a non-empty symbol.
    if (!symbol.empty() && symbolCallback)
        symbolCallback(symbol);
}

BOOL GroupStrengthHeader::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const auto arrowHit = [this](BreadcrumbIndex index)
    {
        auto* button = dynamic_cast<CMXMenuButton*>(m_crumbs[index].button.get());
        // WM_COMMAND carries no mouse position, so the screen position of the last retrieved
        // message tells whether the click hit the arrow or the caption.
        const DWORD position = GetMessagePos();
        return button != nullptr && button->HitArrow(CPoint(GET_X_LPARAM(position), GET_Y_LPARAM(position)));
    };
    switch (id)
    {
    // Returns at once, past the SetFocus at the end, which would take the focus away from the
    // lookup just opened.
    case kLookupCommand:
        OnLookup();
        return TRUE;
    case kMarketCommand:
        OnBreadcrumbCommand(crumbMarket, false);
        break;
    case kSectorCommand:
        OnBreadcrumbCommand(crumbSector, arrowHit(crumbSector));
        break;
    case kGroupCommand:
        OnBreadcrumbCommand(crumbGroup, arrowHit(crumbGroup));
        break;
    case kRotationCommand:
        // Repeats the direction the crumb shows instead of reversing it: "Groups Rotating Up"
        // sends 1, any other label -1. The strength crumb below works the same way.
        Navigate(0, m_crumbs[crumbRotation].label == "Groups Rotating Up" ? 1 : -1, 0);
        break;
    case kStrengthCommand:
        Navigate(0, 0, m_crumbs[crumbStrength].label == "Groups with Strength Up" ? 1 : -1);
        break;
    default:
        // Both ends of the range belong to the sibling menu. The offset is the directory index, so
        // kFirstDirectoryCommand + 3 navigates to IdAt(3); other commands go to the base class.
        if (id < kFirstDirectoryCommand || id > kLastDirectoryCommand)
            return CWnd::OnCommand(wParam, lParam);
        Navigate(m_directory.IdAt(static_cast<int>(id - kFirstDirectoryCommand)), 0, 0);
        break;
    }
    // The navigation callback runs the owner's code, after which the window may be gone, hence the
    // test before taking the focus.
    if (GetSafeHwnd() != nullptr)
        SetFocus();
    return TRUE;
}

BOOL GroupStrengthHeader::PreTranslateMessage(MSG* msg)
{
    // The parent is asked first, and a message it handles does not reach the header's own
    // processing.
    if (CWnd* parent = GetParent(); parent != nullptr && parent->PreTranslateMessage(msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}
