// A brute-force model of the two mean calculators, for their tests and their
// benchmark: the same flow (hold, compute one centre when a frame lies more
// than 80 m beyond it, release past 80 m, Flush recomputes everything), but
// every window found by scanning all held frames and summed afresh. The
// rules of each calculator are written out plainly here:
// - CUT: windows cut at the ends of the held frames and then marked; the
//   profile and gauge means fall back to the centre's reading; corrupt
//   alignment marks spread over CORRUPT_EXPAND / 2.
// - SYMMETRIC: windows narrowed to the nearer end; the unbalanced-
//   acceleration means marked below half their nominal half-width.
// Also random frame streams, the synthetic way with high-speed trains and a
// comparison that names the first mismatch.
#pragma once

#include "calclib/tests/situation/fixture.h"

#include "baselib/singleton.h"
#include "calclib/options/debug_values.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace meanref
{
enum class Rule
{
    CUT,
    SYMMETRIC
};

class VMeanReference
{
public:
    explicit VMeanReference(Rule rule) : rule(rule) {}

    void Put(const VRtParameterPtr& f)
    {
        held.push_back(f);
        VMeanCalculatorBase::Seed(*f);
        // The deque is walked by its iterator: indexing it costs a division
        // per step.
        size_t c = 0;
        for (auto it = held.begin(); c + 1 < held.size() && (*it)->meansDone; ++it)
            ++c;
        const VRtParameterPtr centre = held[c];
        if (std::fabs(held.back()->absCoord - centre->absCoord) > 80.0)
            Compute(c);
        while (std::fabs(held.front()->absCoord - centre->absCoord) > 80.0)
        {
            released.push_back(held.front());
            held.pop_front();
        }
    }

    void Flush()
    {
        for (size_t i = 0; i < held.size(); ++i)
            Compute(i);
        released.insert(released.end(), held.begin(), held.end());
        held.clear();
    }

    std::vector<VRtParameterPtr> released;

private:
    struct Window
    {
        std::vector<const VRtParameter*> frames;
        bool reachesEnd = false;
    };

    // Every held frame within h of x: a scan of all of them, over the
    // snapshot that Compute takes once for its several windows.
    Window Find(double x, double h) const
    {
        Window w;
        w.frames.reserve(snapshot.size());
        const Held* const first = snapshot.data();
        const Held* const end = first + snapshot.size();
        for (const Held* p = first; p != end; ++p)
            if (p->x >= x - h && p->x <= x + h)
            {
                w.frames.push_back(p->frame);
                if (p == first || p + 1 == end)
                    w.reachesEnd = true;
            }
        return w;
    }

    template <class Channel> static void Mean(const Window& w, Channel channel, VRtFloatChannel& out,
                                              bool forceMark)
    {
        double sum = 0;
        bool marked = false;
        for (const VRtParameter* f : w.frames)
        {
            sum += channel(*f).value;
            marked = marked || channel(*f).handCorrupt;
        }
        out.Set(static_cast<float>(sum / double(w.frames.size())), marked || forceMark);
    }

    void Compute(size_t i)
    {
        VSituation& s = VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
        VRtParameter& f = *held[i];
        const double x = f.absCoord;
        snapshot.clear();
        for (const VRtParameterPtr& p : held)
            snapshot.push_back({p->absCoord, p.get()});
        auto half = [&](double nominal)
        {
            if (rule == Rule::CUT)
                return nominal;
            return std::min({std::fabs(held.front()->absCoord - x),
                             std::fabs(held.back()->absCoord - x), nominal});
        };
#define REF_CH(name) [](const VRtParameter& p) -> const VRtFloatChannel& { return p.name; }
        auto geometry = [&](double nominal, VRtFloatChannel& c, VRtFloatChannel& l,
                            VRtFloatChannel& rl, VRtFloatChannel& rr, bool anp)
        {
            const double e = half(nominal);
            const Window w = Find(x, e);
            const bool mark = rule == Rule::CUT ? w.reachesEnd : anp && e < nominal / 2;
            Mean(w, REF_CH(curv), c, mark);
            Mean(w, REF_CH(level), l, mark);
            Mean(w, REF_CH(richLeft), rl, mark);
            Mean(w, REF_CH(richRight), rr, mark);
            return w.reachesEnd;
        };

        if (rule == Rule::CUT)
        {
            for (const VRtParameter* p : Find(x, CORRUPT_EXPAND::Instance().value / 2).frames)
            {
                f.richLeft.handCorrupt = f.richLeft.handCorrupt || p->richLeft.corrupt;
                f.richRight.handCorrupt = f.richRight.handCorrupt || p->richRight.corrupt;
            }
        }
        geometry(DEFAULT_MEAN_BASE::Instance().value / 2, f.midCurv, f.midLevel, f.midRichLeft,
                 f.midRichRight, false);
        geometry(s.GetAnpBaseMainSpeed(x), f.anpCurv, f.anpLevel, f.anpRichLeft, f.anpRichRight,
                 true);
        if (s.HasHighSpeedTrains())
        {
            if (rule == Rule::CUT && Find(x, s.GetAnpBase(x)).reachesEnd)
            {
                f.anpCurvHs.Set(f.anpCurv.value, true);
                f.anpLevelHs.Set(f.anpLevel.value, true);
                f.anpRichLeftHs.Set(f.anpRichLeft.value, true);
                f.anpRichRightHs.Set(f.anpRichRight.value, true);
            }
            else
                geometry(s.GetAnpBase(x), f.anpCurvHs, f.anpLevelHs, f.anpRichLeftHs,
                         f.anpRichRightHs, true);
        }

        const Window profile = Find(x, half(MEAN_PROFILE_BASE::Instance().value / 2));
        if (rule == Rule::CUT && profile.reachesEnd)
            f.midProfile.Set(f.profile.value, true);
        else
            Mean(profile, REF_CH(profile), f.midProfile, false);

        const Window gauge = Find(x, half(5.0));
        if (rule == Rule::CUT && gauge.reachesEnd)
        {
            f.midWidth.Set(f.width.value, true);
            f.midWidthFront.Set(f.widthFront.value, true);
            f.midWidthBack.Set(f.widthBack.value, true);
            f.midPprWidth.Set(f.ppr.pprWidth.value, true);
        }
        else
        {
            Mean(gauge, REF_CH(width), f.midWidth, false);
            Mean(gauge, REF_CH(widthFront), f.midWidthFront, false);
            Mean(gauge, REF_CH(widthBack), f.midWidthBack, false);
            Mean(gauge, REF_CH(ppr.pprWidth), f.midPprWidth, false);
        }
#undef REF_CH
        f.meansDone = true;
    }

    struct Held
    {
        double x;
        const VRtParameter* frame;
    };

    Rule rule;
    std::deque<VRtParameterPtr> held;
    // The held frames' coordinates for Find, kept between calls so that its
    // buffer is reused.
    std::vector<Held> snapshot;
};

// The synthetic way with high-speed trains as the current situation: main
// speed 120 (half base 25 m) and high speed 200 (35 m) up to 1000 m, 160 and
// 250 (both 35 m) from there.
inline VSituation& UseHighSpeedSituation()
{
    VAprinfo a = sitfix::MakeAprinfo();
    a.speedList.Clear();
    a.speedList.Add(sitfix::Speed(0, 1000, VSpeeds(120, 80, 70, 200)));
    a.speedList.Add(sitfix::Speed(1000, 2000, VSpeeds(160, 90, 90, 250)));
    a.speedList.Add(sitfix::Speed(2000, 3000, VSpeeds(60, 60, 50)));
    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(a);
    current.SetInitialized();
    return current;
}

// A random monotone stream: 0.25 m steps with standstills (by default one
// step in ten is 0), one jump of 300.25 m in the middle; rising from 900 m
// or falling from 1900 m. Readings from 1 to 101, a few hand-corrupt; a few
// corrupt alignment readings.
struct StreamSpec
{
    size_t count = 3000;
    bool falling = false;
    uint32_t seed = 1;
    double jump = 300.25;
    int standstillPermille = 100;
    double start = -1; // 900 rising, 1900 falling
};

inline std::vector<VRtParameterPtr> RandomStream(const StreamSpec& spec)
{
    std::mt19937 random(spec.seed);
    std::uniform_real_distribution<float> reading(1.0f, 101.0f);
    std::uniform_int_distribution<int> percent(0, 999);
    std::vector<VRtParameterPtr> frames;
    frames.reserve(spec.count);
    const double sign = spec.falling ? -1.0 : 1.0;
    double x = spec.start >= 0 ? spec.start : spec.falling ? 1900.0 : 900.0;
    for (size_t i = 0; i < spec.count; ++i)
    {
        auto f = boost::make_shared<VRtParameter>();
        f->absCoord = x;
        for (VRtFloatChannel* c : {&f->curv, &f->level, &f->richLeft, &f->richRight, &f->profile,
                                   &f->width, &f->widthFront, &f->widthBack, &f->ppr.pprWidth,
                                   &f->wearLeft, &f->wearRight, &f->ppr.pprWearLeft,
                                   &f->ppr.pprWearRight})
        {
            c->Set(reading(random), percent(random) < 20);
            c->corrupt = false;
        }
        f->richLeft.corrupt = percent(random) < 5;
        f->richRight.corrupt = percent(random) < 5;
        frames.push_back(f);
        double step = percent(random) < spec.standstillPermille ? 0.0 : 0.25;
        if (i == spec.count / 2)
            step = spec.jump;
        x += sign * step;
    }
    return frames;
}

inline std::vector<VRtParameterPtr> Clone(const std::vector<VRtParameterPtr>& frames)
{
    std::vector<VRtParameterPtr> copies;
    copies.reserve(frames.size());
    for (const VRtParameterPtr& f : frames)
    {
        copies.push_back(boost::make_shared<VRtParameter>(*f));
        copies.back()->meansDone = false;
    }
    return copies;
}

// The reference's outputs for the frames (cloned), in release order.
inline std::vector<VRtParameterPtr> Reference(Rule rule, const std::vector<VRtParameterPtr>& frames)
{
    VMeanReference r(rule);
    for (const VRtParameterPtr& f : Clone(frames))
        r.Put(f);
    r.Flush();
    return r.released;
}

// Puts every frame, takes whatever is ready, flushes and takes the rest.
template <class Calculator>
std::vector<VRtParameterPtr> RunThrough(Calculator& calculator, const std::vector<VRtParameterPtr>& frames)
{
    std::vector<VRtParameterPtr> out;
    out.reserve(frames.size());
    for (const VRtParameterPtr& f : frames)
    {
        calculator.Put(f);
        while (calculator.Ready())
        {
            out.push_back(calculator.Front());
            calculator.Pop();
        }
    }
    calculator.Flush();
    while (!calculator.Empty())
    {
        out.push_back(calculator.Front());
        calculator.Pop();
    }
    return out;
}

inline bool Close(float a, float b, double tolerance)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (a == b)
        return true;
    return std::fabs(double(a) - double(b)) <=
           tolerance * std::max(std::fabs(double(a)), std::fabs(double(b)));
}

