// A ride's measurement file built for the data-set tests through the
// container and the typed writers, and the program's option groups at their
// defaults.
#pragma once

#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/dataset/parameter_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dsfix
{
inline const std::wstring NotLoaded = L"Загрузка не производилась";
inline const std::wstring NoBlock = L"Отсутствует блок данных в файле";

inline void ProgramOptions()
{
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetInitialized(true);
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
}

// "Не загружен параметр: <name> (<reason>)".
inline std::wstring NotLoadedText(int32_t code, const std::wstring& reason)
{
    return VDataSet::MakeNotLoadedMessage(code, reason);
}

template <class T> bool SaveType(VBaseDataFile& file, int32_t code, const std::vector<T>& v)
{
    VTemplateParameter<T> p;
    p.GetValues() = v;
    return p.Save(file, GetDataTypeBlockType(code));
}

// A ride of n frames, 1 m apart from 100 m: ABS_COORD, SPEED (the given
// value on every frame), zero fault words, LEVEL, TEMP_LEFT and the
// identification that lets the file open as a ride. build adds more while
// the file is still open.
class RideFile
{
public:
    explicit RideFile(uint64_t frames = 50, float speedValue = 60.0f,
                      const std::function<void(VBaseDataFile&)>& build = {})
        : frames(frames)
    {
        VBaseDataFile f;
        f.Open(WPath(), 3);
        std::vector<double> coords(frames);
        for (uint64_t i = 0; i < frames; ++i)
            coords[i] = 100.0 + static_cast<double>(i);
        EXPECT_TRUE(SaveType<double>(f, 4, coords));
        EXPECT_TRUE(SaveType<float>(f, 7, std::vector<float>(frames, speedValue)));
        EXPECT_TRUE(paramtest::SaveRecords<uint32_t>(f, 13, std::vector<uint32_t>(frames, 0),
                                                     VALUE_UINT32));
        EXPECT_TRUE(SaveType<float>(f, 29, Ramp(frames, 1.0f)));
        EXPECT_TRUE(SaveType<float>(f, 40, Ramp(frames, 20.0f)));
        // A ride without a direction code names its way by the second
        // identification.
        f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
        if (build)
            build(f);
        f.Close();
    }

    static std::vector<float> Ramp(uint64_t n, float start)
    {
        std::vector<float> v(n);
        for (uint64_t i = 0; i < n; ++i)
            v[i] = start + static_cast<float>(i);
        return v;
    }

    std::string Path() const { return dir.File("ride.o5f"); }
    std::wstring WPath() const { return dir.WFile("ride.o5f"); }
    VFileName Name() const { return VFileName(WPath()); }

    optest::TempDir dir;
    uint64_t frames;
};

// The fields that an independent reader finds in the file's header.
inline std::map<std::string, std::string> ReadHeaderWithPython(const std::string& path)
{
    const std::string command =
        std::string("python3 ") + TEST_DATA_DIR + "/data_set_header_reader.py '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::map<std::string, std::string> fields;
    if (!pipe)
        return fields;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
    {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        const size_t eq = s.find('=');
        if (eq != std::string::npos)
            fields[s.substr(0, eq)] = s.substr(eq + 1);
    }
    EXPECT_EQ(pclose(pipe), 0);
    return fields;
}

} // namespace dsfix
