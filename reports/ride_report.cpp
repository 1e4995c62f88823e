/*
 * Writes the HTML output of a ride: pages that grow row by row, and notifications about oversteps
 * that carry a restriction. The free functions only compose text; AppendPage puts it at the end of
 * a page, making the head first when the page is new or empty, and WriteHtmlSet closes the pages
 * at the end. AddOverstep sends an overstep either to a form of its own or to a batch, which
 * WriteNotification turns into a notification and its counterfoil. SetContext supplies the folder,
 * prefix and way data these use, so it has to come before the first overstep. The destructor
 * writes out the last batch.
 */
#include "reports/ride_report.h"

#include "baselib/file_name.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/dataset/html_writer.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/km_score.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "reports/km_statement.h"

#include <cerrno>
#include <sstream>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// GetRidePage picks entries by fixed index, so a new page goes at the end or the indexes there
// change with it. The suffixes also name the files that WriteHtmlSet looks for.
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

// Maps a kind of 1 to 4 to its page. Only kind 3 looks at the group: groups 5 and 6 share a page,
// so kind 3 with group 6 gives "_ovr_express.html", and a group not listed falls to
// "_ovr_service.html". An unknown kind gives null, which the caller must test for. The pointer is
// into a constant table and stays valid.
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
    // Built from the table on the first call, in table order, and shared by later calls; the
    // reference stays valid until the program exits.
    static const std::vector<std::wstring> suffixes = []
    {
        std::vector<std::wstring> all;
        for (const VRidePage& page : RIDE_PAGES)
            all.emplace_back(page.suffix);
        return all;
    }();
    return suffixes;
}

// Leaves its last paragraph open, so that a table head can add lines to it: the event and km
// rating heads begin by finishing that paragraph.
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

// The text is escaped here, so the caller passes it plain; escaping it beforehand would show the
// entities on the page.
std::wstring WriteRideEventRow(const VWayCoord& coord, const std::wstring& text)
{
    return L"<tr><td>" + WayCoordToString(coord) + L"</td><td class=left>" +
           EscapeHtmlText(text) + L"</td></tr>\n";
}

std::wstring WriteOverstepTableHead()
{
    return L"<table><thead><tr><th>координата</th><th>префикс</th><th>тип</th><th>разм</th>"
           L"<th>длина</th><th>к-во</th><th>степ</th><th>баллы</th><th>приказ</th><th>огр-е</th>"
           L"<th>примечания</th></tr></thead><tbody>\n";
}

// The cells must keep the order and number of the columns in WriteOverstepTableHead, eleven in
// both. An excluded overstep still gets its row, with its penalty and restriction left blank.
std::wstring WriteOverstepRow(const VBasicOverstep& overstep)
{
    // The cell starts are the same for each row, so they are made once.
    static const std::wstring right = WriteHtmlDataCellStart(L"");
    static const std::wstring left = L"<td class=left>";
    static const std::wstring blank = L"<td>&nbsp;</td>";
    const std::wstring end = WriteHtmlCellEnd();
    const bool excluded = overstep.IsExcluded();
    // A rough ride writes a row for each of hundreds of thousands of
    // oversteps: the cells go straight into the row, with no string made
    // for each.
    std::wstring row;
    // Room for a usual row in one allocation; a longer one still grows as needed.
    row.reserve(512);
    row += L"<tr>";
    const auto cell = [&row, &end](const std::wstring& start, const std::wstring& text)
    {
        row += start;
        row += text;
        row += end;
    };
    cell(right, WayCoordToString(overstep.GetWayCoord()));
    cell(right, EscapeHtmlText(overstep.GetPrefix()));
    cell(left, EscapeHtmlText(overstep.GetShortName()));
    cell(right, overstep.GetValueText());
    cell(right, overstep.GetLengthText());
    cell(right, overstep.GetAmountText());
    cell(left, overstep.GetDegreeText());
    if (excluded)
        row += blank;
    else
        cell(right, overstep.GetPenaltyText());
    cell(right, overstep.GetSetSpeeds().ToString());
    if (excluded)
        row += blank;
    else
        cell(right, overstep.GetRestrictionText());
    cell(left, EscapeHtmlText(overstep.GetCommentText()));
    row += L"</tr>\n";
    return row;
}