// Empty when every output value is within the relative tolerance and every
// mark is equal; else the first mismatch.
inline std::string FirstMismatch(const std::vector<VRtParameterPtr>& got,
                                 const std::vector<VRtParameterPtr>& expected,
                                 double tolerance = 1e-5)
{
    if (got.size() != expected.size())
        return "frame count " + std::to_string(got.size()) + " against " +
               std::to_string(expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        VRtParameter& a = *got[i];
        VRtParameter& b = *expected[i];
        std::ostringstream where;
        where << "frame " << i << " at " << a.absCoord << ": ";
        if (a.absCoord != b.absCoord)
            return where.str() + "another frame";
        const std::pair<const char*, VRtFloatChannel VRtParameter::*> outputs[] = {
            {"midCurv", &VRtParameter::midCurv},
            {"midLevel", &VRtParameter::midLevel},
            {"midRichLeft", &VRtParameter::midRichLeft},
            {"midRichRight", &VRtParameter::midRichRight},
            {"anpCurv", &VRtParameter::anpCurv},
            {"anpLevel", &VRtParameter::anpLevel},
            {"anpRichLeft", &VRtParameter::anpRichLeft},
            {"anpRichRight", &VRtParameter::anpRichRight},
            {"anpCurvHs", &VRtParameter::anpCurvHs},
            {"anpLevelHs", &VRtParameter::anpLevelHs},
            {"anpRichLeftHs", &VRtParameter::anpRichLeftHs},
            {"anpRichRightHs", &VRtParameter::anpRichRightHs},
            {"midProfile", &VRtParameter::midProfile},
            {"midWidth", &VRtParameter::midWidth},
            {"midWidthFront", &VRtParameter::midWidthFront},
            {"midWidthBack", &VRtParameter::midWidthBack},
            {"midPprWidth", &VRtParameter::midPprWidth},
            {"midWearLeft", &VRtParameter::midWearLeft},
            {"midWearRight", &VRtParameter::midWearRight},
            {"midPprWearLeft", &VRtParameter::midPprWearLeft},
            {"midPprWearRight", &VRtParameter::midPprWearRight},
            {"richLeft", &VRtParameter::richLeft},
            {"richRight", &VRtParameter::richRight}};
        for (const auto& [name, member] : outputs)
        {
            const VRtFloatChannel& x = a.*member;
            const VRtFloatChannel& y = b.*member;
            if (!Close(x.value, y.value, tolerance) || x.handCorrupt != y.handCorrupt)
            {
                where << name << " " << x.value << (x.handCorrupt ? " marked" : "") << " against "
                      << y.value << (y.handCorrupt ? " marked" : "");
                return where.str();
            }
        }
    }
    return {};
}
} // namespace meanref
