// Ground of the track-database tests: a lock folder of the process for the
// embedded engine, the synthetic database and an empty one built once as
// templates (kept beside the test program), fresh copies of them per test, the detection
// options, and the program log's lines.
#pragma once

#include "baselib/date_time.h"
#include "dblib/ib_database.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace trackdb
{
// The day the loading tests load for: 5 March 2024.
inline const VDateTime Date2024 = VDateTime(std::tm{0, 0, 0, 5, 2, 124, 0, 0, 0, 0, nullptr});

// A fresh folder removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    std::string File(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

// The 30-km synthetic database, and one with tables and procedures only.
const std::string& FilledTemplate();
const std::string& EmptyTemplate();

// A fresh copy of a template, attached with the station's login.
class TestDb
{
public:
    explicit TestDb(const std::string& templatePath = FilledTemplate());
    ~TestDb();
    VIBDatabase db;
    std::string path;
    // Runs statements in a transaction of their own, committed.
    void Execute(const std::vector<std::wstring>& statements);
    // Reattaches (after metadata changes, for a clean cache).
    void Reattach();

private:
    TempDir dir;
};

// The detection options initialised, with INSTRUCTION set to value.
void SetInstruction(const std::wstring& value);

// Lines of the program log written while the object lives.
class LogLines
{
public:
    LogLines();
    std::vector<std::wstring> Level(int level) const;

private:
    size_t first;
};

// Runs isql-fb as SYSDBA on a database with one script; its output.
std::string RunIsql(const std::string& database, const std::string& script);
} // namespace trackdb
