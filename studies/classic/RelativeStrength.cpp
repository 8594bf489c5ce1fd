/*
 * Combines two symbols' closes into one output series. Calculate passes Compare to the held
 * comparison set, which supplies both data sets; Compare writes the cells and returns how many
 * bars are valid. Only a positive result goes on to EndCalculate. Drawing, scaling and the data
 * window then read that output. The operator decides both the arithmetic and, through Reset, the
 * number of decimals.
 */
#include "studies/classic/RelativeStrength.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropRS.h"
#include "studies/framework/StudyDialog.h"

#include <algorithm>

// --- CRelativeStrengthProperties -------------------------------------------------------

void CRelativeStrengthProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteString(kTagSymbol, symbol);
    store.WriteInt(kTagOperator, op);
    store.WriteInt(kTagReverse, reverse);
}

void CRelativeStrengthProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

// Records are told apart by kind as well as tag. Integers are stored unchecked: an operator other
// than '/' or '-' acts as the sum, and any nonzero reverse counts as true.
void CRelativeStrengthProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindString && record.tag == kTagSymbol)
    {
        const char* text = record.GetString();
        // A std::string must not be assigned a null pointer, so null becomes an empty symbol.
        symbol = text != nullptr ? text : "";
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    if (record.tag == kTagOperator)
        op = record.GetInt();
    else if (record.tag == kTagReverse)
        reverse = record.GetInt();
}

void CRelativeStrengthProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CRelativeStrengthProperties::SetDefaults()
{
    symbol = DefaultCompareSymbol;
    reverse = 0;
    op = '/';
    // Empty text makes ApplyProperties keep op as it is.
    methodText.clear();
    pen = band_study::SolidPen(RGB(51, 204, 51));
}

double RelativeStrengthValue(int op, bool reverse, double own, double other)
{
    // A zero other close is refused for every operator, not just the ratio. With own 50 and other
    // 200, the ratio is 0.25 (4 reversed), the difference -150 (150 reversed) and the sum 250
    // either way.
    if (own == NO_VALUE || other == NO_VALUE || other == 0.0)
        return NO_VALUE;
    const double a = reverse ? other : own;
    const double b = reverse ? own : other;
    if (op == '/')
        return b != 0.0 ? a / b : NO_VALUE; // a reversed ratio divides by the own close
    if (op == '-')
        return a - b;
    return own + other;
}

// --- CRelativeStrength -------------------------------------------------------------------

CRelativeStrength::CRelativeStrength(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id), m_other(*this)
{
    commandId = 32816;
    numberFormat = 4;
    inheritsFormat = 0;
    AddField(outputs, "CRS", FIELD_PRIMARY);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

CRelativeStrength::~CRelativeStrength() = default;

void CRelativeStrength::Calculate()
{
    const int computed = m_other.CompareWithChart(symbol, [this](const CDataSet& own, const CDataSet& other)
                                                  { return Compare(own, other); });
    // Dependents calculate without the sets' locks: they may call into the feed.
    if (computed > 0)
        EndCalculate(computed);
}

int CRelativeStrength::Compare(const CDataSet& own, const CDataSet& other)
{
    const int n = own.GetCount();
    const int m = other.GetCount();
    // Leaves the output untouched, and the 0 makes Calculate skip EndCalculate.
    if (n < 1 || m < 1)
        return 0;
    CField& output = *outputs[0];
    GrowFields(outputs, 0, n, kSpareCells, true);
    // Cells before first are not rewritten, so they must still hold valid values from an earlier
    // pass.
    const int first = m_other.FirstBar(*this, n, m);
    for (int i = first; i < n; ++i)
    {
        double close = NO_VALUE;
        // Bars are matched by time because the two sets need not share indexes. A failed lookup
        // counts as missing, whatever it left in close.
        if (!other.GetValueAtTime(3, own.GetTime(i), close))
            close = NO_VALUE;
        output[i] = RelativeStrengthValue(op, reverse != 0, own.GetValue(3, i), close);
    }
    output.SetCount(n);
    // Records the other set's last bar seen by this pass: with 100 bars, 99.
    m_other.lastIndex = m - 1;
    std::string title;
    GetTitle(title);
    output.SetName(title);
    return n;
}

void CRelativeStrength::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                             const CTimeScalePane* timeAxis)
{
    if (outputs[0]->count() > 0)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
}

void CRelativeStrength::GetValueRange(int firstBar, int lastBar)
{
    const CField& output = *outputs[0];
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed() || output.count() <= 0)
        return;
    // The visible span is cut to existing cells: with 100 cells, bars -5..120 become 0..99.
    const int last = std::min(lastBar, output.count() - 1);
    const int first = std::max(firstBar, 0);
    const double top = SeriesMax(output, first, last);
    const double bottom = SeriesMin(output, first, last);
    // If the span has no present value, the previous range stays in place.
    if (top != NO_VALUE && bottom != NO_VALUE)
    {
        rangeHigh = top;
        rangeLow = bottom;
    }
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // The badge takes the last visible bar's value, not the newest one's, so it changes as the
    // chart scrolls.
    band_study::AddBadge(valueScale, output.value(last), numberFormat, pen.color);
}

void CRelativeStrength::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& output = *outputs[0];
    if (!dataWindowFlag || bar < 0 || bar >= output.count())
        return;
    rows.AddRow("CRS", pen.color, output.value(bar), numberFormat);
}

void CRelativeStrength::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CRelativeStrengthProperties*>(&block);
    if (edited == nullptr)
        return;
    // Copies the settings alone; computed cells and the comparison set are not touched.
    static_cast<CRelativeStrengthProperties&>(*this) = *edited;
    // Overrides the copied op when a method was picked. The cast keeps characters above 127 from
    // turning negative where char is signed.
    if (!methodText.empty())
        op = static_cast<unsigned char>(methodText[0]);
}

int CRelativeStrength::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropRS, CRelativeStrengthProperties>(*this, *this, parent, choices, isNew,
                                                                        background);
}

void CRelativeStrength::GetTitle(std::string& title) const
{
    title = "CRS(" + symbol + ")";
}

COLORREF CRelativeStrength::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CRelativeStrength::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CRelativeStrength::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}

void CRelativeStrength::Reset()
{
    CStudy::Reset();
    m_other.MarkReset();
    // Badge and data window read numberFormat while the scale has its own copy, so both are set
    // together. This depends on op, so a changed operator gets its decimals here and not in
    // ApplyProperties.
    numberFormat = op == '/' ? 4 : 2;
    valueScale.formatCode = numberFormat;
}
