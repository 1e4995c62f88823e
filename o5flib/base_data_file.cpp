#include "o5flib/base_data_file.h"

#include "baselib/exception.h"
#include "baselib/log.h"

#include <algorithm>

const char BLOCK_MARKER[8] = {'D', 'A', 'T', 'A', 'B', 'L', 'K', 0};

namespace
{
const wchar_t* const ADD_FAILED = L"Не удалось добавить блок данных";
const wchar_t* const LOAD_FAILED = L"Не удалось загрузить блок данных";
// A block being appended piece by piece lies beyond the file's end and
// would be cut or overwritten by any other change of the file.
const wchar_t* const BLOCK_BEING_APPENDED = L"В файл записывается другой блок данных";

// Data length of a header for the record-size check: the unpacked length of
// a packed block, the stored length otherwise.
uint64_t DataLength(const uint8_t* header)
{
    if (GetHeaderU32(header, BH_FLAGS) & BLOCK_FLAG_PACKED)
        return GetHeaderU32(header, BH_UNPACKED_LENGTH);
    return GetHeaderU32(header, BH_STORED_LENGTH);
}

// Faulty headers are logged in full up to this many; a damaged or crafted
// file can hold a marker every few bytes, and the rest is only counted.
constexpr uint64_t LOGGED_HEADER_FAULTS = 4;

// Bytes searched for a marker at a time.
constexpr uint64_t MARKER_SCAN_WINDOW = 4096;

// The faults met while the directory is built and what was said of them.
struct VHeaderFaults
{
    uint64_t reported = 0;
    uint64_t unreported = 0;
    uint64_t refused = 0;

    void Log(int level, int32_t type, const std::wstring& second)
    {
        if (reported == LOGGED_HEADER_FAULTS)
        {
            ++unreported;
            return;
        }
        ++reported;
        VLogMessage(level) << L"Некорректные данные заголовка блока данных для типа данных "
                           << type;
        VLogMessage(level) << second;
    }

    void LogSummary() const
    {
        if (refused != 0)
            VLogMessage(1) << L"Отклонено ложных заголовков блоков данных: " << refused;
        if (unreported != 0)
            VLogMessage(1) << L"Еще некорректных заголовков блоков данных: " << unreported;
    }
};

// Compares the space a block really has (up to the next header or the end of
// the file) with its stored length.
void CheckBlockSpace(VHeaderFaults& faults, const VBlockEntry& entry, uint64_t nextPosition)
{
    uint64_t space = nextPosition - entry.position - BLOCK_HEADER_SIZE;
    uint64_t stored = entry.GetStoredLength();
    int32_t type = static_cast<int32_t>(entry.GetType());
    if (space < stored)
        faults.Log(1, type,
                   L"Фактический размер блока данных " + std::to_wstring(space) +
                       L" меньше указанного в заголовке блока " + std::to_wstring(stored));
    else if (space > stored)
        faults.Log(2, type,
                   L"Фактический размер блока данных " + std::to_wstring(space) +
                       L" не соответствует указанному в заголовке блока " +
                       std::to_wstring(stored));
}
} // namespace

VBaseDataFile::~VBaseDataFile()
{
    Close();
}

void VBaseDataFile::Open(const std::wstring& name, int mode)
{
    Close();
    if (!file.Open(name, mode))
        V_THROW_SIMPLE(L"Не удалось открыть файл", name);
    const wchar_t* failure = nullptr;
    if (mode == 3)
    {
        if (!file.SetFileSize(O5F_FILE_HEADER_SIZE) || !MapHeader())
            failure = L"Не удалось инициализировать заголовок файла";
        else
        {
            std::memcpy(magic, "O5F", 4);
            SetHeaderU32(headerView, 4, 3);
            SetHeaderU32(headerView, 8, 64);
            SetHeaderU32(headerView, 12, 1);
            SetHeaderU32(headerView, 16, 1);
            SetHeaderU32(headerView, 28, static_cast<uint32_t>(O5F_HEADER_RECORD_SIZE));
        }
    }
    else if (file.GetFileSize() >= O5F_MAX_FILE_SIZE)
    {
        // No writer makes a file this long, and readers hold its offsets in
        // 32 bits: refused before its blocks are looked for.
        VLogMessage(1) << L"Размер файла " << file.GetFileSize() << L" больше допустимого "
                       << O5F_MAX_FILE_SIZE - 1;
        failure = L"Не удалось прочитать блоки данных";
    }
    else if (!MapHeader())
        failure = L"Не удалось прочитать заголовок файла";
    else if (!InitBlockList())
        failure = L"Не удалось прочитать блоки данных";
    else if (!CheckType())
        failure = L"Неверный тип файла";
    if (failure)
    {
        UnmapHeader();
        directory.clear();
        file.Close();
        V_THROW_SIMPLE(failure, name);
    }
    isOpen = true;
    fileName = name;
}

