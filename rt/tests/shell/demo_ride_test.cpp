// The demo run: the home that scripts/run-lavesta --demo makes, and the
// recorded ride of that home started in the main window as the operator
// starts it (F2, the file, "OK"), shown while it runs, saved at its end.
#include "rt/demo_home.h"
#include "rt/tests/ride_page_rows.h"
#include "rt/tests/shell/shell_test_kit.h"

#include "baselib/singleton.h"
#include "baselib/tests/log_capture.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/dataset/data_set.h"
#include "dblib/ib_database.h"
#include "o5flib/base_data_file.h"
#include "o5flib/header_addon.h"
#include "rt/ride/folders.h"
#include "rt/ride/side_way_flag.h"
#include "rt/ride/start_ride_data.h"
#include "rt/rt_config.h"
#include "rt/shell/info_panels.h"
#include "rt/shell/list_ctrl.h"
#include "rt/shell/screen_box.h"
#include "rt/shell/start_ride_dialog.h"
#include "uilib/common/choosers.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <tuple>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace demoride
{
void MenuCommand(VRtMainFrame* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

// What a command prints on its standard output.
std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

// "setting=value" present as a line of a settings file.
bool HasLine(std::string text, const std::string& line)
{
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos ||
           ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The numbers of the list's first column, row by row.
std::vector<long> ColumnValues(wxListCtrl* list)
{
    std::vector<long> values;
    for (long row = 0; row < list->GetItemCount(); ++row)
    {
        long value = -1;
        list->GetItemText(row, 0).ToLong(&value);
        values.push_back(value);
    }
    return values;
}

// The cells of a workbook's first sheet: (row, col) -> value.
std::map<std::pair<int, int>, std::string> Workbook(const fs::path& path)
{
    std::map<std::pair<int, int>, std::string> cells;
    const std::string out = Output("/usr/bin/python3 '" SOURCE_ROOT
                                   "/reports/tests/data/xlsx_dump.py' '" +
                                   path.string() + "' 2>&1");
    for (const std::string& line : ridepage::Split(out, '\n'))
    {
        const std::vector<std::string> f = ridepage::Split(line, '\t');
        if (f.size() >= 4 && !f[0].empty() && std::isdigit(static_cast<unsigned char>(f[0][0])))
            cells[{std::stoi(f[0]), std::stoi(f[1])}] = f[3];
    }
    return cells;
}

// The ride's outputs of one section folder, by what they are.
struct SectionFiles
{
    fs::path kmPage;
    fs::path kmBook;
    fs::path overstepBook;
    std::vector<fs::path> pdfs;
    std::vector<fs::path> named; // every file named after the ride
};

SectionFiles FindSectionFiles(const fs::path& folder, const std::string& stem)
{
    SectionFiles files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        auto endsWith = [&](const std::string& suffix)
        {
            return name.size() > suffix.size() &&
                   name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        if (endsWith("_kmresult.html"))
            files.kmPage = entry.path();
        else if (endsWith("_km.xlsx"))
            files.kmBook = entry.path();
        else if (endsWith("_oversteps.xlsx"))
            files.overstepBook = entry.path();
        if (endsWith(".pdf"))
            files.pdfs.push_back(entry.path());
        if (name.rfind(stem, 0) == 0)
            files.named.push_back(entry.path());
    }
    return files;
}

// What the frame shows while the ride runs, sampled at every pump.
struct Seen
{
    std::set<std::wstring> states;
    bool progressText = false;
    bool progressWrong = false;
    bool pauseEnabled = false;
    bool coordinate = false;
    // The progress shown when the first overstep row was there, -1 before.
    double firstRowProgress = -1;
    // The identifiers the status bar showed last.
    std::wstring rideId;
};

// A whole-text match of a text that the display changes a few times a
// second and the test samples at every pump: matched again only when the
// text has changed.
class VShownMatch
{
public:
    explicit VShownMatch(const wchar_t* pattern) : pattern(pattern) {}

    // The match of the text, or null when it does not match.
    const std::wsmatch* Of(const std::wstring& text)
    {
        if (!done || text != last)
        {
            // The match refers into 'last'.
            last = text;
            matched = std::regex_match(last, match, pattern);
            done = true;
        }
        return matched ? &match : nullptr;
    }

private:
    std::wregex pattern;
    std::wstring last;
    std::wsmatch match;
    bool matched = false;
    bool done = false;
};
} // namespace demoride

namespace demoride
{
// The ride's start, identifier, km lengths and degrees read back from every
// output of the demo ride: the window, the start dialog, the measurement
// file, the ride's pages, workbooks and tapes. Before, the dialog and the
// tapes' "Проезд" gave the last frame's time, the tapes' km times ran a km
// late, a paced ride's files bore another identifier than the window, and
// the km list gave a partly ridden km its whole length.
void CheckOneRideEverywhere(VRtMainFrame* frame, const std::string& o5f,
                            const std::wstring& dialogDate, const std::wstring& shownId,
                            const VLogCapture& log)
{
    // The date: the recording's first frame.
    EXPECT_EQ(dialogDate, L"01.06.2026 13:00:00");
    VDataSet dataSet;
    ASSERT_TRUE(dataSet.OpenFile(VFileName(ToWide(o5f)), 1));
    EXPECT_EQ(dataSet.GetRideDate().RuDateTimeA(2), "01.06.2026 13:00:00");

    // The identifiers: the status bar's, the log's, the measurement file's
    // and the one in every file name of the ride.
    std::wsmatch id;
    ASSERT_TRUE(std::regex_match(shownId, id, std::wregex(LR"(GUID: (\S+) / FRAG: (\S+))")))
        << ToUtf8(shownId);
    const std::wstring guid = id[1].str();
    const std::wstring fragment = id[2].str();
    std::vector<std::wstring> logged;
    for (const std::wstring& line : log.At(3))
        if (line.rfind(L"ID участка поездки: ", 0) == 0)
            logged.push_back(line);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].size() > guid.size() + fragment.size() &&
                logged[0].substr(logged[0].size() - (guid.size() + fragment.size() + 3)) ==
                    guid + L" : " + fragment)
        << ToUtf8(logged[0]);
    const std::string stem = "12001_1_" + ToUtf8(fragment);
    EXPECT_EQ(fs::path(o5f).filename().string(), stem + ".o5f");
    {
        VBaseDataFile container;
        container.Open(ToWide(o5f), 1);
        VHeaderAddon info;
        ASSERT_TRUE(info.Load(container, VHeaderAddon::BLOCK_TYPE));
        EXPECT_EQ(info.Get(VHeaderAddon::KEY_SESSION_ID), fragment);
        EXPECT_EQ(info.Get(VHeaderAddon::KEY_RIDE_ID), guid);
    }
    const fs::path folder = fs::path(ToUtf8(frame->GetSaveFolder()));
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    const SectionFiles files = FindSectionFiles(folder, "12001_1_");
    EXPECT_GE(files.named.size(), 5u);
    for (const fs::path& named : files.named)
    {
        const std::string name = named.filename().string();
        EXPECT_TRUE(name.rfind(stem + "_", 0) == 0 || name.rfind(stem + ".", 0) == 0 ||
                    name.rfind(stem + " ", 0) == 0)
            << name << " is not of " << stem;
    }

    // Every km's length: the window's km list, the statement and the km
    // workbook; the ride ends 750 m into km 6.
    const wxListCtrl* kmList = frame->GetPanes().kmList;
    ASSERT_FALSE(files.kmPage.empty());
    ASSERT_FALSE(files.kmBook.empty());
    const std::vector<std::string> statement = ridepage::PageRows(files.kmPage);
    const auto kmBook = Workbook(files.kmBook);
    ASSERT_EQ(statement.size(), static_cast<size_t>(kmList->GetItemCount()));
    std::vector<std::string> windowLengths;
    for (long row = 0; row < kmList->GetItemCount(); ++row)
    {
        SCOPED_TRACE(row);
        const std::string shown = ToUtf8(kmList->GetItemText(row, 9).ToStdWstring());
        std::smatch length;
        ASSERT_TRUE(std::regex_search(shown, length, std::regex(R"(\((\d+)\)$)"))) << shown;
        windowLengths.push_back(length[1].str());
        const std::vector<std::string> cells = ridepage::Split(statement[row], '|');
        ASSERT_GE(cells.size(), 18u);
        EXPECT_EQ(cells[0], ToUtf8(kmList->GetItemText(row, 0).ToStdWstring()));
        EXPECT_EQ(cells[17], length[1].str());
        // The statement's range is the part inspected: as long as its length.
        EXPECT_EQ(std::stol(cells[16]) - std::stol(cells[15]), std::stol(length[1].str()))
            << cells[15] << "-" << cells[16];
        EXPECT_EQ(kmBook.count({row + 1, 2}) ? kmBook.at({row + 1, 2}) : "", length[1].str());
    }
    EXPECT_EQ(windowLengths, (std::vector<std::string>{"1000", "1000", "1000", "1250", "750"}));

    // Every overstep of the window's lists has the degree of its row in the
    // overstep workbook (same km, metre and kind), whose date is the ride's
    // day and whose time lies within the ride.
    ASSERT_FALSE(files.overstepBook.empty());
    const auto overstepBook = Workbook(files.overstepBook);
    const auto cell = [&overstepBook](int r, int c)
    { return overstepBook.count({r, c}) ? overstepBook.at({r, c}) : std::string(); };
    // (km, m, kind) -> degree, as the window shows them.
    std::map<std::tuple<std::string, std::string, std::string>, std::string> windowDegrees;
    for (const wxListCtrl* list : {static_cast<const wxListCtrl*>(frame->GetPanes().ovrMain),
                                   static_cast<const wxListCtrl*>(frame->GetPanes().ovrAdd)})
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            const std::string km = ToUtf8(list->GetItemText(row, 0).ToStdWstring());
            const std::string m = ToUtf8(list->GetItemText(row, 1).ToStdWstring());
            const std::string kind = ToUtf8(list->GetItemText(row, 2).ToStdWstring());
            const std::string degree = ToUtf8(list->GetItemText(row, 5).ToStdWstring());
            if (kind.empty() || kind == "-----")
                continue;
            std::set<std::string> degrees;
            for (int r = 1; overstepBook.count({r, 10}); ++r)
                if (cell(r, 10) == kind && cell(r, 9) == m && cell(r, 8) == km)
                    degrees.insert(cell(r, 14));
            EXPECT_EQ(degrees, std::set<std::string>{degree}) << kind << " at km " << km << " m " << m;
            windowDegrees[{km, m, kind}] = degree;
        }
    EXPECT_GT(windowDegrees.size(), 0u);
    // (km, m, kind) -> the time the car found it, as the workbook gives it.
    std::map<std::tuple<std::string, std::string, std::string>, std::string> foundTimes;
    for (int r = 1; overstepBook.count({r, 10}); ++r)
    {
        const std::string found = cell(r, 5);
        EXPECT_TRUE(found >= "01.06.2026 13:00:00" && found <= "01.06.2026 13:05:00") << found;
        foundTimes[{cell(r, 8), cell(r, 9), cell(r, 10)}] = found.substr(0, 19);
    }

    // The notifications and the incident XML of the restricting oversteps:
    // the ride's date, and the degree of the window's row.
    std::vector<fs::path> notifications, incidents;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string parent = entry.path().parent_path().filename().string();
        if (parent == "Уведомления" && entry.path().filename().string().rfind(stem + " #", 0) == 0)
            notifications.push_back(entry.path());
        if (parent == "Для FTP" && entry.path().extension() == ".xml")
            incidents.push_back(entry.path());
    }
    EXPECT_GT(notifications.size(), 0u);
    EXPECT_EQ(incidents.size(), notifications.size());
    const auto formValue = [](const std::string& page, const std::string& label)
    {
        std::smatch value;
        std::regex_search(page, value,
                          std::regex("<td(?: colspan=2)?>" + label + "</td><td class=u>([^<]*)</td>"));
        return value.size() > 1 ? value[1].str() : std::string("(none)");
    };
    for (const fs::path& path : notifications)
    {
        SCOPED_TRACE(path.filename().string());
        const std::string page = ridepage::ReadWhole(path);
        EXPECT_EQ(formValue(page, "Дата"), "01.06.2026");
        const auto key = std::make_tuple(formValue(page, "Километр"), formValue(page, "Метр"),
                                         formValue(page, "Вид неисправности"));
        ASSERT_TRUE(windowDegrees.count(key));
        EXPECT_EQ(formValue(page, "Степень неисправности"), windowDegrees.at(key));
        std::smatch found;
        ASSERT_TRUE(std::regex_search(
            page, found, std::regex(R"(<td class=u colspan=5>(\d\d\.\d\d\.\d{4} [\d:]{8})</td>)")));
        EXPECT_EQ(found[1].str(), foundTimes[key]);
    }
    for (const fs::path& path : incidents)
    {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const std::string xml = ridepage::ReadWhole(path);
        const auto attribute = [&xml](const std::string& attr)
        {
            std::smatch value;
            std::regex_search(xml, value, std::regex("\\b" + attr + "=\"([^\"]*)\""));
            return value.size() > 1 ? value[1].str() : std::string("(none)");
        };
        EXPECT_EQ(attribute("runDate"), "01.06.2026");
        std::smatch named;
        ASSERT_TRUE(std::regex_search(name, named, std::regex(R"(^12001-1 (\d+)KM (\d+)M (\S+) )")));
        EXPECT_EQ(attribute("startKM"), named[1].str());
        EXPECT_EQ(attribute("startM"), named[2].str());
        const auto key = std::make_tuple(named[1].str(), named[2].str(), named[3].str());
        ASSERT_TRUE(windowDegrees.count(key));
        EXPECT_EQ(attribute("Degree"), windowDegrees.at(key));
    }

    // The tapes: "Проезд" the ride's start on every page; each km the time of
    // its first frame, to the minute (the frames at the km starts say
    // 13:00:00, 13:01:00, 13:02:00, 13:03:00 and 13:04:15): on every km's
    // own tape, and in order on the ride's tapes. Before, kms 3 and 4 gave
    // the minute before (13:00, 13:01).
    ASSERT_FALSE(files.pdfs.empty());
    const std::regex rideStart(R"(Проезд:\s*(\d\d\.\d\d\.\d{4} \d\d:\d\d))");
    const std::regex kmTime(R"(<(\d\d\.\d\d\.\d{4} \d\d:\d\d)>\s*<(?:Прям|Обр)>)");
    const std::regex kmOfFile(R"(_Км-0*(\d+)_)");
    const std::map<std::string, std::string> kmStart = {{"2", "01.06.2026 13:00"},
                                                        {"3", "01.06.2026 13:01"},
                                                        {"4", "01.06.2026 13:02"},
                                                        {"5", "01.06.2026 13:03"},
                                                        {"6", "01.06.2026 13:04"}};
    std::set<std::string> kmsWithTapes;
    std::vector<std::string> tapeKmTimes;
    for (const fs::path& pdf : files.pdfs)
    {
        SCOPED_TRACE(pdf.filename().string());
        const std::string text = Output("pdftotext -q '" + pdf.string() + "' - 2>&1");
        size_t starts = 0;
        for (std::sregex_iterator m(text.begin(), text.end(), rideStart), end; m != end; ++m, ++starts)
            EXPECT_EQ((*m)[1].str(), "01.06.2026 13:00");
        EXPECT_GT(starts, 0u) << text.substr(0, 400);
        const std::string name = pdf.filename().string();
        std::smatch km;
        const bool ofKm = std::regex_search(name, km, kmOfFile);
        for (std::sregex_iterator m(text.begin(), text.end(), kmTime), end; m != end; ++m)
        {
            if (ofKm)
            {
                ASSERT_TRUE(kmStart.count(km[1].str()));
                EXPECT_EQ((*m)[1].str(), kmStart.at(km[1].str()));
                kmsWithTapes.insert(km[1].str());
            }
            else if (name == stem + "_ГРК.pdf" &&
                     (tapeKmTimes.empty() || tapeKmTimes.back() != (*m)[1].str()))
                tapeKmTimes.push_back((*m)[1].str());
        }
    }
    EXPECT_EQ(kmsWithTapes, (std::set<std::string>{"2", "3", "4", "5", "6"}));
    // A km drawn within the pages of its neighbours heads no page of the
    // whole tape: the times headed are kms' starts, in order.
    std::vector<std::string> kmStarts;
    for (const auto& [number, time] : kmStart)
        kmStarts.push_back(time);
    EXPECT_TRUE(std::includes(kmStarts.begin(), kmStarts.end(), tapeKmTimes.begin(),
                              tapeKmTimes.end()))
        << ::testing::PrintToString(tapeKmTimes);
    EXPECT_GE(tapeKmTimes.size(), 4u) << ::testing::PrintToString(tapeKmTimes);
}
} // namespace demoride

