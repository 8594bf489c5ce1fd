#pragma once
// The breadcrumb bar at the top of the group rotation view: where the user is in the market,
// sector, group hierarchy (each level a button with its name), drop-down lists of sibling
// sectors and groups, the active filter page in place of the sector and group, and the symbol
// lookup. It keeps nothing but the ids and page the view sends it; every action goes back to
// the view as a navigation. UI thread only.

#include "platform/window/Wnd.h"
#include "views/grouprotation/GroupRotationCriteria.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class CMFCButton;
class DlgSymbolLookup;
class GroupSectorDirectory;

class GroupStrengthHeader : public CWnd
{
public:
    static constexpr UINT kLookupCommand = 1581;
    static constexpr UINT kMarketCommand = 4223;
    static constexpr UINT kSectorCommand = 4224;
    static constexpr UINT kGroupCommand = 4225;
    static constexpr UINT kRotationCommand = 4226;
    static constexpr UINT kStrengthCommand = 4227;
    static constexpr UINT kFirstDirectoryCommand = 41000;
    static constexpr UINT kLastDirectoryCommand = 42999;

    enum BreadcrumbIndex : int
    {
        crumbMarket = 0,
        crumbSector,
        crumbGroup,
        crumbRotation,
        crumbStrength,
        crumbCount
    };

    struct Breadcrumb
    {
        std::shared_ptr<CMFCButton> button;
        int id = -1;
        std::string label;

        // The label, and on a second line the directory's caption of the id when it has one.
        void SetId(int newId, const GroupSectorDirectory& directory);
    };

    explicit GroupStrengthHeader(const GroupSectorDirectory& directory);
    ~GroupStrengthHeader() override;

    // The view's ShowSymbol and its navigation with (directory id, rotation, strength).
    std::function<void(const std::string& symbol)> symbolCallback;
    std::function<void(int id, int rotation, int strength)> navigationCallback;

    // Slot of the view's breadcrumb signal.
    void OnPageChanged(int marketId, int sectorId, int groupId, GroupStrengthCriteria::currentpage_t page);

    // A press on a sector or group breadcrumb: on its arrow the sibling list, else its page.
    void OnBreadcrumbCommand(BreadcrumbIndex index, bool onArrow);
    void OnLookup();
    void OnSymbolChosen(const std::string& symbol);

    const Breadcrumb& GetBreadcrumb(BreadcrumbIndex index) const { return m_crumbs[index]; }
    CWnd* GetLookupButton() const;
    bool IsLookupOpen() const { return m_lookup != nullptr; }
    DlgSymbolLookup* GetLookup() const { return m_lookup.get(); }
    GroupStrengthCriteria::currentpage_t GetPage() const { return m_page; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateLabels();
    void UpdateVisibility();
    void UpdateFonts();
    void Layout();
    // Places a button at x and answers its width.
    int PlaceButton(CMFCButton& button, int x);
    void Navigate(int id, int rotation, int strength);

    const GroupSectorDirectory& m_directory;
    std::array<Breadcrumb, crumbCount> m_crumbs;
    std::shared_ptr<CMFCButton> m_lookupButton;
    std::shared_ptr<DlgSymbolLookup> m_lookup;
    GroupStrengthCriteria::currentpage_t m_page = GroupStrengthCriteria::pageMarket;
};