// Finishes the paragraph that WriteRidePageHead left open, after adding the instruction to it, and
// opens the table body that WriteRidePageEnd closes.
std::wstring WriteKmRatingTableHead(int32_t instruction)
{
    return L"<strong>Инструкция:</strong> " + GetInstructionName(instruction) + L"</p>\n" +
           L"<table>" + WriteKmStatementHeader(true) + L"<tbody>";
}

// Closes the table body and the table opened by a table head, then the document, so it belongs
// after the last row.
std::wstring WriteRidePageEnd()
{
    return L"</tbody></table>\n" + WriteHtmlEnd() + L"\n";
}

VRtRideReport::VRtRideReport(const VDateTime& rideDate) : rideDate(rideDate) {}

// Writes the batch still held, however small. An exception leaving a destructor would end the
// program, so failures are only logged.
VRtRideReport::~VRtRideReport()
{
    try
    {
        WriteNotification(true);
    }
    catch (const VException& e)
    {
        VLogMessage(1) << L"RideReport: Уведомление не записано: " << e.GetFullText();
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << L"RideReport: Уведомление не записано: " << ToWide(e.what());
    }
}

// Takes a copy of the way data, so later changes to the caller's object do not reach the report.
void VRtRideReport::SetContext(const std::wstring& newFolder, const std::wstring& newPrefix,
                               const VAprinfo& newAprinfo,
                               std::shared_ptr<VOutputNotices> newNotices)
{
    SetContext(newFolder, newPrefix, std::make_shared<const VAprinfo>(newAprinfo),
               std::move(newNotices));
}

// Replaces the context only. A held batch, the texts not yet saved and both counters carry over: a
// batch begun earlier is written with the new folder, prefix and way data, while an unsaved text
// goes to the new folder under the name it already had.
void VRtRideReport::SetContext(const std::wstring& newFolder, const std::wstring& newPrefix,
                               std::shared_ptr<const VAprinfo> newAprinfo,
                               std::shared_ptr<VOutputNotices> newNotices)
{
    folder = newFolder;
    prefix = newPrefix;
    // Never left null, because the notification writers use it without a test.
    aprinfo = newAprinfo ? std::move(newAprinfo) : std::make_shared<const VAprinfo>(1);
    notices = std::move(newNotices);
}

void VRtRideReport::TellNotification(const std::wstring& path, int error)
{
    // One key for every form: a folder that is gone fails each new form,
    // and the operator is told once.
    if (notices)
        notices->Failed(L"уведомления", L"уведомление", path, error);
}

// Puts the closing markup on each page of the set that exists; a page that never got a row is not
// created. It is to be called once per set, after the last row, since a second call would append
// the markup again. No report is passed, so a failure is logged each time and the operator is not
// notified.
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
    // write may take only part of the bytes, so the loop goes on from the count done: if 4096 of
    // 10000 are taken, the next call offers the remaining 5904. An interrupted call is repeated,
    // and a call that takes nothing ends the loop as a failure.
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
    // The close stands first so that it runs even after a failed write. Its own result counts too,
    // as some file systems report a failed write only then.
    return ::close(fd) == 0 && ok;
}
} // namespace

