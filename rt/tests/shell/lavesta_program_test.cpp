// The program itself, run as a child on its own home folder.
#include "shell_test_kit.h"

#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "calclib/options/report_options.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using shelltest::HomeEnvironment;
using shelltest::SpawnProgram;
using shelltest::WaitProgram;
using shelltest::WindowShown;

// Runs python3 on the script with the file as its argument; its exit code.
int RunPython(const std::string& script, const fs::path& file)
{
    const fs::path path = file.string() + ".py";
    shelltest::WriteBytes(path, script);
    return std::system(("python3 '" + path.string() + "' '" + file.string() + "'").c_str());
}

} // namespace

TEST(RtProgram, EmptyHomeEndedBySigterm)
{
    TempFolder home;
    shelltest::VUdpPort listener;
    auto env = HomeEnvironment(home);
    env["LAVESTA_BROADCAST_ADDRESS"] = "127.0.0.1";
    env["LAVESTA_BROADCAST_PORT"] = std::to_string(listener.port);
    const pid_t pid = SpawnProgram({LAVESTA_PROGRAM}, env);
    ASSERT_GT(pid, 0);

    // The start-up broadcast: three datagrams of code 0 and the system object.
    std::vector<std::string> datagrams;
    for (int i = 0; i < 3; ++i)
        datagrams.push_back(listener.Receive(60));
    for (size_t i = 0; i < datagrams.size(); ++i)
    {
        ASSERT_FALSE(datagrams[i].empty()) << i;
        const fs::path file = home.File("datagram" + std::to_string(i));
        shelltest::WriteBytes(file, datagrams[i]);
        EXPECT_EQ(RunPython("import json,sys\n"
                            "m=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                            "c=m['common']\n"
                            "sys.exit(0 if c['code'] in ('0',0) and "
                            "c['strikon']=={'system':'1'} else 1)\n",
                            file),
                  0)
            << datagrams[i];
    }
    const bool shown = shelltest::WaitForWindow("^Лавеста \\[\\]$", 300);
    EXPECT_TRUE(shown);

    // Once the main loop runs, the configuration folder is watched: a file
    // written there is logged as the watcher's notification (written again
    // until then, since the window shows just before the loop starts).
    const fs::path root = home.File("Kolvet3");
    bool watched = false;
    for (int i = 0; i < 100 && !watched; ++i)
    {
        shelltest::WriteBytes(root / "config" / "probe", std::to_string(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const auto& entry : fs::directory_iterator(root / "log"))
            watched |= shelltest::ReadBytes(entry.path()).find("FSW_EVT") != std::string::npos;
    }
    EXPECT_TRUE(watched);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitProgram(pid), 0);

    for (const auto& [file, group] : std::vector<std::pair<const char*, std::shared_ptr<VOptions>>>{
             {".calcoptions", std::make_shared<VCalcOptions>()},
             {".detectoptions", std::make_shared<VDetectOptions>()},
             {".reportoptions", std::make_shared<VBuildReportOptions>()},
             {".exportoptions", std::make_shared<VExportOptions>()}})
    {
        const std::string text = shelltest::ReadBytes(root / "config" / file);
        for (uint64_t i = 0; i < group->GetCount(); ++i)
        {
            const std::string name = ToUtf8(group->GetOptionAt(i)->GetName());
            EXPECT_NE(text.find(name + "="), std::string::npos) << file << " " << name;
        }
    }

    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(root / "log"))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    // "lavesta[YYYYMMDD.hhmmss.PID].log"
    const std::string logName = logs[0].filename().string();
    const std::string pidText = std::to_string(pid);
    ASSERT_EQ(logName.size(), std::string("lavesta[YYYYMMDD.hhmmss.].log").size() + pidText.size())
        << logName;
    EXPECT_EQ(logName.substr(0, 8), "lavesta[");
    EXPECT_EQ(logName[16], '.');
    EXPECT_EQ(logName.substr(24), pidText + "].log");
    for (size_t i : {8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 17u, 18u, 19u, 20u, 21u, 22u})
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(logName[i]))) << logName;
    const std::string log = shelltest::ReadBytes(logs[0]);
    for (const char* line : {"Начало работы (Лавеста: ", "Компьютер: ", "Локальный сервер: ",
                             "Клиент: ", "Успешно запущен Сервер Координат ID="})
        EXPECT_NE(log.find(line), std::string::npos) << line;

    const fs::path settings = root / "config" / ".lavesta";
    const std::string saved = shelltest::ReadBytes(settings);
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_EQ(saved.find("<errorMessage>"), std::string::npos);
    EXPECT_EQ(saved.find("<formatImported>"), std::string::npos);
    // Sorted lines ending in CR LF, every setting, read by configparser.
    EXPECT_EQ(RunPython("import configparser,sys\n"
                        "raw=open(sys.argv[1],'rb').read()[3:]\n"
                        "lines=raw.split(b'\\r\\n')\n"
                        "assert lines[-1]==b'' and all(b'\\n' not in l for l in lines)\n"
                        "keys=[l.split(b'=')[0] for l in lines[:-1]]\n"
                        "assert keys==sorted(keys), keys\n"
                        "p=configparser.ConfigParser(interpolation=None)\n"
                        "p.optionxform=str\n"
                        "p.read_string('[s]\\n'+raw.decode('utf-8'))\n"
                        "need=['CompactMode','Maximized','DebugLogging','WindowWidth',"
                        "'TypeOfTrail','Recv6','Sensor','MCHFilePath','SupportAddress']\n"
                        "assert all(k in p['s'] for k in need)\n"
                        "assert len(p['s'])==50, len(p['s'])\n",
                        settings),
              0)
        << saved;

    const std::string geometry = shelltest::ReadBytes(root / "config" / ".rtgeometry");
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(geometry.find("OvrMain_" + std::to_string(i) + "="), std::string::npos) << i;
    for (const char* name :
         {"OvrAdd_0=", "OvrExpress_0=", "KmList_9=", "CtrlAreas_6=", "ZazorList_5="})
        EXPECT_NE(geometry.find(name), std::string::npos) << name;
}

