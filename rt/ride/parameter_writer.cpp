#include "rt/ride/parameter_writer.h"

#include "rt/ride/store.h"

#include <algorithm>

std::wstring MakeStoreFailureText(const std::vector<std::wstring>& paths)
{
    std::wstring text = L"Не удалось записать данные поездки:";
    for (const std::wstring& path : paths)
        text += L"\n" + path;
    return text;
}

void VRideStoreFailureNotices::Check(const VRtRideStore& store)
{
    // The keyed files of every section are listed by the store as a whole;
    // they belong to the section whose folder holds them.
    const std::vector<std::wstring> all = store.GetFailedOutputs();
    for (uint64_t i = 0; i < store.GetSectionCount(); ++i)
    {
        if (reported.count(i) != 0)
            continue;
        const VRtRideSection& section = store.GetSection(i);
        const std::wstring folder = GetRideFolderPath(static_cast<uint64_t>(section.GetIndex()));
        std::vector<std::wstring> failed = section.GetFailedOutputs();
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
