// A synthetic 300-km way for the a-priori benchmarks: 300 kms of 1000 m with
// their 3,000 pickets, 500 speed records, 800 switches and 400 plan and level
// curves (switches and curves with gaps between them), stations and
// stretches, and the ride coordinates that walk it. Another number of kms
// gives a way of that length with as many of each per km.
#pragma once

#include "calclib/aprinfo/aprinfo.h"

#include <vector>

VAprinfo MakeSyntheticAprinfo(int32_t kms = 300);

// 10^6 coordinates at 0.25 m steps in four stretches of 62.5 km: one from
// before the way's start, two inside, one running beyond its end.
std::vector<double> MakeRideCoordinates();
