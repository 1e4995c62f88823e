// The speed-restriction export: the dialog that lists the incident records
// of the ride and uploads the selected ones, and the writing of each
// record's two local XML copies (one for FTP, one for the web service).
// GUI thread only.
#pragma once

#include "baselib/date_time.h"
#include "rt/net/overstep_export.h"

#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

class wxButton;
class wxCommandEvent;
class wxListCtrl;
struct VRtGpsPoint;
struct VRtSituationInfo;

class VRtLimExportDialog : public wxDialog
{
public:
    enum
    {
        ID_EXPORT = 501
    };
    // Column of the export state.
    static constexpr long STATE_COLUMN = 5;

    explicit VRtLimExportDialog(wxWindow* parent);

    // Keeps a copy of the record and shows it as the last row.
    void Add(const VRtOverstepExport& record);
    void AppendRow(const VRtOverstepExport& record);
    void Clear();
    void SetStartTime(const VDateTime& time) { startTime = time; }
    void SetSaveFolder(const std::wstring& folder) { saveFolder = folder; }

    const std::vector<VRtOverstepExport>& GetRecords() const { return records; }
    const VDateTime& GetStartTime() const { return startTime; }
    const std::wstring& GetSaveFolder() const { return saveFolder; }
    wxListCtrl* GetList() const { return list; }

    // Uploads the selected records in row order, each shown as running
    // before its upload and with its outcome after.
    void OnExport(wxCommandEvent& event);

private:
    void ShowState(long row);

    std::vector<VRtOverstepExport> records;
    VDateTime startTime;
    wxListCtrl* list = nullptr;
    wxButton* exportButton = nullptr;
    std::wstring saveFolder;

    wxDECLARE_EVENT_TABLE();
};

// Whether the list-event drain exports the overstep: it restricts speed
// and is of neither group 5 nor group 6.
bool IsExportedOverstep(const VBasicOverstep& overstep);

// A file name reduced to its last path component, without control
// characters; empty when nothing usable is left ("", ".", "..").
std::wstring SafeExportFileName(const std::wstring& name);

// Writes the record's copies into "<base>/Ограничения (XML)/Для FTP" (UTF-8
// without a byte-order mark) and ".../Для WEB-службы" (with one). The base is
// localDirectory when it has a folder part, else saveFolder, else the
// program's export folder. Every copy that cannot be written is logged at
// error level; nothing is thrown.
void SaveOverstepCopies(const VRtOverstepExport& record, const std::wstring& localDirectory,
                        const std::wstring& saveFolder);

// What is known of the ride when an overstep is exported.
struct VRtExportRide
{
    VDateTime rideDate;
    int32_t rideKind = 0;
    int32_t waySelection = 0;
    std::wstring saveFolder;
    // The export option LAVESTA_LOCAL_DIRECTORY.
    std::wstring localDirectory;
};

// One overstep exported: the record numbered by the counter (which then
// grows), a warning when it has no code of the infrastructure system, its
// row in the dialog and its two copies.
void ExportOverstep(VRtLimExportDialog& dialog, uint64_t& counter, const VRtExportRide& ride,
                    const VRtSituationInfo& position, const VBasicOverstepPtr& overstep,
                    const VRtGpsPoint& fix);
