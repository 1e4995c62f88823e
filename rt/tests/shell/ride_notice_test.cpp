// The notices of a running ride in the main window: a disk that fills
// during the demo ride is told in the strip above the panes, while the ride
// goes on and without a box that waits for the operator.
#include "rt/demo_home.h"
#include "rt/tests/shell/shell_test_kit.h"

#include "baselib/folders.h"
#include "baselib/tests/log_capture.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "dblib/ib_database.h"
#include "rt/ride/folders.h"
#include "rt/ride/side_way_flag.h"
#include "rt/ride/store.h"
#include "rt/shell/notice_bar.h"
#include "rt/shell/start_ride_dialog.h"
#include "uilib/common/choosers.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/notebook.h>

#include <fstream>
#include <regex>
#include <set>

#include <signal.h>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace ridenotice
{
void StartDemoRide(VRtMainFrame* frame, const VRtDemoHome& home, uitest::VDialogScript& boxes)
{
    const VPathChooser previous =
        SetPathChooser([&home](const VPathRequest&) { return home.inm.wstring(); });
    boxes.Act(
        [](wxDialog* d)
        {
            auto* dialog = static_cast<VRtStartRideDialog*>(d);
            dialog->wayBook->SetSelection(1);
            uitest::Click(dialog, VRtStartRideDialog::ID_FIND);
            uitest::Click(dialog, VRtStartRideDialog::ID_INM_SELECT);
            return dialog->okButton->IsEnabled() ? wxID_OK : wxID_CANCEL;
        });
    boxes.Answer(wxID_YES); // "Сохранить результаты измерений?"
    wxCommandEvent event(wxEVT_MENU, VRtMainFrame::ID_START_RIDE);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
    SetPathChooser(previous);
}

// The process's file-size limit while it lives (SIGXFSZ ignored): every
// write past that size fails with EFBIG, as on a full disk.
class VFileSizeLimit
{
public:
    explicit VFileSizeLimit(rlim_t bytes)
    {
        previousHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~VFileSizeLimit() { Lift(); }
    VFileSizeLimit(const VFileSizeLimit&) = delete;
    VFileSizeLimit& operator=(const VFileSizeLimit&) = delete;
    void Lift()
    {
        if (set)
            setrlimit(RLIMIT_FSIZE, &previous);
        set = false;
        if (previousHandler != SIG_ERR)
            signal(SIGXFSZ, previousHandler);
        previousHandler = SIG_ERR;
    }
    bool set = false;

private:
    rlimit previous{};
    sighandler_t previousHandler = SIG_ERR;
};
} // namespace ridenotice

// A window on a fresh demo home, no ride folder left by an earlier test.
class RtRideNotices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (uint64_t index : FindRideFolders(false))
            RemoveRideFolder(index);
        shelltest::ClearConfigFolder();
        home = MakeDemoHome(shelltest::ConfigFolder(), data.File("demo"));
        frame = shelltest::MakeFrame();
        ASSERT_TRUE(frame->GetDatabase() && frame->GetDatabase()->IsConnected());
        SideWayFlag() = false;
        bar = frame->GetNoticeBar();
        ASSERT_NE(bar, nullptr);
    }

    TempFolder data;
    VRtDemoHome home;
    VRtMainFrame* frame = nullptr;
    VRtNoticeBar* bar = nullptr;
};

