/*
 * Turns raw frames into lines of text and keeps the two dump files. One column table drives both
 * the header and the rows: each goes through it with the same version test, so names and values
 * line up as long as the versions agree. A row is built in a stream that belongs to the thread and
 * is reused from call to call, then returned as a string. The dump object gathers such rows with
 * AddRow, and WriteText later moves them to the file behind the header; raw frames go to their own
 * file directly through WriteRaw.
 */
#include "rt/net/inm_dump.h"

#include "baselib/date_time.h"
#include "baselib/log.h"
#include "baselib/text.h"

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <locale>

namespace
{
enum class Format
{
    FRAME_NUMBER, // the number given to the row formatter
    F,            // float
    D,            // 64-bit float
    N8,
    N16,
    N32,
    NS32, // signed 32-bit integer
    X8,
    X16,
    X32,
    CORRUPT,   // code list of the channel mask
    PPR,       // code list of the PPR mask
    GPS_TIME,  // 64-bit float truncated to int32
    DT_ORTEX,  // date-time of the 32-bit word at 446
    RIDE_TIME, // timeHigh * 65536 + timeLow
    DT_RIDE,   // date-time of the ride time
    TM_GPS,    // time of day of the GPS time; empty for 0
};

// The order of the table is the order of the items in a line, so an entry put in the middle shifts
// the items after it.
struct Column
{
    const wchar_t* name;
    // The column is present when the version is above this.
    int32_t above;
    // Byte offset into the frame; offset plus value size must stay within 512 bytes (timeHigh, two
    // bytes at 510, just fits). FRAME_NUMBER, RIDE_TIME and DT_RIDE do not read it.
    size_t offset;
    Format format;
};

// Lets version 0 through as well, since 0 > -1. That works because the tests compare as int64_t:
// as uint32_t, -1 would become 4294967295 and no version would be above it.
constexpr int32_t ALWAYS = -1;

// clang-format off
const Column COLUMNS[] = {
    {L"kadrNum", ALWAYS, 0, Format::FRAME_NUMBER},
    {L"absCoord", ALWAYS, 0, Format::D},
    {L"width", ALWAYS, 8, Format::F},
    {L"level", ALWAYS, 12, Format::F},
    {L"distShort", ALWAYS, 16, Format::F},
    {L"distLong", ALWAYS, 20, Format::F},
    {L"grad", ALWAYS, 24, Format::F},
    {L"pitLeft", ALWAYS, 28, Format::F},
    {L"pitRight", ALWAYS, 32, Format::F},
    {L"corrupt", ALWAYS, 36, Format::CORRUPT},
    {L"corrPPR", ALWAYS, 38, Format::PPR},
    {L"widthBack", ALWAYS, 40, Format::F},
    {L"height", ALWAYS, 44, Format::F},
    {L"richLeft", ALWAYS, 48, Format::F},
    {L"richRight", ALWAYS, 52, Format::F},
    {L"curv", ALWAYS, 56, Format::F},
    {L"buttons", ALWAYS, 60, Format::X8},
    {L"speed", ALWAYS, 61, Format::F},
    {L"kurs", ALWAYS, 65, Format::F},
    {L"widthFront", ALWAYS, 69, Format::F},
    {L"tempLeft", ALWAYS, 73, Format::F},
    {L"zazorLeft", ALWAYS, 77, Format::F},
    {L"wear", ALWAYS, 81, Format::F},
    {L"wearLeft", ALWAYS, 85, Format::F},
    {L"knLeft", ALWAYS, 89, Format::F},
    {L"tempRight", ALWAYS, 93, Format::F},
    {L"zazorRight", ALWAYS, 97, Format::F},
    {L"ugonRight", ALWAYS, 101, Format::F},
    {L"wearRight", ALWAYS, 105, Format::F},
    {L"knRight", ALWAYS, 109, Format::F},
    {L"uskVert", ALWAYS, 113, Format::F},
    {L"uskHor", ALWAYS, 117, Format::F},
    {L"ugonLeft", ALWAYS, 121, Format::F},
    {L"corrupt2", ALWAYS, 125, Format::X16},
    {L"buttons2", ALWAYS, 127, Format::X8},
    {L"wayPassed", ALWAYS, 128, Format::D},
    {L"wayStep", ALWAYS, 136, Format::F},
    {L"gyrKren", ALWAYS, 236, Format::F},
    {L"gyrTangage", ALWAYS, 240, Format::F},
    {L"gyrKurs", ALWAYS, 244, Format::F},
    {L"gyrLat", ALWAYS, 248, Format::F},
    {L"gyrLong", ALWAYS, 252, Format::F},
    {L"gyrSpeed", ALWAYS, 256, Format::F},
    {L"uskLinear", ALWAYS, 316, Format::F},
    {L"gpsStat", ALWAYS, 400, Format::N16},
    {L"gpsLat", ALWAYS, 402, Format::D},
    {L"gpsLong", ALWAYS, 410, Format::D},
    {L"gpsAlt", ALWAYS, 418, Format::D},
    {L"gpsTime", ALWAYS, 426, Format::GPS_TIME},
    {L"mzLeft", ALWAYS, 438, Format::F},
    {L"mzRight", ALWAYS, 434, Format::F},
    {L"pprWaypass", ALWAYS, 450, Format::F},
    {L"pprWidth", ALWAYS, 454, Format::F},
    {L"pprNakRight", ALWAYS, 458, Format::F},
    {L"pprNakLeft", ALWAYS, 462, Format::F},
    {L"pprPodRight", ALWAYS, 466, Format::F},
    {L"pprPodLeft", ALWAYS, 470, Format::F},
    {L"pprWearRight", ALWAYS, 474, Format::F},
    {L"pprWearLeft", ALWAYS, 478, Format::F},
    {L"dpp", ALWAYS, 486, Format::NS32},
    {L"pprWearIntLeft", 3, 490, Format::F},
    {L"pprWearIntRight", 3, 494, Format::F},
    {L"pprWearExtLeft", 3, 498, Format::F},
    {L"pprWearExtRight", 3, 506, Format::F},
    {L"version", 3, 504, Format::N16},
    {L"timeLow", 3, 502, Format::N16},
    {L"timeHigh", 3, 510, Format::N16},
    {L"wearVertRight", 4, 272, Format::F},
    {L"wearVertLeft", 4, 276, Format::F},
    {L"pprDpp", 4, 292, Format::NS32},
    {L"fileCode", 4, 296, Format::X32},
    {L"kadrCode", 4, 300, Format::X32},
    {L"notUsed1", 4, 304, Format::X32},
    {L"notUsed2", 4, 308, Format::X32},
    {L"shnl02", 5, 320, Format::F},
    {L"shnr02", 5, 324, Format::F},
    {L"shnl07", 5, 328, Format::F},
    {L"shnr07", 5, 332, Format::F},
    {L"shnl15", 5, 336, Format::F},
    {L"shnr15", 5, 340, Format::F},
    {L"xml", 5, 344, Format::F},
    {L"yml", 5, 348, Format::F},
    {L"zml", 5, 352, Format::F},
    {L"xmr", 5, 356, Format::F},
    {L"ymr", 5, 360, Format::F},
    {L"zmr", 5, 364, Format::F},
    {L"railLenLeft", 7, 384, Format::F},
    {L"railLenRight", 7, 380, Format::F},
    {L"accXLeft", 8, 260, Format::F},
    {L"accYLeft", 8, 264, Format::F},
    {L"accZLeft", 8, 280, Format::F},
    {L"accXRight", 8, 284, Format::F},
    {L"accYRight", 8, 288, Format::F},
    {L"accZRight", 8, 312, Format::F},
    {L"accXLeftMax", 8, 388, Format::F},
    {L"accYLeftMax", 8, 392, Format::F},
    {L"accZLeftMax", 8, 396, Format::F},
    {L"accXRightMax", 8, 368, Format::F},
    {L"accYRightMax", 8, 372, Format::F},
    {L"accZRightMax", 8, 376, Format::F},
    {L"zvSysCoord", 8, 482, Format::N32},
    {L"rfid", 8, 442, Format::N32},
    {L"ortex5Time", 8, 446, Format::N32},
    {L"ortex5Time (dec)", 8, 446, Format::DT_ORTEX},
    {L"rideTime", 8, 0, Format::RIDE_TIME},
    {L"rideTime (dec)", 8, 0, Format::DT_RIDE},
    {L"gpsTime (dec)", 8, 426, Format::TM_GPS},
};
// clang-format on

struct Code
{
    // A bit number, not a mask; it must stay below 32, the width of the word that is shifted.
    uint32_t bit;
    const wchar_t* code;
};

// The order here is the order of the codes in the text, not that of the bits. Bits 13, 14, 30 and
// 31 have two entries each, so one set bit gives two codes: the mask 0x2000 (bit 13) reads "K StL
// ". A row passes a 16-bit word, so entries from bit 16 on show only for callers with a wider
// mask.
const Code CORRUPT_CODES[] = {
    {1, L"W "},    {2, L"L "},      {3, L"DSh "},  {4, L"DLg "},  {5, L"G "},    {6, L"PL "},
    {7, L"PR "},   {14, L"WF "},    {9, L"H "},    {10, L"RL "},  {11, L"RR "},  {13, L"K "},
    {8, L"WB "},   {16, L"Wr "},    {17, L"WrL "}, {18, L"WrR "}, {15, L"PPR "}, {20, L"ZL "},
    {21, L"ZR "},  {22, L"WrPPR "}, {30, L"MZL "}, {31, L"MZR "}, {13, L"StL "}, {14, L"StR "},
    {30, L"RLL "}, {31, L"RLR "},
};

// The mask 0x13 (bits 0, 1 and 4) reads "W NkL NkR "; a bit without an entry adds nothing.
const Code PPR_CODES[] = {
    {0, L"W "},      {1, L"NkL "},  {4, L"NkR "},   {5, L"PdL "},    {6, L"PdR "},
    {7, L"WrL "},    {8, L"WrR "},  {9, L"WrInL "}, {10, L"WrInR "}, {11, L"WrExL "},
    {12, L"WrExR "}, {2, L"WrVL "}, {3, L"WrVR "},
};

template <size_t N> std::wstring Codes(const Code (&table)[N], uint32_t mask)
{
    std::wstring out;
    for (const Code& c : table)
        if (mask & (uint32_t(1) << c.bit))
            out += c.code;
    return out;
}

// Copies the bytes instead of casting the pointer, because many fields lie at unaligned offsets
// (speed is a float at 61). There is no range check: the caller answers for offset + sizeof(T) <=
// 512. The bytes are taken in the byte order of the machine.
template <class T> T At(const VRtRawFrame& frame, size_t offset)
{
    T v;
    std::memcpy(&v, frame.bytes.data() + offset, sizeof(T));
    return v;
}

// Truncation toward zero as the processor does it: a value that is not a
// number or does not fit gives the type's smallest value.
template <class I> I Truncate(double x)
{
    // Both tests are negated so that a NaN, for which every comparison is false, also ends here.
    // The check has to come before the cast, which is undefined for a value out of range. For
    // int32_t, 2147483647.9 passes and gives 2147483647, while 2147483648.0 gives -2147483648.
    if (!(x > static_cast<double>(std::numeric_limits<I>::min()) - 1.0) ||
        !(x < static_cast<double>(std::numeric_limits<I>::max()) + 1.0))
        return std::numeric_limits<I>::min();
    return static_cast<I>(x);
}

// The user's regional settings, looked up once; the classic form when the
// environment names a locale that does not exist.
const std::locale& UserLocale()
{
    static const std::locale user = []
    {
        try
        {
            return std::locale("");
        }
        catch (const std::exception&)
        {
            return std::locale::classic();
        }
    }();
    return user;
}

// The returned stream is shared by all callers on the thread: the text must be taken with str()
// before Stream() is called again, which empties it.
std::wostringstream& Stream()
{
    thread_local std::wostringstream out = []
    {
        std::wostringstream s;
        s.imbue(UserLocale());
        // Set once and kept for the life of the thread; 25.5 comes out with six decimals, with the
        // decimal sign of the locale.
        s << std::fixed << std::setprecision(6);
        return s;
    }();
    // str() replaces the text only. Without clear() an error flag from an earlier line would
    // suppress all later output; neither call resets the number format.
    out.str(std::wstring());
    out.clear();
    return out;
}

// The stream must go back to decimal, or the integers after this item, and those of later lines,
// would come out in hexadecimal. There is no zero padding: 10 gives "0xa; ".
void WriteHex(std::wostream& out, uint32_t v)
{
    out << L"0x" << std::hex << v << std::dec << L"; ";
}

void WriteItem(std::wostream& out, const VRtRawFrame& frame, const Column& c, uint32_t number)
{
    // The cast comes before the multiplication because a uint16_t would be promoted to int, and
    // 65535 * 65536 overflows it. High word 1 and low word 2 give 65538.
    const uint32_t rideTime =
        uint32_t(At<uint16_t>(frame, 510)) * 65536u + uint32_t(At<uint16_t>(frame, 502));
    switch (c.format)
    {
    case Format::FRAME_NUMBER:
        out << number << L"; ";
        break;
    case Format::F:
        WriteCsvFloat(out, static_cast<double>(At<float>(frame, c.offset)));
        break;
    case Format::D:
        WriteCsvFloat(out, At<double>(frame, c.offset));
        break;
    case Format::N8:
        out << uint32_t(At<uint8_t>(frame, c.offset)) << L"; ";
        break;
    case Format::N16:
        out << uint32_t(At<uint16_t>(frame, c.offset)) << L"; ";
        break;
    case Format::N32:
        out << At<uint32_t>(frame, c.offset) << L"; ";
        break;
    case Format::NS32:
        out << At<int32_t>(frame, c.offset) << L"; ";
        break;
    case Format::X8:
        WriteHex(out, At<uint8_t>(frame, c.offset));
        break;
    case Format::X16:
        WriteHex(out, At<uint16_t>(frame, c.offset));
        break;
    case Format::X32:
        WriteHex(out, At<uint32_t>(frame, c.offset));
        break;
    case Format::CORRUPT:
        WriteCsvText(out, GetCorruptChannelText(At<uint16_t>(frame, c.offset)));
        break;
    case Format::PPR:
        WriteCsvText(out, GetPprCorruptText(At<uint16_t>(frame, c.offset)));
        break;
    case Format::GPS_TIME:
        // A NaN or a value beyond int32_t shows as -2147483648.
        out << Truncate<int32_t>(At<double>(frame, c.offset)) << L"; ";
        break;
    case Format::DT_ORTEX:
        // Read as unsigned before widening, so a word above 0x7FFFFFFF stays a positive time.
        WriteCsvText(out, VDateTime(int64_t(At<uint32_t>(frame, c.offset))).IsoDateTimeW(2));
        break;
    case Format::RIDE_TIME:
        out << rideTime << L"; ";
        break;
    case Format::DT_RIDE:
        WriteCsvText(out, VDateTime(int64_t(rideTime)).IsoDateTimeW(2));
        break;
    case Format::TM_GPS:
    {
        const double t = At<double>(frame, c.offset);
        // An empty text still writes its delimiter, so the items after it keep their places.
        WriteCsvText(out, t == 0 ? std::wstring() : VDateTime(Truncate<int64_t>(t)).TimeW());
        break;
    }
    }
}
} // namespace

