// The per-section ride pages: a scripted section of every message kind
// written into a temporary folder and closed, compared with golden files,
// read by Python's HTML parser and checked by xmllint; a page continued from
// an earlier run; a missing folder; a situation that is not ready.
#include "rt/ride/position_analyser.h"
#include "rt/ride/ride_messages.h"

#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "calclib/tests/oversteps/km_test_kit.h"
#include "reports/ride_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A fresh folder under the temporary root, removed at the end.
class PagesDir
{
public:
    // The process id separates test programs running at the same time, the counter the folders
    // within one; what an earlier process with the same id may have left is deleted first.
    PagesDir()
    {
        path = fs::temp_directory_path() /
               ("lavesta_pages_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~PagesDir() { fs::remove_all(path); }
    // The page writers take wide strings, while the checks here use the path itself.
    std::wstring W() const { return ToWide(path.string()); }
    fs::path path;

private:
    // Shared by all objects, so that two folders alive in one test get different names.
    static inline int counter = 0;
};

std::string PagesRead(const fs::path& path)
{
    // Binary mode keeps the line ends and any byte order mark for the exact comparisons. A file
    // that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The output and exit status of a shell command.
std::string PagesRun(const std::string& command, int& status)
{
    std::string out;
    // Only the standard output comes through the pipe; callers add "2>&1" to see the error
    // messages as well.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        status = -1;
        return out;
    }
    std::array<char, 4096> buffer;
    size_t n;
    // Read to the end before pclose, since a command still writing into a full pipe would
    // otherwise not finish.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int rc = pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, the same as a pipe that could
    // not be opened.
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Builds a text message at a given place; the same helper serves marks, way data events and the
// kinds that have no page.
VRtMessageData PagesEvent(int32_t kind, const std::wstring& text, int32_t km, float m)
{
    VRtMessageData message(kind, text);
    message.coord = VWayCoord(km, m);
    return message;
}

VRtMessageData PagesKm(uint32_t instruction, const std::vector<kmkit::Ov>& oversteps)
{
    VRtMessageData message(MESSAGE_KM);
    // The record is filled before it goes into the message.
    auto km = boost::make_shared<VRTKmData>(kmkit::Km4(oversteps));
    // The number selects the instruction named in the head of the kilometre page: 1 gives
    // "ЦП-515", 3 gives "ЦП-617", and 7 is unknown.
    km->instruction = instruction;
    message.km = km;
    return message;
}

// Sets up the shared test situation before each test. The case that needs a process without a
// situation is therefore outside this fixture, under another suite name.
class RidePages : public ::testing::Test
{
protected:
    void SetUp() override { kmkit::Ground(); }
};
} // namespace

TEST_F(RidePages, ScriptedSectionMatchesTheGoldenPages)
{
    PagesDir dir;
    // A fixed start time, so that nothing derived from it can differ between runs and spoil the
    // comparison with the golden files.
    VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
    const std::wstring prefix = L"ride_2026";
    std::vector<VRtMessageData> script;
    // Kind 0 belongs to no page, so this message must leave no trace in the folder.
    script.push_back(VRtMessageData(0, L"ничего"));
    script.push_back(PagesEvent(MESSAGE_APRINFO_EVENT, L"Направление: Москва - Рязань (10801-2)", 4, 0.4f));
    script.push_back(PagesEvent(MESSAGE_MARK, L"Км. столб", 4, 999.6f));
    // The ampersand and angle brackets have to be written so that the parser and xmllint still
    // accept the page.
    script.push_back(PagesEvent(MESSAGE_APRINFO_EVENT, L"Перегон: Депо & <Север>", 5, 12.5f));
    VRtMessageData overstep(MESSAGE_OVERSTEP);
    overstep.overstep = kmkit::Make(kmkit::Ov(2).Degree(2));
    script.push_back(overstep);
    script.push_back(PagesKm(2, {kmkit::Ov(2).Degree(2), kmkit::Ov(1).Degree(4).Penalty(500).Restricted()}));
    script.push_back(PagesKm(7, {}));
    // None of these kinds has a page either; a row from one of them would show up as a fifth file
    // or a wrong row count.
    for (int32_t kind : {5, 6, 7, 8, 9, -1})
        script.push_back(PagesEvent(kind, L"Папка", 4, 1.0f));
    script.push_back(PagesEvent(MESSAGE_MARK, L"RFID 0x0000ABCD", 5, 100.0f));
    for (const VRtMessageData& m : script)
        m.WriteHtml(dir.W(), prefix, &report);
    // Ends the pages of this prefix; "closed=1" in the expectations below depends on it.
    VRtRideReport::WriteHtmlSet(dir.W(), prefix);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"ride_2026_aprinfo_log.html", "ride_2026_kmresult.html",
                                               "ride_2026_marks.html", "ride_2026_ovr_geometry.html"}));
    const struct
    {
        const char* suffix;
        // The exact line that the parser script prints. The counts follow from the script above:
        // two events, two marks, two kilometres and one overstep.
        const char* rows;
    } pages[] = {{"_aprinfo_log.html", "heads=1 bodies=1 rows=2 closed=1\n"},
                 {"_marks.html", "heads=1 bodies=1 rows=2 closed=1\n"},
                 {"_kmresult.html", "heads=1 bodies=1 rows=2 closed=1\n"},
                 {"_ovr_geometry.html", "heads=1 bodies=1 rows=1 closed=1\n"}};
    for (const auto& page : pages)
    {
        SCOPED_TRACE(page.suffix);
        const fs::path file = dir.path / ("ride_2026" + std::string(page.suffix));
        const std::string bytes = PagesRead(file);
        // Skipping the first character of the suffix drops the underscore, so "_marks.html" is
        // compared with "marks.html.golden".
        const std::string golden =
            PagesRead(fs::path(TEST_DATA_DIR) / "ride_pages" / (std::string(page.suffix + 1) + ".golden"));
        EXPECT_EQ(bytes, golden);
        // The pages carry no byte order mark, unlike the restriction forms tested further down,
        // which must begin with one.
        EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
        int status = 0;
        const std::string parsed =
            PagesRun("python3 " TEST_DATA_DIR "/ride_page_check.py '" + file.string() + "' 2>&1", status);
        EXPECT_EQ(status, 0) << parsed;
        EXPECT_EQ(parsed, page.rows);
        const std::string lint = PagesRun("xmllint --html --noout '" + file.string() + "' 2>&1", status);
        EXPECT_EQ(status, 0) << lint;
        // xmllint may exit with 0 and still print a warning, so the output has to be empty as
        // well.
        EXPECT_EQ(lint, "");
    }
}

