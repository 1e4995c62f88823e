// Rides written to a measurement file for the computations over a loaded
// data set: channels by data type, the synthetic way of the situation tests
// as the a-priori information, and log lines read back by level.
#pragma once

#include "baselib/tests/log_capture.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace compfix
{
// A ride of n frames 1 m apart from 100 m whose float channels hold the
// given values; extra writes further blocks while the file is open.
struct Ride
{
    Ride(uint64_t frames, const std::map<int32_t, std::vector<float>>& channels,
         const std::function<void(VBaseDataFile&)>& extra = {})
        : file(frames, 60.0f,
               [&](VBaseDataFile& f)
               {
                   for (const auto& [code, values] : channels)
                       EXPECT_TRUE(dsfix::SaveType<float>(f, code, values)) << code;
                   if (extra)
                       extra(f);
               })
    {
    }

    dsfix::RideFile file;
};

// Opens the ride with the synthetic way as its a-priori information.
inline void Open(VDataSet& ds, const Ride& ride, const VAprinfo& aprinfo = sitfix::MakeAprinfo())
{
    dsfix::ProgramOptions();
    ds.OpenFile(ride.file.Name(), 1);
    ASSERT_TRUE(ds.file.IsOpen());
    ds.aprinfo = aprinfo;
}

inline void CalcOption(const std::wstring& name, const std::wstring& value)
{
    VSingleton<VCalcOptions>::Instance().SetValue(name, value);
}

// n values of v, with the values of the frames listed changed.
inline std::vector<float> Values(uint64_t n, float v, const std::map<uint64_t, float>& at = {})
{
    std::vector<float> out(n, v);
    for (const auto& [i, value] : at)
        out[i] = value;
    return out;
}

// The log line of the level, exactly, among the lines captured.
inline bool HasLine(const VLogCapture& log, int level, const std::wstring& line)
{
    const std::vector<std::wstring> lines = log.At(level);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace compfix
