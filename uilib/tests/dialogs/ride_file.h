// A measurement file of a ride for the dialog tests: absolute coordinates
// (metres) on every frame and the identification that lets it open as a
// ride, written through the project's container and typed writers.
#pragma once

#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "o5flib/header_addon.h"
#include "o5flib/main_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dlgtest
{
inline void DefaultProgramOptions()
{
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetInitialized(true);
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
}

// Frames from first to last metre (either direction), step metres apart.
inline std::vector<double> AbsCoords(double first, double last, double step)
{
    std::vector<double> v;
    const double s = last >= first ? step : -step;
    for (double x = first; s > 0 ? x <= last : x >= last; x += s)
        v.push_back(x);
    return v;
}

// vehicle: the block of string parameters that records the car, written
// when it holds any value.
inline void WriteRideFile(const std::wstring& path, const std::vector<double>& absCoords,
                          const VHeaderAddon& vehicle = {})
{
    VBaseDataFile f;
    f.Open(path, 3);
    VTemplateParameter<double> coords;
    coords.GetValues() = absCoords;
    ASSERT_TRUE(coords.Save(f, GetDataTypeBlockType(4)));
    if (!vehicle.GetValues().empty())
    {
        ASSERT_TRUE(vehicle.Save(f, VHeaderAddon::BLOCK_TYPE));
    }
    f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
    f.Close();
}
} // namespace dlgtest
