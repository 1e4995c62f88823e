// The program's detection and calculation option groups at their defaults,
// as a benchmark that runs library code without option files needs them.
#pragma once

#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"

inline void SetDefaultProgramOptions()
{
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetInitialized(true);
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
}
