#include "rt/ride/convert.h"

#include "rt/ride/description.h"
#include "rt/ride/folders.h"
#include "rt/ride/id.h"
#include "rt/ride/store.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/version.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/coord_search.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/dataset/header_fields.h"
#include "calclib/dataset/mime_types.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/multi_data.h"
#include "calclib/options/options.h"
#include "calclib/oversteps/overstep_analysis.h"
#include "calclib/dataset/parameter_corrupt.h"
#include "o5flib/block_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The gradient row, whose sign turns with the direction.
constexpr int32_t GRADIENT_ROW = 28;
const wchar_t* const NO_ABS_COORD = L"Отсутствует абсолютная координата. Файл не может быть сохранён";

// Ride record of data-set frame i.
class VOrder
{
public:
    VOrder(uint64_t n, int32_t direction) : n(n), forward(direction >= 1) {}
    uint64_t operator()(uint64_t i) const { return forward ? i : n - 1 - i; }
    uint64_t n;
    bool forward;
};

// A failed read of a ride file of records.
struct VRecordReadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A ride file of records of one size, read where it is asked.
class VRecordFile
{
public:
    VRecordFile() = default;
    ~VRecordFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    VRecordFile(const VRecordFile&) = delete;
    VRecordFile& operator=(const VRecordFile&) = delete;