void VBaseDataFile::Close()
{
    AbandonBlock();
    UnmapHeader();
    directory.clear();
    file.Close();
    isOpen = false;
}

bool VBaseDataFile::MapHeader()
{
    if (!file.IsOpen() || file.GetFileSize() < O5F_FILE_HEADER_SIZE || !file.Data())
        return false;
    headerView = file.Data();
    magic = headerView;
    headerRecord = headerView + O5F_HEADER_RECORD_OFFSET;
    return true;
}

void VBaseDataFile::UnmapHeader()
{
    headerView = magic = headerRecord = nullptr;
}

const VBlockEntry& VBaseDataFile::GetEntry(uint64_t index) const
{
    if (index >= directory.size())
        ThrowOutOfBounds(__FILE__, __LINE__);
    return directory[index];
}

// Builds the directory. A header whose stored length leads exactly to the
// next marker (or to the end of the file) is trusted and its data jumped
// over, so marker bytes inside data are never taken for a header. After any
// other header every byte position is examined, so that files written with
// wrong lengths read as they always did.
//
// Marker bytes alone make no header: every writer puts the header length 128
// in front, and a header never begins inside the one before it. Markers
// that fail either test are refused and only counted, so that a file full
// of markers opens in time proportional to its size with a log of a few
// lines.
bool VBaseDataFile::InitBlockList()
{
    directory.clear();
    const uint8_t* data = file.Data();
    const uint64_t size = file.GetFileSize();
    auto isHeaderAt = [&](uint64_t q)
    {
        return q + BLOCK_HEADER_SIZE <= size &&
               std::memcmp(data + q + BH_MARKER, BLOCK_MARKER, 7) == 0;
    };
    // The extent of data the file system keeps that the search is in: the
    // holes of a sparse file hold zeros, never a marker, and are passed over
    // without a page of them being read.
    uint64_t dataStart = 0;
    uint64_t dataEnd = 0;
    auto skipHoles = [&](uint64_t at) -> uint64_t
    {
        if (at >= dataStart && at < dataEnd)
            return at;
        file.FindData(at, dataStart, dataEnd);
        return std::max(at, dataStart);
    };
    // The first header at or after "from", or the file size when none. The
    // search runs through short windows, so that a marker found near the
    // start costs only the bytes before it (a checked build examines the
    // whole range handed to the search).
    auto scanFrom = [&](uint64_t from) -> uint64_t
    {
        for (uint64_t start = skipHoles(from + BH_MARKER); start + 7 <= size;
             start = skipHoles(start + MARKER_SCAN_WINDOW))
        {
            const uint64_t end = std::min(size, start + MARKER_SCAN_WINDOW + 6);
            const void* hit = memmem(data + start, end - start, BLOCK_MARKER, 7);
            if (!hit)
                continue;
            uint64_t q = static_cast<const uint8_t*>(hit) - data - BH_MARKER;
            return q + BLOCK_HEADER_SIZE <= size ? q : size;
        }
        return size;
    };

    VHeaderFaults faults;
    uint64_t p = scanFrom(O5F_FILE_HEADER_SIZE);
    while (p < size)
    {
        const uint8_t* h = data + p;
        if (GetHeaderU32(h, BH_HEADER_LENGTH) != BLOCK_HEADER_SIZE ||
            (!directory.empty() && p < directory.back().position + BLOCK_HEADER_SIZE))
        {
            ++faults.refused;
            p = scanFrom(p + 1);
            continue;
        }
        VBlockEntry entry;
        entry.position = p;
        std::memcpy(entry.headerCopy.data(), h, BLOCK_HEADER_SIZE);
        if (!directory.empty())
            CheckBlockSpace(faults, directory.back(), p);
        uint64_t n = DataLength(h);
        uint64_t recordSize = GetHeaderU32(h, BH_RECORD_SIZE);
        uint64_t recordCount = GetHeaderU32(h, BH_RECORD_COUNT);
        if (recordSize != 0 && recordCount != 0 && n != recordSize * recordCount)
        {
            faults.Log(1, static_cast<int32_t>(entry.GetType()),
                       L"Размер данных " + std::to_wstring(n) + L" != размер записи " +
                           std::to_wstring(recordSize) + L" * число записей " +
                           std::to_wstring(recordCount));
        }
        directory.push_back(entry);

        uint64_t next = p + BLOCK_HEADER_SIZE + entry.GetStoredLength();
        if (next == size)
            p = size;
        else if (isHeaderAt(next))
            p = next;
        else
            p = scanFrom(p + 1);
    }
    if (!directory.empty())
        CheckBlockSpace(faults, directory.back(), size);
    faults.LogSummary();
    return true;
}

