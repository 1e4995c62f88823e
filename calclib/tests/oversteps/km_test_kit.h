// Shared kit of the km record tests: an overstep kind whose amount, penalty
// and group the test chooses, oversteps described by a few fields, and km
// records of the synthetic way filled through the km processor.
#pragma once

#include "calclib/tests/live/test_kit.h"

#include "calclib/live/km_processor.h"
#include "calclib/live/km_record.h"
#include "calclib/live/parameter.h"

#include <memory>
#include <string>
#include <vector>

namespace kmkit
{
class VKmTestOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    uint64_t GetAmount() const override { return amount; }
    int32_t GetPenalty() const override { return penalty; }
    int32_t GetGroup() const override { return group; }

    uint64_t amount = 1;
    int32_t penalty = 0;
    int32_t group = 1;
};

// What a test chooses of an overstep, set in a chain:
// Ov(5).Degree(2).Penalty(10).Restricted(). Set speeds 120/80 unless chosen;
// Restricted lowers the passenger speed to 60.
struct Ov
{
    explicit Ov(uint32_t type) : type(type) {}
    Ov& Degree(uint64_t v) { degree = v; return *this; }
    Ov& Penalty(int32_t v) { penalty = v; return *this; }
    Ov& Restricted() { return RestrictedTo(VSpeeds(60, 80)); }
    Ov& RestrictedTo(const VSpeeds& v) { restriction = v; restricted = true; return *this; }
    Ov& Speeds(const VSpeeds& v) { speeds = v; return *this; }
    Ov& Excluded() { excluded = true; return *this; }
    Ov& Group(int32_t v) { group = v; return *this; }
    Ov& Amount(uint64_t v) { amount = v; return *this; }
    Ov& At(double v) { x = v; return *this; }
    Ov& Value(double v, double len = 0) { value = v; length = len; return *this; }
    Ov& Comment(const std::wstring& v) { comments.push_back(v); return *this; }

    uint32_t type;
    uint64_t degree = 0;
    int32_t penalty = 0;
    bool restricted = false;
    bool excluded = false;
    int32_t group = 1;
    uint64_t amount = 1;
    double x = 500;
    double value = 0;
    double length = 0;
    std::vector<std::wstring> comments;
    VSpeeds speeds = VSpeeds(120, 80);
    VSpeeds restriction;
};

inline std::shared_ptr<VKmTestOverstep> Make(const Ov& d)
{
    auto o = std::make_shared<VKmTestOverstep>(d.type, d.x);
    const VSituation& situation = VSingleton<VSituation>::Instance();
    o->wayCoord = situation.GetRealCoord(d.x);
    o->AttachSituation(situation);
    o->degree = d.degree;
    o->penalty = d.penalty;
    o->group = d.group;
    o->amount = d.amount;
    o->value = d.value;
    o->length = d.length;
    o->spdPrk = d.speeds;
    o->spdRestriction = d.restricted ? d.restriction : d.speeds;
    for (const std::wstring& comment : d.comments)
        o->AddComment(comment);
    if (d.excluded)
        o->Exclude(L"исключено");
    return o;
}

inline std::vector<VBasicOverstepPtr> MakeAll(const std::vector<Ov>& list)
{
    std::vector<VBasicOverstepPtr> made;
    for (const Ov& d : list)
        made.push_back(Make(d));
    return made;
}

// Frames every step metres over [from, to) (or down from `from` when from
// lies above to), each with the speed.
inline std::vector<VRtParameterPtr> Frames(double from, double to, double step = 10, float speed = 60)
{
    std::vector<VRtParameterPtr> frames;
    const double s = from <= to ? step : -step;
    for (double x = from; from <= to ? x < to : x > to; x += s)
    {
        frames.push_back(rtkit::Bare(x));
        frames.back()->speed = speed;
    }
    return frames;
}

// Every record the km processor hands on for the frames and then the
// oversteps, in order.
inline std::vector<VRTKmDataPtr> Process(const std::vector<VRtParameterPtr>& frames,
                                         const std::vector<VBasicOverstepPtr>& oversteps = {})
{
    VRTKmProcessor processor;
    for (const VRtParameterPtr& f : frames)
        processor.Put(f);
    for (const VBasicOverstepPtr& o : oversteps)
        processor.Put(o);
    processor.Flush();
    std::vector<VRTKmDataPtr> records;
    while (!processor.Empty())
    {
        records.push_back(processor.Front());
        processor.Pop();
    }
    return records;
}

// Km 4 of the synthetic way ([0, 1000)) ridden with frames every 10 m at
// 60 km/h, holding the oversteps.
inline VRTKmData Km4(const std::vector<Ov>& list = {})
{
    const auto records = Process(Frames(0, 1000), MakeAll(list));
    return *records.at(0);
}

// The km test ground: option groups at their defaults with the settings,
// the synthetic way as the current situation.
inline void Ground(const rtkit::Settings& detect = {})
{
    rtkit::Detect(detect);
    rtkit::Calc();
    rtkit::Situation();
}
} // namespace kmkit
