#include "studies/framework/TurningPoints.h"

#include "studies/framework/KernelWindows.h"
#include "studies/framework/RegressionKernels.h"

#include <algorithm>
#include <climits>

namespace turningpoints
{
using kernel::HasValue;

struct Inputs
{
    const COperator& oscillator;
    const COperator& deviation;
    const COperator& a;
    const COperator& b;
    const COperator& high;
    const COperator& low;
    const COperator* haOpen;
    const COperator* haClose;
    const COperator& range;
    const COperator& stopRange;
};

struct Parameters
{
    double arming;
    double aThreshold;
    double ratio;
    double bThreshold;
    double first;
    double second;
    double third;
    double rangeFactor;
    double stopFactor;
    bool walkBack;
    int regressionLength;
    bool haConfirm;
    // Band phases: phases change at +-deviation x phaseFactor; re-arm option.
    bool bandPhases = false;
    double phaseFactor = 0.0;
    bool rearm = false;
};

void ResetPhase(TurningPointTracker& t)
{
    t.armed = false;
    t.extreme = NO_VALUE;
    t.dip = NO_VALUE;
    t.extremeStarted = false;
    t.dipped = false;
    t.recrossSeen = false;
}

// Drops the setups found at bar p or later. A setup found at bar j stands at j, or up to
// two bars later when the candle confirmation waits; and the extreme, the dip and the
// turn that a setup needs take three bars of a phase. So the setups found since the
// phase that began at p stand at p + 2 or later, and the earlier ones before that.
void DropFrom(std::vector<TurningPointSetup>& setups, int p)
{
    const auto cut = std::find_if(setups.begin(), setups.end(),
                                  [p](const TurningPointSetup& s) { return s.bar >= p + 2; });
    setups.erase(cut, setups.end());
}

class Engine
{
public:
    Engine(const Inputs& in, const Parameters& p, std::vector<TurningPointSetup>& longs,
           std::vector<TurningPointSetup>& shorts, TurningPointTracker& tracker)
        : m_in(in), m_p(p), m_longs(longs), m_shorts(shorts), m_t(tracker), m_count(in.oscillator.count()),
          m_oscillator(in.oscillator), m_deviation(in.deviation), m_a(in.a), m_b(in.b)
    {
    }

    void Run(int start)
    {
        if (start <= 0)
            return Process(StartFresh());
        // Going back to the start of the previous phase needs that phase to stand before
        // start, on bars that no tick has changed, and not to be the first phase: a full
        // calculation searches that one only while no later phase exists (and then from
        // bar 0). Otherwise the calculation starts again from the beginning, which finds
        // every setup again.
        const int p = m_t.previousPhaseStart;
        int firstDirection = 0;
        if (p < 0 || p >= start || p == FirstPhase(firstDirection))
        {
            m_longs.clear();
            m_shorts.clear();
            return Process(StartFresh());
        }
        DropFrom(m_longs, p);
        DropFrom(m_shorts, p);
        m_t.direction = m_t.previousDirection;
        m_t.phaseStart = p;
        ResetPhase(m_t);
        Process(p);
    }

private:
    // The bar and direction that open the first phase; -1 when there is none.
    int FirstPhase(int& direction) const
    {
        for (int j = 0; j < m_count; ++j)
        {
            const double v = m_oscillator[j];
            if (!HasValue(v))
                continue;
            if (!m_p.bandPhases)
            {
                direction = v > 0 ? 1 : -1;
                return j;
            }
            const double band = Band(j);
            if (!HasValue(band))
                continue;
            if (v > band || v < -band)
            {
                direction = v > band ? 1 : -1;
                return j;
            }
        }
        return -1;
    }

    // Resets the tracker to the first phase and returns the bar processing starts at:
    // the first bar on the other side of it, else bar 0 (the count when nothing is found).
    int StartFresh()
    {
        m_t = TurningPointTracker();
        int direction = 0;
        const int first = FirstPhase(direction);
        if (first < 0)
            return m_count;
        m_t.direction = m_t.previousDirection = direction;
        m_t.phaseStart = m_t.previousPhaseStart = first;
        for (int j = first + 1; j < m_count; ++j)
            if (Beyond(j, -direction))
                return j;
        return 0;
    }

    // The phase band at j: deviation x phase factor (missing without a deviation).
    double Band(int j) const
    {
        const double d = m_deviation[j];
        return HasValue(d) ? d * m_p.phaseFactor : NO_VALUE;
    }

