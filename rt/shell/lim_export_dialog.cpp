/*
 * Keeps speed restriction records in a dialog, uploads the ones the operator selects and saves XML
 * copies of a new record on disk. ExportOverstep is the way in for a new overstep: it numbers it,
 * builds the record, adds it to the dialog and writes the copies, while the upload waits for the
 * button. List rows and the record vector grow and are emptied together, so a row number is also
 * the index of its record.
 */
#include "rt/shell/lim_export_dialog.h"

#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/utf8_writer.h"
#include "calclib/options/export_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "rt/net/overstep_upload.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/status.h"
#include "uilib/common/functions.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

wxBEGIN_EVENT_TABLE(VRtLimExportDialog, wxDialog)
    EVT_BUTTON(VRtLimExportDialog::ID_EXPORT, VRtLimExportDialog::OnExport)
wxEND_EVENT_TABLE()

VRtLimExportDialog::VRtLimExportDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, L"Экспорт ограничений скорости", wxDefaultPosition,
               wxSize(600, 1000),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
                   wxRESIZE_BORDER)
{
    startTime.SetCurrentTime();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    exportButton = new wxButton(this, ID_EXPORT, L"Экспорт");
    buttons->Add(exportButton, 0, wxEXPAND);
    sizer->Add(buttons, 0, wxEXPAND);
    list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    // AppendRow fills the cells by column number, so the order here must match it.
    const struct
    {
        const wchar_t* heading;
        int width;
    } columns[] = {{L"путь", 100},   {L"описание", 400}, {L"время", 200},
                   {L"широта", 100}, {L"долгота", 100},  {L"статус", 200}};
    for (long i = 0; i < 6; ++i)
        list->InsertColumn(i, columns[i].heading, wxLIST_FORMAT_LEFT, columns[i].width);
    list->SetMinSize(wxSize(1150, 750));
    sizer->Add(list, 1, wxEXPAND);
    SetSizer(sizer);
    // The list's minimum of 1150 by 750 decides the real size: Fit replaces the 600 by 1000 given
    // above, and SetSizeHints stops the window from being shrunk below the result.
    sizer->Fit(this);
    sizer->SetSizeHints(this);
    KeepOnDisplay(this);
}

// The only place where a record is stored, always with its row; a record without a row would shift
// the match of all later ones.
void VRtLimExportDialog::Add(const VRtOverstepExport& record)
{
    records.push_back(record);
    AppendRow(record);
}

void VRtLimExportDialog::AppendRow(const VRtOverstepExport& record)
{
    // Inserting at the current count appends, and the returned row is used for the other cells.
    const long row = list->InsertItem(list->GetItemCount(), record.GetDescription());
    // A record without an overstep gets an empty description cell.
    list->SetItem(row, 1, record.overstep ? record.overstep->GetDescription() : std::wstring());
    list->SetItem(row, 2, record.created.IsoDateTimeW(2));
    list->SetItem(row, 3, wxString::Format(L"%.6f", record.latitude));
    list->SetItem(row, 4, wxString::Format(L"%.6f", record.longitude));
    list->SetItem(row, STATE_COLUMN, record.GetStatusText());
}

void VRtLimExportDialog::Clear()
{
    records.clear();
    list->DeleteAllItems();
}

// The row is not checked here; OnExport passes only rows below the number of records.
void VRtLimExportDialog::ShowState(long row)
{
    list->SetItem(row, STATE_COLUMN, records[static_cast<size_t>(row)].GetStatusText());
}

// Uploads the selected records one after another on the GUI thread, so the window does not react
// until the last one is done. The uploader is built anew for each press from the options as they
// are then.
void VRtLimExportDialog::OnExport(wxCommandEvent&)
{
    VRtOverstepUploader uploader(VSingleton<VExportOptions>::Instance(),
                                 VFolders::Instance().GetProgramExportFolder().GetFullPath());
    uploader.StartRun();
    // GetNextItem walks the rows in increasing order, each once, whatever
    // order the operator selected them in.
    std::vector<long> selected;
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (row < static_cast<long>(records.size()))
            selected.push_back(row);
    for (long row : selected)
    {
        // A reference, since ShowState reads the status back from the vector and a copy would
        // leave it unchanged.
        VRtOverstepExport& record = records[static_cast<size_t>(row)];
        record.SetState(EXPORT_RUNNING);
        ShowState(row);
        // Repaints at once: the event loop is held by this handler, so the running state might
        // otherwise not be seen before the upload ends.
        list->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        uploader.UploadOverstep(record);
        ShowState(row);
    }
}

