#pragma once
// The implied volatility of each option leg of the view's spread over the
// chart's past bars, one output per option leg (stock legs are skipped) in
// the leg's colour. The history comes from the data service; the last bar
// from the view's live valuation of each leg quote. Once every option leg's
// current volatility is known the study asks its pane to re-anchor the
// projected volatility line. At most eight option legs are carried: legs
// beyond the eighth get no output and are not drawn. UI thread, except the
// history reply (see LegIVHistory).

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"
#include "views/projection/LegIVHistory.h"
#include "views/projection/ProjectionSignals.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <string>
#include <vector>

constexpr int kSpreadLegIVCommand = 32844;

class SpreadLegIVProperties : public CStudyProperties
{
public:
    SpreadLegIVProperties() { pen.Init(); }
    void SaveFields(CFlexiStore&) const override {}
    void SavePenList(CFlexiStore& store) const override { pen.Save(store); }
    void LoadField(const FlexiRecord&) override {}
    void LoadPenList(CFlexiStore& store) override { pen.Load(store); }
    // Width 2, colour RGB(255, 255, 153); the other pen words stay.
    void SetDefaults() override;

    CPenStyle pen;
    OptionSpread spread;
};

class SpreadLegIV : public CStudy, public SpreadLegIVProperties
{
public:
    using LineResetCallback = std::function<void()>;

    SpreadLegIV(CStudy* source, CChartInfo* chart, int instanceId, ProjectionSpreadSignal* spreadSignal,
                LineResetCallback lineReset, ProjectionLegQuoteSignal* legQuoteSignal, LegValuesLookup lookup,
                std::vector<COLORREF> legColours);
    ~SpreadLegIV() override;

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties&) override {}
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Spread Leg IV"; }
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void Reset() override;
    void UpdateOutputNames() override;

    void OnSpread(const OptionSpreadData& data, bool force);
    void OnLegQuote(CSnapshot* quote, bool flag, const SpreadSignals::SpreadSnapshotCriteria& criteria);

    // The option legs that get an output: at most eight, in leg order.
    std::vector<const OptionSpread::Leg*> CarriedOptionLegs() const;
    const std::vector<double>& GetCurrentLegVolatilities() const { return m_currentVols; }
    LegIVHistory& GetHistory() { return m_history; }
    const std::vector<COLORREF>& GetLegColours() const { return m_legColours; }

private:
    // Writes the known current volatilities into the last bar; true when all are known.
    bool WriteLastBar(int n);
    void NotifyLineIfAsked();

    LineResetCallback m_lineReset;
    bool m_notifyLine = false;
    bool m_spreadChanged = false;
    bool m_lastBarPending = false;
    LegIVHistory m_history;
    std::vector<double> m_currentVols;
    LegValuesLookup m_lookup;
    std::vector<COLORREF> m_legColours;
    boost::signals2::scoped_connection m_spreadConnection;
    boost::signals2::scoped_connection m_quoteConnection;
};
