/*
 * Keeps a virtual list level with the program log and packs log and configuration files into a zip
 * archive. Update events make the control compare its row count with the log's; it then asks for
 * text and colour row by row, so no record is stored here. The popup menu switches debug records
 * on and off and starts archiving. An archive run asks for a file name, gathers the files, hands
 * them to libzip one by one and has them written when the archive is closed.
 */
#include "uilib/log/log_viewer.h"

#include "baselib/file_housekeeping.h"
#include "baselib/file_name.h"
#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "uilib/common/choosers.h"
#include "uilib/common/theme.h"

#include <wx/busyinfo.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Lines "NAME=value" whose name speaks of a password get the value "***":
// the archive is made to be sent away, and the export options keep FTP
// passwords in clear. Every other byte stays.
std::string MaskArchivedPasswords(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start < text.size())
    {
        // The line keeps its newline, so an unmasked line is copied byte for byte. A last line
        // without a newline ends at the end of the text. 'end' lies past 'start' in each round, so
        // the loop finishes.
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        const size_t eq = line.find('=');
        bool masked = false;
        if (eq != std::string_view::npos)
        {
            // Blanks are trimmed from a copy used for the test only; those around the name stay in
            // the output.
            std::string key(line.substr(0, eq));
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
                key.pop_back();
            size_t first = key.find_first_not_of(" \t");
            key = first == std::string::npos ? std::string() : key.substr(first);
            // A name counts only when it consists of ASCII letters, digits, underscores and dots,
            // so ordinary prose with an '=' in it is kept. The same loop upper-cases the copy,
            // which makes the search below ignore case.
            bool plainName = !key.empty();
            for (char& c : key)
            {
                const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                     (c >= '0' && c <= '9') || c == '_' || c == '.';
                plainName = plainName && allowed;
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
            }
            if (plainName && (key.find("PASSWORD") != std::string::npos ||
                              key.find("PASSWD") != std::string::npos))
            {
                const size_t lineEnd = line.find_first_of("\r\n");
                out.append(line.substr(0, eq + 1));
                out.append("***");
                if (lineEnd != std::string_view::npos)
                    out.append(line.substr(lineEnd));
                masked = true;
            }
        }
        if (!masked)
            out.append(line);
        start = end;
    }
    return out;
}

// Whether the two paths name the same file.
bool ArchivedSameFile(const std::wstring& a, const std::wstring& b)
{
    // An empty path names no file, so two empty paths do not count as the same one.
    if (a.empty() || b.empty())
        return false;
    // The files themselves are compared, so two spellings or a link still match. With an error
    // code passed, a path that cannot be examined gives false instead of an exception.
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::path(ToNarrow(a)),
                                       std::filesystem::path(ToNarrow(b)), ec);
}

// A libzip source holding a copy of the bytes (libzip frees it).
zip_source_t* ArchivedBufferSource(zip_t* archive, const std::string& bytes)
{
    // malloc(0) may return null, which would look like a lack of memory; an empty file therefore
    // asks for one byte.
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!copy)
        return nullptr;
    std::memcpy(copy, bytes.data(), bytes.size());
    // The final 1 hands the block to libzip, which releases it with free, hence malloc above.
    // Ownership passes only on success, so the failure branch frees the block itself.
    zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
    if (!source)
        std::free(copy);
    return source;
}

// A file to pack, with a flag telling configuration files, which go in as masked copies, from log
// files.
struct VArchivedFile
{
    VFileName file;
    bool config;
};
} // namespace

VLogViewer::VLogViewer(wxWindow* parent, wxWindowID id) : VLogViewer(parent, id, VLog::Instance())
{
}

