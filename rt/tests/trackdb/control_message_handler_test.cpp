// The second stage of a control message against real track databases: an
// empty one (the settings' entry), a missing file and the synthetic one,
// listed in a ".databases" file; a main frame that records what it is
// asked.
#include "rt/shell/control_message_handler.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/detect_options.h"
#include "baselib/singleton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Parses JSON and XML control messages, passes them to HandleControlMessage and checks the outcome
// in two places: the fields of a recording host and the log lines written since a LogMark. The
// handler picks a database for the route's sections and reads direction names from it. It then
// starts a ride, stops one, or hands a section to a running ride through the host. The fixture
// builds the databases and their list before the tests read messages. The last two tests also call
// FindWayByDirection and ReadDatabaseList directly. The reference here makes the Profile() call
// during static initialisation, ahead of the test bodies.
const fs::path& handlerProfile = testprofile::Profile();

// Turns progress calls into text in a vector the host owns, so titles, ranges, positions and
// messages can be compared as one ordered sequence. Step and SetTitle leave no trace, so a handler
// using them would not change the expected list.
class VRecordingProgress : public VProgressInterface
{
public:
    // Keeps a reference to the host's vector and writes to it even while being destroyed, so the
    // host has to outlive the window.
    explicit VRecordingProgress(std::vector<std::wstring>& calls) : calls(calls) {}
    // Recorded on destruction, which lets a final "close" in the list prove that the handler
    // released the window after its last position.
    ~VRecordingProgress() override { calls.push_back(L"close"); }
    void SetRange(uint64_t, int32_t range) override
    {
        calls.push_back(L"range " + std::to_wstring(range));
    }
    void SetPosition(uint64_t, int32_t position) override
    {
        calls.push_back(L"position " + std::to_wstring(position));
    }
    void Step(uint64_t) override {}
    void SetMessage(uint64_t, const wchar_t* text) override { calls.push_back(text); }
    void SetTitle(const wchar_t*) override {}
    // Together with Update returning true this reports no cancel, so the search runs through to
    // its end.
    bool IsAborted() override { return false; }
    bool Update() override { return true; }

private:
    std::vector<std::wstring>& calls;
};

// Plays the main frame and its notice sink at once, with GetNotices returning the same object. The
// overrides store what they are given; running, loadResult and loadMessage work the other way, set
// by a test before the call to steer the handler.
class VRecordingHost : public VRtControlMessageHost, public VNoticeInterface
{
public:
    void SetStatusText(const std::wstring& text) override { status = text; }
    void SetRideId(const VRtRideId& id) override { rideId = id; }
    bool IsRideRunning() const override { return running; }
    // Kept apart from the pointer StartRide stores, so a test can check that both calls received
    // the same object and not two equal ones.
    void SetStartRideData(const std::shared_ptr<VRtStartRideData>& data) override { current = data; }
    bool StartRide(const std::shared_ptr<VRtStartRideData>& data) override
    {
        started = data;
        return true;
    }
    void StopRide(bool ask) override { stops.push_back(ask); }
    // The database is noted before the result is known, so a failed load counts as an attempt too.
    // The message is filled in on either result, giving the handler its notice text on failure.
    // The way code copied into wayName later shows that the section handed over carries the object
    // filled here.
    bool LoadAprinfo(VAprinfo& aprinfo, const VRtRouteSection& section, const VDateTime&) override
    {
        loaded.push_back(section.database);
        aprinfo.message = loadMessage;
        aprinfo.wayName = section.way->wayCode;
        return loadResult;
    }
    bool ConnectToDatabaseEntry(const VDatabaseEntry& entry) override
    {
        connected.push_back(entry);
        return true;
    }
    void EmergencyChroute(const VRtRouteSection& section) override { chroutes.push_back(section); }
    // The title and text go into the same vector the window then writes to, so they head the
    // sequence a test compares.
    std::unique_ptr<VProgressInterface> CreateProgressWindow(const std::wstring& title,
                                                             const std::wstring& text) override
    {
        progress.push_back(title);
        progress.push_back(text);
        return std::make_unique<VRecordingProgress>(progress);
    }
    VNoticeInterface& GetNotices() override { return *this; }
    // Reduces the kind to a word so that a whole notice compares as three strings.
    void Notify(VNoticeKind kind, const std::wstring& caption, const std::wstring& text) override
    {
        notices.push_back({kind == VNoticeKind::Error ? L"error" : L"other", caption, text});
    }

