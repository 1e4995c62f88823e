#include "rt/ride/parameter_writer.h"

#include "rt/ride/store.h"

#include "baselib/text.h"

#include <algorithm>
#include <system_error>

std::wstring MakeStoreFailureText(const std::vector<std::wstring>& paths)
{
    std::wstring text = L"Не удалось записать данные поездки:";
    for (const std::wstring& path : paths)
        text += L"\n" + path;
    return text;
}

std::wstring MakeNoRoomText(const std::wstring& folder, const std::wstring& error,
                            uint64_t frame)
{
    return L"Нет места на диске (" + error + L"): поездка не записывается с кадра " +
           std::to_wstring(frame) + L".\nЗаписанные ранее данные поездки сохранены в папке " +
           folder + L".\nЗапись возобновится сама, когда на диске появится место.";
}

std::wstring MakeResumedText(const std::wstring& folder, uint64_t frame, uint64_t dropped)
{
    return L"Запись поездки в папку " + folder + L" возобновлена с кадра " +
           std::to_wstring(frame) + L"; не записано кадров: " + std::to_wstring(dropped) + L".";
}

void VRideStoreFailureNotices::CheckRoom(uint64_t section, const std::wstring& folder,
                                         const VRideSectionRoom& room)
{
    auto& [told, endTold] = roomTold[section];
    // Stall number k is room.recent[k - first]; stalls older than the
    // history (more than it holds between two looks) are told no more. A
    // stall begins only after the one before it ended, so every stall up
    // to endTold is told whole.
    const uint64_t first = room.stalls + 1 - room.recent.size();
    for (uint64_t k = std::max(endTold + 1, first); k <= room.stalls; ++k)
    {
        const VRideStall& stall = room.recent[k - first];
        if (k > told)
        {
            told = k;
            if (notices != nullptr)
                notices->Notify(
                    VNoticeKind::Error, L"Ошибка",
                    MakeNoRoomText(
                        folder,
                        ToWide(std::error_code(stall.error, std::generic_category()).message()),
                        stall.stallFrame));
        }
        if (stall.resumed)
        {
            endTold = k;
            if (notices != nullptr)
                notices->Notify(VNoticeKind::Warning, L"Предупреждение",
                                MakeResumedText(folder, stall.resumeFrame,
                                                stall.resumeFrame - stall.stallFrame));
        }
    }
    told = std::max(told, room.stalls);
}

void VRideStoreFailureNotices::Check(const VRtRideStore& store)
{
    // Looked at every hundred frames: a section's folder path, which names
    // it in the notices, is made only when it has something to tell.
    for (uint64_t i = 0; i < store.GetSectionCount(); ++i)
    {
        const VRtRideSection& section = store.GetSection(i);
        const VRideSectionRoom room = section.GetRoom();
        const auto told = roomTold.find(i);
        if (room.stalls > (told == roomTold.end() ? 0 : told->second.second))
            CheckRoom(i, GetRideFolderPath(static_cast<uint64_t>(section.GetIndex())), room);
    }
    // The keyed files of every section are listed by the store as a whole;
    // they belong to the section whose folder holds them.
    const std::vector<std::wstring> all = store.GetFailedOutputs();
    for (uint64_t i = 0; i < store.GetSectionCount(); ++i)
    {
        if (reported.count(i) != 0)
            continue;
        const VRtRideSection& section = store.GetSection(i);
        std::vector<std::wstring> failed = section.GetFailedOutputs();
        const std::wstring folder =
            all.empty() ? std::wstring() : GetRideFolderPath(static_cast<uint64_t>(section.GetIndex()));
        for (const std::wstring& path : all)
            if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                (path[folder.size()] == L'/' || path[folder.size()] == L'\\') &&
                std::find(failed.begin(), failed.end(), path) == failed.end())
                failed.push_back(path);
        if (failed.empty())
            continue;
        reported.insert(i);
        if (notices != nullptr)
            notices->Notify(VNoticeKind::Error, L"Ошибка", MakeStoreFailureText(failed));
    }
}

VParameterWriter::VParameterWriter(VRtRideStore& store, VRideStoreFailureNotices* notices)
    : store(store), notices(notices)
{
}

void VParameterWriter::Put(const VRtParameterPtr& frame)
{
    output.push_back(frame);
    store.WriteFrame(*frame);
    // The store hands its records to the writer every RIDE_FLUSH_FRAMES
    // frames; a failure shows at the first hand-over after the writer thread
    // met it (it may lag behind), at the latest when the store is finalised.
    if (++frameCount % RIDE_FLUSH_FRAMES == 0 && notices != nullptr)
        notices->Check(store);
}

void VParameterWriter::Put(const VBasicOverstepPtr& overstep)
{
    store.WriteOverstep(overstep);
}

void VParameterWriter::Put(const VRTKmDataPtr& km)
{
    for (uint64_t i = 0; i < km->GetOverstepCount(); ++i)
        store.WriteOverstep(km->GetOverstep(i));
}