VLogViewer::VLogViewer(wxWindow* parent, wxWindowID id, VLog& log)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL,
                 wxDefaultValidator, wxListCtrlNameStr),
      parent(parent), log(log)
{
    InsertColumn(0, L"Время");
    InsertColumn(1, L"Уровень");
    InsertColumn(2, L"Сообщение");
    // The first two columns are sized by the digit width of the control's own font: a '0' 8 pixels
    // wide gives 200 and 96 pixels.
    wxScreenDC dc;
    dc.SetFont(GetFont());
    const int w = dc.GetTextExtent(L"0").GetWidth();
    SetColumnWidth(0, 25 * w);
    SetColumnWidth(1, 12 * w);
    SetColumnWidth(2, messageWidth);

    // Copied once: later changes of the appearance do not reach the viewer.
    // Errors red, warnings blue, information normal, debug grey.
    const VThemeColours palette(this);
    // Level n uses styles[n - 1]. The stored colours are ordered differently from the levels:
    // level 3 takes colour 3 and level 4 takes colour 2.
    styles[0].SetTextColour(palette.GetStored(0));
    styles[1].SetTextColour(palette.GetStored(1));
    styles[2].SetTextColour(palette.GetStored(3));
    styles[3].SetTextColour(palette.GetStored(2));

    menu.AppendCheckItem(ID_DEBUG, L"Выводить в журнал отладочные сообщения");
    menu.AppendSeparator();
    menu.Append(ID_ARCHIVE_DAY, L"Архивировать журналы (за сутки)");
    menu.Append(ID_ARCHIVE_WEEK, L"Архивировать журналы (за неделю)");
    menu.Append(ID_ARCHIVE_ALL, L"Архивировать журналы (все)");
    Bind(wxEVT_MENU, &VLogViewer::OnToggleDebug, this, ID_DEBUG);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnArchive(1); }, ID_ARCHIVE_DAY);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnArchive(7); }, ID_ARCHIVE_WEEK);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnArchive(365); }, ID_ARCHIVE_ALL);
    Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &VLogViewer::OnPopup, this);
    Bind(wxEVT_LIST_COL_RIGHT_CLICK, &VLogViewer::OnPopup, this);
    Bind(wxEVT_UPDATE_UI, &VLogViewer::OnUpdateUI, this);
}

VLogViewer::~VLogViewer() = default;

// wxWidgets sends these events during idle time, so the log is polled on the GUI thread and a
// thread that writes a record need not touch the control.
void VLogViewer::OnUpdateUI(wxUpdateUIEvent&)
{
    Update();
}