    bool running = false;
    bool loadResult = true;
    std::wstring loadMessage;
    std::wstring status;
    VRtRideId rideId{L"", L"", L""};
    // Both are null until the host is called. A host that takes several messages needs started
    // reset in between, or a check for a start would pass on the earlier one.
    std::shared_ptr<VRtStartRideData> current, started;
    std::vector<bool> stops;
    std::vector<VDatabaseEntry> loaded, connected;
    std::vector<VRtRouteSection> chroutes;
    std::vector<std::wstring> progress;
    std::vector<std::vector<std::wstring>> notices;
};

// Counts exact matches of both level and text, so a line logged at another level does not count.
size_t HandlerLogCount(const rttest::LogLines& lines, int level, const std::wstring& text)
{
    size_t n = 0;
    for (const auto& l : lines)
        n += (l.first == level && l.second == text) ? 1 : 0;
    return n;
}

// Matches at any level; rfind from position 0 can only find the prefix at the very start of the
// line. Suits lines whose tail varies, and checks that no line of a family appeared.
size_t HandlerLogPrefixCount(const rttest::LogLines& lines, const std::wstring& prefix)
{
    size_t n = 0;
    for (const auto& l : lines)
        n += l.second.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The way goes between the double quotes unescaped. Codes with single quotes still give valid
// JSON, but a double quote or a backslash would break it.
std::wstring JsonSection(const std::wstring& way, int startKm, int endKm)
{
    return L"{\"siteid\": \"28\", \"upnom\": \"12001\", \"putnom\": \"" + way +
           L"\", \"start_km\": " + std::to_wstring(startKm) + L", \"start_m\": 0, \"end_km\": " +
           std::to_wstring(endKm) + L", \"end_m\": 0, \"start_type\": \"1\", \"end_type\": \"0\"}";
}

// Wraps the sections in a start message, regStatus being 1 where the stop messages below have 0.
// Several sections must come already joined by commas.
std::wstring JsonStart(const std::wstring& sections)
{
    return L"{\"common\": {\"guid\": \"abc\", \"regStatus\": 1, \"route\": [" + sections +
           L"]}, \"strikon\": {\"ride\": \"1\", \"start\": \"1\", \"repway\": \"0\"}}";
}

// One section starting at km 3 on way 1 of direction 12001. With an empty id the roadBaseID
// element is left out instead of being written empty.
std::wstring XmlStart(const std::wstring& roadBaseId)
{
    return L"<registrationStart><direction>12001</direction><putNumber>1</putNumber>"
           L"<startCOORD_KM>3</startCOORD_KM><startCOORD_M>0</startCOORD_M>"
           L"<startType>1</startType><kmChange>1</kmChange><rideType>2</rideType>"
           L"<Inst_num>1</Inst_num><RegStart>1</RegStart>" +
           (roadBaseId.empty() ? std::wstring() : L"<roadBaseID>" + roadBaseId + L"</roadBaseID>") +
           L"<seansID>G-1</seansID><seansFragID>F-9</seansFragID></registrationStart>";
}

// GoogleTest builds a new fixture for each test, so the host's records, the list file and the
// settings start afresh and no test depends on another's order.
class ControlMessageHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        trackdb::SetInstruction(L"ЦДИ-436/р");
        // Gives the empty database an identifier of its own, different from both identifiers the
        // XML messages ask for.
        empty.Execute({L"insert into srv_db_info (db_id) values ('EMPTY-ONE')"});
        // Describes the same database as the second line of the list, field for field, so a
        // section that ends up with this entry can be told from one given the road.
        settings.databaseEntry = {L"Пустая", L"", ToWide(empty.path), L"/rides/empty", 7, 30};
        // This path is never created, so opening it fails and produces the error line the tests
        // count.
        missing = dir.File("missing.fdb");
        settings.databaseListPath = ToWide(dir.File(".databases"));
        // The order matters: the missing file comes first and the road last, so a search has to
        // get past a failure and a database without a match. The temporary stream closes at the
        // end of the statement, so the file is complete before the handler reads it.
        std::ofstream(dir.File(".databases"))
            << "Database1=Нет файла;;" << missing << ";/rides/none\n"
            << "Database2=Пустая;;" << empty.path << ";/rides/empty;7;30\n"
            << "Database3=Дорога;;" << filled.path << ";/rides/road\n";
    }

    // The configuration and the last JSON value are new on each call, so one message cannot affect
    // the next through them. The detection options are the shared singleton and do persist between
    // calls.
    VControlMessageData Read(const std::wstring& text)
    {
        VRtConfig live;
        int32_t lastJson = -1;
        return ReadControlMessage(text, live, VSingleton<VDetectOptions>::Instance(), lastJson);
    }

    trackdb::TempDir dir;
    trackdb::TestDb empty{trackdb::EmptyTemplate()};
    trackdb::TestDb filled;
    std::string missing;
    VRtControlMessageSettings settings;
    VRecordingHost host;
};
} // namespace