// Appends the row, preceded by the head if the page is missing or empty, and tells whether all of
// it was written. The head is a function so that its text is made only when needed. With a report
// given, its notices and its set of failed pages are used; null leaves both out.
bool VRtRideReport::AppendPage(const std::wstring& path, const std::function<std::wstring()>& head,
                               const std::wstring& row, VRtRideReport* report)
{
    // A page that exists is opened once; only a new one costs a second open,
    // after its head was made.
    const std::string native = ToNarrow(path);
    int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    bool fresh = false;
    // An empty file counts as new, so a page that was created but never filled still gets its
    // head.
    if (fd >= 0)
        fresh = ::lseek(fd, 0, SEEK_END) == 0;
    else if (errno == ENOENT)
        fresh = true;
    std::wstring text;
    if (fresh && head)
    {
        // The head may throw, and the descriptor is a plain int that nothing else would close.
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
    // Created only now, so a head that throws leaves no empty page behind.
    if (fd < 0 && fresh)
        fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && WriteRidePageBytes(fd, ToCrLf(ToUtf8(text))))
    {
        // Forgetting the failure lets the next one be logged again.
        if (report)
            report->failedPages.erase(path);
        return true;
    }
    // Kept before the calls below can change errno.
    const int error = errno;
    // The pages of a folder that is gone all fail at once: the operator is
    // told of the first.
    if (report && report->notices)
        report->notices->Failed(L"страницы поездки", L"страницу поездки", path, error);
    // insert tells whether the path is new to the set, so a page that fails for a thousand rows in
    // a row is logged once.
    if (!report || report->failedPages.insert(path).second)
        VLogMessage(1) << L"RideReport: Не удалось дописать страницу " << path;
    return false;
}

namespace
{
const wchar_t* const NOTIFICATION_FOLDER = L"Уведомления";

const wchar_t* const RESTRICTION_FORM_STYLE =
    L"table { color: black; background: white; font-family: Calibri;\n"
    L"        font-size: 10pt; width: 100%; border-collapse: collapse }\n"
    L"td { text-align: left; border: none; width: 10% }\n"
    L"td.c { text-align: center }\n"
    L"td.u { border-bottom: solid thin }\n";

// The notification folder of the report folder, made when missing; the
// path of the named file in it.
// Saves a notification or form: byte-order mark and the text with CR LF
// line ends, straight into the file (each has a name of its own, numbered,
// so no reader can meet it half replaced); a file that could not be written
// whole is removed again. False when any step failed.
bool SaveNotificationFile(const std::wstring& path, const std::wstring& text)
{
    const std::string native = ToNarrow(path);
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (WriteRidePageBytes(fd, "\xEF\xBB\xBF" + ToCrLf(ToUtf8(text))))
        return true;
    ::unlink(native.c_str());
    return false;
}

// Makes the folder on each call, so it comes back if it was removed during the ride. The folder is
// read back from VFileName before the name is added, so the addition is made to the form that
// class holds.
std::wstring NotificationPath(const std::wstring& reportFolder, const std::wstring& name)
{
    VFileName file;
    file.SetFolder(reportFolder);
    file.SetFolder(file.GetFolder() + NOTIFICATION_FOLDER);
    file.CreateDirectories();
    file.SetName(name);
    return file.GetFullPath();
}

// Rows of the form that repeat one label and its underlined value in both
// halves: a one-cell label, or a two-cell label.
std::wstring FormPairRow(const std::wstring& label, const std::wstring& value)
{
    // A half takes 1 + 1 + 3 = 5 columns, so a row has 10, like the rest of the form. Label and
    // value go in as they are; the caller escapes them.
    const std::wstring half =
        L"<td>" + label + L"</td><td class=u>" + value + L"</td><td colspan=3><br></td>";
    return L"<tr>" + half + half + L"</tr>\n";
}

std::wstring FormWideRow(const std::wstring& label, const std::wstring& value)
{
    // The wider label takes its extra column from the blank cell: 2 + 1 + 2 = 5.
    const std::wstring half = L"<td colspan=2>" + label + L"</td><td class=u>" + value +
                              L"</td><td colspan=2><br></td>";
    return L"<tr>" + half + half + L"</tr>\n";
}
} // namespace

