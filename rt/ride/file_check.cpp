/*
 * Compares a finished measurement file with the raw ride folder it was made from. CheckRideFile
 * first forces the file to disk, then opens it as a data set and goes through frame count,
 * coordinates, parameter rows and overstep list. Disagreements are gathered as texts and joined
 * into one message, while a failed sync or open returns at once because nothing further can be
 * compared. An empty list of faults is the only way to true.
 */
#include "rt/ride/file_check.h"

#include "rt/ride/ride_reader.h"
#include "rt/ride/store.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/platform/file_system.h"
#include "baselib/text.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace
{
// "<what> <got> вместо <wanted>"
std::wstring Disagreement(const std::wstring& what, uint64_t got, uint64_t wanted)
{
    return what + L" " + std::to_wstring(got) + L" вместо " + std::to_wstring(wanted);
}

// The file's coordinates against the folder's "absCoord": the same values,
// in the file by increasing coordinate.
bool SameCoordinates(const std::vector<double>& read, const std::wstring& folder, uint64_t frames)
{
    VFrameFileReader<double> raw;
    // The raw file may hold more than `frames` values, but not fewer. The size test keeps
    // read[first + j] in range, and the zero test keeps frames - 1 below from wrapping.
    if (!raw.Open(GetRideFileIn(folder, L"absCoord")) || raw.GetCount() < frames ||
        read.size() != frames || frames == 0)
        return false;
    // The end values tell which way the ride ran: raw values 300, 200, 100 give -1 and are walked
    // as 100, 200, 300, the order of the measurement file.
    const int32_t direction = raw.InOrder(0, frames, 1) <= raw.InOrder(frames - 1, frames, 1) ? 1 : -1;
    bool same = true;
    raw.ForEachPiece(frames, direction,
                     [&](uint64_t first, const double* values, uint64_t k)
                     {
                         // Testing `same` in the loop condition stops at the first difference, so
                         // a later match cannot overwrite it. The values are compared exactly,
                         // without tolerance.
                         for (uint64_t j = 0; j < k && same; ++j)
                             same = values[j] == read[first + j];
                         return same;
                     });
    return same;
}

// Whole records of the folder's "oversteps"; 0 without the file.
uint64_t CountOverstepRecords(const std::wstring& folder)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(
        platform::ToNativePath(GetRideFileIn(folder, L"oversteps").GetFullPath()), ec);
    // Integer division drops an incomplete last record. Any error in getting the size counts as no
    // records.
    return ec ? 0 : static_cast<uint64_t>(size) / RIDE_OVERSTEP_RECORD_SIZE;
}

std::wstring JoinFaults(const std::vector<std::wstring>& faults)
{
    std::wstring text;
    for (const std::wstring& fault : faults)
        text += (text.empty() ? L"" : L"; ") + fault;
    return text;
}
} // namespace

bool CheckRideFile(const std::wstring& file, const std::wstring& rideFolder, uint64_t frames,
                   const std::vector<int32_t>& rows, std::wstring& why)
{
    why.clear();
    const std::wstring head = L"Файл " + file + L" не совпадает с исходными данными поездки: ";
    // Durable first: a power cut after the folder went must find the file.
    const std::filesystem::path native = platform::ToNativePath(file);
    // The parent folder is synced too, because the file's name is an entry of that folder and not
    // part of the file's own data.
    if (!platform::SyncPath(native) || !platform::SyncPath(native.parent_path()))
    {
        why = L"Файл " + file + L" не записан на диск: " +
              ToWide(std::error_code(errno, std::generic_category()).message());
        return false;
    }
    std::vector<std::wstring> faults;
    try
    {
        auto dataSet = std::make_shared<VDataSet>();
        if (!dataSet->OpenFile(VFileName(file), 1))
        {
            why = L"Файл " + file + L" не читается" +
                  (dataSet->message.empty() ? L"" : L": " + dataSet->message);
            return false;
        }
        const uint64_t read = dataSet->GetFrameCount();
        // Coordinates are compared only when the counts agree; otherwise one wrong count would be
        // reported as two faults.
        if (read != frames)
            faults.push_back(Disagreement(L"кадров", read, frames));
        else if (!SameCoordinates(dataSet->absCoord.GetValues(), rideFolder, frames))
            faults.push_back(L"координаты кадров не те, что записаны в поездке");
        for (int32_t code : rows)
        {
            const std::wstring name = L"параметр «" + GetDataTypeName(code) + L"»";
            const int64_t block = dataSet->file.FindBlock(GetDataTypeBlockType(code));
            if (block < 0)
            {
                faults.push_back(name + L" отсутствует");
                continue;
            }
            // The count comes from the block's header, so a row of the wrong length is reported
            // without being loaded.
            const uint64_t records = GetHeaderU32(
                dataSet->file.GetEntry(static_cast<uint64_t>(block)).headerCopy.data(),
                BH_RECORD_COUNT);
            if (records != frames)
                faults.push_back(name + L": " + Disagreement(L"записей", records, frames));
            else if (!dataSet->Load(code))
                faults.push_back(name + L" не читается" +
                                 (dataSet->message.empty() ? L"" : L" (" + dataSet->message + L")"));
            // Unloading after each row keeps the rows of a long ride from piling up in memory.
            dataSet->Unload(code);
        }
        const uint64_t recorded = CountOverstepRecords(rideFolder);
        // No records in the folder and no block in the file count as agreement. If either side has
        // something, the block must load and match, so an existing block with an empty folder list
        // must hold zero oversteps.
        if (recorded != 0 || dataSet->HasBlock(13))
        {
            if (!dataSet->Load(13))
                faults.push_back(L"список отступлений не читается" +
                                 (dataSet->message.empty() ? L"" : L" (" + dataSet->message + L")"));
            else if (dataSet->ovrs3.GetCount() != recorded)
                faults.push_back(Disagreement(L"отступлений", dataSet->ovrs3.GetCount(), recorded));
            dataSet->Unload(13);
        }
    }
    catch (const VException& e)
    {
        // A throw while reading becomes one more fault beside those already gathered, so the
        // caller gets false with a text and keeps the raw folder.
        faults.push_back(L"файл не читается: " + e.GetText());
    }
    catch (const std::exception& e)
    {
        faults.push_back(L"файл не читается: " + ToWide(e.what()));
    }
    if (faults.empty())
        return true;
    why = head + JoinFaults(faults);
    return false;
}
