#include "rt/ride/ride_messages.h"

#include "baselib/file_name.h"
#include "baselib/singleton.h"
#include "calclib/situation/situation.h"
#include "reports/km_statement.h"
#include "reports/ride_report.h"

VRtMessageData::VRtMessageData(int32_t kind, std::wstring text)
    : kind(kind), text(std::move(text))
{
    time.SetCurrentTime();
    zazor.zazor = -1.0f;
}

void VRtMessageData::WriteHtml(const std::wstring& folder, const std::wstring& prefix,
                               VRtRideReport* report) const
{
    // Overstep rows come with the overstep pages; until then an overstep
    // starts no page.
    if (kind != MESSAGE_APRINFO_EVENT && kind != MESSAGE_MARK && kind != MESSAGE_KM)
        return;
    if (kind == MESSAGE_KM && !km)
        return;
    const VRidePage* page = GetRidePage(kind, 0);
    VFileName file;
    file.SetFolder(folder);
    file.SetName(prefix + page->suffix);

    // The head reads the running situation only when the page is new.
    auto head = [this, page]
    {
        const VAprinfo& aprinfo =
            VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance())
                .GetAprinfo();
        return WriteRidePageHead(page->title, aprinfo.dirCode, aprinfo.dirName, aprinfo.wayName) +
               (kind == MESSAGE_KM ? WriteKmRatingTableHead(km->GetInstruction())
                                   : WriteRideEventTableHead());
    };
    const std::wstring row = kind == MESSAGE_KM ? VKmStatementRecord(*km).WriteKmStatementRow(true)
                                                : WriteRideEventRow(coord, text);
    VRtRideReport::AppendPage(file.GetFullPath(), head, row, report);
}