// Takes only oversteps that have a restriction. Group 1 gets its form at once, group 2 is gathered
// into a batch, and other groups are ignored.
void VRtRideReport::AddOverstep(const VBasicOverstepPtr& overstep)
{
    if (!overstep || !overstep->HasRestriction())
        return;
    switch (overstep->GetGroup())
    {
    case 1:
        WriteRestrictionNotification(overstep);
        break;
    case 2:
        // The order of these steps matters. The new pch is noted first, so that WriteNotification
        // can compare it with that of the batch and write or drop the old batch; only then does
        // the overstep join. Thus a batch holds oversteps of one pch.
        latestPch = VSingleton<VSituation>::Instance().GetAprinfo().GetPchNum(overstep->GetAbsCoord());
        WriteNotification(false);
        pendingBatch.push_back(overstep);
        pendingPch = latestPch;
        break;
    default:
        break;
    }
}

namespace
{
// Tested before an overstep joins: with 25 held, it is the arrival of the 26th that gets them
// written, and the 26th starts the next batch.
const size_t NOTIFICATION_BATCH_LIMIT = 25;

const wchar_t* const NOTIFICATION_STYLE =
    L"body, table { color: black; background: white; font-family: Calibri; font-size: 10pt }\n"
    L"p.right { text-align: right }\n"
    L"td { padding-right: 2em }\n";

// This and the side wear test decide whether a batch is written at all and how its text is worded.
bool IsGapType(uint32_t type)
{
    return type == 21 || type == 22;
}

bool IsSideWearType(uint32_t type)
{
    return type == 4 || type == 33 || type == 34;
}

// The rows of the batch, shared by the notification and its counterfoil.
std::wstring NotificationRows(const std::vector<VBasicOverstepPtr>& batch)
{
    // Rows keep the order in which the oversteps came. The unit is added only to a length that is
    // there: "12" becomes "12 м", while an empty one leaves an empty cell.
    std::wstring rows;
    for (const VBasicOverstepPtr& o : batch)
    {
        const std::wstring length = o->GetLengthText();
        rows += L"<tr><td>" + WayCoordToString(o->GetWayCoord()) + L"</td><td>" +
                EscapeHtmlText(o->GetShortName()) + L"</td><td>" + o->GetValueText() + L"</td><td>" +
                (length.empty() ? length : length + L" м") + L"</td><td>" + o->GetRestrictionText() +
                L"</td><td>" + EscapeHtmlText(o->GetCommentText()) + L"</td></tr>\n";
    }
    return rows;
}

// The result of GetOption is used directly, so the key must name an option that exists. The value
// comes back escaped, ready for the page.
std::wstring DetectOptionText(const wchar_t* key)
{
    return EscapeHtmlText(CheckedDetectOptions().GetOption(key)->GetValue());
}
} // namespace

// A text that could not be saved is kept with its name, and the next WriteNotification tries it
// again. The name is kept without the folder, so the retry goes to whatever folder is set by then.
void VRtRideReport::SaveNotification(const std::wstring& name, const std::wstring& text)
{
    const std::wstring path = NotificationPath(folder, name);
    if (SaveNotificationFile(path, text))
        return;
    TellNotification(path, errno);
    VLogMessage(1) << L"RideReport: Не удалось записать уведомление " << path;
    unsavedNotifications.emplace_back(name, text);
}