TEST_F(RidePages, KmPageNamesTheInstructionOfItsFirstKm)
{
    PagesDir dir;
    for (auto [instruction, name] : {std::pair{1u, "ЦП-515"}, {3u, "ЦП-617"}, {7u, "Неизвестно"}})
    {
        // Each instruction gets a prefix of its own and with it a new page, whose head is written
        // from the first kilometre.
        const std::wstring prefix = L"i" + std::to_wstring(instruction);
        PagesKm(instruction, {}).WriteHtml(dir.W(), prefix, nullptr);
        // A later kilometre under another instruction must only add its row and leave the head
        // alone.
        PagesKm(2, {}).WriteHtml(dir.W(), prefix, nullptr);
        const std::string page = PagesRead(dir.path / (ToUtf8(prefix) + "_kmresult.html"));
        EXPECT_NE(page.find("<strong>Инструкция:</strong> " + std::string(name) + "</p>\r\n<table>"),
                  std::string::npos)
            << name;
        // The first and last occurrence coincide, so the name stands on the page once; the check
        // before has shown that it is there.
        EXPECT_EQ(page.find("Инструкция:"), page.rfind("Инструкция:"));
    }
}

TEST_F(RidePages, PageOfAnEarlierRunIsContinuedWithoutASecondHead)
{
    PagesDir dir;
    const std::string earlier = "<p>earlier run</p>\r\n";
    {
        // The block closes the stream, so the text is on disk before the message below appends to
        // the file.
        std::ofstream out(dir.path / "r_marks.html", std::ios::binary);
        out << earlier;
    }
    PagesEvent(MESSAGE_MARK, L"Мост", 4, 10.0f).WriteHtml(dir.W(), L"r", nullptr);
    // A page that already has content gets just the row; whether a head is needed depends on the
    // file, not on what this process has written before.
    EXPECT_EQ(PagesRead(dir.path / "r_marks.html"),
              earlier + "<tr><td>4 км 10 м</td><td class=left>Мост</td></tr>\r\n");
    // An empty page (left by a crash before its first row) gets its head.
    {
        // Opening and closing the stream leaves a file of zero length.
        std::ofstream out(dir.path / "r_aprinfo_log.html", std::ios::binary);
    }
    PagesEvent(MESSAGE_APRINFO_EVENT, L"Мост (33 м)", 4, 10.0f).WriteHtml(dir.W(), L"r", nullptr);
    const std::string started = PagesRead(dir.path / "r_aprinfo_log.html");
    EXPECT_EQ(started.rfind("<!DOCTYPE html>\r\n", 0), 0u);
    // From the start of the row to the end of the page there are exactly as many bytes as the row
    // has, so nothing follows it.
    EXPECT_EQ(started.size() - started.find("<tr><td>4 км 10 м</td>"),
              std::string("<tr><td>4 км 10 м</td><td class=left>Мост (33 м)</td></tr>\r\n").size());
    // A section that wrote nothing closes nothing.
    VRtRideReport::WriteHtmlSet(dir.W(), L"other");
    // Still the two files made above: closing the prefix "other" created none.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

// The rows of one prefix go to the folder of the section, also when the
// sections alternate, and a new prefix starts pages of its own beside them.
TEST_F(RidePages, RowsFollowTheirFolderAndPrefixFromMessageToMessage)
{
    PagesDir first;
    PagesDir second;
    const std::string row1 = "<tr><td>4 км 1 м</td><td class=left>a</td></tr>\r\n";
    const std::string row2 = "<tr><td>4 км 2 м</td><td class=left>b</td></tr>\r\n";
    const std::string row3 = "<tr><td>4 км 3 м</td><td class=left>c</td></tr>\r\n";
    // Three messages with one prefix go to the first, second and first folder again, so a target
    // remembered from the previous message would put a row in the wrong place.
    PagesEvent(MESSAGE_MARK, L"a", 4, 1.0f).WriteHtml(first.W(), L"r", nullptr);
    PagesEvent(MESSAGE_MARK, L"b", 4, 2.0f).WriteHtml(second.W(), L"r", nullptr);
    PagesEvent(MESSAGE_MARK, L"c", 4, 3.0f).WriteHtml(first.W(), L"r", nullptr);
    PagesEvent(MESSAGE_MARK, L"a", 4, 1.0f).WriteHtml(first.W(), L"q", nullptr);
    // Tests whether a page ends with the given rows; the length is compared first because the
    // subtraction would wrap round on a shorter page.
    const auto tail = [](const std::string& page, const std::string& rows)
    { return page.size() >= rows.size() && page.compare(page.size() - rows.size(), rows.size(), rows) == 0; };
    const std::string a = PagesRead(first.path / "r_marks.html");
    const std::string b = PagesRead(second.path / "r_marks.html");
    const std::string q = PagesRead(first.path / "q_marks.html");
    // Rows 1 and 3 must stand next to each other, which also shows that returning to the folder
    // wrote no second head between them.
    EXPECT_TRUE(tail(a, row1 + row3)) << a;
    EXPECT_EQ(a.find(row2), std::string::npos);
    EXPECT_TRUE(tail(b, row2)) << b;
    EXPECT_EQ(b.find(row1), std::string::npos);
    EXPECT_TRUE(tail(q, row1)) << q;
    EXPECT_EQ(q.find(row3), std::string::npos);
    // The first folder holds the pages of the prefixes r and q and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(first.path), fs::directory_iterator()), 2);
}

TEST_F(RidePages, MissingFolderIsLoggedOnceUntilAnAppendWorks)
{
    PagesDir dir;
    // Only a path so far: writing the first messages must fail because the folder does not exist.
    const fs::path folder = dir.path / "later";
    const std::wstring page = ToWide((folder / "r_aprinfo_log.html").string());
    VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
    VPositionAnalyser analyser;
    std::deque<VRtMessageData> to;
    std::mutex lock;
    const VRtReportTarget target{ToWide(folder.string()), L"r", &report};
    // Counts the level 1 lines that name this page, so unrelated errors do not enter the sums.
    auto errors = [&page](const rttest::LogLines& lines)
    {
        size_t n = 0;
        for (const auto& [level, text] : lines)
            n += level == 1 && text.find(page) != std::wstring::npos ? 1 : 0;
        return n;
    };

    rttest::LogMark log;
    analyser.QueueMessage(PagesEvent(MESSAGE_APRINFO_EVENT, L"a", 4, 1.0f));
    analyser.QueueMessage(PagesEvent(MESSAGE_APRINFO_EVENT, L"b", 4, 2.0f));
    // Handing over writes the rows and then passes the messages on to the queue; the target says
    // where the pages go and with which prefix.
    analyser.HandOverMessages(false, to, lock, &target);
    // Two rows could not be written, but the second failure in a row stays silent.
    EXPECT_EQ(errors(log.Since()), 1u);
    // A failed page does not hold the messages back: both arrive, in their order.
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to[1].text, L"b");

    // The folder appears: the next message starts the page with its head.
    fs::create_directories(folder);
    analyser.QueueMessage(PagesEvent(MESSAGE_APRINFO_EVENT, L"c", 4, 3.0f));
    analyser.HandOverMessages(false, to, lock, &target);
    const std::string bytes = PagesRead(folder / "r_aprinfo_log.html");
    EXPECT_EQ(bytes.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(bytes.find("<td class=left>c</td>"), std::string::npos);
    // Rows lost while the folder was absent are not written later; the page begins with the first
    // message after it appeared.
    EXPECT_EQ(bytes.find("<td class=left>b</td>"), std::string::npos);

    // It goes again: one more error line.
    fs::remove_all(folder);
    analyser.QueueMessage(PagesEvent(MESSAGE_APRINFO_EVENT, L"d", 4, 4.0f));
    analyser.QueueMessage(PagesEvent(MESSAGE_APRINFO_EVENT, L"e", 4, 5.0f));
    analyser.HandOverMessages(false, to, lock, &target);
    // The log mark is still the first one, so this is the error from the start plus one new one.
    // The successful append in between made the second failure worth a line again.
    EXPECT_EQ(errors(log.Since()), 2u);
    // Two, one and two messages were handed over, whatever became of their rows.
    EXPECT_EQ(to.size(), 5u);
}

TEST_F(RidePages, AKmGoesOnWithoutItsFramesOnceItsRowIsWritten)
{
    // The statement row reads the frames (the checked length); the queue's
    // reader gets the record with its oversteps and texts but no frame,
    // and the record that the ride still holds keeps its frames.
    PagesDir handed;
    // Holds the page written straight from the full record, as the reference for the one written
    // during the hand-over.
    PagesDir direct;
    VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
    const VRtMessageData km =
        PagesKm(2, {kmkit::Ov(2).Degree(2), kmkit::Ov(1).Degree(4).Penalty(500).Restricted()});
    // Without frames at the start, the later check for zero frames would prove nothing.
    ASSERT_GT(km.km->GetFrameCount(), 0u);
    const size_t frames = km.km->GetFrameCount();
    km.WriteHtml(direct.W(), L"r", &report);

    VPositionAnalyser analyser;
    std::deque<VRtMessageData> to;
    std::mutex lock;
    const VRtReportTarget target{handed.W(), L"r", &report};
    analyser.QueueMessage(km);
    analyser.QueueMessage(PagesEvent(MESSAGE_MARK, L"Км. столб", 4, 999.6f));
    analyser.HandOverMessages(false, to, lock, &target);

    // Equal pages show that the row was written while the record still had its frames, not after
    // they were taken away.
    EXPECT_EQ(PagesRead(handed.path / "r_kmresult.html"), PagesRead(direct.path / "r_kmresult.html"));
    ASSERT_EQ(to.size(), 2u);
    ASSERT_EQ(to[0].kind, MESSAGE_KM);
    ASSERT_TRUE(to[0].km);
    // The pointers differ: the queue gets another record without frames, and the one shared with
    // the ride is not altered.
    EXPECT_NE(to[0].km, km.km);
    EXPECT_EQ(to[0].km->GetFrameCount(), 0u);
    EXPECT_EQ(to[0].km->oversteps, km.km->oversteps);
    EXPECT_EQ(to[0].km->GetKmNumber(), km.km->GetKmNumber());
    EXPECT_EQ(to[0].km->GetGradeText(), km.km->GetGradeText());
    EXPECT_EQ(to[0].km->FormatRestriction(), km.km->FormatRestriction());
    // The length travels in the message itself and survives the loss of the frames.
    EXPECT_EQ(to[0].kmLength, km.kmLength);
    EXPECT_EQ(km.km->GetFrameCount(), frames);
    EXPECT_EQ(to[1].text, L"Км. столб");
}

namespace
{
// A mark handed over while the situation of the process was never
// initialised: one error line with the kind, the message goes on, no page.
bool PagesWithoutSituation()
{
    // Reports through its result and not through test expectations, because it runs in a child
    // process whose failures reach the parent only as an exit code.
    PagesDir dir;
    VPositionAnalyser analyser;
    std::deque<VRtMessageData> to;
    std::mutex lock;
    const VRtReportTarget target{dir.W(), L"r", nullptr};
    rttest::LogMark log;
    analyser.QueueMessage(PagesEvent(MESSAGE_MARK, L"Мост", 4, 1.0f));
    analyser.HandOverMessages(false, to, lock, &target);
    size_t errors = 0;
    for (const auto& [level, text] : log.Since())
        errors += level == 1 && text.find(L"Сообщение вида 2") != std::wstring::npos ? 1 : 0;
    // The error concerns only the page: the message must still arrive and no file may be left
    // behind.
    return errors == 1 && to.size() == 1 && !fs::exists(dir.path / "r_marks.html");
}
} // namespace

TEST(RidePagesWithoutSituation, ErrorIsLoggedWithTheKindAndTheMessageGoesOn)
{
    // In a process of its own, where nothing has initialised the situation.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The function has returned, and its temporary folder is gone, before exit is called; exit
    // itself does not destroy local objects.
    EXPECT_EXIT(std::exit(PagesWithoutSituation() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

namespace
{
VRtMessageData PagesOverstep(const kmkit::Ov& description)
{
    // Wraps a described overstep in its message, which is all that the page writer needs.
    VRtMessageData message(MESSAGE_OVERSTEP);
    message.overstep = kmkit::Make(description);
    return message;
}
} // namespace

TEST_F(RidePages, OverstepsGoToThePageOfTheirGroup)
{
    PagesDir dir;
    // Six groups share four pages: 5 and 6 go to the express page, 3 and 4 to the service page.
    const struct
    {
        int32_t group;
        const char* suffix;
        const char* title;
    } cases[] = {{1, "_ovr_geometry.html", "Отступления (геометрия)"},
                 {5, "_ovr_express.html", "Отступления (экспресс-оценка)"},
                 {6, "_ovr_express.html", "Отступления (экспресс-оценка)"},
                 {2, "_ovr_extra.html", "Отступления (дополнительные)"},
                 {3, "_ovr_service.html", "Отступления (служебные)"},
                 {4, "_ovr_service.html", "Отступления (служебные)"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.group);
        // The group number in the prefix keeps the pages of groups that share a suffix apart, so
        // each iteration finds only its own.
        const std::wstring prefix = L"g" + std::to_wstring(c.group);
        PagesOverstep(kmkit::Ov(2).Group(c.group).Degree(2)).WriteHtml(dir.W(), prefix, nullptr);
        // A second overstep at another place must join the same page, which gives the two rows
        // checked below.
        PagesOverstep(kmkit::Ov(2).Group(c.group).Degree(3).At(700)).WriteHtml(dir.W(), prefix, nullptr);
        VRtRideReport::WriteHtmlSet(dir.W(), prefix);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path))
            if (entry.path().filename().string().rfind(ToUtf8(prefix) + "_", 0) == 0)
                names.push_back(entry.path().filename().string());
        // Exactly one file for the prefix: the overstep is not repeated on the page of another
        // group.
        ASSERT_EQ(names, std::vector<std::string>{ToUtf8(prefix) + c.suffix});
        const fs::path file = dir.path / names[0];
        const std::string bytes = PagesRead(file);
        EXPECT_NE(bytes.find(std::string("<h3>") + c.title + "</h3>"), std::string::npos);
        int status = 0;
        const std::string parsed =
            PagesRun("python3 " TEST_DATA_DIR "/ride_page_check.py '" + file.string() + "' --cells 2>&1", status);
        EXPECT_EQ(status, 0) << parsed;
        // With "--cells" the script also prints the number of cells of each row; both must fill
        // the eleven columns of the head.
        EXPECT_EQ(parsed, "heads=1 bodies=1 rows=2 closed=1\ncells=11,11\n");
        const std::string lint = PagesRun("xmllint --html --noout '" + file.string() + "' 2>&1", status);
        EXPECT_EQ(status, 0) << lint;
        EXPECT_EQ(lint, "");
    }
}

TEST_F(RidePages, OverstepPageStartsWithItsHeadAndShowsExcludedOverstepsWithoutPenalty)
{
    PagesDir dir;
    // Penalty and restriction are set on the excluded overstep as well, so their empty cells come
    // from the exclusion and not from absent data.
    PagesOverstep(kmkit::Ov(2).Degree(2).Penalty(50).Restricted().Excluded().Comment(L"Мост & <тоннель>"))
        .WriteHtml(dir.W(), L"r", nullptr);
    PagesOverstep(kmkit::Ov(2).Degree(4).Penalty(50).Restricted().At(700)).WriteHtml(dir.W(), L"r", nullptr);
    const std::string bytes = PagesRead(dir.path / "r_ovr_geometry.html");
    // The direction paragraph runs straight into the eleven-column head.
    EXPECT_NE(bytes.find("<strong>Путь:</strong> 2<br>\r\n<table><thead><tr><th>координата</th><th>префикс</th>"
                         "<th>тип</th><th>разм</th><th>длина</th><th>к-во</th><th>степ</th><th>баллы</th>"
                         "<th>приказ</th><th>огр-е</th><th>примечания</th></tr></thead><tbody>\r\n"),
              std::string::npos);
    // Excluded: no penalty, no restriction (and, as its degree text says,
    // no degree); the comment is escaped.
    const std::string excluded = "<tr><td>4 км 500 м</td><td></td><td class=left>Суж</td><td>0</td><td>0</td>"
                                 "<td></td><td class=left></td><td>&nbsp;</td><td>120/80</td><td>&nbsp;</td>"
                                 "<td class=left>Мост &amp; &lt;тоннель></td></tr>\r\n";
    // The counterpart that counts: the same penalty of 50 now appears, together with degree 4 and
    // the restriction 60/-.
    const std::string counted = "<tr><td>4 км 700 м</td><td></td><td class=left>Суж</td><td>0</td><td>0</td>"
                                "<td></td><td class=left>4</td><td>50</td><td>120/80</td><td>60/-</td>"
                                "<td class=left></td></tr>\r\n";
    // Both rows must be the very end of the page, in the order of writing. No closing call was
    // made, so nothing follows them.
    EXPECT_EQ(bytes.substr(bytes.size() - excluded.size() - counted.size()), excluded + counted);
    EXPECT_EQ(bytes.find("<head>"), bytes.rfind("<head>"));
}

TEST_F(RidePages, RestrictingGeometryOverstepsGetNumberedFormsBeforeTheirRows)
{
    PagesDir dir;
    // Taken by reference from the situation that the fixture has set up; the station text expected
    // further down is asked from the same data.
    const VAprinfo& aprinfo = VSingleton<VSituation>::Instance().GetAprinfo();
    VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
    // The forms need the folder, prefix and way data from here; they are written by the report,
    // not by the message.
    report.SetContext(dir.W(), L"r", aprinfo);
    const fs::path forms = dir.path / "Уведомления";

    // Not restricting, or not geometry: no form.
    PagesOverstep(kmkit::Ov(2).Degree(2)).WriteHtml(dir.W(), L"r", &report);
    PagesOverstep(kmkit::Ov(2).Group(6).Degree(4).Restricted()).WriteHtml(dir.W(), L"r", &report);
    // The notification folder is made only when a form is due, so its absence proves that there
    // was none.
    EXPECT_FALSE(fs::exists(forms));

    const double xs[] = {1456.7, 2100.2};
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i)
    {
        VRtMessageData message(MESSAGE_OVERSTEP);
        auto overstep = kmkit::Make(kmkit::Ov(2).Degree(4).Restricted().At(xs[i]));
        // The metre is set apart from the coordinate because name and form treat 456.7
        // differently: the file name rounds it to 457, the "Метр" cell cuts it to 456.
        overstep->wayCoord = VWayCoord(overstep->wayCoord.km, i == 0 ? 456.7f : 100.2f);
        // Found at the car's passage, minutes after the ride's start.
        overstep->time = 1780308000.0 + 600 * (i + 1);
        message.overstep = overstep;
        const size_t before = PagesRead(dir.path / "r_ovr_geometry.html").size();
        rttest::LogMark log;
        message.WriteHtml(dir.W(), L"r", &report);
        const std::string number = std::to_string(i + 1);
        const std::string km = std::to_string(overstep->wayCoord.km);
        // Prefix, running number, kilometre, rounded metre and type make up the name; the number
        // keeps two forms for one place apart.
        const std::string name = "r #" + number + " " + km + " км " + (i == 0 ? "457" : "100") + " м Суж.html";
        const fs::path file = forms / name;
        EXPECT_TRUE(log.Since().empty());
        ASSERT_TRUE(fs::exists(file)) << name;
        names.push_back(name);
        // The form was saved before the row reached the page.
        EXPECT_LE(fs::last_write_time(file), fs::last_write_time(dir.path / "r_ovr_geometry.html"));
        EXPECT_GT(PagesRead(dir.path / "r_ovr_geometry.html").size(), before);

        const std::string bytes = PagesRead(file);
        SCOPED_TRACE(name);
        // Unlike the ride pages, a form starts with the UTF-8 byte order mark.
        EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF<!DOCTYPE html>\r\n", 0), 0u);
        EXPECT_NE(bytes.find("<title>10801-2 Уведомление № " + number + "</title>"), std::string::npos);
        EXPECT_NE(bytes.find("<tr><td class=c colspan=5>Уведомление № " + number +
                             "</td><td class=c colspan=5>Отрывной талон № " + number + "</td></tr>\r\n"
                             "<tr><td colspan=5><br></td><td colspan=5><br></td></tr>\r\n\r\n"
                             "<tr><td>Дата</td><td class=u>" + ToUtf8(report.GetRideDate().RuDateW()) +
                             "</td>"),
                  std::string::npos);
        const std::string station = ToUtf8(aprinfo.GetStationInfo(overstep->GetAbsCoord(), 1, false));
        // An empty station would let the next check pass on empty cells.
        EXPECT_FALSE(station.empty());
        // The form and its counterfoil stand side by side in one table, so each of these rows is
        // expected to hold the same cells twice.
        const std::string half = "<td>Перегон</td><td class=u colspan=4>" + station + "</td>";
        EXPECT_NE(bytes.find("<tr>" + half + half + "</tr>"), std::string::npos);
        const std::string metre = i == 0 ? "456" : "100";
        const std::string metreHalf = "<td>Метр</td><td class=u>" + metre + "</td><td colspan=3><br></td>";
        EXPECT_NE(bytes.find("<tr>" + metreHalf + metreHalf + "</tr>"), std::string::npos);
        const std::string kmHalf = "<td>Километр</td><td class=u>" + km + "</td><td colspan=3><br></td>";
        EXPECT_NE(bytes.find("<tr>" + kmHalf + kmHalf + "</tr>"), std::string::npos);
        EXPECT_NE(bytes.find("<td class='c u'>треб.</td><td colspan=2>60/-</td>"), std::string::npos);
        // The form gives the time of the overstep itself, 10 or 20 minutes after the start of the
        // ride, while its date cell holds the ride date.
        const std::string found = "<td class=u colspan=5>" +
                                  ToUtf8(VDateTime(overstep->time).RuDateTimeW(2)) + "</td>";
        EXPECT_NE(bytes.find("<tr>" + found + found + "</tr>"), std::string::npos);

        int status = 0;
        const std::string parsed =
            PagesRun("python3 " TEST_DATA_DIR "/form_check.py '" + file.string() + "' 2>&1", status);
        EXPECT_EQ(status, 0) << parsed;
        EXPECT_EQ(parsed, "rows=29 spans10=True same=24\n");
        const std::string lint = PagesRun("xmllint --html --noout '" + file.string() + "' 2>&1", status);
        EXPECT_EQ(status, 0) << lint;
        EXPECT_EQ(lint, "");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(forms), fs::directory_iterator()), 2);
}

