// VRtConfig: the live application's own settings, kept in ".lavesta" of the
// configuration folder.
//
// Each setting is a small typed wrapper that remembers its key, the settings
// reader it came from (shared by every copy) and whether the key was found.
// Reading happens once, when the settings are loaded from the reader; a
// wrapper writes its value back into the reader's tree only on Write.
// A ride-start record carries a whole copy; changes to the copy stay in it.
#pragma once

#include "calclib/options/config_importer.h"
#include "dblib/database_entry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using VConfigSource = std::shared_ptr<VConfigImporter>;

template <class T> class VRtOption
{
public:
    VRtOption() = default;
    // Reads the key from the source's tree when it holds a text there: a bool
    // accepts "0" and "1" only, an integer its decimal text; a text that does
    // not parse gives false or 0 and still counts as found. Without the
    // store flag the key is dropped after reading, so Write never writes.
    VRtOption(const std::wstring& key, const T& def, const VConfigSource& source,
              bool store = true);

    const T& Get() const { return value; }
    operator const T&() const { return value; }
    VRtOption& operator=(const T& v)
    {
        value = v;
        return *this;
    }
    const std::wstring& GetKey() const { return key; }
    bool IsFound() const { return found; }
    // Stores the value as text under the key; false without key or source.
    bool Write() const;

private:
    std::wstring key;
    VConfigSource source;
    T value{};
    bool found = false;
};

using VRtBoolOption = VRtOption<bool>;
using VRtIntOption = VRtOption<int32_t>;
using VRtStringOption = VRtOption<std::wstring>;

// A flag that copies of its owner do not take over.
class VNotCopiedFlag
{
public:
    VNotCopiedFlag() = default;
    VNotCopiedFlag(const VNotCopiedFlag&) {}
    VNotCopiedFlag& operator=(const VNotCopiedFlag&) { return *this; }
    bool value = false;
};

// kind, key (also the member's name), default; in the order of the file's
// documentation. ControlMessageSenders lists the IPv4 addresses (";"
// separated) whose control messages are taken; empty takes any sender.
// SupportAddress ends the notice about old database servers (no dialog
// edits it).
#define V_RT_CONFIG_SETTINGS(X)                                                                    \
    X(Bool, CompactMode, false)                                                                    \
    X(Bool, AllOvrsTogether, false)                                                                \
    X(Bool, ExpandedMode, false)                                                                   \
    X(Bool, Maximized, true)                                                                       \
    X(Bool, BuildRoutes, false)                                                                    \
    X(Bool, BuildStations, false)                                                                  \
    X(Bool, IndicateOptSwitches, true)                                                             \
    X(Bool, ConfirmCoord, false)                                                                   \
    X(Bool, CommitStopRide, true)                                                                  \
    X(Bool, DebugLogging, true)                                                                    \
    X(Bool, PrintingGeometry, false)                                                               \
    X(Bool, PrintingExtra, false)                                                                  \
    X(Bool, PrintingExtra2330, false)                                                              \
    X(Bool, SensorCoord, true)                                                                     \
    X(Bool, ExtraChrouteKeepGoing, true)                                                           \
    X(Bool, StartFromButton, true)                                                                 \
    X(Bool, ImmediateChroute, false)                                                               \
    X(Bool, ExpressBell, false)                                                                    \
    X(Bool, RestrictionBell, false)                                                                \
    X(Bool, ControlMessages, false)                                                                \
    X(Int, WindowWidth, -1)                                                                        \
    X(Int, WindowHeight, -1)                                                                       \
    X(Int, StartRideWinWidth, -1)                                                                  \
    X(Int, StartRideWinHeight, -1)                                                                 \
    X(Int, DataSource, 0)                                                                          \
    X(Bool, LogSyncMessages, false)                                                                \
    X(Int, ChrouteButton, 1)                                                                       \
    X(Int, PacketFormat, 0)                                                                        \
    X(Int, IndicateOvrs, 0)                                                                        \
    X(Int, TypeOfTrail, -1)                                                                        \
    X(Bool, ChrouteWriteImmediately, true)                                                         \
    X(Bool, StartKMS, true)                                                                        \
    X(Bool, StartStation, false)                                                                   \
    X(Bool, StartSwitch, false)                                                                    \
    X(Bool, StartPicket, false)                                                                    \
    X(Bool, StartBridge, false)                                                                    \
    X(String, WaySelection, L"")                                                                   \
    X(String, INMFilePath, L"")                                                                    \
    X(String, MCHFilePath, L"")                                                                    \
    X(Bool, AutoStartConfirmCoord, true)                                                           \
    X(Bool, ErrorMsgbox, false)                                                                    \
    X(String, Recv1, L"")                                                                          \
    X(String, Recv2, L"")                                                                          \
    X(String, Recv3, L"")                                                                          \
    X(String, Recv4, L"")                                                                          \
    X(String, Recv5, L"")                                                                          \
    X(String, Recv6, L"")                                                                          \
    X(String, Sensor, L"")                                                                         \
    X(String, ControlMessageSenders, L"")                                                          \
    X(String, SupportAddress, L"")

