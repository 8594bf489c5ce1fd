#pragma once
// KV Elliott Wave Turning Points: the end of a corrective wave after a strong
// impulse of a price oscillator, searched for ten fixed setup kinds (each its
// own oscillator, CCI periods and level factors) by the shared turning-point
// scans. Each setup gets an entry trigger, two entry levels, two targets, a
// cancel level and a regression line; the study follows every setup to the
// bar its first target is reached and to the bar a trailing stop exits.
// Drawn over the price bars; the price scale is left to the prices. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/framework/TurningPoints.h"
#include "ui/theme/PenStyle.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CDataPane;

// The fixed constants of one setup kind.
struct EWTPSetupKind
{
    const char* name;
    int fastPeriod;
    int slowPeriod;
    int cciAPeriod;
    int cciBPeriod;
    double armK;      // deviations the oscillator must pass before a swing gives setups
    double strengthK; // deviations it must still exceed at the setup bar (0: no test)
    double cciBFloor;
    double bandK; // 0: zero-line scan, else the banded scan with this band
    bool fadeReset;
    double entry1Fraction;
    double entry2Fraction;
    double target1Fraction;
    double swingMultiple;
    int expiryBars[3]; // daily and intraday, weekly, monthly
};

// One setup kind's user settings.
struct EWTPSetupSettings
{
    int show = 1;
    int lines = 1; // "Display Target/Entry Lines"
    int zones = 1; // "Shade Target/Entry Zones"
    int atrLength = 14;
    double multiplier = 1.0;
    int mode = 0;  // 0 Conservative, 1 Aggressive, 2 Signal Bar, 3 Regression
    CPenStyle pen; // its sixth word is the marker colour
    int trailingStop = 1;
    int trailingMode = 0; // 0 Tight, 1 Loose, 2 Tight then Loose

    bool operator==(const EWTPSetupSettings& other) const;
};

class CEWTPProperties : public CStudyProperties
{
public:
    static constexpr int kKinds = 10;
    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;
    // The study-wide switches.
    static constexpr std::int32_t kTagHideOverlaps = 418;
    static constexpr std::int32_t kTagConfirmedOnly = 405;
    static constexpr std::int32_t kTagShowRecent = 332;
    static constexpr std::int32_t kTagRecentCount = 333;
    static constexpr std::int32_t kTagHeikinAshi = 484;

    CEWTPProperties() { CEWTPProperties::SetDefaults(); }

    // The five switches.
    void SaveFields(CFlexiStore& store) const override;
    // One group per kind: its settings' group, then its pen.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    std::array<EWTPSetupSettings, kKinds> kinds;
    int hideOverlaps = 1;  // "Do not display overlapped levels (Only display highest)"
    int confirmedOnly = 1; // "Only display confirmed signals"
    int showRecent = 1;    // "Show only the"
    int recentCount = 1;   // ... "most recent targets"
    int heikinAshi = 0;    // "Heikin Ashi Bar Adjust"
};

class CEWTP : public CStudy, public CEWTPProperties
{
public:
    static constexpr int kOutputsPerKind = 12;
    // Per kind k, output 12k + these.
    enum KindOutput
    {
        kOsc = 0,
        kFastMA,
        kSlowMA,
        kStdDev,
        kCCIA,
        kCCIAMA,
        kCCIB,
        kCCIBMA,
        kATR14,
        kATRUser,
        kHighs3,
        kLows3,
    };
    // Shared by every kind: the trailing-stop lines.
    static constexpr int kTightHighs = 120;
    static constexpr int kTightLows = 121;
    static constexpr int kLooseHighs = 122;
    static constexpr int kLooseLows = 123;
    static constexpr int kOutputCount = 124;
    // The displaced averages reach this far past the last bar.
    static constexpr int kShift = 3;
    // Menu commands of the target menu.
    static constexpr UINT kTarget1Command = 34588;
    static constexpr UINT kTarget2Command = 34589;
    static constexpr UINT kStrategyBuilderString = 570;

    static const std::array<EWTPSetupKind, kKinds>& KindTable();
    // The expiry bars of a kind for a chart interval code.
    static int ExpiryBars(int kind, int interval);

    CEWTP(CStudy* source, CChartInfo* chart, int instanceId);

    // Nothing while a setup is pressed.
    void Calculate() override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // An empty range: the study never widens the price scale.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // Also empties every list and forgets the scans' states.
    void Reset() override;
    // Press on a marker: that setup alone is shown until the button goes up.
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseUp(CDataPane* pane) override;
    bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                    UINT keys, int x, int y) override;
    // The target menu on a marker.
    bool OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                       UINT keys, int x, int y) override;
    int GetExportHeaders(std::vector<std::string>& headers) const override;
    int GetExportTexts(int bar, int decimals, std::vector<std::string>& texts) const override;

    const std::vector<TurningPointSetup>& LongSetups(int kind) const { return m_long[Index(kind)]; }
    const std::vector<TurningPointSetup>& ShortSetups(int kind) const { return m_short[Index(kind)]; }
    int GetDisplayFrom() const { return m_displayFrom; }
    bool IsPressed() const { return m_pressed.kind >= 0; }
    int GetPressedKind() const { return m_pressed.kind; }
    // The hover text of a setup (its levels with the feed's price decimals).
    static std::string HoverText(const TurningPointSetup& setup, int mode, int decimals);

    // The setup under the point; kinds are tried from the highest down, longs
    // before shorts. False when none is hit.
    struct Hit
    {
        int kind = -1;
        bool isLong = true;
        int index = -1;
    };
    bool HitTest(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis, int x, int y,
                 Hit& hit) const;
    // Opens the strategy builder on a target of the setup (command 34588 or 34589).
    void OpenTarget(const TurningPointSetup& setup, UINT command, std::int32_t targetTime) const;

private:
    static size_t Index(int kind) { return static_cast<size_t>(kind); }
    std::vector<TurningPointSetup>& List(int kind, bool isLong)
    {
        return isLong ? m_long[Index(kind)] : m_short[Index(kind)];
    }
    const std::vector<TurningPointSetup>& List(int kind, bool isLong) const
    {
        return isLong ? m_long[Index(kind)] : m_short[Index(kind)];
    }
    const COperator* Output(int index) const { return outputs[static_cast<size_t>(index)].get(); }
    int Interval() const;
    void ScanKind(int kind, const COperator& close, int from);
    void ApplyConfirmation();
    void RemoveOverlaps();
    void TrackTargetsAndExits();
    void UpdateDisplayFrom();
    const TurningPointSetup* PressedSetup() const;
    void DrawPressed(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                     const CTimeScalePane* timeAxis, bool levels) const;
    // The pressed record's lines or zones show unless its kind's setting is
    // off and the setup is older than the displayed range.
    bool PressedShows(int setting, const TurningPointSetup& setup) const;

    std::array<std::vector<TurningPointSetup>, kKinds> m_long;
    std::array<std::vector<TurningPointSetup>, kKinds> m_short;
    // Setup bars whose level was reached: never tested again.
    std::array<std::set<int>, kKinds> m_settledLong;
    std::array<std::set<int>, kKinds> m_settledShort;
    std::array<TurningPointTracker, kKinds> m_states;
    int m_displayFrom = 0;
    Hit m_pressed;
};
