// Shared kit of the live-chain tests: the option groups loaded from option
// files that the test writes, the synthetic way as the current situation,
// frames with every channel valid, and a test overstep kind.
#pragma once

#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/situation/fixture.h"

#include "baselib/data_chain.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <string>
#include <utility>
#include <vector>

namespace rtkit
{
using Settings = std::vector<std::pair<std::wstring, std::wstring>>;

// The group at its defaults, then the settings read from an option file.
inline void LoadGroup(VOptions& group, const Settings& settings)
{
    static optest::TempDir dir;
    std::vector<std::string> lines;
    for (const auto& [key, value] : settings)
        lines.push_back(ToNarrow(key) + "=" + ToNarrow(value));
    optest::WriteAll(dir.File("options"), optest::OptionText(lines));
    group.SetDefaults();
    group.Load(dir.WFile("options"));
    group.SetInitialized(true);
}

inline void Detect(const Settings& settings = {})
{
    LoadGroup(VSingleton<VDetectOptions>::Instance(), settings);
}

inline void Calc(const Settings& settings = {})
{
    LoadGroup(VSingleton<VCalcOptions>::Instance(), settings);
}

// The synthetic way of situation_fixture.h (with P50 rails of type 5 on
// [2000, 3000)) as the current situation, initialised.
inline VSituation& Situation()
{
    VAprinfo a = sitfix::MakeAprinfo();
    VAprinfoRailRecord rail;
    rail.base = 2000;
    rail.end = 3000;
    rail.value = 5;
    a.railsType.Add(rail);
    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(a);
    current.SetInitialized();
    return current;
}

inline void Valid(VRtFloatChannel& c, float value)
{
    c.value = value;
    c.corrupt = false;
    c.handCorrupt = false;
}

// A frame at x with every channel the getters read valid and distinct.
inline VRtParameterPtr Frame(double x)
{
    auto f = boost::make_shared<VRtParameter>();
    f->absCoord = x;
    float v = 1;
    for (VRtFloatChannel* c : {&f->pitLeft,
                               &f->pitRight,
                               &f->richLeft,
                               &f->richRight,
                               &f->width,
                               &f->widthFront,
                               &f->widthBack,
                               &f->wearLeft,
                               &f->wearRight,
                               &f->tempLeft,
                               &f->tempRight,
                               &f->zvTempLeft,
                               &f->zvTempRight,
                               &f->level,
                               &f->curv,
                               &f->kurs,
                               &f->zazorLeft,
                               &f->zazorRight,
                               &f->zvZazorLeft,
                               &f->zvZazorRight,
                               &f->ppr.pprWidth,
                               &f->ppr.pprWearLeft,
                               &f->ppr.pprWearRight,
                               &f->ppr.pprPodLeft,
                               &f->ppr.pprPodRight,
                               &f->ppr.pprNakLeft,
                               &f->ppr.pprNakRight,
                               &f->ppr.pprWearIntLeft,
                               &f->ppr.pprWearIntRight,
                               &f->ppr.pprZazorLeft,
                               &f->ppr.pprZazorRight,
                               &f->ppr.pprTempLeft,
                               &f->ppr.pprTempRight,
                               &f->midCurv,
                               &f->midRichLeft,
                               &f->midRichRight,
                               &f->midLevel,
                               &f->midWidth,
                               &f->midWidthFront,
                               &f->midWidthBack,
                               &f->midPprWidth,
                               &f->profile,
                               &f->midProfile,
                               &f->anpCurv,
                               &f->anpLevel,
                               &f->anpRichLeft,
                               &f->anpRichRight,
                               &f->anpCurvHs,
                               &f->anpLevelHs,
                               &f->anpRichLeftHs,
                               &f->anpRichRightHs,
                               &f->levelWeight,
                               &f->levelWeightLeft,
                               &f->levelWeightRight,
                               &f->accelHorizontal,
                               &f->accelVertical,
                               &f->accelHorizontalExtra,
                               &f->accelVerticalExtra})
        Valid(*c, v++);
    return f;
}

// A test overstep kind: type code, coordinate, a fixed description.
class VTestOverstep : public VBasicOverstep
{
public:
    VTestOverstep(uint32_t type, double x, std::wstring text)
        : VBasicOverstep(type, x), text(std::move(text))
    {
    }
    std::wstring GetDescription() const override { return text; }

private:
    std::wstring text;
};

// An overstep of the type at x, bound to the current situation.
inline VBasicOverstepPtr Overstep(uint32_t type, double x, const std::wstring& text = L"тест")
{
    auto o = std::make_shared<VTestOverstep>(type, x, text);
    const VSituation& situation = VSingleton<VSituation>::Instance();
    o->wayCoord = situation.GetRealCoord(x);
    o->AttachSituation(situation);
    return o;
}
// A frame at x with nothing measured (every gap, step and rail length -1).
inline VRtParameterPtr Bare(double x)
{
    auto f = boost::make_shared<VRtParameter>();
    f->absCoord = x;
    return f;
}

// Everything an element has released so far, oldest first.
inline std::vector<VRtParameterPtr> Drain(VDataOut<VRtParameterPtr>& out)
{
    std::vector<VRtParameterPtr> items;
    while (!out.Empty())
    {
        items.push_back(out.Front());
        out.Pop();
    }
    return items;
}
// The frame clock set to a fixed time for the guard's life.
class FrameClockGuard
{
public:
    explicit FrameClockGuard(uint32_t now)
    {
        Now() = now;
        SetFrameClock(&Read);
    }
    ~FrameClockGuard() { SetFrameClock(nullptr); }
    FrameClockGuard(const FrameClockGuard&) = delete;
    FrameClockGuard& operator=(const FrameClockGuard&) = delete;

private:
    static uint32_t& Now()
    {
        static uint32_t now = 0;
        return now;
    }
    static uint32_t Read() { return Now(); }
};
} // namespace rtkit
