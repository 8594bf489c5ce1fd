#pragma once

#include "options/spread/OptionSpread.h"
#include "platform/system/ConcurrentQueue.h"
#include "views/riskgraph/curves/CurveFiller.h"
#include "views/riskgraph/curves/NowAndLaterOptionSpreadValueCalc.h"
#include "views/riskgraph/curves/OptionSpreadValueCalc.h"
#include "views/riskgraph/curves/SampleGrid.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CTaskGroup;

// Wakes the view that owns the curves: sets its "curves have new points" bit and starts its
// update timer. Called from worker threads; must only set bits and post.
using SamplerWakeUp = std::function<void()>;

namespace RiskGraphTask
{
// One sampled price and its figures, as a run hands it to the UI thread.
using SampleRecord = std::pair<double, ValueGreeksPL>;

// What a run shares with the curve record that started it. Freed with the last of the record,
// the task and the chore.
struct WorkerThreadInfo
{
    std::atomic<std::int32_t> evaluated{0}; // evaluations made by the run
    CConcurrentQueue<SampleRecord> results;
    std::atomic<bool> cancelled{false}; // set once, never reset
};
} // namespace RiskGraphTask

using WorkerThreadInfoPtr = std::shared_ptr<RiskGraphTask::WorkerThreadInfo>;

// Results waiting before the first wake-ups of a run, and the batch after that.
constexpr std::size_t SamplerFirstBatch = 16;
constexpr std::size_t SamplerBatch = 64;

// The per-price work of a run, on a worker thread: evaluate the model-priced legs, count, queue
// the result and wake the view in batches. False, with no wake-up, once the run is cancelled;
// the cancel flag is read before and after each evaluation, so at most the evaluation in
// progress completes after it is set.
class SampleTask
{
public:
    // `keepAlive` is held for the run's lifetime and never used.
    SampleTask(OptionSpreadValueCalcPtr calc, std::shared_ptr<const void> keepAlive,
               WorkerThreadInfoPtr worker, SamplerWakeUp wakeUp);

    bool operator()(double x) const;

private:
    OptionSpreadValueCalcPtr m_calc;
    std::shared_ptr<const void> m_keepAlive;
    WorkerThreadInfoPtr m_worker;
    SamplerWakeUp m_wakeUp;
};

// Runs a Filler to the end, then wakes the view once more (unless cancelled) for the last,
// smaller batch.
class FillChore
{
public:
    FillChore(std::shared_ptr<curve_filler_2::Filler> filler, WorkerThreadInfoPtr worker,
              SamplerWakeUp wakeUp);

    void operator()() const;
    // After a failure inside the run: the points queued so far still reach the view.
    void Failed() const;

private:
    std::shared_ptr<curve_filler_2::Filler> m_filler;
    WorkerThreadInfoPtr m_worker;
    SamplerWakeUp m_wakeUp;
};

// Queues the chore on the view's task collection in the form that keeps a failing run from
// touching the others.
void ScheduleFillChore(CTaskGroup& tasks, const FillChore& chore);

// What a curve is computed from.
struct CurveDescriptor
{
    OptionSpread spread;
    std::vector<LegCurveParams> legParams;
    SampleGrid grid;
};

// One curve of the view's curve cache with its sampler run. Destroying it cancels the run.
// Created, drained and destroyed on the UI thread.
class SplineInfo
{
public:
    // Sampled form: starts a fresh run state (nothing evaluated, nothing queued, not cancelled).
    SplineInfo(CurveMapPtr curve, NowAndLaterPtr american, std::shared_ptr<const CurveDescriptor> descriptor,
               CurveMapPtr previewCurve, NowAndLaterPtr preview);
    // Plain form: no run, no preview.
    SplineInfo(CurveMapPtr curve, NowAndLaterPtr american);
    ~SplineInfo();
    SplineInfo(const SplineInfo&) = delete;
    SplineInfo& operator=(const SplineInfo&) = delete;

    // Moves every queued result into the curve without waiting; a price already in the curve
    // keeps its first value. True when at least one result was taken.
    bool DrainResults();

    CurveMapPtr GetCurve() const { return m_curve; }
    WorkerThreadInfoPtr GetWorkerInfo() const { return m_worker; }
    const std::shared_ptr<const CurveDescriptor>& GetDescriptor() const { return m_descriptor; }
    const NowAndLaterPtr& GetAmerican() const { return m_american; }
    const CurveMapPtr& GetPreviewCurve() const { return m_previewCurve; }
    const NowAndLaterPtr& GetPreview() const { return m_preview; }

private:
    std::shared_ptr<const CurveDescriptor> m_descriptor;
    WorkerThreadInfoPtr m_worker;
    CurveMapPtr m_curve;
    NowAndLaterPtr m_american;
    CurveMapPtr m_previewCurve;
    NowAndLaterPtr m_preview;
};

// Starts the sampled run of a curve record: a SampleTask of `calc`'s model-priced legs, a Filler
// over the known prices, the grid and the seeds, and one FillChore on `tasks`.
void StartCurveRun(CTaskGroup& tasks, const SplineInfo& record, OptionSpreadValueCalcPtr calc,
                   std::shared_ptr<const void> keepAlive, const std::shared_ptr<const CurveMap>& known,
                   const SampleGrid& grid, PriceSetPtr seeds, SamplerWakeUp wakeUp);
