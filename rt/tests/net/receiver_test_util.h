// Queue and log helpers shared by the receiver tests.
#pragma once

#include "rt/net/frame_receiver.h"
#include "rt/tests/rt_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace rttest
{
inline size_t QueueSize(VRtReceiverASIO& r)
{
    std::lock_guard<std::mutex> lock(r.queueMutex);
    return r.queue.size();
}

// Stops the receiver, failing the test when that takes longer than ten
// seconds (a hung stop would otherwise hang the whole program).
inline void StopWithWatchdog(VRtReceiverASIO& r)
{
    auto done = std::async(std::launch::async, [&] { r.Stop(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

inline std::vector<VRtImportedParameter> Drain(VRtReceiverASIO& r)
{
    std::lock_guard<std::mutex> lock(r.queueMutex);
    std::vector<VRtImportedParameter> out(r.queue.begin(), r.queue.end());
    r.queue.clear();
    return out;
}

inline size_t Count(const LogLines& lines, int level, const std::wstring& part)
{
    return std::count_if(lines.begin(), lines.end(),
                         [&](const auto& l)
                         { return l.first == level && l.second.find(part) != std::wstring::npos; });
}
} // namespace rttest
