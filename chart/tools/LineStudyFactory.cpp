/*
 * Keeps a table from tool type id to the functions and default tool registered for it; creating
 * tools and loading, saving and editing defaults all look types up there. The table is filled on
 * first use, but saved settings reach new tools only if the defaults are loaded before those tools
 * are created. Loading, editing and saving share the defaultsChanged flag, which decides whether a
 * save touches the file at all.
 */
#include "chart/tools/LineStudyFactory.h"

#include "chart/tools/ComputedLineTools.h"

#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"

#include <algorithm>
#include <cmath>

// Saving walks this list, so a registered type missing from it is not written. Loading looks
// entries up by id and does not depend on the order.
const int kLineDefaultsOrder[16] = {
    line_tool::kTrendLine,   line_tool::kRay,         line_tool::kExtendedLine, line_tool::kExtension,
    line_tool::kRetracement, line_tool::kRegression,  line_tool::kSpeedResist,  line_tool::kRectangle,
    line_tool::kEllipse,     line_tool::kText,        line_tool::kZone,         line_tool::kCurve,
    line_tool::kMagicLines,  line_tool::kMagicLinesB, line_tool::kSpeedBumps,   line_tool::kProfitLine};

// Tells a nested group from the end of the current one by trying to enter it. Given a record, a
// group and a second record, the first call returns the first record; the second call gets nothing
// from ReadNext, enters and leaves the group, and returns the second record on its next pass.
const FlexiRecord* ReadNextRecord(CFlexiStore& store)
{
    for (;;)
    {
        // At the end of the file nothing follows; reading on would count as damage.
        if (store.HasError() || (store.GetMissingLevels() == 0 && store.GetRemaining() == 0))
            return nullptr;
        if (const FlexiRecord* r = store.ReadNext())
            return r;
        if (store.HasError())
            return nullptr;
        // Either a nested group waits (pass over it) or the group has ended.
        store.BeginGroup();
        // Has to be taken before EndGroup undoes the BeginGroup above.
        const bool ended = store.GetMissingLevels() > 0;
        store.EndGroup();
        if (ended)
            return nullptr;
    }
}

void ReadLineSettings(CFlexiStore& store, std::initializer_list<LineSetting> settings)
{
    store.BeginGroup();
    while (const FlexiRecord* r = store.ReadNext())
    {
        for (const LineSetting& s : settings)
        {
            if (s.tag != r->tag)
                continue;
            // A record of the wrong kind leaves the setting untouched, but an integer record is
            // accepted for a double setting. If a tag occurs twice in the group, the later usable
            // record wins.
            if (s.intValue && r->kind == CFlexiStore::kindInt)
                *s.intValue = r->GetInt();
            else if (s.doubleValue &&
                     (r->kind == CFlexiStore::kindDouble || r->kind == CFlexiStore::kindInt) &&
                     std::isfinite(r->GetDouble()))
                *s.doubleValue = r->GetDouble(); // an infinite value or no number keeps the setting
            break;
        }
    }
    store.EndGroup();
}

void BoundLimitLength(std::int32_t limit, std::int32_t& length, std::int32_t minimum, std::int32_t maximum)
{
    // With bounds 1 and 500, a length of 9000 becomes 500 and 0 becomes 1. std::clamp requires
    // that minimum does not exceed maximum.
    if (limit != 0)
        length = std::clamp(length, minimum, maximum);
}

void WriteLineSettings(CFlexiStore& store, std::initializer_list<LineSetting> settings)
{
    store.BeginGroup();
    for (const LineSetting& s : settings)
    {
        if (s.intValue)
            store.WriteInt(s.tag, *s.intValue);
        else if (s.doubleValue)
            store.WriteDouble(s.tag, *s.doubleValue);
    }
    store.EndGroup();
}

void StartToolAt(CLineStudy& tool, const CLineStudy& prototype, int count, std::int32_t kind,
                 std::int32_t time, double value, int index, std::int32_t otherFlags)
{
    // Segments the tool already has are left alone. For an empty tool and a count of 3, segment 0
    // gets flags 7 and segments 1 and 2 get otherFlags.
    const int first = tool.SegmentCount();
    tool.AddSegments(count);
    for (int i = first; i < tool.SegmentCount(); ++i)
    {
        LineSegment& seg = tool.Segment(i);
        seg.kind = kind;
        if (prototype.SegmentCount() > 0)
            seg.style = prototype.Segment(0).style;
        seg.flags = i == first ? 7 : otherFlags;
        seg.first = LinePoint{time, value, index};
        seg.second = seg.first;
        seg.EnsureExtra();
    }
}