// Writes the batch when the pch has changed, the limit is reached or the call is final; otherwise
// it goes on gathering. It works on what was gathered before the current overstep, which
// AddOverstep adds afterwards.
void VRtRideReport::WriteNotification(bool final)
{
    // What could not be saved before goes first, under its own number.
    std::vector<std::pair<std::wstring, std::wstring>> unsaved;
    // SaveNotification adds to the member list when it fails again, so the loop runs over a list
    // taken out of it; adding to the list being walked would invalidate the iteration.
    unsaved.swap(unsavedNotifications);
    for (auto& [name, text] : unsaved)
        SaveNotification(name, text);

    if (pendingBatch.empty())
        return;
    if (latestPch == pendingPch && pendingBatch.size() < NOTIFICATION_BATCH_LIMIT && !final)
        return;
    bool gaps = false;
    bool wear = false;
    for (const VBasicOverstepPtr& o : pendingBatch)
    {
        gaps = gaps || IsGapType(o->GetBaseType());
        wear = wear || IsSideWearType(o->GetBaseType());
    }
    // A batch with neither gaps nor wear is not written. While the pch stays the same it is kept,
    // even past the limit, because a later overstep may bring one of them; once the pch changes it
    // is logged and dropped, so that it does not mix with the next.
    if (!gaps && !wear)
    {
        if (latestPch != pendingPch)
        {
            VLogMessage(4) << L"RideReport: Отступления без зазоров и износа не вошли в уведомление ("
                           << pendingPch << L"): " << pendingBatch.size();
            pendingBatch.clear();
        }
        return;
    }

    // The number is taken only once the batch is sure to be written, so dropped batches leave no
    // holes. The first is 1, and the notification and its counterfoil share it. The restriction
    // forms count separately.
    const uint64_t n = ++batchNoticeCounter;
    const std::wstring number = std::to_wstring(n);
    VDateTime now;
    now.SetCurrentTime();
    const std::wstring today = now.RuDateW();
    const std::wstring rideDay = rideDate.RuDateW();
    const std::wstring dirCode = EscapeHtmlText(aprinfo->dirCode);
    const std::wstring dirName = EscapeHtmlText(aprinfo->dirName);
    const std::wstring way = EscapeHtmlText(aprinfo->wayName);
    // Escaped for the page; the file name further down uses the plain text.
    const std::wstring pch = EscapeHtmlText(pendingPch);
    const std::wstring vps = DetectOptionText(L"VPS");
    // Made once, so both papers list the same rows.
    const std::wstring rows = NotificationRows(pendingBatch);
    // Marks in the page source that the final call wrote it; a browser does not show it.
    const std::wstring flush = final ? L"<!-- flush -->\n" : L"";
    // Both kinds found give the joint wording, otherwise the one that was found; the test above
    // has ruled out neither. The counterfoil's wording below is chosen in the same way and must
    // change with it.
    const std::wstring what = gaps && wear ? L" обнаружены сверхнормативные зазоры и боковой износ рельсов:</p>"
                              : gaps       ? L" обнаружены сверхнормативные зазоры:</p>"
                                           : L" обнаружен боковой износ рельсов:</p>";
    const std::wstring whatFor = gaps && wear ? L" по сверхнормативным зазорам и боковому износу рельсов:</p>"
                                 : gaps       ? L" по сверхнормативным зазорам:</p>"
                                              : L" по боковому износу рельсов:</p>";

    std::wostringstream out;
    out << WriteHtmlHead(dirCode + L"-" + way + L" Уведомление № " + number, NOTIFICATION_STYLE, 1);
    // The last overstep can stand for all, since the batch has one pch, and the batch is known not
    // to be empty here.
    out << L"<p class=right>Начальнику " << pch << L"\n<br>("
        << EscapeHtmlText(aprinfo->GetPchName(pendingBatch.back()->GetAbsCoord())) << L")<br><br>"
        << L"______________________________<br>" << today << L"</p>\n";
    out << L"<h3>Уведомление № " << number << L" от " << today << L"</h3>\n";
    out << L"<p>" << rideDay << L" при проверке " << way << L"\n главного пути направления "
        << dirCode << L" (" << dirName << L") \nпутеобследовательской станцией ОРТЕКС-5 № " << vps
        << L"\n" << what << L"\n";
    out << L"<table>\n" << rows << L"</table>\n";
    out << L"<p>Проведите осмотр, при подтверждении обеспечьте безопасность.</p>\n<p>&nbsp;</p>\n";
    out << L"<p>Начальник СПС ОРТЕКС-5 № " << vps << L"                  "
        << DetectOptionText(L"CHIEF") << L" __________________________</p>\n";
    out << flush << WriteHtmlEnd();
    // Both file names share this base and differ only in their endings, so the pair sorts
    // together.
    const std::wstring base = prefix + pendingPch + L" доп.пар #" + number;
    const std::wstring notificationName = base + L" уведомление.html";
    SaveNotification(notificationName, out.str());

    // Empties the stream for the counterfoil; without it the notification's text would come first
    // in the second file.
    out.str(std::wstring());
    out << WriteHtmlHead(dirCode + L"-" + way + L" Отрывной талон к уведомлению № " + number,
                         NOTIFICATION_STYLE, 1);
    out << L"<h3>Отрывной талон к уведомлению № " << number << L" от " << today << L"</h3>\n";
    out << L"<p>Уведомление по результатам проверки " << rideDay << L" \n" << way
        << L" главного пути направления \n" << dirCode << L" (" << dirName
        << L") \nпутеобследовательской станцией ОРТЕКС-5 № " << vps << L"\n" << whatFor << L"\n";
    out << L"<table>\n" << rows << L"</table>\n";
    out << L"<p>&nbsp;</p>\n<p>Получил "
           L"__________________________________________________________________</p>\n";
    out << L"<p>Представитель " << pch
        << L" _______________________________________________________</p>\n";
    out << flush << WriteHtmlEnd();
    const std::wstring counterfoilName = base + L" отр.талон.html";
    SaveNotification(counterfoilName, out.str());
    // Cleared even if a save failed, because the finished text is then held for a retry; keeping
    // the batch would write it a second time under another number.
    pendingBatch.clear();
}

