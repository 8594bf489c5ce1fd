/*
 * Runs the sampling of a curve on a task group and brings the points back to the curve's record.
 * StartCurveRun wraps a SampleTask in a Filler and the Filler in a FillChore; each Step of the
 * Filler calls the task, which queues its result and may wake the view. DrainResults then moves
 * the queue into the curve. Task, chore and record share one worker state, through which the
 * record's end cancels the run.
 */
#include "views/riskgraph/curves/CurveSampler.h"

#include "platform/system/TaskGroup.h"

SampleTask::SampleTask(OptionSpreadValueCalcPtr calc, std::shared_ptr<const void> keepAlive,
                       WorkerThreadInfoPtr worker, SamplerWakeUp wakeUp)
    : m_calc(std::move(calc)), m_keepAlive(std::move(keepAlive)), m_worker(std::move(worker)),
      m_wakeUp(std::move(wakeUp))
{
}

bool SampleTask::operator()(double x) const
{
    RiskGraphTask::WorkerThreadInfo& worker = *m_worker;
    if (worker.cancelled.load())
        return false;
    const CurveEvaluation result = m_calc->EvaluatePart(x, true, 0.0);
    const std::int32_t evaluated = worker.evaluated.fetch_add(1) + 1;
    worker.results.Push({x, result.values});
    const std::size_t queued = worker.results.Size();
    const std::size_t stillQueued = worker.results.Size();
    if (worker.cancelled.load())
        return false;
    // Early in a run (fewer than a batch taken out so far) a small batch shows a coarse curve
    // quickly; later only full batches wake the view.
    const bool early = static_cast<std::int64_t>(evaluated) - static_cast<std::int64_t>(stillQueued) <
                       static_cast<std::int64_t>(SamplerBatch);
    // With 70 evaluated and 20 queued, 50 have been taken out, so 20 are enough to wake; with 100
    // evaluated and 20 queued, 80 are out and the queue must reach 64. The condition holds again
    // for each further result until the queue is drained.
    if ((queued >= SamplerBatch || (queued >= SamplerFirstBatch && early)) && m_wakeUp)
        m_wakeUp();
    return true;
}

FillChore::FillChore(std::shared_ptr<curve_filler_2::Filler> filler, WorkerThreadInfoPtr worker,
                     SamplerWakeUp wakeUp)
    : m_filler(std::move(filler)), m_worker(std::move(worker)), m_wakeUp(std::move(wakeUp))
{
}

void FillChore::operator()() const
{
    while (m_filler->Step())
    {
    }
    // Step also returns false after a normal finish, so this call delivers the last points of a
    // good run too; a cancelled run wakes nobody.
    Failed();
}

void FillChore::Failed() const
{
    if (!m_worker->cancelled.load() && m_wakeUp)
        m_wakeUp();
}

void ScheduleFillChore(CTaskGroup& tasks, const FillChore& chore)
{
    tasks.RunQueued([chore] { chore(); }, [chore] { chore.Failed(); });
}

SplineInfo::SplineInfo(CurveMapPtr curve, NowAndLaterPtr american,
                       std::shared_ptr<const CurveDescriptor> descriptor, CurveMapPtr previewCurve,
                       NowAndLaterPtr preview)
    : m_descriptor(std::move(descriptor)), m_worker(std::make_shared<RiskGraphTask::WorkerThreadInfo>()),
      m_curve(std::move(curve)), m_american(std::move(american)), m_previewCurve(std::move(previewCurve)),
      m_preview(std::move(preview))
{
}

// The worker state stays null here, which is why the destructor, DrainResults and StartCurveRun
// test for it.
SplineInfo::SplineInfo(CurveMapPtr curve, NowAndLaterPtr american)
    : m_curve(std::move(curve)), m_american(std::move(american))
{
}

// Only sets the flag and does not wait: a run still in progress keeps the worker state alive
// through its own shared pointers.
SplineInfo::~SplineInfo()
{
    if (m_worker)
        m_worker->cancelled.store(true);
}

bool SplineInfo::DrainResults()
{
    if (!m_worker || !m_curve)
        return false;
    bool took = false;
    RiskGraphTask::SampleRecord record;
    while (m_worker->results.TryPop(record))
    {
        m_curve->emplace(record.first, record.second);
        took = true;
    }
    return took;
}

void StartCurveRun(CTaskGroup& tasks, const SplineInfo& record, OptionSpreadValueCalcPtr calc,
                   std::shared_ptr<const void> keepAlive, const std::shared_ptr<const CurveMap>& known,
                   const SampleGrid& grid, PriceSetPtr seeds, SamplerWakeUp wakeUp)
{
    const WorkerThreadInfoPtr worker = record.GetWorkerInfo();
    if (!worker)
        return;
    SampleTask task(std::move(calc), std::move(keepAlive), worker, wakeUp);
    auto filler = std::make_shared<curve_filler_2::Filler>(known, grid, std::move(task), std::move(seeds));
    ScheduleFillChore(tasks, FillChore(std::move(filler), worker, std::move(wakeUp)));
}