namespace demoride
{
// The demo ride from the given source (fast or paced).
void RideTheDemo(int32_t source)
{
    // A ride folder of an earlier test would be converted with this ride.
    for (uint64_t index : FindRideFolders(false))
        RemoveRideFolder(index);
    shelltest::ClearConfigFolder();
    TempFolder data;
    const VRtDemoHome home = MakeDemoHome(shelltest::ConfigFolder(), data.File("demo"));
    ASSERT_EQ(fs::file_size(home.inm), 20000u * 512u);

    VRtMainFrame* frame = shelltest::MakeFrame();
    ASSERT_TRUE(frame->GetDatabase() && frame->GetDatabase()->IsConnected());
    EXPECT_EQ(frame->GetTitle(), L"Лавеста [Демонстрация]");
    SideWayFlag() = false;
    VSingleton<VRtConfig>::Instance().DataSource = source;

    VLogCapture log(VLogCapture::EveryLevel{});
    uitest::VDialogScript boxes;
    wxString searched, way, dialogStatus, dialogDate;
    const VPathChooser previous =
        SetPathChooser([&home](const VPathRequest&) { return home.inm.wstring(); });
    boxes.Act(
        [&](wxDialog* d)
        {
            auto* dialog = static_cast<VRtStartRideDialog*>(d);
            // The synthetic direction is of a station kind, so the way of
            // the settings stands in the search box only: the operator
            // finds it on the station ways' page, picks the file ("Поиск")
            // and presses "OK".
            searched = dialog->searchBox->GetValue();
            dialog->wayBook->SetSelection(1);
            uitest::Click(dialog, VRtStartRideDialog::ID_FIND);
            const wxTreeItemId selected = dialog->stationWayTree->GetSelection();
            if (selected.IsOk())
                way = dialog->stationWayTree->GetItemText(selected);
            uitest::Click(dialog, VRtStartRideDialog::ID_INM_SELECT);
            dialogStatus = dialog->statusBar->GetStatusText(0);
            dialogDate = dialog->inmInfoBox->GetText(5);
            return dialog->okButton->IsEnabled() ? wxID_OK : wxID_CANCEL;
        });
    boxes.Answer(wxID_YES); // "Сохранить результаты измерений?"
    MenuCommand(frame, VRtMainFrame::ID_START_RIDE);
    SetPathChooser(previous);
    EXPECT_EQ(searched, L"12001-1");
    EXPECT_TRUE(way.StartsWith(L"12001-1 ")) << way;
    EXPECT_EQ(dialogStatus, L"Ok");
    ASSERT_TRUE(frame->RideThreadExists());
    // The start leaves its text until the display's first tick.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Подготовка поездки");

    // While it runs: the states, "demo.INM [x.x%]", the pause, the
    // coordinate panel and the lists filling.
    Seen seen;
    VShownMatch progress(LR"(demo\.INM \[(\d{1,3}\.\d)%\])");
    // A coordinate not corrected by track markers carries "*".
    VShownMatch kmShown(LR"((\d+)\*?)");
    VShownMatch mShown(LR"((\d+)\*?)");
    wxMenuBar* bar = frame->GetMenuBar();
    const VRtPanes& panes = frame->GetPanes();
    const bool ended = uitest::PumpUntil(
        [&]
        {
            wxStatusBar* status = frame->GetStatusBar();
            const std::wstring state = status->GetStatusText(0).ToStdWstring();
            seen.states.insert(state);
            if (frame->RideThreadExists())
            {
                const std::wstring source = status->GetStatusText(2).ToStdWstring();
                if (const std::wsmatch* percent = progress.Of(source))
                {
                    seen.progressText = true;
                    if (seen.firstRowProgress < 0 && panes.ovrMain->GetItemCount() > 0)
                        seen.firstRowProgress = std::stod((*percent)[1].str());
                }
                else if (!source.empty() && state != L"Подготовка поездки")
                    seen.progressWrong = true;
                seen.pauseEnabled |= bar->IsEnabled(VRtMainFrame::ID_PAUSE);
                if (!status->GetStatusText(5).empty())
                    seen.rideId = status->GetStatusText(5).ToStdWstring();
                const std::wsmatch* km =
                    kmShown.Of(panes.rideInfo->coordBox->GetText(0).ToStdWstring());
                const std::wsmatch* m =
                    mShown.Of(panes.rideInfo->coordBox->GetText(1).ToStdWstring());
                if (km && m)
                {
                    const int kmValue = std::stoi((*km)[1].str());
                    seen.coordinate |=
                        kmValue >= 1 && kmValue <= 8 && std::stoi((*m)[1].str()) < 1300;
                }
            }
            return !frame->RideThreadExists() && log.Holds(L"Записан файл: ", 3);
        },
        // The paced ride takes the recording's five minutes.
        std::chrono::minutes(source == SOURCE_INM_SIMULATE ? 10 : 5));
    ASSERT_TRUE(ended) << "still " << frame->GetStatusBar()->GetStatusText(0);
    EXPECT_TRUE(seen.states.count(L"Расшифровка"));
    EXPECT_TRUE(seen.progressText);
    EXPECT_FALSE(seen.progressWrong);
    EXPECT_TRUE(seen.pauseEnabled);
    EXPECT_TRUE(seen.coordinate);
    // The ride is live: the gauge widening at km 2 m 600, an eighth of the
    // way in, is in the list while the ride runs (a quarter through, when
    // the display keeps up; the margin is for a display starved by a busy
    // machine while the fast replay runs on).
    EXPECT_GE(seen.firstRowProgress, 0);
    EXPECT_LT(seen.firstRowProgress, 90);

    // At the end: the question answered Yes, the whole ride in one file.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].message, L"Сохранить результаты измерений?");
    std::wstring written;
    for (const std::wstring& line : log.At(3))
        if (line.rfind(L"Записан файл: ", 0) == 0)
            written = line;
    std::wsmatch match;
    ASSERT_TRUE(
        std::regex_match(written, match, std::wregex(LR"(Записан файл: (.+) \[(\d+) кадров\])")))
        << written;
    EXPECT_EQ(match[2].str(), L"20000");
    const std::string file = fs::path(match[1].str()).string();
    EXPECT_TRUE(fs::exists(file)) << file;
    const std::string read =
        Output("python3 '" TEST_DATA_DIR "/o5f_ride_reader.py' '" + file + "'");
    EXPECT_NE(read.find("frames=20000\n"), std::string::npos) << read;
    EXPECT_NE(read.find("direction_code=12001\n"), std::string::npos) << read;
    std::smatch abs;
    ASSERT_TRUE(std::regex_search(read, abs, std::regex(R"(abs=(\d+) (\d) (\S+) (\S+))"))) << read;
    EXPECT_EQ(abs[1].str(), "20000");
    EXPECT_EQ(abs[2].str(), "1");
    EXPECT_NEAR(std::stod(abs[3].str()), 2000, 1);
    EXPECT_NEAR(std::stod(abs[4].str()), 7000, 1);

    // The rows stay after the stop: one per km passed (the ride runs from
    // the end of km 1 into km 6, km 5 being 1250 m long), and the
    // restricting oversteps where the bumps are: gauge at km 2 m 600 and
    // km 3 m 300, level at km 4 m 400, both at km 5 m 600.
    EXPECT_EQ(ColumnValues(panes.kmList), (std::vector<long>{2, 3, 4, 5, 6}));
    const std::vector<long> overstepKms = ColumnValues(panes.ovrMain);
    EXPECT_EQ(std::set<long>(overstepKms.begin(), overstepKms.end()), (std::set<long>{2, 3, 4, 5}))
        << ::testing::PrintToString(overstepKms);

    CheckOneRideEverywhere(frame, file, dialogDate.ToStdWstring(), seen.rideId, log);

    // Stopped: no ride folder left, the side way off, the idle commands.
    EXPECT_TRUE(FindRideFolders(false).empty());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Останов");
    EXPECT_FALSE(SideWayFlag());
    for (int id : {VRtMainFrame::ID_START_RIDE, VRtMainFrame::ID_EXIT, VRtMainFrame::ID_SETTINGS,
                   VRtMainFrame::ID_DETECT_OPTIONS, VRtMainFrame::ID_CONNECT_DATABASE})
        EXPECT_TRUE(bar->IsEnabled(id)) << id;
    for (int id : {VRtMainFrame::ID_STOP_RIDE, VRtMainFrame::ID_PAUSE})
        EXPECT_FALSE(bar->IsEnabled(id)) << id;
    shelltest::CloseFrame(frame);
}
} // namespace demoride