    // The oscillator lies on the side of a phase of the given direction that ends the
    // opposite phase: beyond zero, or beyond the band with band phases.
    bool Beyond(int j, int direction) const
    {
        const double v = m_oscillator[j];
        if (!HasValue(v))
            return false;
        if (!m_p.bandPhases)
            return direction > 0 ? v > 0 : v < 0;
        const double band = Band(j);
        if (!HasValue(band))
            return false;
        return direction > 0 ? v > band : v < -band;
    }

    void Process(int from)
    {
        for (int j = from; j < m_count; ++j)
            ProcessBar(j);
    }

    // Flattened: the reads and the rules it calls cost less inline than as calls per bar.
    [[gnu::flatten]] void ProcessBar(int j)
    {
        const double v = m_oscillator[j];
        if (!HasValue(v))
            return;
        const int dir = m_t.direction;
        if (Beyond(j, -dir))
        {
            m_t.previousDirection = dir;
            m_t.direction = -dir;
            m_t.previousPhaseStart = m_t.phaseStart;
            m_t.phaseStart = j;
            ResetPhase(m_t);
        }
        else if (m_p.bandPhases && m_p.rearm)
            Rearm(j, v);
        const double d = m_deviation[j];
        if (!HasValue(d))
            return;
        if (!m_t.armed)
        {
            const double level = d * m_p.arming;
            if (!(m_t.direction > 0 ? v > level : v < -level))
                return;
            m_t.armed = true;
        }
        const double a = m_a[j];
        if (!HasValue(a) || !Qualifies(j, a))
            return;
        const double b = m_b[j];
        if (!HasValue(b))
            return;
        const bool wanted = m_t.direction > 0
                                ? b > m_p.bThreshold && (m_p.ratio == 0 || v > d * m_p.ratio)
                                : b < -m_p.bThreshold && (m_p.ratio == 0 || v < -(d * m_p.ratio));
        if (wanted)
            AddSetup(j);
    }

    // Coming back inside the band and going beyond it again restarts the phase's search.
    void Rearm(int j, double v)
    {
        const double band = Band(j);
        if (!HasValue(band))
            return;
        const bool beyond = m_t.direction > 0 ? v > band : v < -band;
        const bool inside = m_t.direction > 0 ? v < band : v > -band;
        if (m_t.recrossSeen && beyond)
            ResetPhase(m_t);
        else if (inside)
            m_t.recrossSeen = true;
    }

    // Follows A through its extreme, its dip and its turn; true on a turn after an
    // extreme of at least the threshold. Written for a long phase on s x A (s = -1 short).
    bool Qualifies(int j, double a)
    {
        const double s = m_t.direction > 0 ? 1.0 : -1.0;
        const double x = s * a;
        if (!m_t.extremeStarted)
        {
            if (x > 0)
            {
                double extreme = x;
                if (m_p.walkBack)
                    for (int k = j - 1; k >= 0; --k)
                    {
                        const double before = m_a[k];
                        if (!HasValue(before) || !(s * before > 0))
                            break;
                        extreme = std::max(extreme, s * before);
                    }
                m_t.extreme = s * extreme;
                m_t.extremeStarted = true;
            }
            return false;
        }
        if (!m_t.dipped)
        {
            if (x < 0)
            {
                m_t.dipped = true;
                m_t.dip = a;
            }
            else if (x > s * m_t.extreme)
                m_t.extreme = a;
            return false;
        }
        if (x <= s * m_t.dip)
        {
            m_t.dip = a;
            return false;
        }
        // A turns from its dip.
        const bool qualified = s * m_t.extreme >= m_p.aThreshold;
        m_t.extremeStarted = x > 0;
        m_t.extreme = x > 0 ? a : NO_VALUE;
        m_t.dip = NO_VALUE;
        m_t.dipped = false;
        return qualified;
    }

    // The first of bars j, j + 1, j + 2 whose Heikin-Ashi candle goes the phase's way.
    int SetupBar(int j) const
    {
        if (!m_p.haConfirm)
            return j;
        if (!m_in.haOpen || !m_in.haClose)
            return -1;
        for (int i = j; i <= j + 2 && i < m_count; ++i)
        {
            const double open = m_in.haOpen->value(i);
            const double close = m_in.haClose->value(i);
            if (HasValue(open) && HasValue(close) && (m_t.direction > 0 ? open < close : open > close))
                return i;
        }
        return -1;
    }

