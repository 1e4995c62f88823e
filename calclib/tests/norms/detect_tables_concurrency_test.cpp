// Penalty lookups on several threads while detector chains are being built:
// every chain runs the loading step, and readers must never see a table
// change under them.
#include "calclib/norms/detect_tables.h"

#include "baselib/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(DetectTablesConcurrency, LookupsWhileChainsAreBuilt)
{
    LoadDetectTables();
    std::atomic<bool> building{true};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back(
            [&]
            {
                do
                {
                    const VDetectTables& t =
                        VSingleton<VDetectTables>::CheckInitialized(VDetectTables::Instance());
                    if (VDetectTables::FindPenalty(t.GetRichTable(), 0, 180, 21, 30, 50000) != 19 ||
                        VDetectTables::FindPenalty(t.GetWidenTable(), 1520, 180, 1533, 5, 3000) !=
                            3 ||
                        VDetectTables::FindPenalty(t.GetPitTable(), 0, 80, 26, 1, 0) != 100)
                        ++wrong;
                } while (building.load());
            });
    std::thread builder(
        [&]
        {
            for (int i = 0; i < 1000; ++i)
                LoadDetectTables();
            building = false;
        });
    builder.join();
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}
