// The process-wide detection options loaded from an option file that the test
// writes, and small speed sets for the norm lookups.
#pragma once

#include "baselib/singleton.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/options/detect_options.h"

#include <gtest/gtest.h>

#include <string>

namespace normfix
{
class NormOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { UseOptions("ЦДИ-436/р"); }
    void TearDown() override { UnloadOptions(); }

    // Writes ".detectoptions" with the instruction and the Anp norm of
    // category 6 and loads the process-wide group from it.
    void UseOptions(const std::string& instruction, const std::string& lstAnpNorma = "0.7")
    {
        const std::string path = folder.File(".detectoptions");
        WriteFile(path, "// Инструкция\r\nINSTRUCTION=" + instruction +
                            "\r\n// Норматив Анп\r\nLST_ANP_NORMA=" + lstAnpNorma + "\r\n");
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.Load(folder.WFile(".detectoptions"));
        options.SetInitialized(true);
        ASSERT_EQ(options.GetOption(L"INSTRUCTION")->GetValue(), ToWide(instruction));
    }

    // As before the options were ever loaded.
    static void UnloadOptions()
    {
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.SetInitialized(false);
    }

    TempFolder folder;
};

// Passenger speed only: the highest speed, no freight speed.
inline VSpeeds Top(int top)
{
    VSpeeds speeds;
    speeds.SetSpeed(0, top);
    return speeds;
}

// Passenger and freight speeds.
inline VSpeeds TopFreight(int top, int freight)
{
    VSpeeds speeds;
    speeds.SetSpeed(0, top);
    speeds.SetSpeed(1, freight);
    return speeds;
}
} // namespace normfix
