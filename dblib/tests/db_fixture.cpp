/*
 * Gives the database tests their surroundings: temporary folders, an environment for the embedded
 * engine, new databases, isql-fb scripts, a captured log and a server. The engine's folders are
 * set up during static initialisation, before a test body runs. TestServer takes the server named
 * by environment variables, or starts one by script when first asked and keeps it until exit.
 * UseServerSettings passes that server's password on to the database layer.
 */
#include "db_fixture.h"

#include "dblib/ib_settings.h"
#include "dblib/ib_text.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ibase.h>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace dbtest
{
namespace
{
fs::path MakeTemp(const char* prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so pattern has to be writable and holds the real
    // folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Every test process gives the embedded engine a lock folder of its own, set
// before the first call into the client library.
class EngineEnvironment : public ::testing::Environment
{
public:
    // The variables are set in the constructor rather than in SetUp, so they are in place as soon
    // as the environment is registered.
    EngineEnvironment()
    {
        lockDir = MakeTemp("lavesta-fblock-");
        setenv("FIREBIRD_LOCK", lockDir.c_str(), 1);
        tmpDir = MakeTemp("lavesta-fbtmp-");
        setenv("FIREBIRD_TMP", tmpDir.c_str(), 1);
    }
    ~EngineEnvironment() override
    {
        // With an error_code, a folder that can't be removed doesn't throw out of the destructor.
        std::error_code ec;
        fs::remove_all(lockDir, ec);
        fs::remove_all(tmpDir, ec);
    }

private:
    fs::path lockDir, tmpDir;
};

// The constant exists for the side effect of its initialiser. GoogleTest takes ownership of the
// environment and deletes it.
const bool registered = []
{
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
    return true;
}();

// Makes one shell word of the text. An apostrophe closes the quotes, follows escaped and opens
// them again: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A server started by this process, stopped at exit.
struct OwnServer
{
    TempDir dir;
    ServerInfo info;
    bool started = false;
    // The body runs before the members are destroyed, so the server is stopped while its folder
    // still exists. If the start script failed, started is false and no stop is run.
    ~OwnServer()
    {
        if (started)
            RunCommand(std::string(SOURCE_ROOT) + "/scripts/firebird-server stop " +
                       Quote(dir.Path().string()));
    }
};
} // namespace

TempDir::TempDir() : path(MakeTemp("lavesta-db-"))
{
    // The servers run as this user too; databases need a writable folder.
    fs::permissions(path, fs::perms::all, fs::perm_options::replace);
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

LogCapture::LogCapture()
{
    // The sink holds this, so the object must stay in place while it captures. Nested captures
    // have to end in reverse order, since each puts back the sink it found.
    previous = SetIBLogSink([this](int level, const std::wstring& text)
                            { lines.emplace_back(level, text); });
}

LogCapture::~LogCapture()
{
    SetIBLogSink(std::move(previous));
}

std::vector<std::wstring> LogCapture::Level(int level) const
{
    std::vector<std::wstring> out;
    for (const auto& [l, t] : lines)
        if (l == level)
            out.push_back(t);
    return out;
}

std::vector<std::wstring> LogCapture::StartingWith(const std::wstring& prefix) const
{
    std::vector<std::wstring> out;
    // A line shorter than the prefix is compared whole and doesn't match.
    for (const auto& [l, t] : lines)
        if (t.compare(0, prefix.size(), prefix) == 0)
            out.push_back(t);
    return out;
}

void CreateDatabase(const std::string& path, const std::string& server, const std::string& password)
{
    std::string target = server.empty() ? path : server + ":" + path;
    std::string sql = "CREATE DATABASE '" + target + "' USER 'SYSDBA' PASSWORD '" +
                      (password.empty() ? std::string("masterkey") : password) +
                      "' DEFAULT CHARACTER SET WIN1251";
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // CREATE DATABASE needs no attachment or transaction: db goes in as 0 and comes back as the
    // handle of the new database. It is detached below so that the test can attach in its own way.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr))
    {
        char buffer[512];
        const ISC_STATUS* p = status;
        std::string text;
        // Each call takes one message and moves p past it; 0 marks the end of the status vector.
        while (fb_interpret(buffer, sizeof(buffer), &p) > 0)
            text += std::string(buffer) + " ";
        throw std::runtime_error("CREATE DATABASE " + target + ": " + text);
    }
    isc_detach_database(status, &db);
}

void AttachEmbedded(VIBDatabase& db, const std::string& path, bool silent)
{
    db.Attach("", path.c_str(), "SYSDBA", "masterkey", VIBDatabase::SV_3, silent);
}

// Error output is merged into out. The result is -1 when the pipe can't be opened or the command
// didn't exit normally, for example after a signal. The pipe is read to its end before pclose, so
// a long output can't block the command.
int RunCommand(const std::string& command, std::string* out)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    int rc = pclose(pipe);
    if (out)
        *out = text;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string RunIsql(const std::string& connect, const std::string& script,
                    const std::string& password)
{
    TempDir dir;
    std::string file = dir.File("script.sql");
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before isql-fb opens it.
    std::ofstream(file, std::ios::binary) << script;
    std::string out;
    int rc = RunCommand("isql-fb -q -ch UTF8 -user SYSDBA -password " + Quote(password) + " -i " +
                            Quote(file) + " " + Quote(connect),
                        &out);
    if (rc != 0)
        throw std::runtime_error("isql-fb failed: " + out);
    return out;
}

const ServerInfo& TestServer()
{
    static std::mutex lock;
    static std::unique_ptr<OwnServer> own;
    static ServerInfo shared;
    // Held during the start too, so a second thread waits for the same server instead of starting
    // another.
    std::lock_guard<std::mutex> guard(lock);
    const char* host = std::getenv("LAVESTA_FB_HOST");
    const char* password = std::getenv("LAVESTA_FB_PASSWORD");
    const char* dir = std::getenv("LAVESTA_FB_DIR");
    // The three variables count only together; with one unset, this process uses a server of its
    // own. A variable set to an empty text still counts as set.
    if (host && password && dir)
    {
        shared = ServerInfo{host, password, dir};
        return shared;
    }
    if (!own)
    {
        own = std::make_unique<OwnServer>();
        std::string out;
        // The server ends with this process however it ends.
        int rc = RunCommand("SERVER_OWNER=" + std::to_string(getpid()) + " " SOURCE_ROOT
                            "/scripts/firebird-server start " +
                                Quote(own->dir.Path().string()),
                            &out);
        if (rc != 0)
            throw std::runtime_error("scripts/firebird-server failed: " + out);
        own->started = true;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line))
        {
            // The first = splits the line, so a value may contain further ones. Lines without it
            // and unknown keys are passed over.
            auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "LAVESTA_FB_HOST")
                own->info.host = value;
            else if (key == "LAVESTA_FB_PASSWORD")
                own->info.password = value;
            else if (key == "LAVESTA_FB_DIR")
                own->info.dir = value;
        }
        if (own->info.host.empty() || own->info.password.empty())
            throw std::runtime_error("scripts/firebird-server gave no address: " + out);
    }
    return own->info;
}

std::string Describe(const VException& e)
{
    return dbtext::WideToUtf8(e.GetFullText());
}

void UseServerSettings()
{
    // Starts from a fresh VIBSettings, so a service user or station login set earlier returns to
    // its default.
    VIBSettings settings;
    settings.servicePassword = TestServer().password;
    SetIBSettings(settings);
}
} // namespace dbtest