TEST_F(ControlMessageHandlerTest, JsonChoosesByTheSectionsWays)
{
    VControlMessageData message = Read(JsonStart(JsonSection(L"1", 3, 5) + L", " +
                                                 JsonSection(L"2", 2, 4) + L", " +
                                                 JsonSection(L"1", 6, 8)));
    ASSERT_TRUE(message.isJson && message.complete);
    // Taken just before the call, so the counts below leave out lines logged during set-up and
    // reading.
    rttest::LogMark log;
    HandleControlMessage(message, settings, host);
    const auto lines = log.Since();
    const std::wstring road = ToWide(filled.path);

    EXPECT_EQ(host.status, L"Автоматический запуск поездки");
    EXPECT_EQ(host.rideId.guid, L"abc");
    // The missing file is logged and passed; the first section finds the
    // road in the list, the others as the current entry.
    EXPECT_EQ(HandlerLogCount(lines, 1, L"Не удалось открыть базу " + ToWide(missing)), 1u);
    EXPECT_EQ(HandlerLogCount(lines, 3, L"Выбрана база: " + road), 1u);
    EXPECT_EQ(HandlerLogCount(lines, 3, L"Выбрана текущая база: " + road), 2u);
    // One search line per section: the two sections that keep the current entry are still searched
    // for.
    EXPECT_EQ(HandlerLogPrefixCount(lines, L"Поиск базы по участку направления-пути: 12001-"), 3u);
    EXPECT_EQ(HandlerLogPrefixCount(lines, L"Поиск базы по ID"), 0u);
    ASSERT_TRUE(host.started);
    // Compares addresses: the record announced to the frame is the very one the ride was started
    // with.
    EXPECT_EQ(host.current, host.started);
    EXPECT_TRUE(host.started->settings.AutoStartFlag.Get());
    for (const VRtRouteSection& s : host.started->route)
    {
        EXPECT_EQ(s.database.name, L"Дорога");
        EXPECT_EQ(s.way->directionName, L"Синегорск - Краснолесье");
    }
    // The description is taken after the handler has finished, so it includes the direction name
    // that the search lines lacked.
    EXPECT_EQ(HandlerLogCount(lines, 3,
                              L"Участок маршрута " + host.started->route[1].way->GetDescription() +
                                  L": база Дорога / подключение " + road + L" / файлы /rides/road"),
              1u);
    // The search comes before the direction names are read: its lines show
    // the ways without them.
    auto searching = [&](size_t k)
    {
        // A copy, so clearing the name leaves the started record as the handler made it.
        VRtWayRecord way = *host.started->route[k].way;
        way.directionName.clear();
        return L"Поиск базы по участку направления-пути: " + way.GetDescription();
    };
    // Compared as a whole, so the order counts too: the text for section 1 comes before position
    // 1, that for section 2 before position 2, and position 3 reaches the range before the window
    // closes.
    EXPECT_EQ(host.progress,
              (std::vector<std::wstring>{L"Выбор базы данных", L"Подготовка данных", L"position 0",
                                         L"range 3", searching(0), L"position 0", L"range 3",
                                         searching(1), L"position 1", searching(2), L"position 2",
                                         L"position 3", L"close"}));
}

TEST_F(ControlMessageHandlerTest, XmlChoosesByTheDatabaseId)
{
    const std::wstring road = ToWide(filled.path);
    {
        VControlMessageData message = Read(XmlStart(L"TRACKDB-SYNTHETIC"));
        ASSERT_TRUE(message.isXml && message.complete);
        rttest::LogMark log;
        HandleControlMessage(message, settings, host);
        const auto lines = log.Since();
        EXPECT_EQ(HandlerLogCount(lines, 3, L"Поиск базы по ID: TRACKDB-SYNTHETIC"), 1u);
        // The missing file stands first in the list, so the search by identifier runs into it as
        // well and goes on to the road.
        EXPECT_EQ(HandlerLogCount(lines, 1, L"Не удалось открыть базу " + ToWide(missing)), 1u);
        EXPECT_EQ(HandlerLogCount(lines, 3, L"Выбрана база: " + road), 1u);
        ASSERT_TRUE(host.started);
        EXPECT_EQ(host.started->route.at(0).database.name, L"Дорога");
        EXPECT_EQ(host.started->route.at(0).way->directionName, L"Синегорск - Краснолесье");
        EXPECT_EQ(HandlerLogPrefixCount(lines, L"Поиск базы по участку"), 0u);
    }
    {
        // No database carries the identifier: no choice line, the settings'
        // entry for every section; its empty tables name no direction.
        host.started.reset();
        VControlMessageData message = Read(XmlStart(L"NONE"));
        rttest::LogMark log;
        HandleControlMessage(message, settings, host);
        const auto lines = log.Since();
        // The shared prefix covers both the line for a newly chosen database and the one for
        // keeping the current one.
        EXPECT_EQ(HandlerLogPrefixCount(lines, L"Выбрана"), 0u);
        ASSERT_TRUE(host.started);
        EXPECT_EQ(host.started->route.at(0).database, settings.databaseEntry);
        EXPECT_EQ(HandlerLogCount(lines, 1, L"Отсутствует запись имени направления"), 1u);
        EXPECT_EQ(host.started->route.at(0).way->directionName, L"");
    }
}

