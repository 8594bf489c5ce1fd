/*
 * Draws two shifted moving averages of two price fields over the price bars. Every setting is a
 * pair, and the same index 0 or 1 picks a line's length, field, offset, percentage, pen and
 * outputs. Calculate takes both price series straight from the source study through the source
 * pair, so the input's own output index plays no part there. Offsets make the outputs longer than
 * the price series, which is why some methods stop at the last computed bar and others at the
 * field's count.
 */
#include "studies/classic/MAEnvelope.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropMAEnvelope.h"
#include "studies/framework/MovingAverages.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

// --- CMAEnvelopeProperties ---------------------------------------------------------

void CMAEnvelopeProperties::SaveFields(CFlexiStore& store) const
{
    // The raw bytes of each pair are stored: 8 for the integer pairs and 16 for the percentages. A
    // change of element type would make LoadField ignore pairs saved earlier.
    store.WriteBlob(kTagLength, length.data(), sizeof length);
    store.WriteBlob(kTagSource, source.data(), sizeof source);
    store.WriteBlob(kTagShift, shift.data(), sizeof shift);
    store.WriteBlob(kTagOffset, offset.data(), sizeof offset);
}

void CMAEnvelopeProperties::SavePenList(CFlexiStore& store) const
{
    pen[0].Save(store);
    pen[1].Save(store);
}

namespace
{
template <class Pair> void ReadEnvelopePair(const FlexiRecord& record, Pair& pair)
{
    // The exact size match keeps the copy within both buffers. A missing or odd-sized blob leaves
    // the pair as it was.
    std::int32_t size = 0;
    const std::uint8_t* bytes = record.GetBlob(size);
    if (bytes != nullptr && size == static_cast<std::int32_t>(sizeof pair))
        std::memcpy(pair.data(), bytes, sizeof pair);
}
} // namespace

void CMAEnvelopeProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindBlob)
        return;
    switch (record.tag)
    {
    case kTagLength:
        ReadEnvelopePair(record, length);
        break;
    case kTagSource:
        ReadEnvelopePair(record, source);
        break;
    case kTagShift:
        ReadEnvelopePair(record, shift);
        break;
    case kTagOffset:
        ReadEnvelopePair(record, offset);
        break;
    default:
        return;
    }
    // Outside bytes must not ask for windows or offsets beyond any chart.
    for (size_t i = 0; i < 2; ++i)
    {
        // Runs after any of the four tags; a pair already in range is unchanged. A stored length
        // of 0 becomes 1 and an offset of -3 becomes 0.
        length[i] = std::clamp(length[i], kMinLength, kMaxLength);
        offset[i] = std::clamp(offset[i], kMinOffset, kMaxOffset);
    }
}

void CMAEnvelopeProperties::LoadPenList(CFlexiStore& store)
{
    pen[0].Load(store);
    pen[1].Load(store);
}

void CMAEnvelopeProperties::SetDefaults()
{
    // By default the average of field 1 is moved up by 5 percent and that of field 2 down by 5
    // percent.
    length = {6, 6};
    source = {1, 2};
    offset = {0, 0};
    shift = {5.0, -5.0};
    pen[0] = band_study::SolidPen(RGB(51, 102, 204));
    pen[1] = band_study::SolidPen(RGB(204, 51, 204));
}

// --- CMAEnvelope ---------------------------------------------------------------------

CMAEnvelope::CMAEnvelope(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    // Both envelopes come first and then both averages, because the code reaches them as
    // kEnvelope1 + i and kAverage1 + i.
    AddField(outputs, "MAEnv1", FIELD_PRIMARY);
    AddField(outputs, "MAEnv2", 0);
    AddField(outputs, "MA1", FIELD_NO_INPUT);
    AddField(outputs, "MA2", FIELD_NO_INPUT);
    input.outputIndex = 0;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 0);
}

