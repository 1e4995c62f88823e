#include "reports/ride_report.h"

#include "baselib/file_name.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/dataset/html_writer.h"
#include "calclib/oversteps/km_score.h"
#include "reports/km_statement.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const VRidePage RIDE_PAGES[] = {
    {L"_aprinfo_log.html", L"Априорные события"},
    {L"_marks.html", L"Метки оператора"},
    {L"_ovr_geometry.html", L"Отступления (геометрия)"},
    {L"_ovr_express.html", L"Отступления (экспресс-оценка)"},
    {L"_ovr_extra.html", L"Отступления (дополнительные)"},
    {L"_ovr_service.html", L"Отступления (служебные)"},
    {L"_kmresult.html", L"Балловая оценка км"},
};
} // namespace

const VRidePage* GetRidePage(int32_t kind, int32_t overstepGroup)
{
    switch (kind)
    {
    case 1:
        return &RIDE_PAGES[0];
    case 2:
        return &RIDE_PAGES[1];
    case 3:
        switch (overstepGroup)
        {
        case 1:
            return &RIDE_PAGES[2];
        case 5:
        case 6:
            return &RIDE_PAGES[3];
        case 2:
            return &RIDE_PAGES[4];
        default:
            return &RIDE_PAGES[5];
        }
    case 4:
        return &RIDE_PAGES[6];
    default:
        return nullptr;
    }
}

const std::vector<std::wstring>& GetRidePageSuffixes()
{
    static const std::vector<std::wstring> suffixes = []
    {
        std::vector<std::wstring> all;
        for (const VRidePage& page : RIDE_PAGES)
            all.emplace_back(page.suffix);
        return all;
    }();
    return suffixes;
}

std::wstring WriteRidePageHead(const std::wstring& title, const std::wstring& dirCode,
                               const std::wstring& dirName, const std::wstring& wayName)
{
    return WriteHtmlHead(title, L"", 1) + L"<h3>" + title + L"</h3>\n\n" +
           L"<p><strong>Направление:</strong> " + EscapeHtmlText(dirCode) + L" (" +
           EscapeHtmlText(dirName) + L")<br>\n" + L"<strong>Путь:</strong> " +
           EscapeHtmlText(wayName) + L"<br>\n";
}

std::wstring WriteRideEventTableHead()
{
    return L"</p><table><thead><tr><th>координата</th><th>событие</th></thead><tbody>\n";
}

std::wstring WriteRideEventRow(const VWayCoord& coord, const std::wstring& text)
{
    return L"<tr><td>" + WayCoordToString(coord) + L"</td><td class=left>" +
           EscapeHtmlText(text) + L"</td></tr>\n";
}

std::wstring WriteKmRatingTableHead(int32_t instruction)
{
    return L"<strong>Инструкция:</strong> " + GetInstructionName(instruction) + L"</p>\n" +
           L"<table>" + WriteKmStatementHeader(true) + L"<tbody>";
}

std::wstring WriteRidePageEnd()
{
    return L"</tbody></table>\n" + WriteHtmlEnd() + L"\n";
}

VRtRideReport::VRtRideReport(const VDateTime& rideDate) : rideDate(rideDate) {}

void VRtRideReport::SetContext(const std::wstring& newFolder, const std::wstring& newPrefix,
                               const VAprinfo& newAprinfo)
{
    folder = newFolder;
    prefix = newPrefix;
    aprinfo = newAprinfo;
}

void VRtRideReport::WriteHtmlSet(const std::wstring& folder, const std::wstring& prefix)
{
    const std::wstring end = WriteRidePageEnd();
    for (const std::wstring& suffix : GetRidePageSuffixes())
    {
        VFileName page;
        page.SetFolder(folder);
        page.SetName(prefix + suffix);
        if (page.Exists())
            AppendPage(page.GetFullPath(), nullptr, end, nullptr);
    }
}

namespace
{
// Every byte of the text to the descriptor, then the close; false when any
// step failed.
bool WriteRidePageBytes(int fd, const std::string& bytes)
{
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }
    return ::close(fd) == 0 && ok;
}
} // namespace

bool VRtRideReport::AppendPage(const std::wstring& path, const std::function<std::wstring()>& head,
                               const std::wstring& row, VRtRideReport* report)
{
    // A page that exists is opened once; only a new one costs a second open,
    // after its head was made.
    const std::string native = ToNarrow(path);
    int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    bool fresh = false;
    if (fd >= 0)
        fresh = ::lseek(fd, 0, SEEK_END) == 0;
    else if (errno == ENOENT)
        fresh = true;
    std::wstring text;
    if (fresh && head)
    {
        try
        {
            text = head();
        }
        catch (...)
        {
            if (fd >= 0)
                ::close(fd);
            throw;
        }
    }
    text += row;
    if (fd < 0 && fresh)
        fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && WriteRidePageBytes(fd, ToCrLf(ToUtf8(text))))
    {
        if (report)
            report->failedPages.erase(path);
        return true;
    }
    if (!report || report->failedPages.insert(path).second)
        VLogMessage(1) << L"RideReport: Не удалось дописать страницу " << path;
    return false;
}
