/*
 * Gives each price-computed drawing tool an entry in the prototype registry: a built-in prototype
 * plus functions to create, load, save and edit it. These functions only forward to the tool's
 * class, so a new tool needs the same static and virtual methods and one more line at the end.
 */
#include "chart/tools/ComputedLineTools.h"

#include "chart/tools/CurveTool.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/MagicLines.h"
#include "chart/tools/RegressionLine.h"
#include "chart/tools/SpeedBumps.h"
#include "chart/tools/SupplyDemandZone.h"

namespace
{
// Each of these tools keeps its defaults as its own record, and edits them
// with its own property dialog (without an owner nothing is recomputed).
template <class Tool> void RegisterTool(LineStudyPrototypes& prototypes, int typeId)
{
    LineToolType type;
    type.prototype = Tool::MakePrototype();
    // The id given at registration replaces the one MakePrototype may have set.
    type.prototype->typeId = typeId;
    // The prototype must be of the tool's own class, because a Create such as COTACurve's casts it
    // unchecked.
    type.create = [](const CLineStudy& prototype, ILineStudyOwner* owner, std::int32_t time, double value,
                     int index) -> std::unique_ptr<CLineStudy>
    { return Tool::Create(prototype, owner, time, value, index); };
    type.readDefaults = [](CLineStudy& prototype, CFlexiStore& store) { return prototype.LoadTool(store); };
    type.writeDefaults = [](const CLineStudy& prototype, CFlexiStore& store) { prototype.SaveTool(store); };
    // EditProperties returns 1 for accepted changes; other results count as no change.
    type.editDefaults = [](CWnd* parent, CLineStudy& prototype)
    { return prototype.EditProperties(parent, nullptr) == 1; };
    prototypes.Register(typeId, std::move(type));
}
} // namespace

void RegisterComputedLineTools(LineStudyPrototypes& prototypes)
{
    RegisterTool<CRegressionLine>(prototypes, line_tool::kRegression);
    RegisterTool<CQMLine>(prototypes, line_tool::kMagicLines);
    RegisterTool<CQMBLine>(prototypes, line_tool::kMagicLinesB);
    RegisterTool<CQSBLine>(prototypes, line_tool::kSpeedBumps);
    RegisterTool<COTALine>(prototypes, line_tool::kZone);
    RegisterTool<COTACurve>(prototypes, line_tool::kCurve);
}
