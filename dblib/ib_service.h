// The Firebird service manager: server version, backup and validation.
//
// Each call uses the service's own status vector; client-library errors raise
// std::runtime_error "message file:line". The administrator password comes
// from the settings (VIBSettings) and is never logged.
#pragma once

#include "baselib/progress_interface.h"

#include <ibase.h>

#include <string>

class VIBService
{
public:
    VIBService() = default;
    // Detaches; a failure is logged, never thrown.
    ~VIBService();
    VIBService(const VIBService&) = delete;
    VIBService& operator=(const VIBService&) = delete;

    // Attaches to the service manager of the host ("localhost" is asked as
    // 127.0.0.1; an empty host is the local engine).
    void Attach(const std::string& host, const std::string& user, const std::string& password);
    void Detach();
    bool IsAttached() const { return handle != 0; }
    // One information item (e.g. isc_info_svc_server_version) as text.
    void Query(std::wstring& result, char item);
    // Backs the database up into the file; progress on gauge 0 per line.
    void Backup(const std::string& database, const std::string& backupFile,
                VProgressInterface* progress);
    // Validates the database, appending the error counts to report (UTF-8).
    // Unless the database is already offline, it is shut down first and
    // brought back online afterwards on every path. Progress on gauge 1.
    void Validate(const std::string& database, std::string& report, bool alreadyOffline,
                  VProgressInterface* progress);

    ISC_STATUS* GetStatus() { return status; }

private:
    void Start(const std::string& block);
    // Reads the output lines of the running action; each line is logged and
    // given to onLine. Returns when the action has finished.
    template <class F> void ReadOutput(F onLine);
    void Properties(const std::string& database, char item, uint32_t value);

    isc_svc_handle handle = 0;
    isc_resv_handle reserved = 0;
    ISC_STATUS_ARRAY status{};
    std::string host, user, password;
};

std::string IBServiceName(const std::string& host);
// The server's version text, or "не удалось соединиться".
std::wstring GetServerVersion(const std::string& host);
// 0 no server, 1 another version, 2 version 2.1, 3 version 3.x.
int GetServerVersionKind(const std::string& host);
// The kind (same numbering) for a version text.
int ServerVersionKindOf(const std::wstring& version);
std::wstring GetClientVersion();
// The server generation that wrote a backup file (same numbering; 0 when the
// file is not a readable backup).
int GetBackupFileKind(const std::string& path);
// One validation output line as a report line ("" when it carries no count).
std::string ValidationReportLine(const std::string& line);
