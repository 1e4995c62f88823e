// The speed-restriction export: records numbered across rides, the two
// local XML copies, the dialog's rows and its export of the selected ones.
#include "rt/shell/lim_export_dialog.h"

#include "calclib/tests/trackdb/fixture.h"
#include "rt/tests/net/upload_servers.h"
#include "rt/tests/shell/overstep_kit.h"
#include "rt/tests/shell/shell_test_kit.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/status.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// Gives each test a new dialog, temporary folder and number counter, along with a fixed position
// and GPS fix. The ride's localDirectory is left for the test to set, since it decides where the
// copies go.
class LimExportTest : public ::testing::Test
{
protected:
    LimExportTest()
    {
        // Both option sets are singletons that outlive a test. Without the defaults, the server
        // addresses set by the loopback test could reach a test that expects the upload to be
        // switched off.
        VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
        detect.SetInitialized(true);
        detect.SetDefaults();
        VExportOptions& exportOptions = VSingleton<VExportOptions>::Instance();
        exportOptions.SetInitialized(true);
        exportOptions.SetDefaults();
        position.dirCode = L"10801";
        position.dirName = L"Москва - Рязань";
        position.wayName = L"2";
        position.forsatRoadCode = L"4711";
        // The fix is held in radians: 55.5 degrees become about 0.9687. The dialog's rows are
        // expected to show degrees again, as 55.500000.
        fix.latitude = 55.5 * 3.141592653589793 / 180.0;
        fix.longitude = 37.25 * 3.141592653589793 / 180.0;
        fix.hasLatitude = fix.hasLongitude = true;
        ride.saveFolder = ToWide(dir.File("ride"));
    }

    // A folder that cannot be opened gives an empty list instead of an exception, so callers can
    // ask for one that was never made. The order of the files is unspecified; callers must treat
    // them all alike.
    static std::vector<fs::path> Files(const fs::path& folder)
    {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            files.push_back(e.path());
        return files;
    }

    // Declared first and so destroyed last, after the dialog.
    trackdb::TempDir dir;
    VRtLimExportDialog dialog{nullptr};
    VRtSituationInfo position;
    VRtGpsPoint fix;
    VRtExportRide ride;
    // Passed to each ExportOverstep call, which moves it on. Starting at 40 makes a number taken
    // from the row index fail the test.
    uint64_t counter = 40;
};

// Relies on the exit status of xmllint, which is 0 for well-formed XML. A missing tool also gives
// false. The quotes keep the shell from splitting the path at the space, or reading the
// parentheses, in "Ограничения (XML)".
bool XmlLintParses(const fs::path& file)
{
    const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST_F(LimExportTest, NumbersRunOnAndBothCopiesAreWritten)
{
    ride.localDirectory = ToWide(dir.File("out"));
    ExportOverstep(dialog, counter, ride, position, shelltest::MakeOverstep(1, 3, false, true, 12), fix);
    ExportOverstep(dialog, counter, ride, position, shelltest::MakeOverstep(1, 3, false, true, 13), fix);
    ASSERT_EQ(dialog.GetRecords().size(), 2u);
    EXPECT_EQ(dialog.GetRecords()[0].packageNum, 40u);
    EXPECT_EQ(dialog.GetRecords()[1].packageNum, 41u);
    // The next ride keeps counting.
    dialog.Clear();
    // The counter belongs to the caller, so clearing the dialog removes the records but not the
    // count: 42 follows 41.
    ExportOverstep(dialog, counter, ride, position, shelltest::MakeOverstep(1, 3, false, true, 14), fix);
    EXPECT_EQ(dialog.GetRecords().at(0).packageNum, 42u);
    EXPECT_EQ(dialog.GetList()->GetItemCount(), 1);
    EXPECT_EQ(dialog.GetSaveFolder(), ride.saveFolder);

    const fs::path base = fs::path(dir.File("out")) / "Ограничения (XML)";
    const auto ftp = Files(base / "Для FTP");
    const auto web = Files(base / "Для WEB-службы");
    // Three exports leave three files in each folder: clearing the dialog deletes no files, and no
    // export overwrites an earlier one.
    ASSERT_EQ(ftp.size(), 3u);
    ASSERT_EQ(web.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // The two copies differ in their first bytes: the FTP one must not begin with the UTF-8
        // byte order mark, the web one must.
        EXPECT_NE(shelltest::ReadBytes(ftp[i]).rfind("\xEF\xBB\xBF", 0), 0u) << ftp[i];
        EXPECT_EQ(shelltest::ReadBytes(web[i]).rfind("\xEF\xBB\xBF", 0), 0u) << web[i];
        EXPECT_TRUE(XmlLintParses(ftp[i])) << ftp[i];
        EXPECT_TRUE(XmlLintParses(web[i])) << web[i];
    }
}

// An empty directory and a bare name are both tried. The copies are looked for below
// ride.saveFolder, and nothing called "plain" may appear in the temporary folder.
TEST_F(LimExportTest, WithoutLocalDirectoryTheCopiesGoBelowTheSaveFolder)
{
    for (const std::wstring local : {L"", L"plain"})
    {
        ride.localDirectory = local;
        ExportOverstep(dialog, counter, ride, position, shelltest::MakeOverstep(1, 3, false, true), fix);
    }
    const fs::path base = fs::path(dir.File("ride")) / "Ограничения (XML)";
    EXPECT_FALSE(Files(base / "Для FTP").empty());
    EXPECT_FALSE(Files(base / "Для WEB-службы").empty());
    EXPECT_FALSE(fs::exists(fs::path(dir.File("plain"))));
}

TEST_F(LimExportTest, MissingCodeWarnsAndUnwritableFolderLogsEachCopy)
{
    position.forsatRoadCode.clear();
    // A folder cannot be made below a regular file, whatever rights the test runs with, so both
    // saves are sure to fail.
    shelltest::WriteBytes(dir.File("blocker"), "a file, not a folder");
    ride.localDirectory = ToWide(dir.File("blocker") + "/sub");
    trackdb::LogLines log;
    auto overstep = shelltest::MakeOverstep(1, 3, false, true);
    ExportOverstep(dialog, counter, ride, position, overstep, fix);
    // The record stays in the dialog although its code is missing and neither copy could be
    // written.
    EXPECT_EQ(dialog.GetRecords().size(), 1u);
    const auto warnings = log.Level(2);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        L"Отступление " + overstep->GetDescription() + L" не имеет кода ФОРСАТ"),
              warnings.end());
    int notSaved = 0;
    for (const std::wstring& line : log.Level(1))
        notSaved += line.rfind(L"Не удалось сохранить файл: ", 0) == 0;
    // One error for each copy: failing to save the first must not keep the second from being
    // tried.
    EXPECT_EQ(notSaved, 2);
}