TEST(RtProgram, ScreenTooNarrowRefused)
{
    TempFolder home;
    const std::string script =
        std::string("\"") + LAVESTA_PROGRAM +
        "\" & p=$!\n"
        "for i in $(seq 300); do\n"
        "  w=$(xdotool search --name 'Недопустимое разрешение экрана' 2>/dev/null | head -1)\n"
        "  [ -n \"$w\" ] && break; sleep 0.1\n"
        "done\n"
        "[ -n \"$w\" ] || { kill $p; exit 3; }\n"
        "xdotool windowfocus --sync $w key Return\n"
        "wait $p\n";
    const pid_t pid = SpawnProgram(
        {SOURCE_ROOT "/scripts/with-xvfb", "--screen", "1023x768x24", "/bin/sh", "-c", script},
        HomeEnvironment(home));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitProgram(pid), 0);
    // Refused before anything was written.
    EXPECT_FALSE(fs::exists(home.File("Kolvet3/log")) && !fs::is_empty(home.File("Kolvet3/log")));
    EXPECT_FALSE(fs::exists(home.File("Kolvet3/config/.lavesta")));
    EXPECT_FALSE(fs::exists(home.File("Kolvet3/config/.calcoptions")));
}

namespace
{
// The program linked into a folder of its own (a copy where no link can be
// made): the export defaults are read beside the running program, so the
// folder decides whether the program finds them.
fs::path ProgramInFolder(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path program = folder / fs::path(LAVESTA_PROGRAM).filename();
    std::error_code linked;
    fs::create_hard_link(LAVESTA_PROGRAM, program, linked);
    if (linked)
        fs::copy_file(LAVESTA_PROGRAM, program);
    return program;
}

// Runs the program on the home until its window shows, then ends it as the
// operator's session does; the text of the log file that this run wrote.
std::string RunUntilShown(const fs::path& program, const TempFolder& home)
{
    const fs::path logs = home.File("Kolvet3/log");
    std::set<fs::path> before;
    if (fs::exists(logs))
        for (const auto& entry : fs::directory_iterator(logs))
            before.insert(entry.path());
    const pid_t pid = SpawnProgram({program.string()}, HomeEnvironment(home));
    EXPECT_GT(pid, 0);
    if (pid <= 0)
        return {};
    const bool shown = shelltest::WaitForWindow("^Лавеста ", 600);
    EXPECT_TRUE(shown);
    EXPECT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitProgram(pid), 0);
    std::string log;
    for (const auto& entry : fs::directory_iterator(logs))
        if (!before.count(entry.path()) && entry.path().extension() == ".log")
            log += shelltest::ReadBytes(entry.path());
    return log;
}

