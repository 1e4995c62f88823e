// Text form of a raw frame ("inm.csv") and the two dump files of the frame
// receiver.
//
// A line is every field of the 512-byte frame as a number or a code list,
// each item followed by "; ", the line ending in CR LF. Which columns a line
// has depends on the frame version: 60 up to version 3, 67 for 4, 74 for 5,
// 86 for 6 and 7, 88 for 8, 107 from 9 on. The header is built for one
// version; each row for its own frame's version. Numbers follow the user's
// regional settings (the locale of the empty name).
//
// VRtFrameDump collects rows in memory until the dump folder is known, then
// writes them after the byte-order mark and the header. The text kept in
// memory is bounded; rows past the bound are dropped with one warning.
#pragma once

#include "baselib/utf8_writer.h"
#include "calclib/live/raw_frame.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

// The version of a raw frame: its version word without the origin bit.
uint32_t GetRawFrameVersion(const VRtRawFrame& frame);

std::wstring GetRawFrameCsvHeader(uint32_t version);
std::wstring GetRawFrameCsvRow(const VRtRawFrame& frame, uint32_t frameNumber);

// Codes of the set bits in the order of the code tables, each followed by a
// space; empty when no coded bit is set.
std::wstring GetCorruptChannelCodes(uint32_t mask);
std::wstring GetPprCorruptCodes(uint32_t mask);
std::wstring GetCorruptChannelText(uint32_t mask);
std::wstring GetPprCorruptText(uint32_t mask);

// One item followed by the delimiter "; ".
void WriteCsvFloat(std::wostream& out, double value);
void WriteCsvText(std::wostream& out, const std::wstring& text);

// The dump files of one receiver thread in one folder: "inm.csv" from
// DUMP_INM 1 on, "inmdump.inm" (raw frames as received) from 2 on.
class VRtFrameDump
{
public:
    static constexpr size_t DEFAULT_TEXT_LIMIT = 4 << 20;

    // level: the value of DUMP_INM; textLimit: bytes of text kept while the
    // text file cannot be written.
    explicit VRtFrameDump(int32_t level, size_t textLimit = DEFAULT_TEXT_LIMIT);

    int32_t GetLevel() const { return level; }
    // Formats the frame's row (frame number 0) into the collector.
    void AddRow(const VRtRawFrame& frame);
    // Opens "inm.csv" in the folder when it is not open and the folder is
    // not empty (mark and header of headerVersion), then moves the
    // collected rows into it. A failed open is tried again next time.
    void WriteText(const std::wstring& folder, uint32_t headerVersion);
    // Opens "inmdump.inm" the same way and appends the frame's bytes.
    void WriteRaw(const std::wstring& folder, const VRtRawFrame& frame);

    bool IsTextOpen() const { return text.is_open(); }
    bool IsRawOpen() const { return raw.is_open(); }
    size_t GetPendingBytes() const { return collector.GetBytes().size(); }

private:
    int32_t level;
    size_t textLimit;
    VUtf8Writer collector;
    bool overflowReported = false;
    std::ofstream text;
    std::ofstream raw;
};

// The folder joined with a file name by the native separator.
std::string DumpFilePath(const std::wstring& folder, const char* name);