// Both kinds of slash separate components and the last one is kept, so "../../etc/x.xml" gives
// "x.xml". Control characters are dropped from it, and a last component of ".." leaves an empty
// name.
TEST(LimExportFileName, IsReducedToOneComponent)
{
    const struct
    {
        std::wstring in, out;
    } cases[] = {{L"a.xml", L"a.xml"},     {L"../../etc/x.xml", L"x.xml"}, {L"a\\b.xml", L"b.xml"},
                 {L"..", L""},             {L"dir/..", L""},              {L"a\nb\x01.xml", L"ab.xml"},
                 {L"", L""}};
    for (const auto& c : cases)
        EXPECT_EQ(SafeExportFileName(c.in), c.out) << ToUtf8(c.in);
}

TEST_F(LimExportTest, RowsShowTheRecordAndExportUploadsTheSelectedInOrder)
{
    ride.localDirectory = ToWide(dir.File("out"));
    for (int km = 12; km < 15; ++km)
        ExportOverstep(dialog, counter, ride, position, shelltest::MakeOverstep(1, 3, false, true, km), fix);
    wxListCtrl* list = dialog.GetList();
    ASSERT_EQ(list->GetColumnCount(), 6);
    EXPECT_EQ(list->GetItemText(0, 3), L"55.500000");
    EXPECT_EQ(list->GetItemText(0, 4), L"37.250000");
    EXPECT_EQ(list->GetItemText(0, 5), L"Не экспортировалось");
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The upload is switched off (no addresses): both selected get state 5,
    // the unselected row keeps its state.
    wxCommandEvent click(wxEVT_BUTTON, VRtLimExportDialog::ID_EXPORT);
    // The handler runs inside this call, so the states can be read straight after it, and the
    // dialog need not be shown.
    dialog.ProcessWindowEvent(click);
    EXPECT_EQ(dialog.GetRecords()[0].state, EXPORT_DISABLED);
    EXPECT_EQ(dialog.GetRecords()[1].state, EXPORT_NONE);
    EXPECT_EQ(dialog.GetRecords()[2].state, EXPORT_DISABLED);
    EXPECT_EQ(list->GetItemText(2, 5), L"Загрузка отключена");
    EXPECT_EQ(list->GetItemText(1, 5), L"Не экспортировалось");
}

