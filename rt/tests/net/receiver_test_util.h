// Queue and log helpers shared by the receiver tests.
#pragma once

#include "rt/net/frame_receiver.h"
#include "rt/tests/rt_test_util.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace rttest
{
inline size_t QueueSize(VRtReceiverASIO& r)
{
    std::lock_guard<std::mutex> lock(r.queueMutex);
    return r.queue.size();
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
