// Shared ground of the database tests: a private lock folder for the embedded
// engine, throw-away databases in a temporary folder, a captured log, and the
// local test server (started by scripts/firebird-server).
#pragma once

#include "baselib/exception.h"
#include "dblib/ib_database.h"
#include "dblib/ib_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dbtest
{
namespace fs = std::filesystem;

// A fresh folder removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const fs::path& Path() const { return path; }
    std::string File(const std::string& name) const { return (path / name).string(); }

private:
    fs::path path;
};

// Records every log line of the database layer while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::pair<int, std::wstring>> lines;
    // Lines of a level, in order.
    std::vector<std::wstring> Level(int level) const;
    // Lines that begin with the prefix.
    std::vector<std::wstring> StartingWith(const std::wstring& prefix) const;

private:
    VIBLogSink previous;
};

// Creates an empty WIN1251 database with the embedded engine (server empty)
// or on the given server.
void CreateDatabase(const std::string& path, const std::string& server = std::string(),
                    const std::string& password = std::string());

// Attaches db to the embedded database at path (version 3 form).
void AttachEmbedded(VIBDatabase& db, const std::string& path, bool silent = true);

// Runs isql-fb on a script; returns its standard output. Embedded when the
// connection text has no host.
std::string RunIsql(const std::string& connect, const std::string& script,
                    const std::string& password = "masterkey");

struct ServerInfo
{
    std::string host;     // "127.0.0.1/<port>"
    std::string password; // SYSDBA's
    std::string dir;      // the server's folder (databases may go there)
};
// The local test server: the one that scripts/test started (environment), or
// one started for this process. Fails the test when none can be had.
const ServerInfo& TestServer();

// Runs a command line, returns its exit status; output in out.
int RunCommand(const std::string& command, std::string* out = nullptr);

// The full text of one of our exceptions, UTF-8, for failure messages.
std::string Describe(const VException& e);

// The database layer's settings pointed at the test server's password.
void UseServerSettings();
} // namespace dbtest
