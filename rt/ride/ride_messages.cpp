#include "rt/ride/ride_messages.h"

#include "baselib/file_name.h"
#include "baselib/singleton.h"
#include "baselib/utf8_writer.h"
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
    const bool exists = file.Exists();

    VUtf8Writer text;
    if (!exists)
    {
        const VAprinfo& aprinfo =
            VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance())
                .GetAprinfo();
        text << WriteRidePageHead(page->title, aprinfo.dirCode, aprinfo.dirName, aprinfo.wayName);
        text << (kind == MESSAGE_KM ? WriteKmRatingTableHead(km->GetInstruction())
                                    : WriteRideEventTableHead());
    }
    if (kind == MESSAGE_KM)
        text << VKmStatementRecord(*km).WriteKmStatementRow(true);
    else
        text << WriteRideEventRow(coord, this->text);
    VRtRideReport::AppendPage(file.GetFullPath(), text, report);
}
