#pragma once
// A fake time axis, a fake owner and a plain two-point tool for the drawing
// tool tests.

#include "chart/tools/LineStudy.h"
#include "chart/tools/LineStudyFactory.h"
#include "core/store/FlexiStore.h"

#include <memory>

namespace line_test
{
// Bars 10 pixels apart, bar i centred at x = 10 (i - origin) + 5 and
// covering 10 pixels around it; bar i's time is 1000 + 60 i; `bars` bars of data.
class FakeTimeAxis : public ITimeScaleMapping
{
public:
    int IndexToX(int index) const override { return 10 * (index - origin) + 5; }
    int XToIndex(int x) const override { return (x >= 0 ? x / 10 : (x - 9) / 10) + origin; }
    int TimeToIndex(std::int32_t time) const override
    {
        if (bars == 0 || time < 1000)
            return -1;
        return std::min((time - 1000) / 60, bars - 1);
    }
    std::int32_t IndexToTime(int index) const override { return bars == 0 ? -1 : 1000 + 60 * index; }
    int GetFirstVisibleIndex() const override { return firstVisible; }
    int GetLastVisibleIndex() const override { return lastVisible; }
    int GetBarSpacing() const override { return 10; }

    int bars = 100;
    int firstVisible = 0;
    int lastVisible = 9;
    int origin = 0; // the bar at the left edge
};

class FakeOwner : public ILineStudyOwner
{
public:
    explicit FakeOwner(const ITimeScaleMapping* axis) : m_axis(axis) {}
    const ITimeScaleMapping* GetTimeScale() const override { return m_axis; }

private:
    const ITimeScaleMapping* m_axis;
};

// A tool of one or more segments with one setting of its own (tag 112).
class PlainLine : public CLineStudy
{
public:
    std::unique_ptr<CLineStudy> Clone() const override
    {
        auto copy = std::make_unique<PlainLine>();
        copy->typeId = typeId;
        copy->CopyFrom(*this);
        copy->setting = setting;
        copy->failLoad = failLoad;
        return copy;
    }
    int OnMouseUp(ILineStudyOwner*, const CVerticalPriceScale&, const ITimeScaleMapping*, std::int32_t,
                  double, int, UINT, int, int) override
    {
        flags = 0;
        return 1;
    }
    int OnMouseDrag(ILineStudyOwner*, const CVerticalPriceScale&, const ITimeScaleMapping*, std::int32_t,
                    double, int, UINT, int, int) override
    {
        return 0;
    }
    int EditProperties(CWnd*, ILineStudyOwner*) override { return 2; }
    bool IsValid() const override { return true; }
    void BeginDrag(const CVerticalPriceScale&, const ITimeScaleMapping*, const ValueScale&, int, int) override
    {
    }
    bool LoadTool(CFlexiStore& store) override
    {
        if (!Load(store))
            return false;
        ReadLineSettings(store, {{112, &setting}});
        return !failLoad;
    }
    void SaveTool(CFlexiStore& store) const override
    {
        store.WriteInt(line_tags::kType, typeId);
        Save(store);
        WriteLineSettings(store, {{112, const_cast<std::int32_t*>(&setting)}});
    }

    std::int32_t setting = 0;
    bool failLoad = false;
};

// Registers a PlainLine type: one segment of `kind`; its defaults entry is the
// tool's own record, its defaults dialog sets the setting to 99.
inline void RegisterPlainLine(LineStudyPrototypes& factory, int typeId, std::int32_t kind,
                              bool failLoad = false)
{
    LineToolType type;
    auto prototype = std::make_unique<PlainLine>();
    prototype->typeId = typeId;
    prototype->failLoad = failLoad;
    prototype->AddSegments(1);
    prototype->Segment(0).kind = kind;
    prototype->Segment(0).EnsureExtra();
    type.prototype = std::move(prototype);
    type.create = [kind](const CLineStudy& proto, ILineStudyOwner*, std::int32_t t, double v, int i)
    {
        auto tool = proto.Clone();
        tool->DeleteSegments();
        if (t != -1 && v != DBL_MIN)
            StartToolAt(*tool, proto, 1, kind, t, v, i);
        return tool;
    };
    type.readDefaults = [](CLineStudy& proto, CFlexiStore& store) { return proto.LoadTool(store); };
    type.writeDefaults = [](const CLineStudy& proto, CFlexiStore& store) { proto.SaveTool(store); };
    type.editDefaults = [](CWnd*, CLineStudy& proto)
    {
        static_cast<PlainLine&>(proto).setting = 99;
        return true;
    };
    factory.Register(typeId, std::move(type));
}

inline PlainLine* Prototype(LineStudyPrototypes& factory, int typeId)
{
    return static_cast<PlainLine*>(factory.GetPrototype(typeId));
}
} // namespace line_test