// Before, the frame gave the ride no notice target: a store that found no
// room said so in the journal only, and the operator saw the ride end as
// usual with frames missing.
TEST_F(RtRideNotices, DiskFullDuringTheRideIsToldInTheWindowAndRecordingResumes)
{
    using namespace ridenotice;
    EXPECT_FALSE(bar->IsShown());

    VLogCapture log(VLogCapture::EveryLevel{});
    uitest::VDialogScript boxes;
    StartDemoRide(frame, home, boxes);
    ASSERT_TRUE(frame->RideThreadExists());

    // The disk fills once the store has written its first frames, with most
    // of the ride still to come.
    const fs::path absCoord = GetRideFilePath(0, L"absCoord").GetFullPath();
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            std::error_code ec;
            return fs::file_size(absCoord, ec) >= 8 * 200 && !ec;
        },
        std::chrono::minutes(2)));
    const std::wstring noRoom = L"Нет места на диске";
    {
        std::error_code ec;
        VFileSizeLimit full(fs::file_size(absCoord, ec) + 8 * 1000);
        ASSERT_TRUE(full.set);
        const bool told = uitest::PumpUntil(
            [&] { return bar->GetText().find(noRoom) != std::wstring::npos; },
            std::chrono::minutes(2));
        full.Lift();
        ASSERT_TRUE(told) << bar->GetText();
    }
    EXPECT_TRUE(frame->RideThreadExists()) << "the ride went on";
    // The rides folder of the database is gone by the end of the ride (a
    // file stands in its place): the file goes to the fallback folder, and
    // the operator is told where.
    fs::remove_all(home.rides);
    { std::ofstream(home.rides) << "not a folder"; }
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ(bar->GetKind(), VNoticeKind::Error);

    // Room again: recording resumes by itself and the strip says so; the
    // conversion's notice follows the ride's end.
    const bool ended = uitest::PumpUntil(
        [&]
        {
            const std::wstring shown = bar->GetText();
            return !frame->RideThreadExists() && log.Holds(L"Записан файл: ", 3) &&
                   shown.find(L"возобновлена") != std::wstring::npos &&
                   shown.find(L"Файл будет сохранен") != std::wstring::npos;
        },
        std::chrono::minutes(5));
    ASSERT_TRUE(ended) << bar->GetText();
    const std::wstring text = bar->GetText();
    const std::wstring folder = GetRideFolderPath(0);
    std::wsmatch stall, resume;
    ASSERT_TRUE(std::regex_search(
        text, stall,
        std::wregex(L"Нет места на диске \\(.+\\): поездка не записывается с кадра (\\d+)\\.")))
        << text;
    EXPECT_NE(text.find(L"Записанные ранее данные поездки сохранены в папке " + folder +
                        L".\nЗапись возобновится сама, когда на диске появится место."),
              std::wstring::npos)
        << text;
    ASSERT_TRUE(std::regex_search(
        text, resume, std::wregex(L"возобновлена с кадра (\\d+); не записано кадров: (\\d+)\\.")))
        << text;
    const uint64_t dropped = std::stoull(resume[2].str());
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(std::stoull(resume[1].str()) - std::stoull(stall[1].str()), dropped);

    // Every frame but those of the stall is in the file, and the only boxes
    // were the start dialog and the question at the end.
    std::wstring written;
    for (const std::wstring& line : log.At(3))
        if (line.rfind(L"Записан файл: ", 0) == 0)
            written = line;
    std::wsmatch match;
    ASSERT_TRUE(
        std::regex_match(written, match, std::wregex(LR"(Записан файл: (.+) \[(\d+) кадров\])")))
        << written;
    EXPECT_EQ(std::stoull(match[2].str()), 20000u - dropped);
    EXPECT_EQ(fs::path(match[1].str()).parent_path(), fs::path(frame->GetSaveFolder()));
    EXPECT_NE(text.find(L"Предупреждение: Не удалось создать файл ("), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"\nФайл будет сохранен в папку " + frame->GetSaveFolder()),
              std::wstring::npos)
        << text;
    EXPECT_EQ(boxes.shown.size(), 2u);

    // "Скрыть" empties and hides the strip.
    uitest::Click(bar, bar->GetHideButton()->GetId());
    EXPECT_FALSE(bar->IsShown());
    EXPECT_TRUE(bar->GetText().empty());
    shelltest::CloseFrame(frame);
}

