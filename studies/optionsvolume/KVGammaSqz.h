#pragma once
// The "KV Gamma Squeeze Index": the gamma squeeze study with fixed choices for
// the live day only. It chooses expirations by trading style, always shows
// net values of the blended gamma ("Current") or of open interest times the
// previous day's gamma ("Open"), and copies strikes or lines. One instance
// per application.

#include "studies/optionsvolume/GammaSqz.h"

class CKVGammaSqzProperties : public CStudyProperties
{
public:
    enum Tag : std::int32_t
    {
        kTagPutsCurrentColor = 382,
        kTagCallsCurrentColor = 383,
        kTagPutsOpenColor = 840,
        kTagCallsOpenColor = 841,
        kTagBackgroundColor = 183,
        kTagStrikeCount = 375,
        kTagMode = 112,
        kTagFontSize = 371,
        kTagWidthFactor = 171,
        kTagOffsetBars = 115,
        kTagSource = 141,
        kTagThresholdStrikes = 854,
        kTagThresholdLines = 855,
        kTagThresholdPercent = 406,
        kTagPositiveCount = 268,
        kTagNegativeCount = 269,
        kTagUseAltThreshold = 472,
        kTagMaxLineThickness = 111,
        kTagRemovePrevCopied = 846,
        kTagShowLines = 539,
        kTagLimitLines = 724,
    };
    enum Style : int
    {
        kDayTrading = 0, // "Day / Short Term"
        kSwingTrade = 1,
    };
    enum Quantity : int
    {
        kCurrent = 0,
        kOpen = 1,
    };

    CKVGammaSqzProperties() { CKVGammaSqzProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SavePenList(CFlexiStore&) const override {}
    void LoadPenList(CFlexiStore&) override {}
    void SetDefaults() override;

    COLORREF putsCurrentColor;
    COLORREF callsCurrentColor;
    COLORREF putsOpenColor;
    COLORREF callsOpenColor;
    COLORREF backgroundColor;
    int strikeCount;
    int mode;
    double fontSize;
    int widthFactor;
    int offsetBars;
    int source;
    int thresholdStrikes;
    int thresholdLines;
    double thresholdPercent;
    int positiveCount;
    int negativeCount;
    int useAltThreshold;
    int maxLineThickness;
    int removePrevCopied;
    int showLines;
    int limitLines;

private:
    PropertyFields Fields() const;
};

class CKVGammaSqz : public CGammaSqz
{
public:
    static constexpr int kCommandId = 32861;
    static constexpr int kCopyLinesCommand = 57635;

    CKVGammaSqz(CStudy* source, CChartInfo* chart, int instanceId);

    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "KV Gamma Squeeze Index"; }
    COLORREF GetColor() const override { return index.backgroundColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseDrag(double, int) override { return false; }
    bool OnMouseUp(CDataPane*) override { return false; }
    bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                    UINT keys, int x, int y) override;
    bool OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                       UINT keys, int x, int y) override;
    int GetFutureBarsNeeded() const override { return index.offsetBars; }
    int GetMaxInstances() const override { return 1; }

    void ChooseExpirations(const COptionList& chain, std::int32_t day, std::vector<std::int32_t>& weekly,
                           std::vector<std::int32_t>& nonWeekly) const override;
    bool TakesPreviousQuotes() const override { return false; }

    // The text of "Copy Strikes" (false) or "Copy Lines" (true); empty without rows.
    std::string BuildIndexCopyText(bool lines) const;
    bool CopyToClipboard(bool lines);

    CKVGammaSqzProperties index;

protected:
    void DrawLabels(CDC* dc, const GammaSqzLayout& layout) override;

private:
    // The index's settings as the shared display and data road read them.
    void SyncSettings();
};