int64_t VBaseDataFile::FindBlock(int32_t type, int32_t occurrence)
{
    if (occurrence < 0)
        return -1;
    for (uint64_t i = 0; i < directory.size(); ++i)
    {
        if (static_cast<int32_t>(directory[i].GetType()) == type && occurrence-- == 0)
            return static_cast<int64_t>(i);
    }
    return -1;
}

VBlockEntry* VBaseDataFile::LoadBlock(uint64_t index)
{
    if (index >= directory.size())
        V_THROW_SIMPLE(L"Блок не найден в файле", L"");
    VBlockEntry& entry = directory[index];
    entry.view = entry.header = entry.data = nullptr;
    uint8_t* data = file.Data();
    const uint64_t size = file.GetFileSize();
    if (!data || entry.position + BLOCK_HEADER_SIZE > size)
        V_THROW_SIMPLE(LOAD_FAILED, L"");
    uint8_t* header = data + entry.position;
    if (std::memcmp(header + BH_MARKER, BLOCK_MARKER, 8) != 0)
        V_THROW_SIMPLE(LOAD_FAILED, L"");
    uint64_t stored = GetHeaderU32(header, BH_STORED_LENGTH);
    if (entry.position + BLOCK_HEADER_SIZE + stored > size)
        V_THROW_SIMPLE(LOAD_FAILED, L"");
    entry.view = data;
    entry.header = header;
    entry.data = header + BLOCK_HEADER_SIZE;
    return &entry;
}

void VBaseDataFile::UnloadBlock(uint64_t index)
{
    if (index >= directory.size())
        return;
    VBlockEntry& entry = directory[index];
    if (entry.view)
        ReleaseBlockPages(index);
    entry.view = entry.header = entry.data = nullptr;
}

void VBaseDataFile::ReleaseBlockPages(uint64_t index)
{
    if (index >= directory.size())
        return;
    const VBlockEntry& entry = directory[index];
    file.ReleasePages(entry.position, BLOCK_HEADER_SIZE + entry.GetStoredLength());
}

void VBaseDataFile::UnloadAll()
{
    for (uint64_t i = 0; i < directory.size(); ++i)
        UnloadBlock(i);
}

bool VBaseDataFile::AppendBlock(const uint8_t* header, const uint8_t* data)
{
    return InsertBlock(header, data, GetBlockCount());
}

bool VBaseDataFile::InsertBlock(const uint8_t* header, const uint8_t* data, uint64_t index)
{
    DoInsertBlock(header, data, index);
    return true;
}

void VBaseDataFile::DoInsertBlock(const uint8_t* header, const uint8_t* data, uint64_t index,
                                  const VCompleteHeader& completeHeader)
{
    if (!header || !data)
        ThrowNullPointer(__FILE__, __LINE__);
    if (appending)
        V_THROW_SIMPLE(ADD_FAILED, BLOCK_BEING_APPENDED);
    if (!isOpen || GetHeaderU32(header, BH_HEADER_LENGTH) != BLOCK_HEADER_SIZE ||
        std::memcmp(header + BH_MARKER, BLOCK_MARKER, 8) != 0)
        V_THROW_SIMPLE(ADD_FAILED, L"");
    const uint64_t stored = GetHeaderU32(header, BH_STORED_LENGTH);
    const uint64_t length = BLOCK_HEADER_SIZE + stored;
    const uint64_t oldSize = file.GetFileSize();
    if (oldSize + length >= O5F_MAX_FILE_SIZE)
        V_THROW_SIMPLE(ADD_FAILED, L"");
    const bool append = index >= directory.size();
    if (append)
        index = directory.size();
    const uint64_t target = append ? oldSize : directory[index].position;

    // The header written (and listed) is a copy that completeHeader fills
    // in: on an append once the data are in the file, so that it can wait
    // for what was computed meanwhile; before anything changes otherwise.
    std::array<uint8_t, BLOCK_HEADER_SIZE> finalHeader;
    std::memcpy(finalHeader.data(), header, BLOCK_HEADER_SIZE);
    std::function<bool()> complete;
    if (completeHeader)
        complete = [&] { return completeHeader(finalHeader.data()); };
    if (!append && complete && !complete())
        V_THROW_SIMPLE(ADD_FAILED, L"");

    UnloadAll();
    UnmapHeader();
    bool ok;
    if (append)
        ok = file.Append(finalHeader.data(), BLOCK_HEADER_SIZE, data, stored, complete);
    else
        ok = file.InsertPart(target, length) &&
             file.Write(target, finalHeader.data(), BLOCK_HEADER_SIZE) &&
             file.Write(target + BLOCK_HEADER_SIZE, data, stored);
    if (!MapHeader() || !ok)
        V_THROW_SIMPLE(ADD_FAILED, file.GetLastErrorText());

    for (uint64_t i = index; i < directory.size(); ++i)
        directory[i].position += length;
    VBlockEntry entry;
    entry.position = target;
    entry.headerCopy = finalHeader;
    directory.insert(directory.begin() + static_cast<std::ptrdiff_t>(index), entry);
}

