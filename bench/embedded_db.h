// A private temporary folder with a new embedded Firebird database in it,
// for the benchmarks that read rows: the engine's lock files go into the
// folder too, so that runs at the same time do not meet. The folder and all
// in it go with the object; a database attached to the file must be
// disconnected first.
#pragma once

#include "dblib/ib_database.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class VBenchEmbeddedDb
{
public:
    // prefix: the folder's name before its random part; file: the database
    // file's name in the folder. A failure ends the program.
    explicit VBenchEmbeddedDb(const char* prefix, const char* file = "bench.fdb")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder = pattern;
        std::filesystem::create_directories(folder / "lock");
        setenv("FIREBIRD_LOCK", (folder / "lock").c_str(), 1);
        path = (folder / file).string();
        const std::string create = "CREATE DATABASE '" + path +
                                   "' USER 'SYSDBA' PASSWORD 'x' DEFAULT CHARACTER SET WIN1251";
        ISC_STATUS_ARRAY status{};
        isc_db_handle h = 0;
        isc_tr_handle t = 0;
        if (isc_dsql_execute_immediate(status, &h, &t, 0, create.c_str(), SQL_DIALECT_V6, nullptr))
        {
            isc_print_status(status);
            std::exit(1);
        }
        isc_detach_database(status, &h);
    }
    ~VBenchEmbeddedDb()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    VBenchEmbeddedDb(const VBenchEmbeddedDb&) = delete;
    VBenchEmbeddedDb& operator=(const VBenchEmbeddedDb&) = delete;

    void Attach(VIBDatabase& db) const
    {
        db.Attach("", path.c_str(), "SYSDBA", "x", VIBDatabase::SV_3, true);
    }

    std::filesystem::path folder;
    std::string path;
};
