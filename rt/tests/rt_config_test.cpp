/*
 * Checks how the program's settings are read from an ini file, copied, saved, logged and joined
 * with a database entry from a separate list. A setting holds a value and knows whether the file
 * contained it; a loaded config also keeps the parsed file as its source, into which values are
 * written before it is saved. Copies share that source but hold their own values. The tests write
 * small files into a temporary folder and look at the log for the failures that are reported
 * there. One test uses the process-wide config and must leave its loaded flag off.
 */
#include "rt/rt_config.h"
#include "rt_test_util.h"

#include "baselib/singleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace rttest;

TEST(RtConfig, DefaultsWithoutFile)
{
    TempDir dir;
    // A missing file has to give the same settings as no file at all, so both configs go through
    // one list of checks.
    for (const VRtConfig& config :
         {VRtConfig(), VRtConfig::Load(dir.WFile(".lavesta")) /* no such file */})
    {
        EXPECT_FALSE(config.CompactMode);
        EXPECT_TRUE(config.Maximized);
        EXPECT_TRUE(config.IndicateOptSwitches);
        EXPECT_TRUE(config.CommitStopRide);
        EXPECT_TRUE(config.DebugLogging);
        EXPECT_TRUE(config.SensorCoord);
        EXPECT_TRUE(config.ExtraChrouteKeepGoing);
        EXPECT_TRUE(config.StartFromButton);
        EXPECT_FALSE(config.ImmediateChroute);
        EXPECT_FALSE(config.ControlMessages);
        EXPECT_EQ(config.WindowWidth.Get(), -1);
        EXPECT_EQ(config.StartRideWinHeight.Get(), -1);
        EXPECT_EQ(config.DataSource.Get(), 0);
        EXPECT_EQ(config.ChrouteButton.Get(), 1);
        EXPECT_EQ(config.TypeOfTrail.Get(), -1);
        EXPECT_TRUE(config.ChrouteWriteImmediately);
        EXPECT_TRUE(config.StartKMS);
        EXPECT_FALSE(config.StartStation || config.StartSwitch || config.StartPicket ||
                     config.StartBridge);
        EXPECT_TRUE(config.AutoStartConfirmCoord);
        EXPECT_FALSE(config.AutoStartFlag);
        EXPECT_EQ(config.Sensor.Get(), L"");
        EXPECT_EQ(config.ControlMessageSenders.Get(), L"");
        EXPECT_TRUE(config.GetReceivers().empty());
        EXPECT_TRUE(config.GetControlMessageSenders().empty());
        // A default is usable but does not count as found; this flag is how a caller can tell it
        // from the same value written in the file.
        EXPECT_FALSE(config.Maximized.IsFound());
        EXPECT_EQ(config.GetDatabaseEntry()->checkDays, 2147483647);
    }
    // Without a Load there is no parsed file behind the config, and Save depends on one.
    EXPECT_EQ(VRtConfig().GetSource(), nullptr);
}

TEST(RtConfig, ValuesFromFile)
{
    TempDir dir;
    // The file starts with a UTF-8 byte order mark, and the first key must still be recognized.
    // Recv2 is left out and the sender list has spaces and an empty part on purpose.
    WriteAll(dir.File(".lavesta"), "\xEF\xBB\xBF"
                                   "Maximized=true\r\n"
                                   "WindowWidth=abc\r\n"
                                   "WindowHeight=812\r\n"
                                   "ControlMessages=1\r\n"
                                   "StartKMS=0\r\n"
                                   "Recv1=10.0.0.5\r\n"
                                   "Recv3=10.0.0.7\r\n"
                                   "Sensor=192.168.1.20\r\n"
                                   "WaySelection=Москва-1\r\n"
                                   "ControlMessageSenders= 10.1.1.1 ; ;10.1.1.2\r\n"
                                   "Unused=kept\r\n");
    VRtConfig config = VRtConfig::Load(dir.WFile(".lavesta"));
    // "true" is no bool of this file: off, not the default on; still found.
    EXPECT_FALSE(config.Maximized);
    EXPECT_TRUE(config.Maximized.IsFound());
    // Text that is no number reads as 0. The default of -1 is for a key that is absent, not for
    // one with a bad value.
    EXPECT_EQ(config.WindowWidth.Get(), 0);
    EXPECT_EQ(config.WindowHeight.Get(), 812);
    EXPECT_TRUE(config.ControlMessages);
    EXPECT_FALSE(config.StartKMS);
    EXPECT_EQ(config.Sensor.Get(), L"192.168.1.20");
    EXPECT_EQ(config.WaySelection.Get(), L"Москва-1");
    // The receivers close up over the missing Recv2, so a position in the list is not the number
    // in the key.
    EXPECT_EQ(config.GetReceivers(), (std::vector<std::wstring>{L"10.0.0.5", L"10.0.0.7"}));
    // Parts are trimmed, and one that is blank is dropped: three parts between semicolons give two
    // senders.
    EXPECT_EQ(config.GetControlMessageSenders(),
              (std::vector<std::wstring>{L"10.1.1.1", L"10.1.1.2"}));
    ASSERT_NE(config.GetSource(), nullptr);
    EXPECT_EQ(config.GetSource()->GetTree().GetString(L"Unused"), L"kept");

    // Write puts the value into the shared tree as text.
    config.WindowWidth = 1024;
    EXPECT_TRUE(config.WindowWidth.Write());
    EXPECT_EQ(config.GetSource()->GetTree().GetString(L"WindowWidth"), L"1024");
    // Write can answer false although the config has a source: AutoStartFlag does so here.
    EXPECT_FALSE(config.AutoStartFlag.Write());
}

