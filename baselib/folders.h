// VFolders: where the system keeps its files.
//
// A per-user data tree "Kolvet3" in the user's profile folder (USERPROFILE,
// else HOME; the current folder when neither is set), whose fifteen
// sub-folders are created on first use, and a read-only tree beside the
// program file (sql, template, export, graphics) that is never created.
// Callers build file paths with VFileName(folder, name).
//
// Instance() may be called first from any thread; afterwards the paths never
// change and are read without locks.
#pragma once

#include "baselib/file_name.h"

class VFolders
{
public:
    static VFolders& Instance();

    VFolders(const VFolders&) = delete;
    VFolders& operator=(const VFolders&) = delete;

    const VFileName& GetDataRoot() const { return data_root; }
    const VFileName& GetConfigFolder() const { return config; }
    const VFileName& GetLogFolder() const { return log; }
    const VFileName& GetLogBackupFolder() const { return log_backup; }
    const VFileName& GetBackupFolder() const { return backup; }
    const VFileName& GetReportFolder() const { return report; }
    const VFileName& GetSpoolerFolder() const { return spooler; }
    const VFileName& GetTempFolder() const { return temp; }
    const VFileName& GetTemplateFolder() const { return user_template; }
    const VFileName& GetGraphicsFolder() const { return graphics; }
    const VFileName& GetExportFolder() const { return export_folder; }
    const VFileName& GetProgramTemplateFolder() const { return program_template; }
    const VFileName& GetProgramExportFolder() const { return program_export; }
    const VFileName& GetProgramGraphicsFolder() const { return program_graphics; }
    const VFileName& GetSqlFolder() const { return sql; }
    // Pages and dumps written for developers.
    const VFileName& GetDebugFolder() const { return debug; }

private:
    VFolders();

    VFileName data_root;
    VFileName user_root;
    VFileName config;
    VFileName log;
    VFileName log_backup;
    VFileName backup;
    VFileName report;
    VFileName spooler;
    VFileName routes;
    VFileName video;
    VFileName temp;
    VFileName debug;
    VFileName forsat;
    VFileName forsat_sdmi;
    VFileName user_template;
    VFileName graphics;
    VFileName export_folder;
    VFileName program_folder;
    VFileName program_template;
    VFileName program_export;
    VFileName program_graphics;
    VFileName sql;
};
