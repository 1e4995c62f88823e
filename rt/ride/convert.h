// The conversion of one ride folder into a measurement file: every ride file
// read into a data set with each per-frame array by increasing absolute
// coordinate, the header, file information, history, options, tape pages and
// a-priori information filled, the file written, and the ride-fragment JSON
// handed back for the announcement.
//
// Runs on the user-interface thread after the ride thread was joined: nothing
// else touches the folder or the new data set meanwhile. The folder itself is
// never changed; the caller removes it only after a true answer, which
// comes only once the file and its folder are synced and the file read back
// whole agrees with the folder (CheckRideFile).
#pragma once

#include "baselib/file_name.h"
#include "baselib/notice_interface.h"
#include "calclib/dataset/index_list.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Frames of a per-frame ride file read at once while its row is written:
// the conversion never holds a whole row of the ride's values.
constexpr uint64_t RIDE_CONVERT_PIECE_FRAMES = 16384;

// Converts the ride folder at that path (also one left by a process that
// died) into a measurement file in targetFolder, or in fallbackFolder when
// the file cannot be created there. file receives the file's name,
// frameCount the frame count as soon as "absCoord" was read. True when the
// file was written whole under its name; message then holds the fragment
// JSON. On false, message holds the reason (empty when the file could not be
// created in either folder: a notice has told it). A file that goes to the
// fallback folder gives a warning notice, one created in neither an error
// notice; notices may be null.
// When the ride's per-frame files end at different lengths (a power cut, a
// disk that filled) the file holds the frames that every one of them holds
// whole, frameCount says how many, and the answer is false with the
// message "Не все данные поездки перенесены в файл …" naming the files that
// end early and their counts. A written file that does not read back as
// the folder holds gives false with the message of what did not agree.
// fileWritten, when given, tells whether the file was written under its
// name (also on those false answers). A name already taken is never
// replaced: the file takes "<name>.<n>.o5f" with the smallest free n.
bool WriteFile(const std::wstring& rideFolder, VFileName& file, const std::wstring& targetFolder,
               const std::wstring& fallbackFolder, uint32_t& frameCount, std::wstring& message,
               VNoticeInterface* notices, bool* fileWritten = nullptr);
// The same for the ride folder of this process with that section index.
bool WriteFile(uint64_t index, VFileName& file, const std::wstring& targetFolder,
               const std::wstring& fallbackFolder, uint32_t& frameCount, std::wstring& message,
               VNoticeInterface* notices, bool* fileWritten = nullptr);

// The side-track runs of n frames whose flag value(i) is given in data-set
// order: every maximal run of frames with value 1 becomes {first frame,
// first following frame not 1, 3}; a run reaching the last frame ends at
// n - 1.
template <class Value> std::vector<VSideway> FindSidewayRuns(uint64_t n, Value value)
{
    std::vector<VSideway> runs;
    uint64_t i = 0;
    while (i < n)
    {
        if (value(i) != 1)
        {
            ++i;
            continue;
        }
        const uint64_t first = i;
        while (i < n && value(i) == 1)
            ++i;
        runs.push_back(VSideway{first, i < n ? i : n - 1, 3});
    }
    return runs;
}

// One tape page drawn during the ride: "<prefix>_<A>_<B>.<extension>".
struct VTapePageFile
{
    std::wstring path;
    std::wstring prefix;
    int32_t a = 0;
    int32_t b = 0;
};

// The page named by the file name (no folder); 0 for a name that is not of
// three parts, -1 for one of three parts whose numbers are not decimal
// 32-bit integers, 1 for a page.
int ParseTapePageName(const std::wstring& fileName, VTapePageFile& page);
// Every page file under the folder (sub-folders and hidden files included),
// sorted by prefix, then by B. Names with parts that are not decimal are
// logged as warnings and left out.
std::vector<VTapePageFile> ListTapePages(const std::wstring& folder);
// Picture kind of a page prefix: "G" 3, "X" 4, "E" 5; 0 for any other.
int32_t GetTapePageKind(const std::wstring& prefix);

// The ride time: the first value strictly between 1 January 2000 (local
// time) and now; else descriptionTime when it is 1 or more; else fileTime.
int64_t ChooseRideTime(const uint32_t* values, uint64_t count, int64_t descriptionTime,
                       int64_t fileTime, int64_t now);

// What the ride-fragment JSON announces.
struct VRideFragmentInfo
{
    std::wstring filePath;
    std::wstring road;
    std::wstring dirCode;
    std::wstring way;
    int32_t beginKm = 0;
    float beginM = 0;
    int32_t endKm = 0;
    float endM = 0;
    std::wstring guid;
    std::wstring fragment;
};

// {"system": "1", "o5f": "...", "siteid": ..., ..., "fragid": "..."}, every
// value a JSON string; siteid is "0" for an empty road; metres in the
// default stream form of a float.
std::wstring MakeRideFragmentJson(const VRideFragmentInfo& info);
// The text as the inside of a JSON string.
std::wstring EscapeJsonText(const std::wstring& text);
