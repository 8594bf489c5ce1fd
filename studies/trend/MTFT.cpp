/*
 * Fills four series from one input: the QOsc line, its two averages and a standard deviation. The
 * constructor creates the outputs in the order of the Output enum, which Calculate relies on when
 * it passes them by index. The title, built from the input and lengths, also names the first
 * output.
 */
#include "studies/trend/MTFT.h"

#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/framework/MovingAverages.h"

#include <algorithm>
#include <cfloat>

void CMTFTProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CMTFTProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

CMTFT::CMTFT(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    AddField(outputs, "QOsc", FIELD_PRIMARY);
    AddField(outputs, "MA1", FIELD_NO_INPUT);
    AddField(outputs, "MA2", FIELD_NO_INPUT);
    AddField(outputs, "StdDev", FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
    {
        SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
        // Read after SetSource, so that source holds the index the input ended up with.
        source = input.outputIndex;
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        valueScale.formatCode = numberFormat;
    }
    UpdateOutputNames();
}

void CMTFT::Calculate()
{
    int from = 0;
    // The longer average decides how many bars are needed: lengths 5 and 35 ask for 35.
    const COperator* series = BeginCalculate(std::max(length1, length2), from);
    if (series == nullptr)
        return;
    CalcQOscLine(*series, *outputs[kQOsc], *outputs[kMA1], *outputs[kMA2], *outputs[kStdDev], from, length1,
                 length2, type, stdDevLength);
    EndCalculate(series->count());
}

void CMTFT::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& qosc = *outputs[kQOsc];
    double low = DBL_MAX;
    double high = -DBL_MAX;
    SeriesMinMax(qosc, std::max(firstBar, 0), std::min(lastBar, qosc.count() - 1), low, high);
    // Zero is kept in view: values from 2 to 7 give a range of 0 to 7.
    rangeLow = std::min(low, 0.0);
    rangeHigh = std::max(high, 0.0);
}

void CMTFT::GetTitle(std::string& title) const
{
    const char* suffix = type == MA_EXPONENTIAL ? ",Exp" : (type == MA_WEIGHTED ? ",Wted" : "");
    title = "MTFT(" + input.GetSeriesName() + "," + std::to_string(length1) + "," + std::to_string(length2) +
            suffix + ")";
}

bool CMTFT::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // Loading can change the lengths and type that make up the title, so the output is renamed
    // afterwards.
    UpdateOutputNames();
    return ok;
}

void CMTFT::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void CMTFT::UpdateOutputNames()
{
    std::string title;
    GetTitle(title);
    outputs[kQOsc]->SetName(title);
}
