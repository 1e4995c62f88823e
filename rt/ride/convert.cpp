#include "rt/ride/convert.h"

#include "rt/ride/description.h"
#include "rt/ride/file_check.h"
#include "rt/ride/folders.h"
#include "rt/ride/id.h"
#include "rt/ride/ride_reader.h"
#include "rt/ride/store.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/version.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/header_fields.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/options.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const wchar_t* const NO_ABS_COORD = L"Отсутствует абсолютная координата. Файл не может быть сохранён";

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

// Why a file cannot be written into the folder, as far as the folder
// tells: ": папка ... не существует", ": нет прав на запись в папку ...",
// ": нет места на диске (...)"; empty when none of those.
std::wstring FolderTrouble(const std::wstring& folder)
{
    const fs::path native = platform::ToNativePath(folder);
    std::error_code ec;
    if (!fs::is_directory(native, ec))
        return L": папка " + folder + L" не существует";
    if (::access(native.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        return L": нет прав на запись в папку " + folder;
    const fs::space_info space = fs::space(native, ec);
    // Less than a few megabytes is no room for a file of a ride.
    if (!ec && space.available < 4u * 1024 * 1024)
        return L": нет места на диске (в папке " + folder + L" свободно " +
               std::to_wstring(space.available / 1024) + L" КБ)";
    return {};
}

bool RemovePath(const std::wstring& path)
{
    std::error_code ec;
    return fs::remove(platform::ToNativePath(path), ec);
}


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
    reader.Read();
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
            // The caller tells the operator: the answer names the cause.
            message = dataSet->message + FolderTrouble(fallbackFolder);
            VLogMessage(1) << message;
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
        // A file of that name (another ride, or an earlier conversion of
        // this one) is never replaced: the next free name is taken.
        std::error_code ec;
        const fs::path wanted = platform::ToNativePath(file.GetFullPath());
        const std::optional<fs::path> taken = platform::RenameToFreeName(
            platform::ToNativePath(temporary.GetFullPath()),
            [&wanted](uint64_t k)
            {
                if (k == 0)
                    return wanted;
                fs::path name = wanted;
                name.replace_extension("." + std::to_string(k) + wanted.extension().string());
                return name;
            },
            ec);
        if (!taken)
        {
            dataSet->message = L"Не удалось переименовать файл " + temporary.GetFullPath() +
                               L" в " + file.GetFullPath() + L": " + ToWide(ec.message());
            saved = false;
        }
        else if (*taken != wanted)
        {
            VLogMessage(2) << L"Файл " << file.GetFullPath() << L" уже существует; файл поездки "
                           << L"записан под именем " << platform::FromNativePath(*taken);
            file = VFileName(platform::FromNativePath(*taken));
        }
    }
    if (!saved)
    {
        dataSet->file.Close();
        RemovePath(temporary.GetFullPath());
        message = dataSet->message + FolderTrouble(file.GetFolder());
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

    // The raw folder may go only once the file is on the disk and reads
    // back as what the folder holds.
    dataSet->file.Close();
    std::wstring disagreement;
    const bool agrees =
        CheckRideFile(file.GetFullPath(), rideFolder, n, reader.GetWrittenRows(), disagreement);
    if (!agrees)
        VLogMessage(1) << disagreement;
    if (!lengths.shorter.empty())
    {
        message = ShortFilesText(file.GetFullPath(), lengths) +
                  (agrees ? L"" : L". " + disagreement);
        VLogMessage(1) << message;
        return false;
    }
    if (!agrees)
    {
        message = disagreement;
        return false;
    }
    return true;
}