void VLogViewer::Update()
{
    if (parent)
    {
        const int parentWidth = parent->GetSize().GetWidth();
        const int width = parentWidth > messageWidth ? parentWidth - messageWidth : messageWidth;
        // This runs very often, so the column is resized only when the computed width differs from
        // the one last set.
        if (width != shownMessageWidth)
        {
            SetColumnWidth(2, width);
            shownMessageWidth = width;
        }
    }
    const long count = static_cast<long>(log.GetRecordCount());
    const long rows = GetItemCount();
    if (count == rows)
        return;
    // The count, the scroll position and the selection change together; freezing shows them as one
    // repaint.
    Freeze();
    // This must be read before the count changes, while rows - 1 is still the old last row. With
    // 10 rows, 12 records and row 9 selected, the list moves on to row 11; with row 9 unselected,
    // it stays where the operator left it.
    const bool follow =
        rows == 0 || (GetItemState(rows - 1, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) != 0;
    SetItemCount(count);
    if (count > 0 && follow)
    {
        EnsureVisible(count - 1);
        SetItemState(count - 1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    Thaw();
}

wxString VLogViewer::OnGetItemText(long item, long column) const
{
    if (item < 0)
        return wxString();
    try
    {
        // The record is held locally while its column is formatted. Another thread may change the
        // log between the count and this call, hence the catch below.
        const VLogRecord record = log.GetRecord(static_cast<uint64_t>(item));
        switch (column)
        {
        case 0:
            return wxString(record.GetTime().RuDateTimeW(3));
        case 1:
            return wxString(LogLevelName(record.GetLevel()));
        case 2:
            return wxString(record.GetText());
        default:
            return wxString();
        }
    }
    catch (const std::out_of_range&)
    {
        // The shown list was refilled since the count was taken; the next
        // Update sets the count again.
        return wxString();
    }
}

wxItemAttr* VLogViewer::OnGetItemAttr(long item) const
{
    if (item < 0)
        return nullptr;
    try
    {
        const int level = log.GetRecord(static_cast<uint64_t>(item)).GetLevel();
        // The control gets a pointer into the member array, which outlives the call. A level
        // outside 1 to 4 gets null, the default look.
        return level >= 1 && level <= 4 ? &styles[level - 1] : nullptr;
    }
    catch (const std::out_of_range&)
    {
        return nullptr;
    }
}

void VLogViewer::ShowMenu(wxMenu& shown, const wxPoint& at)
{
    PopupMenu(&shown, at);
}

void VLogViewer::OnPopup(wxListEvent& event)
{
    // The tick is taken from the log just before showing, so it is right even if the level was
    // changed elsewhere.
    menu.Check(ID_DEBUG, log.GetMaxLevel() == 4);
    // At the mouse, where the click was.
    ShowMenu(menu, wxDefaultPosition);
    event.Skip();
}

void VLogViewer::OnToggleDebug(wxCommandEvent&)
{
    // Level 4 includes debug records and 3 leaves them out; any level other than 4 goes to 4.
    // Update then follows the new record count at once instead of waiting for the next event.
    log.SetLevel(log.GetMaxLevel() == 4 ? 3 : 4);
    Update();
}

void VLogViewer::OnArchive(int days)
{
    VPathRequest request;
    request.kind = VPathRequest::SAVE_FILE;
    request.parent = this;
    request.message = L"Сохранить как...";
    request.start = VFolders::Instance().GetDataRoot().GetFullPath();
    request.fileName = MakeTimeStampedName(L"logs", L"zip");
    request.wildcard = L"Файлы zip(*.zip)|*.zip";
    request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    const std::wstring target = ChoosePath(request);
    if (target.empty())
        return;
    // The notice stays up until this method returns. The result is not needed here, since
    // ArchiveLogs reports its own failures.
    wxBusyInfo busy(L"Архивирование журналов");
    ArchiveLogs(target, days);
}

// Files are first listed, then added, and finally written by zip_close. A file that cannot be
// added is logged and skipped, and the result can still be true; only failing to create or write
// the archive itself gives false.
bool VLogViewer::ArchiveLogs(const std::wstring& target, int days)
{
    std::vector<VArchivedFile> files;
    for (VFileName& f : FindRecentFiles(VFolders::Instance().GetLogFolder().GetFullPath(), L"*.*", days))
        files.push_back({std::move(f), false});
    for (VFileName& f : FindFiles(VFolders::Instance().GetConfigFolder().GetFullPath(), L"*.*"))
        files.push_back({std::move(f), true});

    int error = 0;
    // An existing target is emptied rather than extended, so entries of an earlier archive do not
    // survive.
    zip_t* archive = zip_open(ToNarrow(target).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
    {
        zip_error_t e;
        // When zip_open fails there is no archive to ask for a message, so the text is made from
        // the error code. It belongs to the error object and must be used before zip_error_fini.
        zip_error_init_with_code(&e, error);
        VLog::Instance().Write(VLogRecord(
            "Не удалось создать ZIP-файл " + ToNarrow(target) + ": " + zip_error_strerror(&e), 1));
        zip_error_fini(&e);
        wxMessageBox(L"Не удалось создать ZIP-файл!");
        return false;
    }
    // Adding the folders explicitly keeps them in the archive even when no file goes into them.
    zip_dir_add(archive, "log", ZIP_FL_ENC_UTF_8);
    zip_dir_add(archive, "config", ZIP_FL_ENC_UTF_8);

    const std::wstring activeLog = VLog::Instance().GetPath();
    for (const VArchivedFile& f : files)
    {
        const std::wstring path = f.file.GetFullPath();
        const std::string narrow = ToNarrow(path);
        const std::vector<std::wstring>& parts = f.file.GetFolderParts();
        // An entry is named by the last folder and the file name: a file /data/log/a.txt becomes
        // "log/a.txt".
        const std::string name =
            ToUtf8((parts.empty() ? std::wstring() : parts.back()) + L"/" + f.file.GetName());
        zip_source_t* source = nullptr;
        if (f.config || ArchivedSameFile(path, activeLog))
        {
            // Configuration files are small and get their passwords hidden;
            // the running log grows while the archive is written, and libzip
            // reads its sources only when closing: both go in as copies.
            std::string bytes;
            bool read = false;
            if (!f.config)
                read = VLog::Instance().ReadFileBytes(bytes);
            else
            {
                std::ifstream in(std::filesystem::path(narrow), std::ios::binary);
                if (in)
                {
                    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                    read = !in.bad();
                    bytes = MaskArchivedPasswords(bytes);
                }
            }
            if (read)
                source = ArchivedBufferSource(archive, bytes);
        }
        else
        {
            // A file that cannot be opened now would fail the whole archive
            // when libzip reads it at the end; it is left out here instead.
            const int fd = open(narrow.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
            {
                // The descriptor only tests that the file opens; libzip opens it again by name.
                close(fd);
                source = zip_source_file(archive, narrow.c_str(), 0, -1);
            }
        }
        zip_int64_t index = -1;
        if (source)
        {
            // An entry of the same name is replaced, so a repeated name does not fail. On success
            // the archive owns the source; on failure it is still ours to free.
            index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0)
                zip_source_free(source);
        }
        // One check covers an unreadable file, a failed copy and an entry libzip refused, as each
        // leaves the index at -1.
        if (index < 0)
        {
            VLog::Instance().Write(VLogRecord(L"Не удалось добавить в архив файл " + path, 1));
            continue;
        }
        // Text logs: the level of zip -6, far quicker than libzip's default.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    }

    // The files are read and compressed here, so a full disk or a read error shows up only now.
    // After a failed close the archive is still open: its message is taken first, then zip_discard
    // releases it.
    if (zip_close(archive) != 0)
    {
        VLog::Instance().Write(VLogRecord("Не удалось создать ZIP-файл " + ToNarrow(target) + ": " +
                                              zip_strerror(archive),
                                          1));
        zip_discard(archive);
        wxMessageBox(L"Не удалось создать ZIP-файл!");
        return false;
    }
    return true;
}
