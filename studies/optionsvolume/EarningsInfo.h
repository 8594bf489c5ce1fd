#pragma once
// "Earnings": marks the underlying's earnings reports on the price chart, a
// glyph at the lower edge under every past report, the upcoming one and the
// one after it, optionally a faint line through each, and a tooltip with the
// report's figures. The dates come from the earnings request; the reply is
// only compared and kept on the request's thread, the markers are built on
// the UI thread.

#include "core/data/LockOrder.h"
#include "dataservice/EarningsRequest.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/optionsvolume/ReplyGate.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CEarningsInfoProperties : public CStudyProperties
{
public:
    CEarningsInfoProperties() { CEarningsInfoProperties::SetDefaults(); }
    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore&) const override {}
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore&) override {}
    void SetDefaults() override;

    COLORREF textColor = RGB(255, 204, 0);
    COLORREF lineColor = RGB(204, 127, 51);
    int drawLine = 0;
};

// One marked report: its bar and its figures.
struct EarningsMarker
{
    int bar = -1;
    EarningsRecord record;
};

// The tooltip of a marker.
void FormatEarningsTooltip(const EarningsRecord& record, std::string& title, std::string& body);

class CEarningsInfo : public CStudy, public CEarningsInfoProperties
{
public:
    static constexpr int kCommandId = 32851;

    CEarningsInfo(CStudy* source, CChartInfo* chart, int instanceId);
    ~CEarningsInfo() override;

    void Calculate() override;
    void OnDataSetBound(CDataSet* set) override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int, DataWindowRows&) override {}
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Earnings"; }
    COLORREF GetColor() const override { return textColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                    UINT keys, int x, int y) override;

    const std::vector<EarningsMarker>& GetMarkers() const { return m_markers; }
    // The height of the glyph row: the glyph font's text height and 4 pixels, both scaled.
    static int GlyphRowHeight();

private:
    void OnEarningsReply(const std::shared_ptr<CEarningsResponse>& reply);
    void ClearMarkers();

    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                  "an earnings request"}; // the request and the reply
    bool m_keep = false;
    std::shared_ptr<CEarningsRequest> m_request;
    // Set only once the request's thread has filled it and handed it over: until then the
    // request's own response is still being written.
    std::shared_ptr<CEarningsResponse> m_reply;
    std::vector<EarningsMarker> m_markers;
    ReplyGate m_gate;
};