    void AddSetup(int j)
    {
        const int i = SetupBar(j);
        if (i < 0)
            return;
        const bool isLong = m_t.direction > 0;
        const double reference = isLong ? SeriesMin(m_in.low, i - 1, i) : SeriesMax(m_in.high, i - 1, i);
        const double extreme = isLong ? m_in.high.value(i) : m_in.low.value(i);
        const double rangeValue = SeriesLastValid(m_in.range, i - 1);
        const double stopRange = SeriesLastValid(m_in.stopRange, j);
        if (!HasValue(reference) || !HasValue(extreme) || !HasValue(rangeValue) || !HasValue(stopRange))
            return;
        const double range = rangeValue * m_p.rangeFactor;
        const double sign = isLong ? 1.0 : -1.0;
        auto level = [&](double factor) { return std::max(reference + sign * range * factor, 0.0); };
        TurningPointSetup setup;
        setup.direction = isLong ? 1 : -1;
        setup.bar = i;
        setup.reference = reference;
        setup.entry = extreme + 0.05 * (extreme - reference); // 5 % beyond the setup bar's high (low)
        setup.firstLevel = level(m_p.first);
        setup.secondLevel = level(m_p.second);
        setup.thirdLevel = level(m_p.third);
        setup.fullLevel = level(1.0);
        setup.stop = std::max(reference - sign * stopRange * m_p.stopFactor, 0.0);
        const int n = m_p.regressionLength;
        double intercept = NO_VALUE;
        double slope = NO_VALUE;
        double error = NO_VALUE;
        CalcLinearRegression(isLong ? m_in.high : m_in.low, i - n, i - 1, intercept, slope, error);
        const bool fitted = HasValue(intercept);
        setup.regressionLevel = fitted ? intercept + n * slope + sign * 2 * error : NO_VALUE;
        setup.slope = fitted ? slope : NO_VALUE;
        (isLong ? m_longs : m_shorts).push_back(setup);
    }

    const Inputs& m_in;
    const Parameters& m_p;
    std::vector<TurningPointSetup>& m_longs;
    std::vector<TurningPointSetup>& m_shorts;
    TurningPointTracker& m_t;
    int m_count;
    // The series read at every bar, straight from the cells of plain columns.
    kernel::SeriesReader m_oscillator;
    kernel::SeriesReader m_deviation;
    kernel::SeriesReader m_a;
    kernel::SeriesReader m_b;
};

// The level a rule tests on bar k (setup bar b).
using LevelOf = double (*)(const TurningPointSetup& setup, int k);

// Long: the low at or below the stop stops it, the high at or above the level confirms
// it; short mirrored. The stop is tested first.
void Confirm(TurningPointSetup& setup, const COperator& high, const COperator& low, int horizon, bool isLong,
             LevelOf levelOf)
{
    const int count = std::min(high.count(), low.count());
    const int b = setup.bar;
    // 0 stopped, 1 reached, -1 neither within the bars scanned.
    auto outcome = [&](int k)
    {
        const double h = high.value(k);
        const double l = low.value(k);
        const double level = levelOf(setup, k);
        if (isLong)
        {
            if (HasValue(l) && l <= setup.stop)
                return 0;
            if (HasValue(h) && HasValue(level) && h >= level)
                return 1;
            return -1;
        }
        if (HasValue(h) && h >= setup.stop)
            return 0;
        if (HasValue(l) && HasValue(level) && l <= level)
            return 1;
        return -1;
    };
    const int end = static_cast<int>(std::min<long long>(static_cast<long long>(b) + horizon, INT_MAX));
    if (count >= end)
    {
        // Judged afresh: a setup an earlier pass left open may since have been stopped.
        setup.confirmed = false;
        for (int k = b + 1; k < end; ++k)
        {
            const int result = outcome(k);
            if (result >= 0)
            {
                setup.confirmed = result == 1;
                return;
            }
        }
        return;
    }
    setup.confirmed = true; // still open
    for (int k = b + 1; k < count; ++k)
    {
        const int result = outcome(k);
        if (result >= 0)
        {
            setup.confirmed = result == 1;
            return;
        }
    }
}

double SecondLevel(const TurningPointSetup& setup, int)
{
    return setup.secondLevel;
}
double FirstLevel(const TurningPointSetup& setup, int)
{
    return setup.firstLevel;
}
double Entry(const TurningPointSetup& setup, int)
{
    return setup.entry;
}
double RegressionLine(const TurningPointSetup& setup, int k)
{
    if (!HasValue(setup.regressionLevel) || !HasValue(setup.slope))
        return NO_VALUE;
    return setup.regressionLevel + setup.slope * (k - setup.bar);
}
} // namespace turningpoints