class VRtConfig
{
public:
#define V_RT_CONFIG_MEMBER(kind, name, def) VRt##kind##Option name;
    V_RT_CONFIG_SETTINGS(V_RT_CONFIG_MEMBER)
#undef V_RT_CONFIG_MEMBER
    // Set on the settings copy of a ride that a control message started;
    // never stored.
    VRtBoolOption AutoStartFlag;

    // Every setting at its default, bound to no file.
    VRtConfig();
    // Copies every setting, the source and the current database entry
    // (shared); never the loaded flag.
    VRtConfig(const VRtConfig&) = default;
    VRtConfig& operator=(const VRtConfig&) = default;

    // The settings read from the reader's tree.
    static VRtConfig Load(const VConfigSource& source);
    // The settings of a file (".lavesta"); a missing file gives the defaults.
    static VRtConfig Load(const std::wstring& path);

    static std::string ClassName()
    {
        return "VRtConfig";
    }
    bool IsInitialized() const
    {
        return loaded.value;
    }
    void SetInitialized(bool value)
    {
        loaded.value = value;
    }

    const VConfigSource& GetSource() const
    {
        return source;
    }
    const std::shared_ptr<VDatabaseEntry>& GetDatabaseEntry() const
    {
        return database;
    }
    void SetDatabaseEntry(const std::shared_ptr<VDatabaseEntry>& entry)
    {
        database = entry;
    }

    // Writes every keyed setting into the reader's tree, then the tree into
    // its file (".lavesta"). False, with a level-2 line, when nothing was
    // written: no reader, a file that could not be read at start (so that
    // its bytes are kept), or a failed write.
    bool Save();
    // Reads the key "Database" of the database list (".databases") into the
    // database text and makes the entry it names the current one. A text
    // that is no entry is logged at level 1 and gives an empty entry; its
    // message ("Ошибка разбора строки: ...") is handed back in 'error' for
    // the operator. False then.
    bool SelectDatabase(const std::wstring& path, std::wstring* error = nullptr);
    // The database text as last selected; IsFound tells whether the list
    // had the key.
    const VRtStringOption& GetDatabaseText() const
    {
        return databaseText;
    }
    // Every setting as "key=value" at level 3, in declaration order.
    void DumpToLog() const;

    // The non-empty values of Recv1 to Recv6, in that order.
    std::vector<std::wstring> GetReceivers() const;
    // ControlMessageSenders split at ";", blanks trimmed, empty parts dropped.
    std::vector<std::wstring> GetControlMessageSenders() const;

private:
    VConfigSource source;
    VRtStringOption databaseText;
    std::shared_ptr<VDatabaseEntry> database;
    VNotCopiedFlag loaded;
};