TEST_F(RidePages, RestrictionFormThatCannotBeSavedIsLoggedAndKeepsItsNumber)
{
    PagesDir dir;
    VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
    report.SetContext(dir.W(), L"r", VSingleton<VSituation>::Instance().GetAprinfo());
    // A file stands where the notification folder should be made.
    {
        // A regular file under that name makes it impossible to create the folder.
        std::ofstream blocker(dir.path / "Уведомления", std::ios::binary);
    }
    auto overstep = kmkit::Make(kmkit::Ov(2).Degree(4).Restricted().At(1456.7));
    rttest::LogMark log;
    // The path comes back even though nothing was saved, so the log line can be looked up by it.
    const std::wstring lost = report.WriteRestrictionNotification(overstep);
    size_t errors = 0;
    for (const auto& [level, text] : log.Since())
        errors += level == 1 && text.find(lost) != std::wstring::npos ? 1 : 0;
    EXPECT_EQ(errors, 1u);
    EXPECT_NE(lost.find(L"r #1 "), std::wstring::npos);
    // The file in the way must be left alone, neither replaced nor deleted.
    EXPECT_TRUE(fs::is_regular_file(dir.path / "Уведомления"));

    // Once the folder can be made, the next form takes the next number.
    fs::remove(dir.path / "Уведомления");
    // The lost form has used up number 1, so the same overstep now becomes number 2 and no two
    // forms share a number.
    const std::wstring saved = report.WriteRestrictionNotification(overstep);
    EXPECT_NE(saved.find(L"r #2 "), std::wstring::npos);
    EXPECT_TRUE(fs::exists(ToUtf8(saved)));
}