uint32_t GetRawFrameVersion(const VRtRawFrame& frame)
{
    // Clears the top bit: the word 0x8009 gives version 9.
    return frame.Get<uint16_t, rtframe::VERSION>() & 0x7FFFu;
}

std::wstring GetRawFrameCsvHeader(uint32_t version)
{
    std::wostringstream& out = Stream();
    // The test is strict: a column with 3 in the table first appears at version 4.
    // GetRawFrameCsvRow has to use the same test, or values would stand under the wrong names.
    for (const Column& c : COLUMNS)
        if (static_cast<int64_t>(version) > c.above)
            WriteCsvText(out, c.name);
    out << L"\r\n";
    return out.str();
}

std::wstring GetRawFrameCsvRow(const VRtRawFrame& frame, uint32_t frameNumber)
{
    // Taken from the frame itself, so a row can have more or fewer items than a header made for
    // another version.
    const uint32_t version = GetRawFrameVersion(frame);
    std::wostringstream& out = Stream();
    for (const Column& c : COLUMNS)
        if (static_cast<int64_t>(version) > c.above)
            WriteItem(out, frame, c, frameNumber);
    out << L"\r\n";
    return out.str();
}

std::wstring GetCorruptChannelCodes(uint32_t mask)
{
    return Codes(CORRUPT_CODES, mask);
}

