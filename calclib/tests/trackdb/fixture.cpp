#include "calclib/tests/trackdb/fixture.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/ib_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>

namespace trackdb
{
namespace fs = std::filesystem;
namespace
{
fs::path MakeTemp(const char* prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The engine's lock and temporary folders, private to this process, set
// before the first call into the client library; the templates live there.
class EngineEnvironment : public ::testing::Environment
{
public:
    EngineEnvironment()
    {
        lockDir = MakeTemp("lavesta-trackdb-lock-");
        setenv("FIREBIRD_LOCK", lockDir.c_str(), 1);
        setenv("FIREBIRD_TMP", lockDir.c_str(), 1);
        templates = MakeTemp("lavesta-trackdb-");
    }
    ~EngineEnvironment() override
    {
        std::error_code ec;
        fs::remove_all(lockDir, ec);
        fs::remove_all(templates, ec);
    }
    fs::path lockDir, templates;
};

EngineEnvironment* environment = []
{
    auto* e = new EngineEnvironment;
    ::testing::AddGlobalTestEnvironment(e);
    return e;
}();

std::string MakeTemplate(const char* name, bool fill)
{
    std::string path = (environment->templates / name).string();
    VTrackDbOptions options;
    options.fill = fill;
    options.scriptFolder = std::string(SOURCE_ROOT) + "/calclib/trackdb";
    CreateTrackDatabase(path, options);
    return path;
}

std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
} // namespace

TempDir::TempDir() : path(MakeTemp("lavesta-trackdb-test-")) {}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

const std::string& FilledTemplate()
{
    static std::once_flag once;
    static std::string path;
    std::call_once(once, [] { path = MakeTemplate("filled.fdb", true); });
    return path;
}

const std::string& EmptyTemplate()
{
    static std::once_flag once;
    static std::string path;
    std::call_once(once, [] { path = MakeTemplate("empty.fdb", false); });
    return path;
}

TestDb::TestDb(const std::string& templatePath)
{
    path = dir.File("track.fdb");
    fs::copy_file(templatePath, path);
    Reattach();
}

TestDb::~TestDb()
{
    db.Disconnect();
}

void TestDb::Reattach()
{
    if (db.IsConnected())
        db.Disconnect();
    const VIBSettings& s = GetIBSettings();
    db.Attach("", path.c_str(), s.stationLogin.c_str(), s.stationPassword.c_str(),
              VIBDatabase::SV_3, true);
    if (!db.IsConnected())
        throw std::runtime_error("cannot attach the test database");
}

void TestDb::Execute(const std::vector<std::wstring>& statements)
{
    VIBTransaction t;
    db.StartTransaction(t);
    for (const std::wstring& s : statements)
        db.ExecuteCommand(t, s);
    db.CommitTransaction(t);
}

void SetInstruction(const std::wstring& value)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetInitialized(true);
    options.SetValue(L"INSTRUCTION", value);
}

LogLines::LogLines() : first(VLog::Instance().GetRecordCount()) {}

std::vector<std::wstring> LogLines::Level(int level) const
{
    std::vector<std::wstring> out;
    VLog& log = VLog::Instance();
    for (size_t i = first; i < log.GetRecordCount(); ++i)
    {
        VLogRecord r = log.GetRecord(i);
        if (r.GetLevel() == level)
            out.push_back(r.GetText());
    }
    return out;
}

std::string RunIsql(const std::string& database, const std::string& script)
{
    std::string command = "isql-fb -q -ch UTF8 -user SYSDBA -password masterkey -i " +
                          Quote(script) + (database.empty() ? "" : " " + Quote(database)) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed");
    std::string text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    int rc = pclose(pipe);
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0)
        throw std::runtime_error("isql-fb failed: " + text);
    return text;
}
} // namespace trackdb