TEST_F(ControlMessageHandlerTest, RunningRideGetsSectionZeroOrTheLoadError)
{
    host.running = true;
    VControlMessageData message =
        Read(JsonStart(JsonSection(L"2", 2, 4) + L", " + JsonSection(L"1", 6, 8)));
    rttest::LogMark log;
    HandleControlMessage(message, settings, host);
    EXPECT_FALSE(host.started);
    // The message has two sections, yet one load is made: way 2 comes first and way 1 is not
    // loaded.
    ASSERT_EQ(host.loaded.size(), 1u);
    EXPECT_EQ(host.loaded[0].name, L"Дорога");
    ASSERT_EQ(host.chroutes.size(), 1u);
    EXPECT_EQ(host.chroutes[0].way->wayCode, L"2");
    ASSERT_TRUE(host.chroutes[0].aprinfo);
    // LoadAprinfo wrote this name, so the section carries the loaded data and not merely some
    // object.
    EXPECT_EQ(host.chroutes[0].aprinfo->wayName, L"2");
    EXPECT_EQ(HandlerLogCount(log.Since(), 3,
                              L"Назначена смена направления-пути -> 12001-2 (Синегорск - Краснолесье)"),
              1u);

    // A failed load: an error notice captioned with the way, nothing handed over.
    host.loadResult = false;
    // Reaches the notice by way of the aprinfo's message field, which LoadAprinfo fills even when
    // it returns false.
    host.loadMessage = L"Путь не найден";
    message = Read(JsonStart(JsonSection(L"2", 2, 4)));
    HandleControlMessage(message, settings, host);
    // Still the one entry from the first message, as the list is not cleared in between.
    EXPECT_EQ(host.chroutes.size(), 1u);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0],
              (std::vector<std::wstring>{L"error", L"12001-2 (Синегорск - Краснолесье)",
                                         L"Путь не найден"}));
}

TEST_F(ControlMessageHandlerTest, StopAndRefusals)
{
    // Stopping must act the same with and without a ride under way, so both states expect
    // identical calls. The host is shared by the two passes, hence the clearing.
    for (const bool running : {false, true})
    {
        host.running = running;
        host.stops.clear();
        host.connected.clear();
        VControlMessageData message =
            Read(L"{\"common\": {\"guid\": \"abc\", \"regStatus\": 0}, \"strikon\": {}}");
        HandleControlMessage(message, settings, host);
        EXPECT_EQ(host.status, L"Автоматическая остановка поездки");
        // Exactly one call, with ask false: an automatic stop does not request confirmation.
        EXPECT_EQ(host.stops, std::vector<bool>{false});
        ASSERT_EQ(host.connected.size(), 1u);
        EXPECT_EQ(host.connected[0], settings.databaseEntry);
    }

    host.stops.clear();
    rttest::LogMark log;
    // Default-constructed, never having gone through Read, and so refused as an unknown format.
    VControlMessageData unknown;
    HandleControlMessage(unknown, settings, host);
    // The accepted stop message minus its guid: it is recognised as a format but refused as
    // incomplete, and StopRide is not called.
    VControlMessageData stopWithoutGuid =
        Read(L"{\"common\": {\"regStatus\": 0}, \"strikon\": {}}");
    HandleControlMessage(stopWithoutGuid, settings, host);
    const auto lines = log.Since();
    EXPECT_EQ(HandlerLogCount(lines, 1, L"Не опознанный формат посылки"), 1u);
    EXPECT_EQ(HandlerLogCount(lines, 1, L"Недостаточно данных для старта поездки"), 1u);
    EXPECT_TRUE(host.stops.empty());
}