TEST(RtConfig, CopiesTakeValuesAndSourceButNotTheLoadedFlag)
{
    TempDir dir;
    WriteAll(dir.File(".lavesta"), "Sensor=10.0.0.9\r\n");
    VRtConfig& live = VSingleton<VRtConfig>::Instance();
    // The shared config counts as unloaded until its flag is set, and asking for it earlier
    // throws. This holds only if no test run before in the same process left the flag on.
    EXPECT_THROW(VSingleton<VRtConfig>::CheckInitialized(live), std::exception);
    live = VRtConfig::Load(dir.WFile(".lavesta"));
    // Assignment does not carry the flag over, so whoever fills the shared config has to set it as
    // a separate step.
    live.SetInitialized(true);
    EXPECT_NO_THROW(VSingleton<VRtConfig>::CheckInitialized(live));

    VRtConfig copy = live;
    EXPECT_FALSE(copy.IsInitialized());
    EXPECT_EQ(copy.Sensor.Get(), L"10.0.0.9");
    // Source and database entry are the same objects in both configs, so a value written through
    // the copy lands in the tree that the live config uses.
    EXPECT_EQ(copy.GetSource(), live.GetSource());
    EXPECT_EQ(copy.GetDatabaseEntry(), live.GetDatabaseEntry());
    // Values belong to each config alone. Both settings are moved away from their defaults, true
    // and false, so a change leaking into the live config would show.
    copy.StartFromButton = false;
    copy.AutoStartFlag = true;
    EXPECT_TRUE(live.StartFromButton);
    EXPECT_FALSE(live.AutoStartFlag);

    VRtConfig other;
    other.SetInitialized(true);
    other = copy;
    // The flag of the target survives: the copy's flag is off, yet the config assigned to stays
    // initialized.
    EXPECT_TRUE(other.IsInitialized());
    // The singleton outlives this test, so the flag is put back for tests that expect an unloaded
    // config.
    live.SetInitialized(false);
}