// The value of the key in an option file's text; none when it is absent.
std::optional<std::string> OptionValue(const std::string& text, const std::string& key)
{
    const std::string head = "\n" + key + "=";
    const size_t at = ("\n" + text).find(head);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t begin = at + head.size() - 1;
    return text.substr(begin, text.find_first_of("\r\n", begin) - begin);
}
} // namespace

// Before, a start without "exportoptions.defaults" wrote the site's server
// addresses and accounts back empty, for good, and its warning went to no
// log file: the log opened after the option groups had loaded.
TEST(RtProgram, StartWithoutExportDefaultsKeepsTheSavedAccountsAndLogsTheWarning)
{
    TempFolder home;
    const fs::path bin = home.File("bin");
    const fs::path program = ProgramInFolder(bin);
    const fs::path defaults = bin / "exportoptions.defaults";
    const fs::path saved = home.File("Kolvet3/config/.exportoptions");
    const std::map<std::string, std::string> user{
        {"OVERSTEPS_FTP_ADDRESS", "ftp.user.example"},
        {"OVERSTEPS_FTP_USER", "inspector"},
        {"OVERSTEPS_FTP_PASSWORD", "s3cret"},
        {"LAVESTA_HTTP_ADDRESS", "http://10.1.2.3:8080/vop"},
        {"SAVE_FOLDER", "/srv/export"}};
    std::string text;
    for (const auto& [key, value] : user)
        text += "// c\r\n" + key + "=" + value + "\r\n";
    shelltest::WriteBytes(saved, text);

    const std::string first = RunUntilShown(program, home);
    EXPECT_NE(first.find("| warn]  Не найден файл настроек экспорта по умолчанию: " +
                         defaults.string()),
              std::string::npos)
        << first;
    std::string written = shelltest::ReadBytes(saved);
    for (const auto& [key, value] : user)
        EXPECT_EQ(OptionValue(written, key), value) << key << "\n" << written;
    // A site option the user never set has no value to write yet.
    EXPECT_EQ(OptionValue(written, "PU32_FTP_ADDRESS"), std::nullopt) << written;

    // The site's file is back: the user's values stay, the rest are the site's.
    shelltest::WriteBytes(defaults, "// c\r\nOVERSTEPS_FTP_ADDRESS=ftp.site.example\r\n"
                                    "// c\r\nOVERSTEPS_FTP_USER=site\r\n"
                                    "// c\r\nPU32_FTP_ADDRESS=pu32.site.example\r\n");
    const std::string second = RunUntilShown(program, home);
    EXPECT_EQ(second.find("Не найден файл настроек экспорта по умолчанию"), std::string::npos)
        << second;
    EXPECT_NE(second.find("Начало работы (Лавеста: "), std::string::npos) << second;
    written = shelltest::ReadBytes(saved);
    for (const auto& [key, value] : user)
        EXPECT_EQ(OptionValue(written, key), value) << key << "\n" << written;
    EXPECT_EQ(OptionValue(written, "PU32_FTP_ADDRESS"), "pu32.site.example") << written;
}

// The database client catches SIGTERM from its first use on and only notes
// it. Before, a SIGTERM that came after the start-up had connected and
// before the frame stood was lost: the program ran on, with its window,
// until it was killed. Here the signal comes as soon as the log says the
// start-up connected, while the frame is still being built (its start-up
// broadcast alone takes 400 ms).
TEST(RtProgram, EndAskedForWhileTheFrameIsBuiltIsNotLost)
{
    TempFolder home;
    const fs::path logs = home.File("Kolvet3/log");
    const pid_t pid = SpawnProgram({LAVESTA_PROGRAM}, HomeEnvironment(home));
    ASSERT_GT(pid, 0);
    bool connected = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!connected && std::chrono::steady_clock::now() < end)
    {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(logs, ignored))
            connected |= shelltest::ReadBytes(entry.path()).find("Начало работы (Лавеста: ") !=
                         std::string::npos;
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(connected);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitProgram(pid, std::chrono::seconds(60)), 0);
    // It ended as the operator's "Выход" does: the settings are saved.
    EXPECT_TRUE(fs::exists(home.File("Kolvet3/config/.lavesta")));
    EXPECT_TRUE(fs::exists(home.File("Kolvet3/config/.rtgeometry")));
}