std::wstring GetPprCorruptCodes(uint32_t mask)
{
    return Codes(PPR_CODES, mask);
}

// Rows take their code lists from here, so a change in this function alters the dump while
// GetCorruptChannelCodes stays as it is.
std::wstring GetCorruptChannelText(uint32_t mask)
{
    return GetCorruptChannelCodes(mask);
}

std::wstring GetPprCorruptText(uint32_t mask)
{
    return GetPprCorruptCodes(mask);
}

// Decimals and decimal sign come from the stream passed in: a classic stream with default settings
// writes 25.5 as "25.5; ", the one from Stream() with six decimals.
void WriteCsvFloat(std::wostream& out, double value)
{
    out << value << L"; ";
}

// Nothing is quoted or escaped; a semicolon in the text would read as the end of the item.
void WriteCsvText(std::wostream& out, const std::wstring& text)
{
    out << text << L"; ";
}

std::string DumpFilePath(const std::wstring& folder, const char* name)
{
    return (std::filesystem::path(ToNarrow(folder)) / name).string();
}

VRtFrameDump::VRtFrameDump(int32_t level, size_t textLimit) : level(level), textLimit(textLimit) {}

void VRtFrameDump::AddRow(const VRtRawFrame& frame)
{
    if (level < 1)
        return;
    // Tested before the row is added, so rows are kept whole and the text can pass the limit by
    // part of one row. Once WriteText has emptied the collector, rows are taken again.
    if (collector.GetBytes().size() >= textLimit)
    {
        if (!overflowReported)
        {
            // Not reset later, so there is one warning in the life of the object.
            overflowReported = true;
            VLogMessage(2) << L"Дамп кадров: файл inm.csv не открыт, накоплено "
                           << collector.GetBytes().size()
                           << L" байт; дальнейшие строки не сохраняются";
        }
        return;
    }
    collector << GetRawFrameCsvRow(frame, 0);
}