bool VBaseDataFile::ReplaceBlock(const uint8_t* header, const uint8_t* data,
                                 const VCompleteHeader& completeHeader)
{
    if (!header)
        ThrowNullPointer(__FILE__, __LINE__);
    const int32_t type = static_cast<int32_t>(GetHeaderU32(header, BH_TYPE));
    DoInsertBlock(header, data, GetBlockCount(), completeHeader);
    // Older blocks of the type, from the last to the first; the new block is
    // the last one of the file.
    for (uint64_t i = GetBlockCount() - 1; i-- > 0;)
    {
        if (static_cast<int32_t>(directory[i].GetType()) == type)
            DeleteBlock(i);
    }
    return true;
}

void VBaseDataFile::BeginBlock()
{
    AbandonBlock();
    if (!isOpen || file.GetMode() == 1)
        V_THROW_SIMPLE(ADD_FAILED, L"");
    appending = true;
    appended = 0;
}

void VBaseDataFile::AddBlockData(const uint8_t* data, uint64_t length)
{
    if (!appending || (!data && length != 0))
        V_THROW_SIMPLE(ADD_FAILED, L"");
    if (file.GetFileSize() + BLOCK_HEADER_SIZE + appended + length >= O5F_MAX_FILE_SIZE ||
        !file.WriteBeyondEnd(BLOCK_HEADER_SIZE + appended, data, length))
    {
        const std::wstring error = file.GetLastErrorText();
        AbandonBlock();
        V_THROW_SIMPLE(ADD_FAILED, error);
    }
    appended += length;
}

void VBaseDataFile::FinishBlock(const uint8_t* header)
{
    if (!header)
        ThrowNullPointer(__FILE__, __LINE__);
    if (!appending || GetHeaderU32(header, BH_HEADER_LENGTH) != BLOCK_HEADER_SIZE ||
        std::memcmp(header + BH_MARKER, BLOCK_MARKER, 8) != 0 ||
        GetHeaderU32(header, BH_STORED_LENGTH) != appended)
    {
        AbandonBlock();
        V_THROW_SIMPLE(ADD_FAILED, L"");
    }
    const uint64_t position = file.GetFileSize();
    UnloadAll();
    UnmapHeader();
    const bool ok = file.WriteBeyondEnd(0, header, BLOCK_HEADER_SIZE) &&
                    file.Extend(BLOCK_HEADER_SIZE + appended);
    const std::wstring error = ok ? std::wstring() : file.GetLastErrorText();
    if (!ok)
        AbandonBlock();
    appending = false;
    if (!MapHeader() || !ok)
        V_THROW_SIMPLE(ADD_FAILED, error);
    VBlockEntry entry;
    entry.position = position;
    std::memcpy(entry.headerCopy.data(), header, BLOCK_HEADER_SIZE);
    directory.push_back(entry);
    const int32_t type = static_cast<int32_t>(GetHeaderU32(header, BH_TYPE));
    for (uint64_t i = GetBlockCount() - 1; i-- > 0;)
    {
        if (static_cast<int32_t>(directory[i].GetType()) == type)
            DeleteBlock(i);
    }
}

void VBaseDataFile::AbandonBlock()
{
    if (!appending)
        return;
    appending = false;
    appended = 0;
    file.DropBeyondEnd();
}

void VBaseDataFile::DeleteBlock(uint64_t index)
{
    if (appending)
        V_THROW_SIMPLE(L"Не удалось удалить блок данных", BLOCK_BEING_APPENDED);
    if (index >= directory.size())
        return;
    const uint64_t start = directory[index].position;
    const uint64_t end =
        index + 1 < directory.size() ? directory[index + 1].position : file.GetFileSize();
    UnloadAll();
    UnmapHeader();
    bool ok = file.DeleteBlock(start, end);
    if (!MapHeader())
        V_THROW_SIMPLE(L"Не удалось удалить блок данных (map headers)", L"");
    if (!ok)
        V_THROW_SIMPLE(L"Не удалось удалить блок данных (delete part)", L"");
    const uint64_t length = end - start;
    directory.erase(directory.begin() + static_cast<std::ptrdiff_t>(index));
    for (uint64_t i = index; i < directory.size(); ++i)
        directory[i].position -= length;
}