// Writes one form with two halves side by side, the notification on the left and its counterfoil
// on the right, both with the same number. Returns the path even when the file could not be
// written. Such a failure is told and logged, but the text is not kept for a retry as
// SaveNotification does.
std::wstring VRtRideReport::WriteRestrictionNotification(const VBasicOverstepPtr& overstep)
{
    const uint64_t n = ++restrictionNoticeCounter;
    const std::wstring number = std::to_wstring(n);
    const VWayCoord& coord = overstep->GetWayCoord();
    const double x = overstep->GetAbsCoord();
    // The number makes the name differ from that of other forms of this report, even for the same
    // place and type.
    const std::wstring path = NotificationPath(
        folder, prefix + L" #" + number + L" " + WayCoordToString(coord) + L" " +
                    overstep->GetShortName() + L".html");

    // The fault was found when the car passed it: the overstep's time, the
    // clock's only for a record that has none.
    VDateTime found;
    // A time of zero or less means that the record has none.
    if (overstep->GetTime() > 0)
        found = VDateTime(overstep->GetTime());
    else
        found.SetCurrentTime();
    const std::wstring date = rideDate.RuDateW();
    const std::wstring station = EscapeHtmlText(aprinfo->GetStationInfo(x, 1, false));
    const std::wstring way = EscapeHtmlText(aprinfo->wayName);
    const std::wstring degree = overstep->GetDegreeText();
    const std::wstring type = EscapeHtmlText(overstep->GetShortName());
    const std::wstring value = overstep->GetValueText();
    const std::wstring restriction = overstep->GetRestrictionText();
    const std::wstring foundText = found.RuDateTimeW(2);
    // Filler rows for both halves, 5 + 5 columns each. The lined one draws a rule to write on, and
    // the last string leaves the left half blank and its right cell open for the text that
    // follows.
    const std::wstring empty = L"<tr><td colspan=5><br></td><td colspan=5><br></td></tr>\n";
    const std::wstring lined = L"<tr><td class=u colspan=5><br></td><td class=u colspan=5><br></td></tr>\n";
    const std::wstring rightOnly = L"<tr><td colspan=5><br></td><td colspan=5>";

    // Composed whole, then converted once.
    std::wostringstream out;
    out << WriteHtmlHead(EscapeHtmlText(aprinfo->dirCode) + L"-" + way + L" Уведомление № " + number,
                         RESTRICTION_FORM_STYLE, 1)
        << L"<table>\n\n";
    out << empty;
    out << L"<tr><td class=c colspan=5>Уведомление № " << number
        << L"</td><td class=c colspan=5>Отрывной талон № " << number << L"</td></tr>\n";
    out << empty << L"\n";
    out << FormPairRow(L"Дата", date);
    out << L"<tr><td>Перегон</td><td class=u colspan=4>" << station
        << L"</td><td>Перегон</td><td class=u colspan=4>" << station << L"</td></tr>\n";
    out << FormPairRow(L"Путь", way);
    out << FormPairRow(L"Километр", std::to_wstring(coord.km));
    // The picket is looked up from the absolute coordinate, while the kilometre and metre come
    // from the way coordinate.
    out << FormPairRow(L"Пикет", std::to_wstring(aprinfo->GetPk(x).pk));
    // The cast cuts a fraction off without rounding: 47.9 prints as 47.
    out << FormPairRow(L"Метр", std::to_wstring(static_cast<int64_t>(coord.m)));
    out << FormWideRow(L"Степень неисправности", degree);
    out << FormWideRow(L"Вид неисправности", type);
    // The cells in these rows split the five columns of a half differently, here 3 + 2 and below 2
    // + 1 + 2 and 4 + 1; each half must still add up to 5 or the halves shift against each other.
    out << L"<tr><td colspan=3>Геометрические параметры</td><td class=u colspan=2>" << value
        << L"</td><td colspan=3>Геометрические параметры</td><td class=u colspan=2>" << value
        << L"</td></tr>\n";
    out << L"<tr><td colspan=2>Ограничение скорости</td><td class='c u'>треб.</td><td colspan=2>"
        << restriction
        << L"</td><td colspan=2>Ограничение скорости</td><td class='c u'>треб.</td><td colspan=2>"
        << restriction << L"</td></tr>\n";
    out << L"<tr><td colspan=4>Дата и время выявления неисправности</td><td class=u><br></td>"
           L"<td colspan=4>Дата и время выявления неисправности</td><td class=u><br></td></tr>\n";
    out << L"<tr><td class=u colspan=5>" << foundText << L"</td><td class=u colspan=5>" << foundText
        << L"</td></tr>\n";
    out << L"<tr><td colspan=2>Дата и время вручения</td><td class=u colspan=3><br></td>"
           L"<td colspan=2>Дата и время вручения</td><td class=u colspan=3><br></td></tr>\n";
    out << L"<tr><td colspan=2>Срок устранения</td><td class=u colspan=3><br></td>"
           L"<td colspan=2>Срок устранения</td><td class=u colspan=3><br></td></tr>\n";
    // What is filled in after the repair stands only on the counterfoil, so the left half stays
    // blank in these four rows.
    out << rightOnly << L"Дата и время устранения неисправности</td></tr>\n";
    out << L"<tr><td colspan=5><br></td><td class=u colspan=5><br></td></tr>\n";
    out << rightOnly << L"№ предупреждения на производство работ</td></tr>\n";
    out << L"<tr><td colspan=5><br></td><td class=u colspan=5><br></td></tr>\n";
    out << L"<tr><td colspan=5>Ф.И.О., подпись ПЧ, ПЧЗ, ПЧГ</td>"
           L"<td colspan=5>Ф.И.О., подпись ПЧ, ПЧЗ, ПЧГ</td></tr>\n";
    out << empty << lined;
    // The label runs on into the next row, in each half with its own ending, so the two rows must
    // stay together.
    out << L"<tr><td colspan=5>Ф.И.О., подпись ПДС, ПД, ПДБ в получении</td>"
           L"<td colspan=5>Ф.И.О., подпись ПДС, ПД, ПДБ об устранении</td></tr>\n";
    out << L"<tr><td colspan=2>отрывного талона</td><td class=u colspan=3><br></td>"
           L"<td colspan=2>неисправности</td><td class=u colspan=3><br></td></tr>\n";
    out << empty << lined << empty;
    out << L"</table>" << WriteHtmlEnd();
    // The text is complete before the file is opened, so an exception while composing leaves no
    // file behind.
    if (!SaveNotificationFile(path, out.str()))
    {
        TellNotification(path, errno);
        VLogMessage(1) << L"RideReport: Не удалось записать уведомление " << path;
    }
    return path;
}
