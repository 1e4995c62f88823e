// The two keyed files of a ride folder: the ride description "descr" (what
// ride and which section the folder holds) and the ride identifier "ids".
// Both are standalone "MultiData000" files with flat keys, written under a
// temporary name in the folder and renamed, so a crash leaves the old file
// or the new one, never a part. A missing or foreign file reads as the
// defaults: empty texts, integers 0 and the seconds of an empty time.
#pragma once

#include <cstdint>
#include <string>

// Writes "descr" of the folder of that index. File and ride time are
// seconds since 1970, stored as local times. False, with an error line
// naming the path and the system's text, when the file cannot be written.
bool SaveRideDescription(int64_t fileTime, int64_t rideTime, const std::wstring& source,
                         const std::wstring& routePath, const std::wstring& chief,
                         const std::wstring& road, int32_t dirType, int32_t rideKind,
                         uint64_t index);

// Reads "descr" of the folder of the given index; the index is replaced by
// the stored "rideIndex".
void LoadRideDescription(uint64_t& index, int64_t& fileTime, int64_t& rideTime,
                         std::wstring& source, std::wstring& routePath, std::wstring& chief,
                         std::wstring& road, int32_t& dirType, int32_t& rideKind);

// The same for the folder at that path; index becomes the stored
// "rideIndex" (0 when the file is missing).
void LoadRideDescription(const std::wstring& folder, uint64_t& index, int64_t& fileTime,
                         int64_t& rideTime, std::wstring& source, std::wstring& routePath,
                         std::wstring& chief, std::wstring& road, int32_t& dirType,
                         int32_t& rideKind);