bool IsExportedOverstep(const VBasicOverstep& overstep)
{
    const int32_t group = overstep.GetGroup();
    return overstep.HasRestriction() && group != 5 && group != 6;
}

// Reduces a name to its last component without control characters: "a/b\c.xml" gives "c.xml". The
// result is empty for a name that ends in a separator, which callers must treat as unusable.
std::wstring SafeExportFileName(const std::wstring& name)
{
    std::wstring last = name;
    const size_t slash = last.find_last_of(L"/\\");
    if (slash != std::wstring::npos)
        last.erase(0, slash + 1);
    std::wstring clean;
    for (wchar_t c : last)
        if (c >= 0x20 && c != 0x7f)
            clean += c;
    // Tested after the cleaning, since removing a control character from between two dots can
    // itself produce "..".
    if (clean == L"." || clean == L"..")
        return std::wstring();
    return clean;
}

namespace
{
// The file inside folder, created with its parents; empty (logged) when the
// name is unusable or would leave the folder.
std::wstring CopyPath(const fs::path& folder, const std::wstring& fileName)
{
    const std::wstring name = SafeExportFileName(fileName);
    if (name.empty())
    {
        VLogMessage(1) << L"Недопустимое имя файла: " << fileName;
        return std::wstring();
    }
    const fs::path path = folder / ToUtf8(name);
    // A comparison of path text only, without touching the disk; it runs before any folder is
    // created.
    if (path.parent_path() != folder)
    {
        VLogMessage(1) << L"Недопустимое имя файла: " << fileName;
        return std::wstring();
    }
    // With an error code nothing is thrown; a folder that could not be made shows up as a failed
    // save in the caller.
    std::error_code ec;
    fs::create_directories(folder, ec);
    return ToWide(path.string());
}

void LogNotSaved(const std::wstring& path)
{
    VLogMessage(1) << L"Не удалось сохранить файл: " << path;
}
} // namespace

void SaveOverstepCopies(const VRtOverstepExport& record, const std::wstring& localDirectory,
                        const std::wstring& saveFolder)
{
    // The local directory counts only when it has a parent part: "/data/out" is used, a bare "out"
    // is passed over for the save folder, and the program's export folder comes last.
    fs::path base;
    // Paths go through UTF-8: the file system takes bytes, whatever the
    // process locale.
    if (fs::path(ToUtf8(localDirectory)).has_parent_path())
        base = ToUtf8(localDirectory);
    else if (!saveFolder.empty())
        base = ToUtf8(saveFolder);
    else
    {
        const std::wstring folder = VFolders::Instance().GetProgramExportFolder().GetFullPath();
        base = ToUtf8(folder);
        VLogMessage(2) << L"Папка экспорта не задана, копии сохраняются в " << folder;
    }
    base /= "Ограничения (XML)";
    const std::wstring fileName = record.GetFileName();

    const std::wstring ftpPath = CopyPath(base / "Для FTP", fileName);
    if (!ftpPath.empty())
    {
        // The two copies come from different calls, GetXml here and WriteXml below, and a failure
        // of one is logged without stopping the other.
        const std::string bytes = ToUtf8(record.GetXml());
        std::ofstream out(ToUtf8(ftpPath), std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
            !out.flush())
            LogNotSaved(ftpPath);
    }

    const std::wstring webPath = CopyPath(base / "Для WEB-службы", fileName);
    if (!webPath.empty())
    {
        VUtf8Writer writer;
        writer << record.WriteXml();
        if (!writer.SaveToFile(webPath))
            LogNotSaved(webPath);
    }
}

void ExportOverstep(VRtLimExportDialog& dialog, uint64_t& counter, const VRtExportRide& ride,
                    const VRtSituationInfo& position, const VBasicOverstepPtr& overstep,
                    const VRtGpsPoint& fix)
{
    // The record takes the number before the increment: a counter of 7 numbers this record 7 and
    // leaves 8 for the next. It is the caller's counter, so the sequence goes on between calls.
    const uint64_t number = counter++;
    VRtOverstepExport record(position, overstep, ride.rideDate, fix, number, ride.rideKind,
                             ride.waySelection);
    // A missing code is only logged; the record is still listed and saved.
    if (record.forsatWayCode.empty())
        VLogMessage(2) << L"Отступление " << overstep->GetDescription()
                       << L" не имеет кода ФОРСАТ";
    dialog.Add(record);
    dialog.SetSaveFolder(ride.saveFolder);
    SaveOverstepCopies(record, ride.localDirectory, ride.saveFolder);
}
