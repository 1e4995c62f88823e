// What the tape benchmarks share: options at their defaults with the
// synthetic way as the situation, and km records of smooth measured values.
#pragma once

#include "synthetic_aprinfo.h"

#include "baselib/singleton.h"
#include "calclib/live/km_record.h"
#include "calclib/live/parameter.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <initializer_list>
#include <utility>

// Options at their defaults and the synthetic way with an insulated joint
// every 150 m (2,000 of them), as the current situation.
inline void TapeBenchGround()
{
    static const bool done = []
    {
        for (VOptions* group : std::initializer_list<VOptions*>{
                 &VSingleton<VDetectOptions>::Instance(), &VSingleton<VCalcOptions>::Instance()})
        {
            group->SetDefaults();
            group->SetInitialized(true);
        }
        VAprinfo a = MakeSyntheticAprinfo();
        for (int i = 0; i < 2000; ++i)
        {
            VAprinfoBasicLabel joint;
            joint.coord = 75.0 + i * 150.0;
            a.insJointList.Add(joint);
        }
        VSituation& situation = VSingleton<VSituation>::Instance();
        situation = VSituation(a);
        situation.SetInitialized();
        return true;
    }();
    (void)done;
}

// The km record of km 2 ([1000, 2000)) with `frames` frames of smooth values.
inline VRTKmDataPtr TapeBenchKm(int frames)
{
    TapeBenchGround();
    auto km = boost::make_shared<VRTKmData>(2, 1000.0, VSingleton<VSituation>::Instance());
    for (int i = 0; i < frames; ++i)
    {
        auto f = boost::make_shared<VRtParameter>();
        const double x = 1000.0 + i * 1000.0 / frames;
        f->absCoord = x;
        f->speed = 60;
        for (auto [channel, value] :
             {std::make_pair(&f->pitLeft, 6 * std::sin(x / 7)),
              std::make_pair(&f->pitRight, 5 * std::cos(x / 9)),
              std::make_pair(&f->width, 1522 + 8 * std::sin(x / 50)),
              std::make_pair(&f->richLeft, 20 * std::sin(x / 40)),
              std::make_pair(&f->richRight, -18 * std::sin(x / 40)),
              std::make_pair(&f->level, 25 * std::sin(x / 100)),
              std::make_pair(&f->anpRichLeft, 19 * std::sin(x / 40)),
              std::make_pair(&f->anpRichRight, -17 * std::sin(x / 40)),
              std::make_pair(&f->anpLevel, 24 * std::sin(x / 100)),
              std::make_pair(&f->curv, 30 * std::sin(x / 120)),
              std::make_pair(&f->wearLeft, 6 + 4 * std::sin(x / 60)),
              std::make_pair(&f->wearRight, 5 + 3 * std::cos(x / 70)),
              std::make_pair(&f->ppr.pprPodLeft, 5 + 3 * std::sin(x / 30)),
              std::make_pair(&f->ppr.pprPodRight, 5 - 3 * std::sin(x / 30)),
              std::make_pair(&f->ppr.pprNakLeft, 4 + 2 * std::cos(x / 45)),
              std::make_pair(&f->ppr.pprNakRight, 4 - 2 * std::cos(x / 45)),
              std::make_pair(&f->profile, 3 * std::sin(x / 20)),
              std::make_pair(&f->zazorLeft, i % 400 == 0 ? 14.0 : -1.0),
              std::make_pair(&f->zazorRight, i % 400 == 0 ? 18.0 : -1.0)})
        {
            channel->value = static_cast<float>(value);
            channel->corrupt = false;
            channel->handCorrupt = false;
        }
        km->AddFrame(f);
    }
    return km;
}