void FindTurningPointSetups(const COperator& oscillator, const COperator& deviation,
                            const COperator& confirmA, const COperator& confirmB, const COperator& high,
                            const COperator& low, const COperator& /*close*/, const COperator* haOpen,
                            const COperator* haClose, const COperator& range, const COperator& stopRange,
                            std::vector<TurningPointSetup>& longSetups,
                            std::vector<TurningPointSetup>& shortSetups, int start, double armingFactor,
                            double aThreshold, double ratio, double bThreshold, double firstFactor,
                            double secondFactor, double thirdFactor, double rangeFactor, double stopFactor,
                            bool walkBack, int regressionLength, bool haConfirm, TurningPointTracker& tracker)
{
    const turningpoints::Inputs in{oscillator, deviation, confirmA, confirmB, high,
                                   low,        haOpen,    haClose,  range,    stopRange};
    const turningpoints::Parameters p{armingFactor,     aThreshold,  ratio,       bThreshold, firstFactor,
                                      secondFactor,     thirdFactor, rangeFactor, stopFactor, walkBack,
                                      regressionLength, haConfirm};
    turningpoints::Engine(in, p, longSetups, shortSetups, tracker).Run(start);
}

void FindTurningPointSetupsAlt(const COperator& oscillator, const COperator& deviation,
                               const COperator& confirmA, const COperator& confirmB, const COperator& high,
                               const COperator& low, const COperator& /*close*/, const COperator* haOpen,
                               const COperator* haClose, const COperator& range, const COperator& stopRange,
                               std::vector<TurningPointSetup>& longSetups,
                               std::vector<TurningPointSetup>& shortSetups, int start, double armingFactor,
                               double aThreshold, double ratio, double bThreshold, double phaseFactor,
                               int rearm, double firstFactor, double secondFactor, double thirdFactor,
                               double rangeFactor, double stopFactor, bool walkBack, int regressionLength,
                               bool haConfirm, TurningPointTracker& tracker)
{
    const turningpoints::Inputs in{oscillator, deviation, confirmA, confirmB, high,
                                   low,        haOpen,    haClose,  range,    stopRange};
    const turningpoints::Parameters p{armingFactor,     aThreshold,  ratio,       bThreshold,  firstFactor,
                                      secondFactor,     thirdFactor, rangeFactor, stopFactor,  walkBack,
                                      regressionLength, haConfirm,   true,        phaseFactor, rearm != 0};
    turningpoints::Engine(in, p, longSetups, shortSetups, tracker).Run(start);
}

void COTPConfirmConservative::ConfirmLong(TurningPointSetup& setup, const COperator& high,
                                          const COperator& low, const COperator&, int horizon) const
{
    turningpoints::Confirm(setup, high, low, horizon, true, turningpoints::SecondLevel);
}
void COTPConfirmConservative::ConfirmShort(TurningPointSetup& setup, const COperator& high,
                                           const COperator& low, const COperator&, int horizon) const
{
    turningpoints::Confirm(setup, high, low, horizon, false, turningpoints::SecondLevel);
}
void COTPConfirmAggressive::ConfirmLong(TurningPointSetup& setup, const COperator& high, const COperator& low,
                                        const COperator&, int horizon) const
{
    turningpoints::Confirm(setup, high, low, horizon, true, turningpoints::FirstLevel);
}
void COTPConfirmAggressive::ConfirmShort(TurningPointSetup& setup, const COperator& high,
                                         const COperator& low, const COperator&, int horizon) const
{
    turningpoints::Confirm(setup, high, low, horizon, false, turningpoints::FirstLevel);
}
void COTPConfirmBar::ConfirmLong(TurningPointSetup& setup, const COperator& high, const COperator& low,
                                 const COperator&, int horizon) const
{
    turningpoints::Confirm(setup, high, low, horizon, true, turningpoints::Entry);
}
void COTPConfirmBar::ConfirmShort(TurningPointSetup& setup, const COperator& high, const COperator& low,
                                  const COperator&, int horizon) const
{
    turningpoints::Confirm(setup, high, low, horizon, false, turningpoints::Entry);
}
void COTPConfirmRegression::ConfirmLong(TurningPointSetup& setup, const COperator& high, const COperator& low,
                                        const COperator&, int horizon) const
{
    turningpoints::Confirm(setup, high, low, horizon, true, turningpoints::RegressionLine);
}
void COTPConfirmRegression::ConfirmShort(TurningPointSetup& setup, const COperator& high,
                                         const COperator& low, const COperator&, int horizon) const
{
    turningpoints::Confirm(setup, high, low, horizon, false, turningpoints::RegressionLine);
}

std::unique_ptr<COTPConfirm> MakeTurningPointConfirm(int mode)
{
    switch (mode)
    {
    case 0:
        return std::make_unique<COTPConfirmConservative>();
    case 1:
        return std::make_unique<COTPConfirmAggressive>();
    case 2:
        return std::make_unique<COTPConfirmBar>();
    case 3:
        return std::make_unique<COTPConfirmRegression>();
    default:
        return nullptr;
    }
}
