/*
 * Gives tests private copies of a template database, with helpers for the detection options, the
 * program log and isql. A global gtest environment, created during static initialisation, points
 * the Firebird client at a temporary lock folder before any test runs. The first request for a
 * template goes through MakeTemplate, which takes a cached file whose name matches the hash of its
 * inputs, or builds one and tries to publish it. TestDb copies that file into its own TempDir and
 * attaches to the copy, so a test's changes stay out of the template.
 */
#include "calclib/tests/trackdb/fixture.h"

#include "baselib/log.h"
#include "baselib/sha1.h"
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/ib_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace trackdb
{
namespace fs = std::filesystem;
namespace
{
fs::path MakeTemp(const char* prefix)
{
    // mkdtemp overwrites the six X characters in place, so it needs this writable string, which
    // then holds the real folder name.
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

// Runs before main, so the environment is registered ahead of RUN_ALL_TESTS. gtest takes ownership
// of the object and deletes it, which removes both folders; nothing here may delete it.
EngineEnvironment* environment = []
{
    auto* e = new EngineEnvironment;
    ::testing::AddGlobalTestEnvironment(e);
    return e;
}();

// What a template is made from: the scripts, whether it is filled, and the
// program that fills it (its size and time, which change when it is rebuilt).
std::string TemplateKey(const std::string& scriptFolder, bool fill)
{
    SHA1 hash;
    auto add = [&hash](const std::string& bytes)
    {
        for (char c : bytes)
            hash.Update(static_cast<uint8_t>(c));
    };
    std::vector<fs::path> scripts;
    for (const auto& e : fs::directory_iterator(scriptFolder))
        if (e.path().extension() == ".sql")
            scripts.push_back(e.path());
    // directory_iterator gives no fixed order; without the sort the same scripts could hash to
    // different keys and the cache would be missed.
    std::sort(scripts.begin(), scripts.end());
    for (const fs::path& script : scripts)
    {
        std::ifstream in(script, std::ios::binary);
        add(script.filename().string());
        add(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    const fs::path self = fs::read_symlink("/proc/self/exe");
    add(self.string() + std::to_string(fs::file_size(self)) + "/" +
        std::to_string(fs::last_write_time(self).time_since_epoch().count()) + (fill ? "/filled" : "/empty"));
    return hash.Final().substr(0, 16);
}

// Building a template takes seconds, and every test runs in a process of its
// own: the first process builds it and leaves it beside the test program,
// under a name that changes with what it is made from, for the others.
std::string MakeTemplate(const char* name, bool fill)
{
    VTrackDbOptions options;
    options.fill = fill;
    options.scriptFolder = std::string(SOURCE_ROOT) + "/calclib/trackdb";
    const fs::path cacheDir = fs::read_symlink("/proc/self/exe").parent_path() / "trackdb-templates";
    const fs::path cached =
        cacheDir / (fs::path(name).stem().string() + "-" + TemplateKey(options.scriptFolder, fill) + ".fdb");
    if (fs::exists(cached))
        return cached.string();
    // Built in the process's own temporary folder. This path is returned even when publishing
    // works, so a failed publication costs later processes a rebuild but does not cost this one
    // its template.
    std::string path = (environment->templates / name).string();
    CreateTrackDatabase(path, options);
    // Published by a rename, so that another process sees it whole or not at all.
    std::error_code ec;
    fs::create_directories(cacheDir, ec);
    // The process id keeps two processes that build at once from writing the same partial file. It
    // lies in the cache folder itself, so the rename stays within one file system; a later rename
    // replaces an earlier result.
    const fs::path part = cached.string() + "." + std::to_string(getpid());
    fs::copy_file(path, part, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(part, cached, ec);
    if (ec)
        fs::remove(part, ec);
    return path;
}

// Wraps a word for the shell: a single quote inside closes the quoting, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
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
    // If MakeTemplate throws, call_once leaves the flag unset and the next caller tries again.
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
    // Members are destroyed in reverse order, dir before db, so the database has to be detached
    // here, while its file still exists.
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

// Remembers how many records the log already had. Level reads from that index on, so earlier lines
// are left out, and it matches the level exactly, not as a threshold.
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
    // The output is drained before pclose, which closes the read end; a child still writing then
    // would fail on the broken pipe.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    int rc = pclose(pipe);
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0)
        throw std::runtime_error("isql-fb failed: " + text);
    return text;
}
} // namespace trackdb