void CMAEnvelope::Calculate()
{
    if (input.source == nullptr)
        return;
    const COperator* prices[2] = {input.source->GetStudyOutput(source[0]),
                                  input.source->GetStudyOutput(source[1])};
    if (prices[0] == nullptr || prices[1] == nullptr)
        return;
    // Length 6 with offset 3 needs 9 bars. If either line lacks bars, neither is computed.
    for (size_t i = 0; i < 2; ++i)
        if (prices[i]->count() < offset[i] + length[i])
            return;
    const int count = prices[0]->count();
    // All outputs get room for the larger offset: 100 bars with offsets 0 and 5 give 105 cells.
    GrowFields(outputs, 0, count + std::max(offset[0], offset[1]), kSpareCells, false);
    // Work resumes at the last computed bar itself, not the one after, so a final bar whose price
    // has changed is computed again. The cap keeps the start inside a price series that has become
    // shorter.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // The percentage is passed as a fraction: 5.0 becomes 0.05 and -5.0 becomes -0.05.
    for (size_t i = 0; i < 2; ++i)
        CalcMAEnvelope(*prices[i], *outputs[kEnvelope1 + i], *outputs[kAverage1 + i], from, length[i],
                       offset[i], MA_SIMPLE, shift[i] / 100.0);
    // Reports the number of price bars, without the extra offset cells.
    EndCalculate(count);
}

void CMAEnvelope::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kEnvelope1], pen[0]);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kEnvelope2], pen[1]);
}

void CMAEnvelope::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // Inverted limits let the first value taken in set both ends.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    for (int bar = std::max(firstBar, 0); bar <= lastBar; ++bar)
    {
        ExtendValueRange(*outputs[kEnvelope1], bar);
        ExtendValueRange(*outputs[kEnvelope2], bar);
    }
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    for (size_t i = 0; i < 2; ++i)
    {
        const CField& envelope = *outputs[kEnvelope1 + i];
        // The cap keeps the starting bar inside the envelope when the view reaches further right
        // than its cells.
        band_study::AddBadge(valueScale, SeriesLastValid(envelope, std::min(lastBar, envelope.count() - 1)),
                             numberFormat, pen[i].color);
    }
}

void CMAEnvelope::FillDataWindow(int bar, DataWindowRows& rows)
{
    // Bounded by the last computed bar and not by the field's count, which the offset cells can
    // make larger.
    if (!dataWindowFlag || bar < 0 || bar > GetLastComputed())
        return;
    for (size_t i = 0; i < 2; ++i)
    {
        const CField& envelope = *outputs[kEnvelope1 + i];
        rows.AddRow(envelope.Name().c_str(), pen[i].color, envelope.value(bar), numberFormat);
    }
}

void CMAEnvelope::ApplyProperties(const CStudyProperties& block)
{
    // Assigning through the properties base copies the settings alone. The study's outputs, input
    // and scale stay as they are, and a block of another type is ignored.
    if (const auto* edited = dynamic_cast<const CMAEnvelopeProperties*>(&block))
        static_cast<CMAEnvelopeProperties&>(*this) = *edited;
}

int CMAEnvelope::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropMAEnvelope, CMAEnvelopeProperties>(*this, *this, parent, choices,
                                                                          isNew, ChartBackground());
}

void CMAEnvelope::GetTitle(std::string& title) const
{
    // Offsets and percentages are left out, so two envelopes that differ just in those have the
    // same title.
    title = "MA Envelope(" + std::to_string(length[0]) + "," + std::to_string(length[1]) + ")";
}

COLORREF CMAEnvelope::GetColor() const
{
    // Zero is black as a COLORREF; neither of the two pens is consulted.
    return 0;
}

bool CMAEnvelope::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CMAEnvelope::Save(CFlexiStore& store) const
{
    // False leaves the input reference out of the record, unlike the MACD study, which passes
    // true.
    SaveStudyRecord(store, this, false);
}
