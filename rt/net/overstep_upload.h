// Upload of oversteps with speed restrictions to the operator's
// infrastructure system: first an HTTP POST of the incident XML to its web
// service; when that does not succeed, the XML as a file on its FTP server.
// Every step goes to the program log and to the export log "export.log" in
// the export folder; the outcome is the record's export state.
//
// One export run uploads the selected records one after the other; once
// the web service (or the FTP server) has failed in a run, later records
// skip it. Both calls block their thread; connecting and reading time out
// after 10 s. The FTP password never reaches a log. The login and the file
// name go to the FTP server as UTF-8, whatever the process locale.
#pragma once

#include <cstdint>
#include <string>

class VFileLog;
class VOptions;

// What the upload needs of an export record.
class VRtUploadRecord
{
public:
    virtual ~VRtUploadRecord() = default;
    // The overstep's one-line description.
    virtual std::wstring GetDescription() const = 0;
    // The incident XML.
    virtual std::wstring GetXml() const = 0;
    // The file name on the FTP server.
    virtual std::wstring GetFileName() const = 0;
    virtual void SetState(int32_t state) = 0;
};

// Export states of a record.
enum VRtExportState : int32_t
{
    EXPORT_NONE = 0,     // "Не экспортировалось"
    EXPORT_RUNNING = 1,  // "Экспортируется"
    EXPORT_FAILED = 2,   // "Сбой"
    EXPORT_WEB = 3,      // "Экспортировано (web)"
    EXPORT_FTP = 4,      // "Экспортировано (ftp)"
    EXPORT_DISABLED = 5, // "Загрузка отключена"
};

class VRtOverstepUploader
{
public:
    // options: the export option group (LAVESTA_HTTP_ADDRESS, LAVESTA_FTP_*),
    // read at every upload.
    VRtOverstepUploader(const VOptions& options, std::wstring exportFolder);

    // Clears both skip flags.
    void StartRun();
    void UploadOverstep(VRtUploadRecord& record);

    // True when an answer body was received (in answer).
    bool PostOverstepsHttp(const std::string& xml, std::string& answer, VFileLog& log);
    // True when the file was stored.
    bool UploadOverstepsFtp(const std::string& content, const std::wstring& fileName,
                            VFileLog& log);

    bool IsWebSkipped() const { return skipWeb; }
    bool IsFtpSkipped() const { return skipFtp; }
    const std::wstring& GetExportFolder() const { return exportFolder; }

    // Answers read from the web service are cut off beyond this size.
    static constexpr size_t MAX_ANSWER = 1 << 20;
    static constexpr int TIMEOUT_SECONDS = 10;

private:
    std::wstring Option(const wchar_t* name) const;

    const VOptions& options;
    std::wstring exportFolder;
    bool skipWeb = false;
    bool skipFtp = false;
};
