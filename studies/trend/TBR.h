#pragma once
// The three bar reversal study: eight kinds of short candle patterns over
// the chart's bars (reversals and warnings in the last four bars,
// continuations in the last three Heikin-Ashi bars), each optionally
// confirmed by the QOsc line, with its marker, a short highlight of the
// signal bar and a repeating sound.
//
// Threads: the study lives on the UI thread. Each alert plays on a worker
// thread of its own; one alert sequence plays at a time in the process (a
// new one is dropped while another plays). Destroying the study stops its
// alert threads before their next repetition and waits for them.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CTBRProperties : public CStudyProperties
{
public:
    static constexpr int kKinds = 8;
    static constexpr std::int32_t kTagDisplay[kKinds] = {438, 439, 442, 440, 441, 498, 327, 328};
    static constexpr std::int32_t kTagFirstAlert = 824;   // 824 .. 831
    static constexpr std::int32_t kTagFirstRepeat = 832;  // 832 .. 839
    static constexpr std::int32_t kTagFirstPattern = 809; // 809 .. 814
    static constexpr std::int32_t kTagCompletedBarsOnly = 477;
    static constexpr std::int32_t kTagLimitAlerts = 484;
    static constexpr std::int32_t kTagAlertLimit = 816;
    static constexpr std::int32_t kTagUpSound = 799;
    static constexpr std::int32_t kTagDownSound = 815;
    static constexpr std::int32_t kTagHighlight = 531;
    static constexpr std::int32_t kTagHighlightTime = 170;
    static constexpr std::int32_t kTagConfirm = 408;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagType = 142;
    static constexpr std::int32_t kTagLength1 = 797;
    static constexpr std::int32_t kTagLength2 = 798;
    static constexpr std::int32_t kTagStdDevLength = 397;
    static constexpr std::int32_t kTagStdDevAbove = 320;
    static constexpr std::int32_t kTagStdDevBelow = 321;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CTBRProperties() { CTBRProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // The eight markers in kind order.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    std::array<int, kKinds> display{};
    std::array<int, kKinds> alert{};
    std::array<int, kKinds> repeat{};
    int completedBarsOnly = 0;
    int limitAlerts = 0;
    int alertLimit = 30; // seconds
    std::string upSound;
    std::string downSound;
    int highlight = 1;
    int highlightTime = 5; // seconds
    std::array<CPenStyle, kKinds> markers;
    // Colour codes of bars i - 2, i - 1, i: 0 any, 1 green, 2 red.
    std::array<int, 3> upPattern{};
    std::array<int, 3> downPattern{};
    int confirm = 1;
    int source = 3;
    int type = 0;
    int length1 = 5;
    int length2 = 35;
    int stdDevLength = 100;
    double stdDevAbove = 2.0;
    double stdDevBelow = 2.0;
};

class CTBR : public CStudy, public CTBRProperties
{
public:
    enum Output
    {
        kUp = 0,
        kUpWarningA,
        kUpWarningB,
        kDown,
        kDownWarningA,
        kDownWarningB,
        kUpContinuation,
        kDownContinuation,
        kQOsc,
        kMA1,
        kMA2,
        kStdDev,
    };

    // Whether a kind is an upward one (placed under the bar).
    static bool IsUpKind(int kind);

    CTBR(CStudy* source, CChartInfo* chart, int instanceId);
    // Stops its alert threads before their next repetition and waits for them.
    ~CTBR() override;

    void Calculate() override;
    // The highlight of each new signal's bar while it is fresh.
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // An empty range: the price scale ignores the study.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int, DataWindowRows&) override {}
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Three Bar Reversal"; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    // The bar of each kind's last signal (-1 for none) and the local time
    // its newest signal was seen (-1 for none).
    int GetSignalBar(int kind) const { return m_lastSignal[static_cast<size_t>(kind)]; }
    std::int32_t GetHighlightTime(int kind) const { return m_highlightTime[static_cast<size_t>(kind)]; }

private:
    struct AlertThread
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void StartAlert(bool up, int repeatCount);
    void JoinFinishedAlerts();

    std::array<int, kKinds> m_lastSignal{};
    std::array<std::int32_t, kKinds> m_highlightTime{};
    std::int32_t m_lastAlert = -1;
    std::vector<AlertThread> m_alerts;
    // Shared with the alert threads, which may outlive the study (see the destructor).
    std::shared_ptr<std::atomic<bool>> m_stopAlerts = std::make_shared<std::atomic<bool>>(false);
};
