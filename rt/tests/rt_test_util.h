// Helpers of the rt tests: a temporary folder, whole files, the records
// that the program log received since a mark, at every level, and garbage
// for the control port.
#pragma once

#include "baselib/tests/log_capture.h"
#include "baselib/tests/temp_folder.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace rttest
{
using TempDir = TempFolder;

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    WriteFile(path, bytes);
}

using LogLines = std::vector<std::pair<int, std::wstring>>;

class LogMark : public VLogCapture
{
public:
    LogMark() : VLogCapture(EveryLevel{}) {}
    LogLines Since() const { return Lines(); }
};

// The `index`th datagram of a broken sender or a confused peer: random
// bytes of random length up to `largest`, every third starting as a JSON
// and every third as an XML message, so that the parsers get to see them.
template <class Random>
std::string ControlGarbage(Random& random, size_t index, size_t largest)
{
    std::string bytes(1 + random() % largest, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    if (index % 3 == 1)
        bytes[0] = '{';
    if (index % 3 == 2)
        bytes[0] = '<';
    return bytes;
}
} // namespace rttest