void VRtFrameDump::WriteText(const std::wstring& folder, uint32_t headerVersion)
{
    if (level < 1)
        return;
    // Once the file is open the folder is no longer looked at; a different one does not move the
    // dump.
    if (!text.is_open() && !folder.empty())
    {
        // Truncation drops the content of an earlier dump of that name. Binary mode keeps the CR
        // LF of the rows from being translated again.
        text.open(DumpFilePath(folder, "inm.csv"),
                  std::ios::binary | std::ios::out | std::ios::trunc);
        if (text.is_open())
        {
            // Written only on opening, since the mark has to be the first bytes of the file and
            // the header has to precede the rows.
            WriteUtf8Bom(text);
            text << ToUtf8(GetRawFrameCsvHeader(headerVersion));
        }
    }
    if (text.is_open())
    {
        collector.WriteTo(text);
        text.flush();
        // Cleared after the write, so the next call does not write the same rows again; while the
        // file is not open they stay collected.
        collector.Clear();
    }
}

void VRtFrameDump::WriteRaw(const std::wstring& folder, const VRtRawFrame& frame)
{
    if (level < 2)
        return;
    if (!raw.is_open() && !folder.empty())
        raw.open(DumpFilePath(folder, "inmdump.inm"),
                 std::ios::binary | std::ios::out | std::ios::trunc);
    // Unlike rows, a frame is not kept when the file is not open.
    if (raw.is_open())
    {
        // Frames follow one another without any separator: counted from 0, frame 3 starts at byte
        // 3 * 512 = 1536.
        raw.write(reinterpret_cast<const char*>(frame.bytes.data()), VRtRawFrame::SIZE);
        // On disk at once, so that a crash of the program keeps the frames.
        raw.flush();
    }
}