TEST_F(ControlMessageHandlerTest, FindWayByDirectionCountsAndBounds)
{
    // A second way 1 of the direction makes the count 2 (km 1..5, in the
    // range of the test only).
    trackdb::TestDb twice;
    // Added to a database of this test's own, so the direction in filled keeps a single way 1.
    twice.Execute({L"insert into adm_way (id, adm_direction_id, code) values (100, 1, '1')",
                   L"insert into tpl_dist_section_period (id, adm_way_id, start_date, end_date) "
                   L"values (100, 100, '2020-01-01', '2099-12-31')",
                   L"insert into tpl_dist_section values (100, 100, 1, 1, 0, 5, 0)"});
    // Writes through way straight after default construction, relying on the section creating its
    // own way record.
    auto section = [](const std::wstring& direction, const std::wstring& way, int first, int last)
    {
        VRtRouteSection s;
        s.way->directionCode = direction;
        s.way->wayCode = way;
        s.way->range = VWaySection(VWayCoord(first, 0), VWayCoord(last, 0));
        return s;
    };
    // Found and unique are separate results. Way 1 at km 6..8 lies beyond the added way's km 5, so
    // one record matches and the line has level 4. At km 2..4 both match, which still returns true
    // but logs at level 2. The whole range must fit: 0..3 overlaps way 2's 1..11 and is not found.
    const struct
    {
        VRtRouteSection section;
        bool found;
        int level;
        const wchar_t* line;
    } cases[] = {
        {section(L"12001", L"1", 6, 8), true, 4, L": уникальная запись"},
        {section(L"12001", L"1", 2, 4), true, 2, L": не уникальная запись"},
        // Touching both ends of way 2 (km 1..11).
        {section(L"12001", L"2", 1, 11), true, 4, L": уникальная запись"},
        {section(L"12001", L"2", 1, 12), false, 2, L": запись не найдена"},
        {section(L"12001", L"2", 0, 3), false, 2, L": запись не найдена"},
        {section(L"12002", L"1", 6, 8), false, 2, L": запись не найдена"},
        // Codes that would change a pasted statement find nothing.
        {section(L"1 or 1=1", L"1", 6, 8), false, 2, L": запись не найдена"},
        {section(L"12001'--", L"1", 6, 8), false, 2, L": запись не найдена"},
        {section(L"12001", L"2' or '1'='1", 6, 8), false, 2, L": запись не найдена"},
    };
    for (const auto& c : cases)
    {
        // A new mark per case, so equal descriptions in other rows do not add to this count.
        rttest::LogMark log;
        EXPECT_EQ(FindWayByDirection(twice.db, c.section), c.found) << ToUtf8(c.section.way->GetDescription());
        EXPECT_EQ(HandlerLogCount(log.Since(), c.level, c.section.way->GetDescription() + c.line), 1u)
            << ToUtf8(c.section.way->GetDescription());
    }
}

TEST_F(ControlMessageHandlerTest, BadCodesAndBrokenListsLeaveNamesAndUseTheSettings)
{
    // An injected way code reaches no database; the name stays.
    VControlMessageData message = Read(JsonStart(JsonSection(L"2' or '1'='1", 2, 4)));
    ASSERT_TRUE(message.complete);
    // Set by hand so that a name left alone can be told from one that was read and came back
    // empty.
    message.record->route[0].way->directionName = L"как было";
    HandleControlMessage(message, settings, host);
    ASSERT_TRUE(host.started);
    // A section searched by way without success keeps an empty entry and the ride still starts,
    // unlike a failed search by identifier, which falls back to the settings' entry.
    EXPECT_TRUE(host.started->route[0].database.database.empty());
    EXPECT_EQ(host.started->route[0].way->directionName, L"как было");

    // A broken list: the importer's error, an empty list, the settings' entry.
    std::ofstream(dir.File(".databases"), std::ios::trunc) << "[unclosed\nDatabase1=a;b\n";
    // Neither a malformed file nor, below, an absent one raises an exception here; both give an
    // empty list.
    EXPECT_TRUE(ReadDatabaseList(settings.databaseListPath).empty());
    fs::remove(dir.File(".databases"));
    EXPECT_TRUE(ReadDatabaseList(settings.databaseListPath).empty());
    host.started.reset();
    // This identifier does exist in the synthetic database, but with the list file gone nothing
    // leads the search to it.
    message = Read(XmlStart(L"TRACKDB-SYNTHETIC"));
    HandleControlMessage(message, settings, host);
    ASSERT_TRUE(host.started);
    EXPECT_EQ(host.started->route.at(0).database, settings.databaseEntry);
}
