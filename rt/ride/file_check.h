// The last look at a ride's measurement file before its raw ride folder
// goes: until then the folder is the only whole copy of the ride.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Syncs the measurement file and the folder it lies in, then reads the file
// back through a data set: it must hold `frames` frames whose coordinates
// are those of the ride folder's "absCoord" (in either order), every row of
// `rows` (the per-frame rows written from the folder) must be there with
// one record per frame and load, and its overstep list must load with one
// overstep per whole record of the folder's "oversteps". True when all of
// that holds; otherwise false and `why` tells in Russian what did not agree.
bool CheckRideFile(const std::wstring& file, const std::wstring& rideFolder, uint64_t frames,
                   const std::vector<int32_t>& rows, std::wstring& why);