namespace
{
// The synthetic way split between two track distances: ПЧ-2 below 1500 m,
// ПЧ-3 above.
void NotificationGround(const rtkit::Settings& detect = {{L"VPS", L"12"}, {L"CHIEF", L"Петров П. П."}})
{
    // The common ground comes first; the way data with the two distances then take its place.
    kmkit::Ground(detect);
    VAprinfo a = sitfix::MakeAprinfo();
    // An empty list replaces the distances of the common data, so only the two ranges below can be
    // found.
    a.pchList = VAprinfoParameter<VAprinfoDistRecord>();
    auto two = sitfix::Range<VAprinfoDistRecord>(0, 1500);
    two.pchCode = L"2";
    two.pchName = L"Рязанская дистанция пути";
    auto three = sitfix::Range<VAprinfoDistRecord>(1500, 3000);
    three.pchCode = L"3";
    three.pchName = L"Коломенская дистанция пути";
    a.pchList.Add(two);
    a.pchList.Add(three);
    VSituation& current = VSingleton<VSituation>::Instance();
    // Assigned in place, so the object behind the singleton stays the same one. The whole state is
    // replaced, which is why the initialised flag is set after this and not before.
    current = VSituation(a);
    current.SetInitialized();
}

// A restricting extra-parameter overstep of that base type.
VBasicOverstepPtr NotificationOverstep(uint32_t type, double x, double length = 0)
{
    // Group 2 and a restriction are both needed for a notification; the type then decides between
    // gap, wear and neither.
    return kmkit::Make(kmkit::Ov(type).Group(2).Degree(4).Restricted().At(x).Value(30, length));
}

// Today as the notifications write it.
std::string NotificationToday()
{
    // The notifications carry the date of writing and not the ride's fixed start, so it has to be
    // taken from the clock.
    VDateTime now;
    now.SetCurrentTime();
    return ToUtf8(now.RuDateW());
}

std::string NotificationParse(const fs::path& file)
{
    int status = 0;
    std::string out =
        PagesRun("python3 " TEST_DATA_DIR "/notification_check.py '" + file.string() + "' 2>&1", status);
    const std::string lint = PagesRun("xmllint --html --noout '" + file.string() + "' 2>&1", status);
    // Any complaint of xmllint is added to the script's output, so one comparison with the
    // expected line covers both checks.
    return out + (status == 0 && lint.empty() ? "" : "xmllint: " + lint);
}

// The golden file with "{today}" standing for the date of writing.
std::string NotificationGolden(const std::string& name)
{
    std::string text = PagesRead(fs::path(TEST_DATA_DIR) / "ride_pages" / name);
    const std::string mark = "{today}";
    // Searching again from the same position replaces each occurrence; the loop ends because a
    // date does not contain the mark.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), NotificationToday());
    return text;
}

std::vector<std::string> NotificationNames(const fs::path& folder)
{
    std::vector<std::string> names;
    // A folder that was not made counts as empty, so callers can compare names without testing for
    // it first.
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST_F(RidePages, RestrictingGapsMakeNotificationsOfTwentyFiveRowsAndTheRestAtTheEnd)
{
    NotificationGround();
    PagesDir dir;
    const fs::path folder = dir.path / "Уведомления";
    {
        // The block ends the report's life before the files are checked, since its destruction
        // writes the batch still waiting.
        VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
        report.SetContext(dir.W(), L"r", VSingleton<VSituation>::Instance().GetAprinfo());
        rttest::LogMark log;
        // The positions run from 100 to 1260 and stay below 1500, so only the number of rows, not
        // a change of distance, can send a batch out.
        for (int i = 0; i < 30; ++i)
        {
            // The 26th finds 25 waiting: they are written before it joins.
            EXPECT_EQ(fs::exists(folder), i > 25) << i;
            report.AddOverstep(NotificationOverstep(i % 2 ? 22 : 21, 100 + 40 * i, i == 0 ? 12 : 0));
        }
        EXPECT_TRUE(log.Since().empty());
        EXPECT_EQ(NotificationNames(folder),
                  (std::vector<std::string>{"rПЧ-2 доп.пар #1 отр.талон.html", "rПЧ-2 доп.пар #1 уведомление.html"}));
    }
    EXPECT_EQ(PagesRead(folder / "rПЧ-2 доп.пар #1 уведомление.html"), NotificationGolden("notification_1.html.golden"));
    EXPECT_EQ(PagesRead(folder / "rПЧ-2 доп.пар #1 отр.талон.html"), NotificationGolden("counterfoil_1.html.golden"));
    // The report's end wrote the other five as the final notification.
    const fs::path last = folder / "rПЧ-2 доп.пар #2 уведомление.html";
    const fs::path lastFoil = folder / "rПЧ-2 доп.пар #2 отр.талон.html";
    EXPECT_EQ(NotificationParse(folder / "rПЧ-2 доп.пар #1 уведомление.html"), "rows=25 cells=6 headings=1 closed=1\n");
    EXPECT_EQ(NotificationParse(last), "rows=5 cells=6 headings=1 closed=1\n");
    EXPECT_EQ(NotificationParse(lastFoil), "rows=5 cells=6 headings=1 closed=1\n");
    for (const fs::path& file : {last, lastFoil})
    {
        const std::string bytes = PagesRead(file);
        EXPECT_NE(bytes.find("</table>\r\n"), std::string::npos);
        // The last flush mark directly before the closing body tag is also the first one on the
        // page, so there is a single mark in the right place. Both searches failing would be equal
        // too, hence the next check.
        EXPECT_EQ(bytes.rfind("<!-- flush -->\r\n</body>"), bytes.find("<!-- flush -->")) << bytes;
        EXPECT_NE(bytes.find("<!-- flush -->\r\n</body>"), std::string::npos) << bytes;
    }
    // A batch sent out because it was full carries no flush mark; that belongs to the ones written
    // at the end or on command.
    EXPECT_EQ(PagesRead(folder / "rПЧ-2 доп.пар #1 уведомление.html").find("flush"), std::string::npos);
}

TEST_F(RidePages, NotificationBatchFollowsTheDistanceAndTheKindsOfItsOversteps)
{
    // The device number contains markup characters, so that its escaping can be checked in the
    // texts below.
    NotificationGround({{L"VPS", L"12 & <13>"}, {L"CHIEF", L"Петров"}});
    const std::string gapsText = " обнаружены сверхнормативные зазоры:</p>";
    const std::string wearText = " обнаружен боковой износ рельсов:</p>";
    const std::string bothText = " обнаружены сверхнормативные зазоры и боковой износ рельсов:</p>";
    const std::string gapsFoil = " по сверхнормативным зазорам:</p>";
    const std::string wearFoil = " по боковому износу рельсов:</p>";
    const std::string bothFoil = " по сверхнормативным зазорам и боковому износу рельсов:</p>";
    // The sentence depends on which kinds the batch holds: types 21 and 22 are gaps, 4, 33 and 34
    // are side wear, and one of each gives the combined wording.
    const struct
    {
        std::vector<uint32_t> types;
        std::string text;
        std::string foil;
    } kinds[] = {{{21, 22}, gapsText, gapsFoil}, {{4, 33, 34}, wearText, wearFoil}, {{33, 21}, bothText, bothFoil}};
    for (const auto& kind : kinds)
    {
        PagesDir dir;
        const fs::path folder = dir.path / "Уведомления";
        {
            VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
            report.SetContext(dir.W(), L"r", VSingleton<VSituation>::Instance().GetAprinfo());
            for (size_t i = 0; i < kind.types.size(); ++i)
                report.AddOverstep(NotificationOverstep(kind.types[i], 100 + 10 * i));
            // Another distance: the ПЧ-2 pair goes out, the ПЧ-3 one waits.
            report.AddOverstep(NotificationOverstep(kind.types[0], 2000));
            EXPECT_EQ(NotificationNames(folder),
                      (std::vector<std::string>{"rПЧ-2 доп.пар #1 отр.талон.html", "rПЧ-2 доп.пар #1 уведомление.html"}));
            const std::string text = PagesRead(folder / "rПЧ-2 доп.пар #1 уведомление.html");
            const std::string foil = PagesRead(folder / "rПЧ-2 доп.пар #1 отр.талон.html");
            EXPECT_NE(text.find("ОРТЕКС-5 № 12 &amp; &lt;13>\r\n" + kind.text + "\r\n"), std::string::npos) << text;
            EXPECT_NE(foil.find("ОРТЕКС-5 № 12 &amp; &lt;13>\r\n" + kind.foil + "\r\n"), std::string::npos) << foil;
            EXPECT_NE(text.find("<p class=right>Начальнику ПЧ-2\r\n<br>(Рязанская дистанция пути)<br><br>"),
                      std::string::npos);
            EXPECT_EQ(NotificationParse(folder / "rПЧ-2 доп.пар #1 уведомление.html"),
                      "rows=" + std::to_string(kind.types.size()) + " cells=6 headings=1 closed=1\n");
            // The operator's command writes the waiting one.
            report.FlushNotification();
        }
        // The numbering runs on across distances, so ПЧ-3 starts with 2. The report has ended by
        // now, and its empty batch has added no file.
        EXPECT_EQ(NotificationNames(folder),
                  (std::vector<std::string>{"rПЧ-2 доп.пар #1 отр.талон.html", "rПЧ-2 доп.пар #1 уведомление.html",
                                            "rПЧ-3 доп.пар #2 отр.талон.html", "rПЧ-3 доп.пар #2 уведомление.html"}));
        const std::string three = PagesRead(folder / "rПЧ-3 доп.пар #2 уведомление.html");
        EXPECT_NE(three.find("<p class=right>Начальнику ПЧ-3\r\n<br>(Коломенская дистанция пути)"), std::string::npos);
        EXPECT_NE(three.find("<!-- flush -->"), std::string::npos);
    }

    // What never makes a notification: oversteps without a restriction, and
    // a report ending with an empty batch.
    PagesDir dir;
    {
        VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
        report.SetContext(dir.W(), L"r", VSingleton<VSituation>::Instance().GetAprinfo());
        // Each of the three lacks one condition: this one has no restriction, the next is
        // unrestricted geometry, and the third is restricted but of group 3.
        report.AddOverstep(kmkit::Make(kmkit::Ov(21).Group(2).Degree(4).At(100)));
        report.AddOverstep(kmkit::Make(kmkit::Ov(2).Group(1).Degree(2).At(100)));
        report.AddOverstep(kmkit::Make(kmkit::Ov(21).Group(3).Degree(4).Restricted().At(100)));
        report.FlushNotification();
    }
    // Checked after the report's end, so neither the command nor the destruction has written an
    // empty notification.
    EXPECT_FALSE(fs::exists(dir.path / "Уведомления"));
}

TEST_F(RidePages, NotificationThatCannotBeSavedIsKeptAndABatchWithoutGapsIsDroppedAtTheNextDistance)
{
    NotificationGround();
    PagesDir dir;
    const fs::path folder = dir.path / "Уведомления";
    VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
    report.SetContext(dir.W(), L"r", VSingleton<VSituation>::Instance().GetAprinfo());
    {
        // A file stands in the place of the folder, so both parts of the notification fail to
        // save.
        std::ofstream blocker(folder, std::ios::binary);
    }
    rttest::LogMark log;
    report.AddOverstep(NotificationOverstep(21, 100));
    report.FlushNotification();
    size_t errors = 0;
    for (const auto& [level, text] : log.Since())
        errors += level == 1 && text.find(L"rПЧ-2 доп.пар #1 ") != std::wstring::npos ? 1 : 0;
    // One error for the notification and one for its counterfoil.
    EXPECT_EQ(errors, 2u);

    // The next batch is apart; once the folder can be made, the kept one is
    // saved under its number at the next write.
    fs::remove(folder);
    // Adding an overstep is enough to save the kept notification; the new one is waiting itself,
    // so only the files of number 1 exist after it.
    report.AddOverstep(NotificationOverstep(4, 200));
    EXPECT_EQ(NotificationNames(folder),
              (std::vector<std::string>{"rПЧ-2 доп.пар #1 отр.талон.html", "rПЧ-2 доп.пар #1 уведомление.html"}));
    report.FlushNotification();
    EXPECT_EQ(NotificationNames(folder).size(), 4u);
    // Number 1 still speaks of gaps alone and number 2 of wear alone: the kept batch did not take
    // in the overstep that came later, although both lie in the same distance.
    EXPECT_NE(PagesRead(folder / "rПЧ-2 доп.пар #1 уведомление.html").find(" обнаружены сверхнормативные зазоры:</p>"),
              std::string::npos);
    EXPECT_NE(PagesRead(folder / "rПЧ-2 доп.пар #2 уведомление.html").find(" обнаружен боковой износ рельсов:</p>"),
              std::string::npos);

    // Restricting extra oversteps without a gap or wear wait while the
    // distance stays, past 25, and are dropped when it changes.
    for (int i = 0; i < 27; ++i)
        report.AddOverstep(NotificationOverstep(30, 100 + i));
    report.FlushNotification();
    EXPECT_EQ(NotificationNames(folder).size(), 4u);
    // A new mark, so that only the lines caused by the change of distance are searched.
    rttest::LogMark dropped;
    report.AddOverstep(NotificationOverstep(21, 2000));
    size_t debug = 0;
    for (const auto& [level, text] : dropped.Since())
        debug += level == 4 && text.find(L"ПЧ-2): 27") != std::wstring::npos ? 1 : 0;
    EXPECT_EQ(debug, 1u);
    report.FlushNotification();
    // The number after 2 is 3, so dropping a batch uses up none, and the single row shows that the
    // 27 were not carried over to ПЧ-3.
    EXPECT_EQ(NotificationParse(folder / "rПЧ-3 доп.пар #3 уведомление.html"), "rows=1 cells=6 headings=1 closed=1\n");
}

TEST_F(RidePages, FormOfAnOverstepWithPathCharactersInItsNameStaysInTheNotificationFolder)
{
    PagesDir dir;
    VRtRideReport report(VDateTime(static_cast<int64_t>(1780308000)));
    report.SetContext(dir.W(), L"r", VSingleton<VSituation>::Instance().GetAprinfo());
    auto overstep = kmkit::Make(kmkit::Ov(2).Degree(4).Restricted().At(1456.7));
    // The prefix becomes part of the file name; taken literally, its slashes and ".." would lead
    // to other folders.
    overstep->AddPrefix(L"ШК>1546/../: ");
    const std::wstring path = report.WriteRestrictionNotification(overstep);
    const fs::path file(ToUtf8(path));
    EXPECT_TRUE(fs::is_regular_file(file));
    // The parent must be the notification folder itself, with no level added or left by the
    // prefix.
    EXPECT_EQ(file.parent_path(), dir.path / "Уведомления");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "Уведомления"), fs::directory_iterator()), 1);
    // Only the file name is changed: the text in the form shows the prefix as it was given.
    EXPECT_NE(PagesRead(file).find("<td class=u>ШК>1546/../: Суж</td>"), std::string::npos) << PagesRead(file);
}
