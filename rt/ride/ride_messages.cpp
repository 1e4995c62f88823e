#include "rt/ride/ride_messages.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"
#include "reports/km_statement.h"
#include "reports/ride_report.h"

#include <vector>

namespace
{
// The path of a section's page, as VFileName makes it of the folder and the
// name. A ride writes a row to one of a handful of pages for each message:
// the paths made last are kept, each with what it was made of. The path is
// answered as a copy: a later call on this thread may drop the kept one.
std::wstring PagePath(const std::wstring& folder, const std::wstring& prefix,
                      const VRidePage* page)
{
    struct VKeptPath
    {
        std::wstring folder;
        std::wstring prefix;
        const VRidePage* page;
        std::wstring path;
    };
    constexpr size_t KEPT_PATHS = 16;
    thread_local std::vector<VKeptPath> kept;
    for (const VKeptPath& k : kept)
        if (k.page == page && k.prefix == prefix && k.folder == folder)
            return k.path;
    VFileName file;
    file.SetFolder(folder);
    file.SetName(prefix + page->suffix);
    if (kept.size() >= KEPT_PATHS)
        kept.erase(kept.begin());
    kept.push_back({folder, prefix, page, file.GetFullPath()});
    return kept.back().path;
}
} // namespace

VRtMessageData::VRtMessageData(int32_t kind, std::wstring text)
    : kind(kind), text(std::move(text))
{
    time.SetCurrentTime();
    zazor.zazor = -1.0f;
}

void VRtMessageData::WriteHtml(const std::wstring& folder, const std::wstring& prefix,
                               VRtRideReport* report) const
{
    if (kind != MESSAGE_APRINFO_EVENT && kind != MESSAGE_MARK && kind != MESSAGE_KM &&
        kind != MESSAGE_OVERSTEP)
        return;
    if ((kind == MESSAGE_KM && !km) || (kind == MESSAGE_OVERSTEP && !overstep))
        return;
    const VRidePage* page =
        GetRidePage(kind, kind == MESSAGE_OVERSTEP ? overstep->GetGroup() : 0);
    // The head reads the running situation only when the page is new.
    auto head = [this, page]
    {
        const VAprinfo& aprinfo =
            VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance())
                .GetAprinfo();
        std::wstring text =
            WriteRidePageHead(page->title, aprinfo.dirCode, aprinfo.dirName, aprinfo.wayName);
        switch (kind)
        {
        case MESSAGE_KM:
            return text + WriteKmRatingTableHead(km->GetInstruction());
        case MESSAGE_OVERSTEP:
            return text + WriteOverstepTableHead();
        default:
            return text + WriteRideEventTableHead();
        }
    };
    std::wstring row;
    if (kind == MESSAGE_KM)
        // The km's own situation: its section's km record is written before
        // the next section replaces the situation.
        row = VKmStatementRecord(*km, VSingleton<VSituation>::CheckInitialized(
                                          VSingleton<VSituation>::Instance()))
                  .WriteKmStatementRow(true);
    else if (kind == MESSAGE_OVERSTEP)
        row = WriteOverstepRow(*overstep);
    else
        row = WriteRideEventRow(coord, text);
    // The notification of an overstep is written before its row reaches the
    // page; a lookup that fails there costs the notification, not the row.
    if (kind == MESSAGE_OVERSTEP && report)
    {
        try
        {
            report->AddOverstep(overstep);
        }
        catch (const VException& e)
        {
            VLogMessage(1) << L"RideReport: Уведомление об отступлении не записано: "
                           << e.GetFullText();
        }
        catch (const std::exception& e)
        {
            VLogMessage(1) << L"RideReport: Уведомление об отступлении не записано: "
                           << ToWide(e.what());
        }
    }
    VRtRideReport::AppendPage(PagePath(folder, prefix, page), head, row, report);
}