    // False when the file is missing, cannot be opened or is no plain file;
    // a trailing partial record is not counted.
    bool Open(const VFileName& path, size_t recordSize)
    {
        fd = ::open(platform::ToNativePath(path.GetFullPath()).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        count = static_cast<uint64_t>(st.st_size) / recordSize;
        return true;
    }
    uint64_t GetCount() const { return count; }

    // Reads length bytes from the offset whole, or throws VRecordReadError.
    void Read(void* to, uint64_t length, uint64_t offset) const
    {
        auto* bytes = static_cast<char*>(to);
        uint64_t done = 0;
        while (done < length)
        {
            const ssize_t got =
                ::pread(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw VRecordReadError(got < 0 ? std::strerror(errno) : "file shortened");
            done += static_cast<uint64_t>(got);
        }
    }

private:
    int fd = -1;
    uint64_t count = 0;
};

// A file of fixed-size records read a few pieces at a time: the oversteps of
// a rough ride fill hundreds of megabytes, which a whole mapping would add
// to the conversion's memory. Records are asked for in the order of their
// numbers as texts (0, 1, 10, 100, ..., 101, ..., 11, ...), which comes
// back to the same neighbourhoods at each number of digits: the few pieces
// used last are kept. A failed read throws VRecordReadError.
template <class T> class VRecordFileReader
{
public:
    // False when the file is missing or cannot be opened; a trailing partial
    // record is not counted.
    bool Open(const VFileName& path) { return file.Open(path, sizeof(T)); }
    uint64_t GetCount() const { return file.GetCount(); }

    // Record i, i below the count.
    const T& Get(uint64_t i)
    {
        const uint64_t piece = i / PIECE_RECORDS;
        VPiece* slot = nullptr;
        for (VPiece& p : pieces)
            if (p.loaded && p.index == piece)
                slot = &p;
        if (slot == nullptr)
        {
            slot = &pieces[0];
            for (VPiece& p : pieces)
                if (!p.loaded || p.used < slot->used)
                    slot = &p;
            Load(*slot, piece);
        }
        slot->used = ++clock;
        return slot->records[i - piece * PIECE_RECORDS];
    }

private:
    static constexpr uint64_t PIECE_RECORDS = 32;
    struct VPiece
    {
        bool loaded = false;
        uint64_t index = 0;
        uint64_t used = 0;
        std::vector<T> records;
    };

    void Load(VPiece& slot, uint64_t piece)
    {
        slot.loaded = false;
        const uint64_t first = piece * PIECE_RECORDS;
        const uint64_t n = std::min(PIECE_RECORDS, file.GetCount() - first);
        slot.records.resize(n);
        file.Read(slot.records.data(), n * sizeof(T), first * sizeof(T));
        slot.index = piece;
        slot.loaded = true;
    }

    VRecordFile file;
    uint64_t clock = 0;
    std::array<VPiece, 8> pieces;
};

// A per-frame file of a ride folder read through a buffer of a bounded
// size: a whole row of a long ride, mapped or copied at once, would add its
// length to the conversion's memory. A failed read throws VRecordReadError.
template <class T> class VFrameFileReader
{
public:
    // False when the file is missing or cannot be opened; a trailing partial
    // record is not counted.
    bool Open(const VFileName& path) { return file.Open(path, sizeof(T)); }
    uint64_t GetCount() const { return file.GetCount(); }

    // As VMemoryMappedContainer::IsConstant: no record, or every record
    // equal to the first (a NaN equals nothing); never under WRITE_ZEROS 1
    // or more.
    bool IsConstant()
    {
        if (WRITE_ZEROS::Instance().value >= 1)
            return false;
        T first{};
        bool any = false;
        bool constant = true;
        ForEachPiece(file.GetCount(), 1,
                     [&](uint64_t, T* values, uint64_t k)
                     {
                         if (!any)
                         {
                             first = values[0];
                             any = true;
                         }
                         for (uint64_t j = 0; j < k; ++j)
                             if (!(values[j] == first))
                                 return constant = false;
                         return true;
                     });
        return constant;
    }

    // Hands the first n records to use in data-set order (as they are for
    // direction 1 or more, reversed otherwise), a piece at a time:
    // use(first frame of the piece, values, count), which may change the
    // values and answers false to stop.
    template <class Use> void ForEachPiece(uint64_t n, int32_t direction, Use use)
    {
        held = false;
        buffer.resize(static_cast<size_t>(std::min(n, PIECE_RECORDS)));
        for (uint64_t done = 0; done < n;)
        {
            const uint64_t k = std::min(PIECE_RECORDS, n - done);
            if (direction >= 1)
                Read(done, k);
            else
            {
                Read(n - done - k, k);
                std::reverse(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(k));
            }
            if (!use(done, buffer.data(), k))
                return;
            done += k;
        }
    }

    // Record of data-set frame i of the first n: frames asked for in their
    // order read each piece once.
    T InOrder(uint64_t i, uint64_t n, int32_t direction)
    {
        const uint64_t first = i / PIECE_RECORDS * PIECE_RECORDS;
        if (!held || first != heldFirst)
        {
            held = false;
            const uint64_t k = std::min(PIECE_RECORDS, n - first);
            buffer.resize(static_cast<size_t>(std::min(n, PIECE_RECORDS)));
            if (direction >= 1)
                Read(first, k);
            else
            {
                Read(n - first - k, k);
                std::reverse(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(k));
            }
            held = true;
            heldFirst = first;
        }
        return buffer[i - first];
    }

    static constexpr uint64_t PIECE_RECORDS = RIDE_CONVERT_PIECE_FRAMES;

private:
    void Read(uint64_t first, uint64_t k)
    {
        file.Read(buffer.data(), k * sizeof(T), first * sizeof(T));
    }

    VRecordFile file;
    std::vector<T> buffer;
    // The buffer holds the piece of InOrder from that frame.
    bool held = false;
    uint64_t heldFirst = 0;
};

// Opens a ride file that must hold at least n records. A longer file (a
// crash leaves up to one flush more than "absCoord") gives its first n
// records and a warning; a missing or shorter one is reported with its
// count, unless quiet, and false returned.
template <class T>
bool OpenFrameFile(VFrameFileReader<T>& file, const std::wstring& folder, const std::wstring& name,
                   uint64_t n, const wchar_t* countWord, bool quiet)
{
    LogParameterLoad(name);
    const VFileName path = GetRideFileIn(folder, name);
    const bool opened = file.Open(path);
    const uint64_t m = opened ? file.GetCount() : 0;
    if (!opened || m < n)
    {
        if (!quiet)
            VLogMessage(2) << L"Файл недоступен или поврежден (" << path.GetFullPath()
                           << L") - число " << countWord << L" " << m;
        return false;
    }
    if (m > n)
        VLogMessage(2) << L"Файл " << path.GetFullPath() << L" содержит записей " << m
                       << L" при ожидаемых " << n;
    return true;
}

// Opens the ride file as OpenFrameFile does and hands it to use; a failed
// read is logged and ends the use.
template <class T, class Use>
void ReadFrameFile(const std::wstring& folder, const std::wstring& name, uint64_t n,
                   const wchar_t* countWord, bool quiet, Use use)
{
    VFrameFileReader<T> file;
    if (!OpenFrameFile(file, folder, name, n, countWord, quiet))
        return;
    try
    {
        use(file);
    }
    catch (const VRecordReadError& e)
    {
        VLogMessage(1) << L"Не удалось прочитать файл " << GetRideFileIn(folder, name).GetFullPath()
                       << L": " << ToWide(e.what());
    }
}

// How far the per-frame files of a ride folder go: after a power cut, or a
// disk that filled, they may end at different lengths.
struct VRideFileLengths
{
    // Frames that every file holding any frame holds whole; "absCoord" is
    // always one of them.
    uint64_t common = 0;
    // Frames of the longest file.
    uint64_t longest = 0;
    // The files that end before the longest: name and whole records.
    std::vector<std::pair<std::wstring, uint64_t>> shorter;
};

// The conversion takes the frames that every file holds whole, not each
// file as far as it goes with the rest marked missing: most rows of the
// measurement file (fault words, counters, times, GPS, the rail-gap lists)
// carry no mark of a missing value, so a filled-in tail would be read as
// measured. The frames past the common length stay in the raw folder,
// which the caller keeps. An empty file does not cut the others: it loses
// its own channel only.
VRideFileLengths MeasureRideFiles(const std::wstring& folder, uint64_t absFrames)
{
    VRideFileLengths lengths;
    lengths.common = absFrames;
    std::vector<std::pair<std::wstring, uint64_t>> counts;
    for (const auto& [name, width] : GetRideFrameOutputs())
    {
        std::error_code ec;
        const uintmax_t size =
            fs::file_size(platform::ToNativePath(GetRideFileIn(folder, name).GetFullPath()), ec);
        if (ec)
            continue; // no file: not a channel of this folder
        const uint64_t records = static_cast<uint64_t>(size) / width;
        counts.emplace_back(name, records);
        lengths.longest = std::max(lengths.longest, records);
        if (records != 0)
            lengths.common = std::min(lengths.common, records);
    }
    for (const auto& [name, records] : counts)
        if (records < lengths.longest)
            lengths.shorter.emplace_back(name, records);
    return lengths;
}

// The operator's text of the files that end early.
std::wstring ShortFilesText(const std::wstring& file, const VRideFileLengths& lengths)
{
    std::wstring text = L"Не все данные поездки перенесены в файл " + file +
                        L": каналы записаны не до конца (записано кадров из " +
                        std::to_wstring(lengths.longest) + L"):";
    for (size_t k = 0; k < lengths.shorter.size(); ++k)
        text += (k == 0 ? L" " : L", ") + lengths.shorter[k].first + L" " +
                std::to_wstring(lengths.shorter[k].second);
    return text + L". В файл перенесены первые " + std::to_wstring(lengths.common) +
           L" кадров, записанные во всех каналах";
}

// The section index at the end of a ride folder's name "lavesta.<pid>.<n>".
bool ParseFolderIndex(const std::wstring& folder, uint64_t& index)
{
    std::wstring name = folder;
    while (!name.empty() && (name.back() == L'/' || name.back() == L'\\'))
        name.pop_back();
    const size_t dot = name.find_last_of(L'.');
    const size_t slash = name.find_last_of(L"/\\");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    return ParseDecimal<wchar_t>(std::wstring_view(name).substr(dot + 1), UINT64_MAX, index);
}

std::wstring NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    wchar_t text[64];
    std::swprintf(text, 64, L"%02i.%02i.%04i %02i:%02i:%02i", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::wstring FormatText(std::wstring pattern, const std::wstring& one, const std::wstring& two)
{
    auto put = [&](const std::wstring& key, const std::wstring& value)
    {
        const size_t at = pattern.find(key);
        if (at != std::wstring::npos)
            pattern.replace(at, key.size(), value);
    };
    put(L"%1%", one);
    put(L"%2%", two);
    return pattern;
}

const std::wstring& Option(const VDetectOptions& options, const wchar_t* key)
{
    return options.GetOption(key)->GetValue();
}

bool RemovePath(const std::wstring& path)
{
    std::error_code ec;
    return fs::remove(platform::ToNativePath(path), ec);
}

// The float files read before and after the gaps, in reading order.
struct VFloatFile
{
    const wchar_t* name;
    int32_t code;
};
const VFloatFile MAIN_FLOAT_FILES[] = {
    {L"speed", 7},       {L"pitLeft", 34},    {L"pitRight", 35},  {L"richLeft", 38},
    {L"richRight", 39},  {L"width", 31},      {L"widthFront", 32}, {L"widthBack", 33},
    {L"wearLeft", 46},   {L"wearRight", 47},  {L"tempLeft", 40},  {L"tempRight", 41},
    {L"curv", 30},       {L"kurs", 26},       {L"level", 29},     {L"gradient", 28},
    {L"kren", 185},      {L"tangage", 186},   {L"gyroLat", 52},   {L"gyroLong", 53},
    {L"uskVert", 49},    {L"usrHor", 50},     {L"uskLinear", 51},
};
const VFloatFile PPR_FLOAT_FILES[] = {
    {L"pprPodLeft", 68},      {L"pprPodRight", 69},      {L"pprNakLeft", 66},
    {L"pprNakRight", 67},     {L"pprWidth", 65},         {L"pprWearLeft", 70},
    {L"pprWearRight", 71},    {L"pprWearIntLeft", 74},   {L"pprWearIntRight", 75},
    {L"pprWearExtLeft", 72},  {L"pprWearExtRight", 73},  {L"pprWearVertLeft", 76},
    {L"pprWearVertRight", 77},
};
const VFloatFile OTHER_FLOAT_FILES[] = {
    {L"pprTempRight", 254},       {L"pprTempLeft", 253},        {L"pprImpulseLeft", 213},
    {L"pprImpulseRight", 214},    {L"pprStepVertLeft", 209},    {L"pprStepVertRight", 210},
    {L"pprStepHorLeft", 211},     {L"pprStepHorRight", 212},    {L"pprBallastArmLeft", 228},
    {L"pprBallastArmRight", 229}, {L"pprSleeperBoxLeft", 230},  {L"pprSleeperBoxRight", 231},
    {L"pprEquivCon", 243},        {L"shnLeft02", 159},          {L"shnRight02", 160},
    {L"shnLeft07", 161},          {L"shnRight07", 162},         {L"shnLeft15", 163},
    {L"shnRight15", 164},         {L"uskBuksXLeft", 191},       {L"uskBuksYLeft", 192},
    {L"uskBuksZLeft", 193},       {L"uskBuksXRight", 194},      {L"uskBuksYRight", 195},
    {L"uskBuksZRight", 196},      {L"rkvLeft", 232},            {L"rkvRight", 233},
    {L"bkLeft", 234},             {L"bkRight", 235},
};

// The hand-rejection bits of the gap channels, in data-set order.
struct VHandBits
{
    explicit VHandBits(uint64_t n)
    {
        for (auto* bits : {&h20, &h21, &h19, &h23, &h30, &h31, &e30, &e31})
        {
            *bits = std::make_shared<VParameterCorrupt>();
            (*bits)->Reset(n);
        }
    }
    VParameterCorruptPtr h20, h21, h19, h23, h30, h31, e30, e31;
};

void SetBit(const VParameterCorruptPtr& bits, uint64_t i, uint32_t word, int bit)
{
    if (word & (1u << bit))
        bits->Set(i);
}

// Everything read from the folder into the data set after "absCoord".
class VRideReader
{
public:
    VRideReader(const std::wstring& folder, VDataSet& dataSet,
                uint64_t n, int32_t direction)
        : folder(folder), dataSet(dataSet), n(n),
          direction(direction), order(n, direction), hand(n)
    {
    }

    // Reads what is not a row of values per frame; returns the paths of
    // files whose records could not be taken over. The per-frame rows come
    // from Provide, one at a time as the save writes them: a whole ride of
    // them at once would take memory in proportion to its length.
    std::vector<std::wstring> Read()
    {
        ReadButtons();
        ReadLabels();
        ReadSideways();
        ZeroLine(L"zeroLinePlan", dataSet.zerolinePlan, 223);
        ZeroLine(L"zeroLineLevel", dataSet.zerolineLevel, 224);
        ReadTapePages();
        return unconverted;
    }

    // Writes the per-frame row of that type, once, straight from its ride
    // file into the file's block, a piece at a time: a whole ride of values
    // at once would take memory in proportion to its length. Nothing for
    // another type. The hand-rejection bits of the gap channels come with
    // "handCorrupt" and "handCorruptExt", whose rows the save writes before
    // the gaps; a gap list is made here and written by the save.
    void Provide(int32_t code)
    {
        if (!provided.insert(code).second)
            return;
        switch (code)
        {
        case 155:
            return FaultWord(L"corrupt", 155, nullptr);
        case 156:
            return FaultWord(L"handCorrupt", 156, &VRideReader::MainHandBits);
        case 157:
            return FaultWord(L"corruptExt", 157, nullptr);
        case 158:
            return FaultWord(L"handCorruptExt", 158, &VRideReader::ExtHandBits);
        case 167:
            return FaultWord(L"pprFileCode", 167, nullptr);
        case 168:
            return FaultWord(L"pprKadrCode", 168, nullptr);
        case 169:
            return FaultWord(L"pprDPP", 169, nullptr);
        case 10:
            return Counter(L"dpp", 10, false);
        case 240:
            return Counter(L"zvSysCoord", 240, true);
        case 244:
            return Counter(L"localTime", 244, true);
        case 245:
            return Counter(L"ortex5Time", 245, true);
        case 177:
            return ReadGpsStatus();
        case 13:
            return WriteOversteps();
        case 42:
            return Gaps(L"zazorLeft", 42, hand.h20);
        case 43:
            return Gaps(L"zazorRight", 43, hand.h21);
        case 44:
            return Gaps(L"magZazorLeft", 44, hand.h30);
        case 45:
            return Gaps(L"magZazorRight", 45, hand.h31);
        case 171:
            return Gaps(L"railLenLeft", 171, hand.e30);
        case 172:
            return Gaps(L"railLenRight", 172, hand.e31);
        case 241:
            return Gaps(L"pprZazorLeft", 241, hand.h19);
        case 242:
            return Gaps(L"pprZazorRight", 242, hand.h23);
        default:
            break;
        }
        if (const wchar_t* name = DoubleFileName(code))
            return RealRow<double>(name, code, false);
        if (const VFloatFile* f = FindFloatFile(code))
            return RealRow<float>(f->name, code, true);
    }

    // Loads the rows of the types (GPS and float rows) for the look at the
    // start position before the save, and drops them again: the save writes
    // each from its file. The look reads no more than the frames at the
    // ride's start (header_field::START_POSITION_FRAMES), so only those
    // are loaded, at the end of the row where the look finds them; whether
    // a file is constant, and so left out, is judged on the whole file.
    template <class Look> void LookAt(std::initializer_list<int32_t> codes, Look look)
    {
        for (int32_t code : codes)
        {
            if (const wchar_t* name = DoubleFileName(code))
                LookRow<double>(name, code, false, dataSet.GetDoubleParameter(code));
            else if (const VFloatFile* f = FindFloatFile(code))
                LookRow<float>(f->name, code, true, dataSet.GetParameter(code));
        }
        look();
        for (int32_t code : codes)
        {
            dataSet.Unload(code);
            dataSet.ClearChanged(code);
        }
    }

private:
    // A list made here: loaded over the ride's frames and to be written.
    template <class List> void Produced(List& list, int32_t code)
    {
        list.SetLoaded(true);
        list.SetFrameCount(n);
        dataSet.MarkChanged(code);
    }

    static const wchar_t* DoubleFileName(int32_t code)
    {
        switch (code)
        {
        case 58:
            return L"gpsLat";
        case 59:
            return L"gpsLong";
        case 60:
            return L"gpsAlt";
        case 57:
            return L"gpsTime";
        default:
            return nullptr;
        }
    }
    static const VFloatFile* FindFloatFile(int32_t code)
    {
        for (const auto& files : {std::span<const VFloatFile>(MAIN_FLOAT_FILES),
                                  std::span<const VFloatFile>(PPR_FLOAT_FILES),
                                  std::span<const VFloatFile>(OTHER_FLOAT_FILES)})
            for (const VFloatFile& f : files)
                if (f.code == code)
                    return &f;
        return nullptr;
    }

    // Writes the first n records of the file, in data-set order, as the
    // block of the row of that type; see(first frame, values, count) sees
    // every piece before it is written and may change it. When the block
    // cannot be written, or the file not read, the row is left changed and
    // unloaded, so that the save names it as unwritten.
    template <class T, class See>
    void WriteRow(VFrameFileReader<T>& file, const std::wstring& name, int32_t code,
                  int32_t channel, See see)
    {
        VBlockHeaderFields fields;
        fields.type = GetDataTypeBlockType(code);
        fields.valueType = ParameterValueType<T>();
        fields.dataLength = n * sizeof(T);
        fields.recordCount = n;
        fields.recordSize = sizeof(T);
        fields.channel = channel;
        // Stamped with the time it is written, as a block written from memory.
        fields.time1.SetCurrentTime();
        fields.time2 = fields.time1;
        VBlockWriter writer(dataSet.file);
        bool written = writer.Begin(fields, ZIPPED_PARAMETER::Instance().value);
        try
        {
            // A failed write still reads on: what the pieces feed (the
            // hand-rejection bits) stays whole.
            file.ForEachPiece(n, direction,
                              [&](uint64_t first, T* values, uint64_t k)
                              {
                                  see(first, values, k);
                                  if (written)
                                      written = writer.Write(values, k * sizeof(T));
                                  return true;
                              });
            written = written && writer.Finish();
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл "
                           << GetRideFileIn(folder, name).GetFullPath() << L": "
                           << ToWide(e.what());
            written = false;
        }
        if (!written)
            dataSet.MarkChanged(code);
    }

    void FaultWord(const wchar_t* name, int32_t code,
                   void (VRideReader::*bits)(uint64_t, uint32_t))
    {
        VFrameFileReader<uint32_t> file;
        if (!OpenFrameFile(file, folder, name, n, L"кадров", false))
            return;
        WriteRow(file, name, code, 1,
                 [&](uint64_t first, const uint32_t* values, uint64_t k)
                 {
                     if (bits)
                         for (uint64_t j = 0; j < k; ++j)
                             if (values[j] != 0)
                                 (this->*bits)(first + j, values[j]);
                 });
    }
    void MainHandBits(uint64_t i, uint32_t w)
    {
        SetBit(hand.h20, i, w, 20);
        SetBit(hand.h21, i, w, 21);
        SetBit(hand.h19, i, w, 19);
        SetBit(hand.h23, i, w, 23);
        SetBit(hand.h30, i, w, 30);
        SetBit(hand.h31, i, w, 31);
    }
    void ExtHandBits(uint64_t i, uint32_t w)
    {
        SetBit(hand.e30, i, w, 30);
        SetBit(hand.e31, i, w, 31);
    }

    void ReadButtons()
    {
        ReadFrameFile<uint16_t>(folder, L"buttons", n, L"записей", false,
                                [&](VFrameFileReader<uint16_t>& file)
                                {
                                    for (uint64_t i = 0; i < n; ++i)
                                    {
                                        const uint16_t word = file.InOrder(i, n, direction);
                                        if (word == 0)
                                            continue;
                                        VOpMark mark;
                                        mark.index = i;
                                        mark.flags.UnpackFrameWord(word);
                                        if (mark.flags.Any())
                                            dataSet.opMarks.AddItem(mark);
                                    }
                                });
        if (dataSet.opMarks.GetCount() > 0)
            Produced(dataSet.opMarks, 14);
    }

    // Every whole record of "oversteps" becomes a stored overstep of the
    // file's list (a partial record at the end is ignored), written record
    // by record straight from the ride file, which is read in pieces: a
    // rough ride has hundreds of thousands, whose list and key tree held at
    // once, or whose file mapped whole, would take memory in proportion to
    // the ride. When the block cannot be written (or the file not read) the
    // list is left changed and unloaded, so that the save names it as
    // unwritten.
    void WriteOversteps()
    {
        LogParameterLoad(L"oversteps");
        const VFileName path = GetRideFileIn(folder, L"oversteps");
        VRecordFileReader<VRideOverstepRecord> file;
        if (!file.Open(path))
        {
            VLogMessage(2) << L"Файл недоступен или поврежден (" << path.GetFullPath()
                           << L") - число записей 0";
            return;
        }
        const uint64_t count = file.GetCount();
        if (count == 0)
            return;
        const std::vector<uint64_t> order = VMultiData::RecordsInKeyOrder(count);
        VMultiData outside;
        outside.SetRecordCount(count);
        bool written = false;
        try
        {
            written = VMultiData::SaveInPartsToFile(
                dataSet.file, 210, outside, count,
                [&](uint64_t k) { return std::to_wstring(order[k]) + L"."; },
                [&](uint64_t k, VMultiData& tree)
                {
                    VOverstepAnalysis overstep;
                    overstep.FromBinaryRecord(file.Get(order[k]));
                    overstep.Save(tree, order[k], std::wstring());
                });
        }
        catch (const VRecordReadError& e)
        {
            // The unfinished block was given up: the file is as it was.
            VLogMessage(1) << L"Не удалось прочитать файл " << path.GetFullPath() << L": "
                           << ToWide(e.what());
        }
        if (!written)
            dataSet.MarkChanged(13);
    }

    // The rail-gap list of the type: a gap wherever the value becomes 0 or
    // more and differs from the frame before, its fault flag the hand bit of
    // its frame. A missing or short file leaves the list alone.
    void Gaps(const wchar_t* name, int32_t code, const VParameterCorruptPtr& bits)
    {
        LogParameterLoad(name);
        const VFileName path = GetRideFileIn(folder, name);
        VFrameFileReader<float> file;
        const bool opened = file.Open(path);
        const uint64_t m = opened ? file.GetCount() : 0;
        if (!opened || m < n)
        {
            VLogMessage(2) << L"Файл недоступен или поврежден (" << path.GetFullPath()
                           << L") - число кадров " << m;
            return;
        }
        std::vector<VZazor> items;
        float previous = -1;
        try
        {
            file.ForEachPiece(n, direction,
                              [&](uint64_t first, const float* values, uint64_t k)
                              {
                                  for (uint64_t j = 0; j < k; ++j)
                                  {
                                      const float v = values[j];
                                      const uint64_t i = first + j;
                                      if (v >= 0 && v != previous)
                                      {
                                          VZazor item;
                                          item.index = i;
                                          item.value = v;
                                          item.corrupt = i < bits->GetSize() && bits->Test(i);
                                          items.push_back(item);
                                      }
                                      previous = v;
                                  }
                                  return true;
                              });
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл " << path.GetFullPath() << L": "
                           << ToWide(e.what());
            return;
        }
        VZazorList& list = dataSet.GetZazorList(code);
        list.GetItems() = std::move(items);
        Produced(list, code);
        list.SetStatus(STATUS_OK);
    }

    // Opens the ride file of a float row with the messages of a whole row's
    // load; false, logged, when it is missing or holds fewer records than
    // the ride has frames.
    template <class T>
    bool OpenRealRow(const wchar_t* name, const VFileName& path, VFrameFileReader<T>& file)
    {
        LogParameterLoad(name);
        const bool opened = file.Open(path);
        const uint64_t m = opened ? file.GetCount() : 0;
        if (opened && m >= n)
            return true;
        VLogMessage(1) << L"Файл " << path.GetFullPath()
                       << L" недоступен или поврежден - число записей " << m
                       << L" при ожидаемых " << n;
        return false;
    }
    // Logged once the row is read: its file holds m records, more than the
    // ride's frames.
    void NoteLongerRow(const VFileName& path, uint64_t m)
    {
        if (n < m)
            VLogMessage(2) << L"Файл " << path.GetFullPath() << L" содержит записей " << m
                           << L" при ожидаемых " << n;
    }

    // The row's values at the ride's start for the look, with the messages
    // of a whole row's load.
    template <class T>
    void LookRow(const wchar_t* name, int32_t code, bool logConstant, VTemplateParameter<T>& row)
    {
        const VFileName path = GetRideFileIn(folder, name);
        VFrameFileReader<T> file;
        if (!OpenRealRow(name, path, file))
            return;
        const uint64_t m = file.GetCount();
        try
        {
            if (m == 0 || file.IsConstant())
            {
                if (logConstant)
                    VLogMessage(4) << L"Файл " << path.GetFullPath() << L" содержит нули";
            }
            else
            {
                // The first frames of the ride, in data-set order: the first
                // ones of the row going forward, its last ones going back.
                const uint64_t k = std::min<uint64_t>(n, header_field::START_POSITION_FRAMES);
                std::vector<T> start;
                file.ForEachPiece(k, direction,
                                  [&](uint64_t, const T* values, uint64_t count)
                                  {
                                      start.insert(start.end(), values, values + count);
                                      return true;
                                  });
                dataSet.MarkChanged(code);
                CreateInDataSetOrder(row, 0, start.data(), k, 1);
            }
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл " << path.GetFullPath() << L": "
                           << ToWide(e.what());
        }
        NoteLongerRow(path, m);
    }

    // A 32-bit or 64-bit float row; a constant file (see IsConstant) is not
    // written, and the gradient changes sign when the ride is reversed.
    template <class T> void RealRow(const wchar_t* name, int32_t code, bool logConstant)
    {
        const VFileName path = GetRideFileIn(folder, name);
        VFrameFileReader<T> file;
        if (!OpenRealRow(name, path, file))
            return;
        const uint64_t m = file.GetCount();
        bool constant = false;
        try
        {
            constant = m == 0 || file.IsConstant();
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл " << path.GetFullPath() << L": "
                           << ToWide(e.what());
            dataSet.MarkChanged(code);
            return;
        }
        if (constant)
        {
            if (logConstant)
                VLogMessage(4) << L"Файл " << path.GetFullPath() << L" содержит нули";
        }
        else
        {
            const bool negate = code == GRADIENT_ROW && direction < 1;
            WriteRow(file, name, code, 0,
                     [&](uint64_t, T* values, uint64_t k)
                     {
                         if (negate)
                             for (uint64_t j = 0; j < k; ++j)
                                 values[j] = -values[j];
                     });
        }
        NoteLongerRow(path, m);
    }

    void ReadGpsStatus()
    {
        VFrameFileReader<uint16_t> file;
        if (!OpenFrameFile(file, folder, L"gpsStatus", n, L"записей", false) || Constant(file, L"gpsStatus", 177))
            return;
        WriteRow(file, L"gpsStatus", 177, 0, [](uint64_t, uint16_t*, uint64_t) {});
    }

    // Whether the file is constant; a failed read counts as not and leaves
    // the row changed and unwritten.
    template <class T> bool Constant(VFrameFileReader<T>& file, const wchar_t* name, int32_t code)
    {
        try
        {
            return file.IsConstant();
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл "
                           << GetRideFileIn(folder, name).GetFullPath() << L": "
                           << ToWide(e.what());
            dataSet.MarkChanged(code);
            return true;
        }
    }

    void ReadLabels()
    {
        LogParameterLoad(L"rfid");
        VMemoryMappedContainer<tmpSpalaIdStructure> labels;
        if (!labels.Open(GetRideFileIn(folder, L"rfid")) || labels.GetCount() == 0)
            return;
        LogParameterLoad(L"wayPassed");
        // The way is searched in its file, a few records read per label:
        // the ride's length of it is never held.
        VRecordFileReader<double> way;
        const VFileName wayPath = GetRideFileIn(folder, L"wayPassed");
        // A way file shorter than the ride drops the labels; after a crash
        // it may hold one flush more, of which the first n records count.
        if (!way.Open(wayPath) || way.GetCount() < n)
            return;
        auto& items = dataSet.rfid.GetItems();
        try
        {
            for (uint64_t k = 0; k < labels.GetCount(); ++k)
            {
                const int64_t j =
                    FindCoordIndex(static_cast<int64_t>(n), static_cast<double>(labels[k].wayPassed),
                                   false, [&](int64_t i) { return way.Get(static_cast<uint64_t>(i)); });
                if (j < 0 || static_cast<uint64_t>(j) >= n)
                    continue;
                items.push_back(VSpalaMarker{order(static_cast<uint64_t>(j)), labels[k].labelCode});
            }
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл " << wayPath.GetFullPath() << L": "
                           << ToWide(e.what());
            items.clear();
            return;
        }
        if (items.empty())
            return;
        std::stable_sort(items.begin(), items.end(),
                         [](const VSpalaMarker& a, const VSpalaMarker& b) { return a.index < b.index; });
        Produced(dataSet.rfid, 18);
    }

    void Counter(const wchar_t* name, int32_t code, bool skipConstant)
    {
        VFrameFileReader<uint32_t> file;
        if (!OpenFrameFile(file, folder, name, n, L"записей", true) ||
            (skipConstant && Constant(file, name, code)))
            return;
        WriteRow(file, name, code, 0, [](uint64_t, uint32_t*, uint64_t) {});
    }

    void ReadSideways()
    {
        ReadFrameFile<int32_t>(folder, L"sideway", n, L"записей", true,
                               [&](VFrameFileReader<int32_t>& file)
                               {
                                   if (file.IsConstant())
                                       return;
                                   for (const VSideway& run : FindSidewayRuns(
                                            n, [&](uint64_t i) { return file.InOrder(i, n, direction); }))
                                       dataSet.sideways.AddItem(run);
                               });
        if (dataSet.sideways.GetCount() > 0)
            Produced(dataSet.sideways, 20);
    }

    // The line's coordinates are the odometer counts that the ride marked
    // its nodes with (channel 2).
    void ZeroLine(const wchar_t* name, VZeroLine& line, int32_t code)
    {
        LogParameterLoad(name);
        const auto pairs = ReadRecordPairs(GetRideFileIn(folder, name));
        if (pairs.empty())
        {
            VLogMessage(4) << name << L" пуст";
            return;
        }
        VZeroLine::VPointSequence points;
        points.reserve(pairs.size());
        for (const auto& [mark, value] : pairs)
            points.push_back({mark, value});
        line = VZeroLine(points);
        dataSet.MarkChanged(code);
    }

    void ReadTapePages()
    {
        LogParameterLoad(L"trackmeasure");
        VDateTime now;
        now.SetCurrentTime();
        for (const VTapePageFile& page : ListTapePages(VFileName(folder, L"graph").GetFullPath()))
        {
            const int32_t kind = GetTapePageKind(page.prefix);
            if (kind == 0)
            {
                VLogMessage(1) << L"Файл " << page.path << L": некорректный префикс типа ленты";
                continue;
            }
            VPicture picture;
            if (!picture.LoadFromFile(page.path, MIME_TYPE_PNG, static_cast<uint32_t>(page.b), page.a,
                                      now, kind))
            {
                VLogMessage(1) << L"Не удалось загрузить изображение из файла " << page.path;
                continue;
            }
            dataSet.trackMeasure.AddItem(picture);
        }
        Produced(dataSet.trackMeasure, 208);
    }

    const std::wstring& folder;
    VDataSet& dataSet;
    uint64_t n;
    int32_t direction;
    VOrder order;
    VHandBits hand;
    std::vector<std::wstring> unconverted;
    std::set<int32_t> provided;
};

// Creates the file under its temporary name; false with the data set's
// error text naming the final path.
bool CreateAt(VDataSet& dataSet, const VFileName& final, const VFileName& temporary)
{
    bool created = false;
    try
    {
        created = dataSet.CreateFile(temporary);
    }
    catch (...)
    {
        created = false;
    }
    if (!created)
        dataSet.message = L"Не удалось создать файл (" + final.GetFullPath() + L")";
    return created;
}

VFileName TemporaryFor(const VFileName& final)
{
    return VFileName(final.GetFolder(), L"." + final.GetName() + L".part");
}
} // namespace

int ParseTapePageName(const std::wstring& fileName, VTapePageFile& page)
{
    const std::wstring stem = fileName.substr(0, fileName.find(L'.'));
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t cut = stem.find(L'_', start);
        parts.push_back(stem.substr(start, cut - start));
        if (cut == std::wstring::npos)
            break;
        start = cut + 1;
    }
    if (parts.size() != 3)
        return 0;
    auto number = [](const std::wstring& text, int32_t& value)
    {
        uint64_t v = 0;
        if (!ParseDecimal<wchar_t>(text, INT32_MAX, v))
            return false;
        value = static_cast<int32_t>(v);
        return true;
    };
    if (!number(parts[1], page.a) || !number(parts[2], page.b))
        return -1;
    page.prefix = parts[0];
    return 1;
}

std::vector<VTapePageFile> ListTapePages(const std::wstring& folder)
{
    std::vector<VTapePageFile> pages;
    std::error_code ec;
    fs::recursive_directory_iterator it(platform::ToNativePath(folder),
                                        fs::directory_options::none, ec),
        end;
    for (; !ec && it != end; it.increment(ec))
    {
        std::error_code sec;
        if (it->is_directory(sec))
            continue;
        VTapePageFile page;
        page.path = platform::FromNativePath(it->path());
        const int parsed = ParseTapePageName(ToWide(it->path().filename().string()), page);
        if (parsed < 0)
            VLogMessage(2) << L"Файл " << page.path
                           << L": номера страницы ленты не являются десятичными числами";
        if (parsed > 0)
            pages.push_back(std::move(page));
    }
    std::sort(pages.begin(), pages.end(),
              [](const VTapePageFile& x, const VTapePageFile& y)
              { return x.prefix != y.prefix ? x.prefix < y.prefix : x.b < y.b; });
    return pages;
}

int32_t GetTapePageKind(const std::wstring& prefix)
{
    if (prefix == L"G")
        return 3;
    if (prefix == L"X")
        return 4;
    if (prefix == L"E")
        return 5;
    return 0;
}

int64_t ChooseRideTime(const uint32_t* values, uint64_t count, int64_t descriptionTime,
                       int64_t fileTime, int64_t now)
{
    VDateTime start;
    start.year = 2000;
    start.month = 1;
    start.day = 1;
    const int64_t t2000 = start.GetTime();
    for (uint64_t k = 0; k < count; ++k)
        if (values[k] > t2000 && values[k] < now)
            return values[k];
    return descriptionTime >= 1 ? descriptionTime : fileTime;
}

std::wstring EscapeJsonText(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
    {
        switch (c)
        {
        case L'"':
            out += L"\\\"";
            break;
        case L'\\':
            out += L"\\\\";
            break;
        case L'\n':
            out += L"\\n";
            break;
        case L'\r':
            out += L"\\r";
            break;
        case L'\t':
            out += L"\\t";
            break;
        default:
            if (c < 0x20)
            {
                wchar_t code[8];
                std::swprintf(code, 8, L"\\u%04x", static_cast<unsigned>(c));
                out += code;
            }
            else
                out += c;
        }
    }
    return out;
}

std::wstring MakeRideFragmentJson(const VRideFragmentInfo& info)
{
    auto metres = [](float m)
    {
        std::wostringstream out;
        out << m;
        return out.str();
    };
    const std::pair<const wchar_t*, std::wstring> pieces[] = {
        {L"{\"system\": \"1\", \"o5f\": \"", info.filePath},
        {L"\"siteid\": \"", info.road.empty() ? std::wstring(L"0") : info.road},
        {L"\"upnom\": \"", info.dirCode},
        {L"\"putnom\": \"", info.way},
        {L"\"beg_km\": \"", std::to_wstring(info.beginKm)},
        {L"\"beg_m\": \"", metres(info.beginM)},
        {L"\"end_km\": \"", std::to_wstring(info.endKm)},
        {L"\"end_m\": \"", metres(info.endM)},
        {L"\"guid\": \"", info.guid},
        {L"\"fragid\": \"", info.fragment},
    };
    std::wstring json;
    for (const auto& [piece, value] : pieces)
    {
        if (!json.empty())
            json += L"\", ";
        json += piece;
        json += EscapeJsonText(value);
    }
    return json + L"\"}";
}

bool WriteFile(uint64_t index, VFileName& file, const std::wstring& targetFolder,
               const std::wstring& fallbackFolder, uint32_t& frameCount, std::wstring& message,
               VNoticeInterface* notices, bool* fileWritten)
{
    return WriteFile(GetRideFolderPath(index), file, targetFolder, fallbackFolder, frameCount,
                     message, notices, fileWritten);
}

bool WriteFile(const std::wstring& rideFolder, VFileName& file, const std::wstring& targetFolder,
               const std::wstring& fallbackFolder, uint32_t& frameCount, std::wstring& message,
               VNoticeInterface* notices, bool* fileWritten)
{
    message.clear();
    if (fileWritten != nullptr)
        *fileWritten = false;
    // The ride has just ended: what it freed goes back to the system before
    // the conversion takes memory of its own, which would otherwise come on
    // top of everything the ride ever held.
    malloc_trim(0);
    const VDetectOptions& options = VSingleton<VDetectOptions>::Instance();

    // The track data, the description and the identifiers.
    VAprinfo aprinfo(1);
    const VFileName aprPath = GetRideFileIn(rideFolder, L"aprInfo");
    if (!aprinfo.LoadFile(aprPath))
        VLogMessage(1) << L"Не удалось прочитать априорную информацию из файла "
                       << aprPath.GetFullPath();

    uint64_t storedIndex = 0;
    int64_t fileTime = 0, descriptionTime = 0;
    std::wstring source, dfxPath, chief, road;
    int32_t dirType = 0, trailType = 0;
    const VFileName descrPath = GetRideFileIn(rideFolder, L"descr");
    if (!descrPath.Exists())
        VLogMessage(2) << L"Отсутствует описание поездки " << descrPath.GetFullPath();
    LoadRideDescription(rideFolder, storedIndex, fileTime, descriptionTime, source, dfxPath,
                        chief, road, dirType, trailType);
    // Every file is read from this folder whatever the description names:
    // another index would convert another ride in place of this one.
    uint64_t folderIndex = 0;
    if (descrPath.Exists() && ParseFolderIndex(rideFolder, folderIndex) &&
        folderIndex != storedIndex)
        VLogMessage(2) << L"Индекс поездки " << storedIndex << L" в описании "
                       << descrPath.GetFullPath() << L" не совпадает с папкой поездки";

    VRtRideId rideId(L"", L"", L"");
    rideId.LoadFromRideFolder(rideFolder);

    const std::wstring fileName = SafeFileName(MakeDataFileName(aprinfo, fileTime)) + L".o5f";
    file = VFileName(targetFolder, fileName);

    int64_t rideTime = descriptionTime;
    {
        VMemoryMappedContainer<uint32_t> times;
        LogParameterLoad(L"rideTime");
        if (times.Open(GetRideFileIn(rideFolder, L"rideTime")))
            rideTime = ChooseRideTime(times.GetData(), times.GetCount(), descriptionTime,
                                      fileTime, std::time(nullptr));
        else
            rideTime = ChooseRideTime(nullptr, 0, descriptionTime, fileTime, std::time(nullptr));
    }

    if (source.empty())
    {
        VMemoryMappedContainer<uint8_t> hardware;
        const bool own = hardware.Open(GetRideFileIn(rideFolder, L"hadrware")) &&
                         hardware.GetCount() > 0 && hardware[0] != 0;
        source = own ? L"сеть (лавеста)" : L"сеть (кордис)";
    }

    // The coordinate: the frame count and the direction.
    auto dataSet = std::make_shared<VDataSet>();
    VFrameFileReader<double> abs;
    LogParameterLoad(L"absCoord");
    if (!abs.Open(GetRideFileIn(rideFolder, L"absCoord")) || abs.GetCount() == 0)
    {
        message = NO_ABS_COORD;
        VLogMessage(1) << message;
        return false;
    }
    const VRideFileLengths lengths = MeasureRideFiles(rideFolder, abs.GetCount());
    const uint64_t n = lengths.common;
    if (!lengths.shorter.empty())
        VLogMessage(1) << L"Файлы поездки " << rideFolder << L" разной длины: в файл перенесены "
                       << n << L" кадров из " << lengths.longest;
    frameCount = static_cast<uint32_t>(n);
    int32_t direction = 1;
    std::wstring stretch;
    double lo = 0, hi = 0;
    // The coordinate is read through a buffer into its row: mapped whole it
    // would count twice while it is copied.
    try
    {
        const double x0 = abs.InOrder(0, n, 1);
        const double x1 = abs.InOrder(n - 1, n, 1);
        direction = x0 < x1 ? 1 : -1;
        stretch = aprinfo.GetStationSpan(x0, x1);
        lo = std::min(x0, x1);
        hi = std::max(x0, x1);
        dataSet->absCoord.Create(0, 0, 0.0);
        std::vector<double>& values = dataSet->absCoord.GetValues();
        values.reserve(n);
        abs.ForEachPiece(n, direction,
                         [&](uint64_t, const double* piece, uint64_t k)
                         {
                             values.insert(values.end(), piece, piece + k);
                             return true;
                         });
        dataSet->absCoord.GetCorrupt()->Reset(n);
    }
    catch (const VRecordReadError& e)
    {
        message = L"Не удалось прочитать файл " +
                  GetRideFileIn(rideFolder, L"absCoord").GetFullPath() + L": " + ToWide(e.what());
        VLogMessage(1) << message;
        return false;
    }
    dataSet->MarkChanged(4);

    VRideReader reader(rideFolder, *dataSet, n, direction);
    const std::vector<std::wstring> unconverted = reader.Read();
    dataSet->provideRow = [&reader](int32_t type) { reader.Provide(type); };

    dataSet->aprinfo = aprinfo;
    dataSet->MarkChanged(1);

    dataSet->AddHistory(-1, FormatText(L"Файл создан %1% программой Лавеста версии %2%",
                                       NowText(), GetVersionString()));
    if (options.GetOption(L"SAVE_CORRECTED_COORDINATE")->Is(L"Да"))
        dataSet->AddHistory(L"В файл сохранена скорректированная координата");
    dataSet->MarkChanged(21);

    // The text of the option file as it is written, with CR LF line ends.
    dataSet->optionsText.SetText(Utf8ToWide(ToCrLf(options.GetText())));
    dataSet->MarkChanged(9);

    if (rideTime < 1)
        rideTime = fileTime;

    // The file: created under a temporary name, in the fallback folder when
    // the target folder refuses it.
    VFileName temporary = TemporaryFor(file);
    if (!CreateAt(*dataSet, file, temporary))
    {
        if (notices != nullptr)
            notices->Notify(VNoticeKind::Warning, L"Предупреждение",
                            dataSet->message + L"\nФайл будет сохранен в папку " + fallbackFolder);
        VLogMessage(1) << dataSet->message;
        file = VFileName(fallbackFolder, fileName);
        temporary = TemporaryFor(file);
        if (!CreateAt(*dataSet, file, temporary))
        {
            if (notices != nullptr)
                notices->Notify(VNoticeKind::Error, L"Ошибка", dataSet->message);
            VLogMessage(1) << dataSet->message;
            return false;
        }
    }

    // The header and the file information.
    const VWayCoord begin = aprinfo.GetRealCoord(lo);
    const VWayCoord end = aprinfo.GetRealCoord(hi);
    dataSet->SetRideDate(VDateTime(rideTime));
    dataSet->SetWayCoordRange(VWaySection(begin, end));
    dataSet->SetRoadCode(aprinfo.GetRoadCode((lo + hi) / 2));
    dataSet->SetMoveDirection(static_cast<int8_t>(direction));
    dataSet->SetVps(Option(options, L"VPS"));
    dataSet->SetSource(source);
    dataSet->SetDirType(static_cast<int8_t>(dirType));
    dataSet->SetTrailType(static_cast<int8_t>(trailType));
    dataSet->SetWayInfo(aprinfo.dirCode, aprinfo.wayName, aprinfo.dirName, stretch);

    std::wstring accompanied;
    if (chief.empty())
    {
        chief = Option(options, L"CHIEF");
        accompanied = Option(options, L"ACCOMPANIED");
    }
    dataSet->SetCarInfo(Option(options, L"VPS"), Option(options, L"VPS_NUMBER"),
                        Option(options, L"VPS_FORSAT"), Option(options, L"VPS_VENDOR"),
                        Option(options, L"VPS_MODEL"), chief, accompanied);
    if (!dfxPath.empty())
        dataSet->SetDfxPath(dfxPath);
    dataSet->SetProgVersion();
    dataSet->SetIds(rideId.machineId, rideId.fragmentId, rideId.guid);

    std::wstring startText;
    reader.LookAt({58, 59, 52, 53}, [&] { dataSet->CheckStartGeoPosition(startText); });
    VLogMessage(3) << startText;
    dataSet->AddHistory(startText);

    // The first save: its answer is the conversion's; the file takes its
    // name only once it holds everything.
    bool saved = false;
    try
    {
        saved = dataSet->Save(L"");
    }
    catch (const VException& e)
    {
        if (dataSet->message.empty())
            dataSet->message = e.GetText();
        saved = false;
    }
    catch (const std::exception& e)
    {
        if (dataSet->message.empty())
            dataSet->message = ToWide(e.what());
        saved = false;
    }
    if (saved)
    {
        std::error_code ec;
        fs::rename(platform::ToNativePath(temporary.GetFullPath()),
                   platform::ToNativePath(file.GetFullPath()), ec);
        if (ec)
        {
            dataSet->message = L"Не удалось переименовать файл " + temporary.GetFullPath() +
                               L" в " + file.GetFullPath() + L": " + ToWide(ec.message());
            saved = false;
        }
    }
    if (!saved)
    {
        dataSet->file.Close();
        RemovePath(temporary.GetFullPath());
        message = dataSet->message;
        VLogMessage(1) << message;
        return false;
    }
    if (fileWritten != nullptr)
        *fileWritten = true;
    message = dataSet->message;
    if (!message.empty())
        VLogMessage(1) << message;

    VRideFragmentInfo info;
    info.filePath = file.GetFullPath();
    info.road = road;
    info.dirCode = aprinfo.dirCode;
    info.way = aprinfo.wayName;
    info.beginKm = begin.km;
    info.beginM = begin.m;
    info.endKm = end.km;
    info.endM = end.m;
    info.guid = rideId.guid;
    info.fragment = rideId.fragmentId;
    message = MakeRideFragmentJson(info);

    // Curve marks and the second save, into the file under its final name.
    // Its failure leaves the file as the first save wrote it. The marking
    // reads rows of its own: what the first save freed (the overstep list's
    // tree, the rows) goes back to the system first, so that the two add up
    // no more than the larger of them. Only the lists are saved: what a
    // window computes from them for display (the plan, the level deviation)
    // is left out, which spares as many whole-ride rows again.
    malloc_trim(0);
    try
    {
        dataSet->file.Close();
        dataSet->fileName = file;
        dataSet->OpenFile(file, 1);
        if (options.GetOption(L"SAVE_CURVE_MARKS")->Is(L"Да"))
        {
            dataSet->MarkCurvesByZeroLines(nullptr, 22, false);
            if (dataSet->curveMarks.GetCount() > 0)
                dataSet->MarkChanged(22);
            else
                VLogMessage(2) << L"Отсутствуют кривые для записи в файл";
            if (options.GetOption(L"SAVE_MODEL_CURVES")->Is(L"Да"))
            {
                dataSet->CopyCurves(23, false);
                if (dataSet->modelCurves.GetCount() > 0)
                    dataSet->MarkChanged(23);
                else
                    VLogMessage(2) << L"Отсутствуют модельные кривые для записи в файл";
            }
        }
        if (!dataSet->Save(L""))
            VLogMessage(1) << L"Повторная запись файла " << file.GetFullPath()
                           << L" не удалась: " << dataSet->message;
    }
    catch (const VException& e)
    {
        VLogMessage(1) << L"Повторная запись файла " << file.GetFullPath()
                       << L" не удалась: " << dataSet->message << L" " << e.GetText();
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << L"Повторная запись файла " << file.GetFullPath()
                       << L" не удалась: " << dataSet->message << L" " << ToWide(e.what());
    }

    if (!lengths.shorter.empty())
    {
        message = ShortFilesText(file.GetFullPath(), lengths);
        VLogMessage(1) << message;
        return false;
    }
    if (!unconverted.empty())
    {
        std::wstring text = L"Не все данные поездки перенесены в файл " + file.GetFullPath() + L":";
        for (const std::wstring& path : unconverted)
            text += L" " + path;
        message = text;
        return false;
    }
    return true;
}