void LineStudyPrototypes::Register(int typeId, LineToolType type)
{
    // The type owns its prototype through a unique_ptr, so it can only be moved. Replacing a
    // registration destroys the old prototype and invalidates pointers GetPrototype gave out for
    // it.
    m_types[typeId] = std::move(type);
}

CLineStudy* LineStudyPrototypes::GetPrototype(int typeId)
{
    auto it = m_types.find(typeId);
    return it == m_types.end() ? nullptr : it->second.prototype.get();
}

std::unique_ptr<CLineStudy> LineStudyPrototypes::Create(int typeId, ILineStudyOwner* owner, std::int32_t time,
                                                        double value, int index) const
{
    auto it = m_types.find(typeId);
    if (it == m_types.end() || !it->second.create || !it->second.prototype)
        return nullptr;
    auto tool = it->second.create(*it->second.prototype, owner, time, value, index);
    // The id is stamped here, so the create functions need not set it.
    if (tool)
        tool->typeId = typeId;
    return tool;
}

bool LineStudyPrototypes::LoadDefaults(const std::string& path)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeRead))
    {
        defaultsChanged = true; // the file is written at exit
        return false;
    }
    bool complete = true;
    for (;;)
    {
        if (store.GetRemaining() == 0 && store.GetMissingLevels() == 0)
            break; // the end of the file, between entries
        const FlexiRecord* r = ReadNextRecord(store);
        if (!r)
        {
            complete = !store.HasError() && store.GetRemaining() == 0;
            break;
        }
        if (r->tag != line_tags::kType || r->kind != CFlexiStore::kindInt)
            continue;
        auto it = m_types.find(r->GetInt());
        if (it == m_types.end() || !it->second.prototype || !it->second.readDefaults)
            continue; // its groups are passed over by the next read
        // Read into a copy so that a damaged entry leaves the prototype as it was.
        std::unique_ptr<CLineStudy> copy = it->second.prototype->Clone();
        copy->typeId = it->second.prototype->typeId;
        const bool ok = it->second.readDefaults(*copy, store);
        // Entries read before the damaged one stay in effect; those after it are not tried.
        if (!ok || store.HasError())
        {
            complete = false;
            break;
        }
        // This destroys the old prototype, so a pointer obtained from GetPrototype before loading
        // must be fetched again.
        it->second.prototype = std::move(copy);
    }
    store.Close();
    return complete;
}

bool LineStudyPrototypes::SaveDefaults(const std::string& path)
{
    if (!defaultsChanged)
        return true;
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeWrite))
        return false;
    try
    {
        for (int typeId : kLineDefaultsOrder)
        {
            auto it = m_types.find(typeId);
            if (it != m_types.end() && it->second.prototype && it->second.writeDefaults)
                it->second.writeDefaults(*it->second.prototype, store);
        }
        // Closing inside the try block sends a failure to finish the file down the same path as a
        // failed write.
        store.Close();
    }
    catch (const CStoreFileException&)
    {
        store.Abort();
        return false;
    }
    // Reached only after a successful close; after a failed open or write the flag stays set and a
    // later call tries again.
    defaultsChanged = false;
    return true;
}

bool LineStudyPrototypes::EditDefaults(int typeId, CWnd* parent)
{
    auto it = m_types.find(typeId);
    if (it == m_types.end() || !it->second.prototype)
        return false;
    // A type without a dialog (the text note) has nothing to edit but is still a tool type.
    if (it->second.editDefaults && it->second.editDefaults(parent, *it->second.prototype))
        defaultsChanged = true;
    return true;
}

LineStudyPrototypes& GetLineStudyPrototypes()
{
    // The lambda runs once, on the first call, so registration is finished before a caller sees
    // the table.
    static LineStudyPrototypes prototypes = []
    {
        LineStudyPrototypes registered;
        RegisterComputedLineTools(registered);
        return registered;
    }();
    return prototypes;
}

namespace
{
// A folder "data" or "data/" gives "data/LineDefaults.cfg"; an empty folder gives the bare file
// name, which resolves against the working directory.
std::string DefaultsPath()
{
    std::string folder = GetUserFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + LineStudyPrototypes::kFileName;
}
} // namespace

std::unique_ptr<CLineStudy> CreateLineStudy(int typeId, ILineStudyOwner* owner, std::int32_t time,
                                            double value, int index)
{
    return GetLineStudyPrototypes().Create(typeId, owner, time, value, index);
}

void LoadLineDefaults()
{
    GetLineStudyPrototypes().LoadDefaults(DefaultsPath());
}

void SaveLineDefaults()
{
    GetLineStudyPrototypes().SaveDefaults(DefaultsPath());
}

bool EditLineDefaults(int typeId, CWnd* parent)
{
    return GetLineStudyPrototypes().EditDefaults(typeId, parent);
}
