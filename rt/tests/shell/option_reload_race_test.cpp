// A ride thread looks detection options up while the option-file watcher
// reloads the groups from their files (run under ThreadSanitizer as well).
#include "rt/shell/option_reload.h"

#include "baselib/singleton.h"
#include "baselib/tests/temp_folder.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
// Written beside and renamed over, as the options dialog writes it: a
// reader of the file sees the old or the new text.
void WriteThreshold(const TempFolder& folder, const char* value)
{
    const std::string path = folder.File(".detectoptions");
    std::ofstream(path + ".new", std::ios::binary)
        << "// Экспресс оценка : Порог уширений\r\nEXPRESS_WIDEN_THRESHOLD=" << value << "\r\n";
    std::filesystem::rename(path + ".new", path);
}
} // namespace

TEST(OptionReloadRace, LookupsSeeTheOldOrTheNewValue)
{
    TempFolder folder;
    for (VOptions* group : {static_cast<VOptions*>(&VSingleton<VCalcOptions>::Instance()),
                            static_cast<VOptions*>(&VSingleton<VDetectOptions>::Instance()),
                            static_cast<VOptions*>(&VSingleton<VExportOptions>::Instance())})
        group->SetInitialized(true);
    WriteThreshold(folder, "1548.0");
    ReloadOptionGroups(folder.Wide());

    std::atomic<bool> done{false};
    std::atomic<long> reads{0}, strange{0}, changes{0};
    std::thread reader(
        [&]
        {
            std::wstring last;
            while (!done.load())
            {
                const VDetectOptions& group = VSingleton<VDetectOptions>::CheckInitialized(
                    VSingleton<VDetectOptions>::Instance());
                const std::wstring value = group.GetOption(L"EXPRESS_WIDEN_THRESHOLD")->GetValue();
                if (value != L"1548.0" && value != L"1560.0")
                    ++strange;
                if (value != last)
                    ++changes;
                last = value;
                ++reads;
            }
        });
    for (int i = 0; i < 200; ++i)
    {
        WriteThreshold(folder, i % 2 ? "1548.0" : "1560.0");
        ReloadOptionGroups(folder.Wide());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 200);
    EXPECT_GT(changes.load(), 1) << "the reader saw the reloads";
    EXPECT_EQ(strange.load(), 0);
    EXPECT_EQ(VSingleton<VDetectOptions>::Instance().GetOption(L"EXPRESS_WIDEN_THRESHOLD")->GetValue(),
              L"1548.0");
    // The groups leave the folder, which goes with the test: a group bound
    // to a file writes it when the program ends.
    VSingleton<VCalcOptions>::Instance() = VCalcOptions();
    VSingleton<VDetectOptions>::Instance() = VDetectOptions();
    VSingleton<VExportOptions>::Instance() = VExportOptions();
}