TEST(RtDemoRide, DemoHomeRideRunsShowsAndIsSavedWhole)
{
    demoride::RideTheDemo(SOURCE_INM_FAST);
}

// The paced ride ("Имитация поездки") reaches its first point seconds after
// its section opened: its files once bore that second, the window another.
TEST(RtDemoRide, PacedDemoRideShowsAndSavesOneRide)
{
    demoride::RideTheDemo(SOURCE_INM_SIMULATE);
}

TEST(RtDemoRide, TheEndOfTheProgramStopsARunningRideAndSavesIt)
{
    // SIGTERM (or SIGINT) during a ride: the window refused to close under
    // a running ride, so the program ran on and the signal was lost.
    using namespace demoride;
    for (uint64_t index : FindRideFolders(false))
        RemoveRideFolder(index);
    shelltest::ClearConfigFolder();
    TempFolder data;
    const VRtDemoHome home = MakeDemoHome(shelltest::ConfigFolder(), data.File("demo"));
    VRtMainFrame* frame = shelltest::MakeFrame();
    wxWeakRef<wxWindow> alive(frame);
    VLogCapture log(VLogCapture::EveryLevel{});
    uitest::VDialogScript boxes;
    const VPathChooser previous =
        SetPathChooser([&home](const VPathRequest&) { return home.inm.wstring(); });
    boxes.Act(
        [&](wxDialog* d)
        {
            auto* dialog = static_cast<VRtStartRideDialog*>(d);
            dialog->wayBook->SetSelection(1);
            uitest::Click(dialog, VRtStartRideDialog::ID_FIND);
            uitest::Click(dialog, VRtStartRideDialog::ID_INM_SELECT);
            return dialog->okButton->IsEnabled() ? wxID_OK : wxID_CANCEL;
        });
    MenuCommand(frame, VRtMainFrame::ID_START_RIDE);
    SetPathChooser(previous);
    ASSERT_TRUE(frame->RideThreadExists());
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return frame->GetStatusBar()->GetStatusText(0) == L"Расшифровка"; },
        std::chrono::minutes(2)));

    frame->Terminate();
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            wxTheApp->ProcessIdle();
            return !alive;
        },
        std::chrono::minutes(2)));
    // No question and no refusal: only the start dialog was shown.
    EXPECT_EQ(boxes.shown.size(), 1u);
    std::wstring written;
    for (const std::wstring& line : log.At(3))
        if (line.rfind(L"Записан файл: ", 0) == 0)
            written = line;
    std::wsmatch match;
    ASSERT_TRUE(
        std::regex_match(written, match, std::wregex(LR"(Записан файл: (.+) \[(\d+) кадров\])")))
        << ToUtf8(written);
    EXPECT_GT(std::stoi(match[2].str()), 0);
    EXPECT_TRUE(FindRideFolders(false).empty());
}

