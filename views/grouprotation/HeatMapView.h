#pragma once
// The "Options Volume Heat Map" window: the day's options volume and open
// interest of the market as a tree map of sectors, their industry groups and
// the symbols of one group, under a form of request options. The controller
// (HeatMapInfo.h) does the work; the view hosts it, keeps its settings in the
// page and hands replies to it on the UI thread. It takes no symbols and no
// link channel.

#include "chart/BaseChartWnd.h"
#include "views/grouprotation/HeatMapInfo.h"

#include <boost/signals2/connection.hpp>

class CHeatMapView : public CBaseChartWnd
{
public:
    static constexpr int kViewKind = 30;

    explicit CHeatMapView(int linkArgument);
    ~CHeatMapView() override;

    void DrawPane(CDC* dc) override;
    // One group: the placement, then the settings; with `flag` the directory is asked for.
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    // Both only ask for the directory.
    void SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int force) override;
    void AfterOpening(int how) override;
    void SetLinkChannel(int) override {}
    int GetLinkChannel() const override { return -1; }

    CHeatMapInfo& GetInfo() { return m_info; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    CHeatMapInfo m_info;
    boost::signals2::scoped_connection m_schemeConnection;
};