// Two lowercase digits for each byte, so the byte 0xD0 gives "d0". The loop variable is unsigned
// because Cyrillic letters in UTF-8 have bytes above 0x7F, which as negative numbers would index
// outside the digits.
std::string HexOf(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The locale the program may be started in; in "C" the Cyrillic letters of
// an export file name have no multibyte form.
class VProcessLocale
{
public:
    // A null name only asks for the current locale. The answer is copied before the second call,
    // which may overwrite the buffer it points to.
    explicit VProcessLocale(const char* name) : previous(std::setlocale(LC_ALL, nullptr))
    {
        std::setlocale(LC_ALL, name);
    }
    ~VProcessLocale() { std::setlocale(LC_ALL, previous.c_str()); }

private:
    std::string previous;
};

// Runs the same selection against three server setups: the web service takes it, only FTP takes
// it, or neither does. The FTP address, directory and user are set once; the web address and the
// FTP password change with the case and decide the outcome.
TEST_F(LimExportTest, ExportOfTheSelectedRowsThroughLoopbackServers)
{
    // Stands before the servers, so it is destroyed after them and the "C" locale holds through
    // the whole test.
    const VProcessLocale plain("C");
    rttest::Servers servers;
    ASSERT_TRUE(servers.Ready());
    ride.localDirectory = ToWide(dir.File("out"));
    for (int km = 12; km < 15; ++km)
        ExportOverstep(dialog, counter, ride, position, shelltest::MakeOverstep(1, 3, false, true, km), fix);
    VExportOptions& options = VSingleton<VExportOptions>::Instance();
    const std::wstring http = L"127.0.0.1:" + std::to_wstring(servers.http);
    options.SetValue(L"LAVESTA_FTP_ADDRESS", L"127.0.0.1:" + std::to_wstring(servers.ftp));
    options.SetValue(L"LAVESTA_FTP_DIRECTORY", L"in");
    options.SetValue(L"LAVESTA_FTP_USER", ToWide(rttest::FTP_USER));
    wxListCtrl* list = dialog.GetList();
    const struct
    {
        const char* name;
        std::wstring web;
        std::string ftpPassword;
        int32_t state;
        std::wstring text;
    } cases[] = {
        {"web accepts", http + L"/ok", rttest::FTP_PASSWORD, EXPORT_WEB, L"Экспортировано (web)"},
        {"web fails, FTP takes it", http + L"/e500", rttest::FTP_PASSWORD, EXPORT_FTP,
         L"Экспортировано (ftp)"},
        {"both fail", http + L"/e500", "wrong", EXPORT_FAILED, L"Сбой"},
    };
    // A name beyond ASCII, as the short names of real oversteps are.
    const std::wstring firstName = dialog.GetRecords()[0].GetFileName();
    // Guards the point of the "C" locale: with a plain ASCII name the test would pass without
    // showing anything about Cyrillic ones.
    ASSERT_TRUE(std::any_of(firstName.begin(), firstName.end(), [](wchar_t c) { return c > 0x7f; }))
        << ToUtf8(firstName);
    const fs::path stored = servers.dir.path / "ftp" / "in";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The second case leaves files here, and the third expects none under the same names.
        for (const fs::path& file : Files(stored))
            fs::remove(file);
        options.SetValue(L"LAVESTA_HTTP_ADDRESS", c.web);
        options.SetValue(L"LAVESTA_FTP_PASSWORD", ToWide(c.ftpPassword));
        // The list of requests grows over the cases; those of this case start at this index.
        const size_t before = servers.Requests().size();
        // Row 3 selected before row 1: the upload still goes in row order.
        list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
        // Both rows are still selected from the previous pass. Row 0 was cleared just above so
        // that it is again selected after row 2.
        list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxCommandEvent click(wxEVT_BUTTON, VRtLimExportDialog::ID_EXPORT);
        dialog.ProcessWindowEvent(click);
        for (size_t row : {0u, 2u})
        {
            EXPECT_EQ(dialog.GetRecords()[row].state, c.state) << row;
            EXPECT_EQ(list->GetItemText(static_cast<long>(row), 5), c.text) << row;
        }
        // The middle row was never selected, so it keeps its first state through all three cases.
        EXPECT_EQ(dialog.GetRecords()[1].state, EXPORT_NONE);
        // Row 1 goes first; a web service that failed once in a run is
        // not asked again in that run.
        const auto requests = servers.Requests();
        const auto& records = dialog.GetRecords();
        // The cases add 2, 1 and 1 requests: after the web service fails for the first record, the
        // second is not offered to it. The assertion also protects the indexing below.
        ASSERT_EQ(requests.size(), before + (c.state == EXPORT_WEB ? 2 : 1));
        // The recorded requests are searched for the record's XML in hexadecimal form, the first
        // request for row 0 and the second for row 2.
        EXPECT_NE(requests[before].find(HexOf(ToUtf8(records[0].GetXml()))), std::string::npos);
        if (c.state == EXPORT_WEB)
            EXPECT_NE(requests[before + 1].find(HexOf(ToUtf8(records[2].GetXml()))),
                      std::string::npos);
        // The FTP copies are stored under the records' names, as UTF-8.
        for (size_t row : {0u, 2u})
        {
            const std::string name = ToUtf8(records[row].GetFileName());
            // A file may be stored only when the web service failed and FTP accepted: a successful
            // web upload must leave FTP untouched.
            EXPECT_EQ(servers.Stored(name).empty(), c.state != EXPORT_FTP) << name;
            if (c.state == EXPORT_FTP)
                EXPECT_EQ(servers.Stored(name), ToUtf8(records[row].GetXml())) << name;
        }
    }
}
} // namespace