TEST(RtDemoRide, DemoHomeRefusesWhatItCannotMake)
{
    TempFolder root;
    const fs::path config = root.File("config");
    // A second home over the same folder keeps the first database.
    MakeDemoHome(config, root.File("data"));
    const auto database = fs::file_size(root.File("data/road.fdb"));
    EXPECT_THROW(MakeDemoHome(config, root.File("data")), std::runtime_error);
    EXPECT_EQ(fs::file_size(root.File("data/road.fdb")), database);
    // The database list cannot hold a path with ";".
    try
    {
        MakeDemoHome(config, root.File("a;b"));
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("';'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(root.File("a;b")));
}

TEST(RtDemoRide, RunScriptMakesTheHomeAndItsProgramEndsOnSigterm)
{
    TempFolder home;
    auto env = shelltest::HomeEnvironment(home);
    // The programs of this build, not a Release build of their own.
    env["BUILD_DIR"] = fs::path(LAVESTA_PROGRAM).parent_path().parent_path().string();
    const pid_t pid = shelltest::SpawnProgram(
        {"bash", SOURCE_ROOT "/scripts/run-lavesta", "--no-build", "--demo", home.File("")}, env);
    ASSERT_GT(pid, 0);
    const bool shown = shelltest::WaitForWindow("^Лавеста \\[Демонстрация\\]$", 900);
    EXPECT_TRUE(shown);

    const fs::path demo = home.File("demo");
    EXPECT_EQ(fs::file_size(demo / "demo.INM"), 20000u * 512u);
    EXPECT_TRUE(fs::is_directory(demo / "rides"));
    const fs::path config = home.File("Kolvet3/config");
    const std::string list = shelltest::ReadBytes(config / ".databases");
    EXPECT_TRUE(demoride::HasLine(list, "Database=Демонстрация;;" + (demo / "road.fdb").string() +
                                            ";" + (demo / "rides").string() +
                                            ";2147483647;2147483647"))
        << list;
    const std::string settings = shelltest::ReadBytes(config / ".lavesta");
    for (const std::string& line :
         {std::string("DataSource=1"), std::string("WaySelection=12001-1"),
          "INMFilePath=" + demo.string()})
        EXPECT_TRUE(demoride::HasLine(settings, line)) << line << "\n" << settings;
    // The program connected the database of the list.
    std::string log;
    for (const auto& entry : fs::directory_iterator(home.File("Kolvet3/log")))
        log += shelltest::ReadBytes(entry.path());
    EXPECT_NE(log.find((demo / "road.fdb").string()), std::string::npos);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(shelltest::WaitProgram(pid), 0);
}
