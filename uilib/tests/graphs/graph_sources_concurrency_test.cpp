// The catalogue's first use from two threads at once: one builds, the other
// waits for the finished list (run under ThreadSanitizer).
#include "uilib/graphs/graph_sources.h"

#include <gtest/gtest.h>

#include <thread>

TEST(GraphSourcesConcurrency, FirstUseFromTwoThreads)
{
    const VGraphSourceList* seen[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    std::thread a([&] {
        seen[0] = &GetGraphSourceList();
        sizes[0] = seen[0]->size();
    });
    std::thread b([&] {
        seen[1] = &GetGraphSourceList();
        sizes[1] = seen[1]->FindName(L"PARAMETER(WIDTH)").empty() ? 0 : seen[1]->size();
    });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(sizes[0], 152u);
    EXPECT_EQ(sizes[1], 152u);
}