namespace
{
std::string ReadRtConfigBytes(const std::string& path)
{
    // Binary mode keeps the line ends as they are on disk, so a comparison also covers them. A
    // file that can't be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(RtConfigSave, WritesEverySettingSortedKeepingUnknownKeys)
{
    TempDir dir;
    WriteAll(dir.File(".lavesta"), "WindowWidth=1500\r\nUnknownKey=kept value\r\n");
    VRtConfig config = VRtConfig::Load(dir.WFile(".lavesta"));
    // These changes are made only in the config; Save itself has to bring them into the source
    // before writing.
    config.TypeOfTrail = 2;
    config.StartRideWinWidth = 640;
    config.Recv2 = L"10.0.0.2";
    config.AutoStartFlag = true;
    ASSERT_TRUE(config.Save());
    // The comparison is byte for byte, so a new key, another default or a different order in the
    // saved text needs a new golden file.
    EXPECT_EQ(ReadRtConfigBytes(dir.File(".lavesta")),
              ReadRtConfigBytes(std::string(TEST_DATA_DIR) + "/lavesta_saved.golden"));
}

TEST(RtConfigSave, NothingWrittenAnswersFalse)
{
    // Before, Save answered true although the file was not written.
    TempDir dir;
    const std::string notIni = "[broken\r\nno = ini ] text\r\n";
    WriteAll(dir.File(".lavesta"), notIni);
    LogMark mark;
    // A file that doesn't parse is logged at level 1 and leaves the config on its defaults; Load
    // does not throw.
    VRtConfig config = VRtConfig::Load(dir.WFile(".lavesta"));
    EXPECT_TRUE(mark.Holds(L"Ошибка импорта файла ", 1));
    EXPECT_TRUE(config.Maximized); // the default
    EXPECT_FALSE(config.Save());
    EXPECT_TRUE(mark.Holds(L"Настройки не сохранены в файл ", 2));
    // The refused Save leaves the file's bytes untouched, so text that couldn't be parsed is not
    // replaced by defaults.
    EXPECT_EQ(ReadRtConfigBytes(dir.File(".lavesta")), notIni);

    // A config that was never loaded has no source to save to; this is logged at level 4, unlike
    // the level 2 record above.
    EXPECT_FALSE(VRtConfig().Save());
    EXPECT_TRUE(mark.Holds(L"RT CONFIG = NULL", 4));
}

TEST(RtConfigSelectDatabase, EntryFromTheList)
{
    TempDir dir;
    struct Case
    {
        const char* file;
        bool ok;
        bool found;
        const wchar_t* name;
    };
    // A list without the key is no error: the call succeeds and nothing is found. Four parts make
    // an entry, while three and seven are refused. A refused text still counts as found, because
    // the key was there.
    const Case cases[] = {
        {"", true, false, L""},
        {"Other=x\r\n", true, false, L""},
        {"Database=Дорога;localhost;/db/road.fdb;/rides\r\n", true, true, L"Дорога"},
        {"Database=a;b;c\r\n", false, true, L""},
        {"Database=a;b;c;d;1;2;3\r\n", false, true, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        WriteAll(dir.File(".databases"), c.file);
        // Config and log mark are new for each case, so neither an entry nor a message of the case
        // before can satisfy the checks.
        VRtConfig config;
        LogMark mark;
        std::wstring error;
        EXPECT_EQ(config.SelectDatabase(dir.WFile(".databases"), &error), c.ok);
        EXPECT_EQ(config.GetDatabaseText().IsFound(), c.found);
        EXPECT_EQ(config.GetDatabaseEntry()->name, c.name);
        if (c.ok)
            continue;
        EXPECT_EQ(error.rfind(L"Ошибка разбора строки: ", 0), 0u) << error;
        EXPECT_TRUE(mark.Holds(L"Ошибка разбора строки: ", 1));
        // After a parse failure the entry is a whole default one, not one filled with the parts
        // read so far.
        EXPECT_EQ(*config.GetDatabaseEntry(), VDatabaseEntry());
    }
    VRtConfig config;
    WriteAll(dir.File(".databases"), "Database=Дорога;srv;/d.fdb;/r;5\r\n");
    ASSERT_TRUE(config.SelectDatabase(dir.WFile(".databases")));
    EXPECT_EQ(config.GetDatabaseEntry()->server, L"srv");
    // A fifth part is accepted and gives the backup days.
    EXPECT_EQ(config.GetDatabaseEntry()->backupDays, 5);
    // A list that lost the key keeps the earlier text, but not found.
    WriteAll(dir.File(".databases"), "");
    ASSERT_TRUE(config.SelectDatabase(dir.WFile(".databases")));
    EXPECT_FALSE(config.GetDatabaseText().IsFound());
    EXPECT_EQ(config.GetDatabaseEntry()->name, L"Дорога");
}

TEST(RtConfigDump, EveryKeyAndValueAtLevelThree)
{
    VRtConfig config;
    config.Sensor = L"10.1.2.3";
    LogMark mark;
    config.DumpToLog();
    const auto lines = mark.At(3);
    // The number of lines and the positions below follow the order in which settings are dumped,
    // so adding or moving a setting means adjusting them. Switches are printed as 0 or 1.
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.front(), L"CompactMode=0");
    EXPECT_EQ(lines[3], L"Maximized=1");
    EXPECT_EQ(lines[20], L"WindowWidth=-1");
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"Sensor=10.1.2.3"), lines.end());
}