namespace ridenotice
{
// The folders directly in the spooler folder.
std::set<fs::path> SpoolFolders()
{
    std::set<fs::path> folders;
    const fs::path spool = ToUtf8(VFolders::Instance().GetSpoolerFolder().GetFullPath());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(spool, ec))
        if (entry.is_directory())
            folders.insert(entry.path());
    return folders;
}

// The folder new since `before` that holds a km page: a km is written.
fs::path NewOutputFolder(const std::set<fs::path>& before)
{
    for (const fs::path& folder : SpoolFolders())
    {
        if (before.count(folder) != 0)
            continue;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
        {
            const std::string name = entry.path().filename().string();
            if (name.size() > 14 && name.compare(name.size() - 14, 14, "_kmresult.html") == 0)
                return folder;
        }
    }
    return {};
}
} // namespace ridenotice

// Before, a ride page, a tape PDF or a workbook that could not be written
// was in the journal only: the operator learnt of it after the ride, from
// the missing files.
TEST_F(RtRideNotices, OutputsThatCannotBeWrittenAreToldInTheWindow)
{
    using namespace ridenotice;

    VLogCapture log(VLogCapture::EveryLevel{});
    uitest::VDialogScript boxes;
    const std::set<fs::path> before = SpoolFolders();
    StartDemoRide(frame, home, boxes);
    ASSERT_TRUE(frame->RideThreadExists());

    // Once the first km is on its page, a file takes the place of the
    // section's output folder (the folder moved aside, as a careless hand
    // or a cleaning script does).
    fs::path folder;
    ASSERT_TRUE(uitest::PumpUntil([&] { return !(folder = NewOutputFolder(before)).empty(); },
                                  std::chrono::minutes(2)));
    const fs::path moved = folder.string() + ".moved";
    fs::rename(folder, moved);
    { std::ofstream(folder) << "not a folder"; }
    const std::wstring out = ToWide(folder.string());
    const std::wstring cause = L": на месте папки " + out + L" находится файл.\n" +
                               L"Данные поездки по-прежнему записываются в папку " +
                               GetRideFolderPath(0) + L".";

    // The next km's page fails at once, and the ride goes on.
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return bar->GetText().find(L"страницу поездки") != std::wstring::npos; },
        std::chrono::minutes(2)))
        << bar->GetText();
    EXPECT_TRUE(frame->RideThreadExists());
    EXPECT_EQ(bar->GetKind(), VNoticeKind::Error);

    // The workbooks and the tapes fail by the end at the latest.
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            return !frame->RideThreadExists() && log.Holds(L"Записан файл: ", 3) &&
                   bar->GetText().find(L"отчет XLSX") != std::wstring::npos;
        },
        std::chrono::minutes(5)))
        << bar->GetText();
    const std::wstring text = bar->GetText();
    auto quoted = [](const std::wstring& s)
    { return std::regex_replace(s, std::wregex(LR"([.^$|()\[\]{}*+?\\])"), L"\\$&"); };
    for (const std::wstring& what :
         {std::wstring(L"страницу поездки"), std::wstring(L"отчет XLSX"),
          std::wstring(L"PDF (км|поездки) ленты \\S+")})
        EXPECT_TRUE(std::regex_search(
            text, std::wregex(L"Ошибка: Не удалось записать " + what + L" " + quoted(out) +
                              L"/[^\n]+" + quoted(cause))))
            << what << "\n"
            << text;
    // Each kind of output is told once.
    for (const wchar_t* what : {L"записать страницу", L"записать отчет XLSX", L"ленты "})
    {
        size_t count = 0;
        for (size_t at = 0; (at = text.find(what, at)) != std::wstring::npos; ++at)
            ++count;
        EXPECT_EQ(count, 1u) << what << "\n" << text;
    }
    // The measurement file was not in that folder: the ride is whole.
    EXPECT_EQ(boxes.shown.size(), 2u);
    shelltest::CloseFrame(frame);
    fs::remove(folder);
    fs::remove_all(moved);
}
