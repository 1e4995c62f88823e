/*
 * Checks error dialogs, window sizes, the choice of a document folder and the start of a report
 * viewer by watching what each call causes. Dialogs are answered by a script, and the folder
 * question goes to a substitute chooser. The viewer is a generated shell script that writes its
 * arguments to a file, which the test polls while events run. The options singleton, the path
 * chooser and PATH belong to the whole process, so the tests that change them put them back at
 * their end.
 */
#include "uilib/common/functions.h"

#include "baselib/exception.h"
#include "baselib/folders.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/tests/log_capture.h"
#include "calclib/options/report_options.h"
#include "calclib/tests/test_profile.h"
#include "uilib/common/choosers.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/msgdlg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Zombie children of this process (ended, not yet reaped).
int UnreapedChildren()
{
    int count = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        // A process can vanish between the listing and this open, and many entries of /proc have
        // no readable stat; the failed getline skips both.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The program name stands in parentheses and may itself hold spaces or parentheses, so the
        // search takes the last one. From "42 (a) b) Z 17" the rest is "Z 17": state Z, parent 17.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == self && state == "Z")
            ++count;
    }
    return count;
}

std::vector<std::string> ReadLines(const fs::path& file)
{
    // A file that does not exist yet gives an empty list, which lets EchoedArguments poll before
    // the program has written anything.
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A program that writes each argument on a line of the file, then "END".
void WriteEchoProgram(const fs::path& program, const fs::path& out)
{
    // "$@" keeps an argument with spaces in one piece. The script appends, so the output file has
    // to be gone before each run. The temporary stream closes at the end of this statement, which
    // completes the script before anything starts it.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                           << out.string() << "'; done\necho END >> '" << out.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
}

// The arguments an echo program received, once it has ended.
std::vector<std::string> EchoedArguments(const fs::path& out)
{
    std::vector<std::string> lines;
    uitest::PumpUntil(
        [&]
        {
            lines = ReadLines(out);
            return !lines.empty() && lines.back() == "END";
        });
    // If the wait gave up, the marker makes the comparison fail even when the arguments received
    // so far look right.
    if (!lines.empty() && lines.back() == "END")
        lines.pop_back();
    else
        lines.push_back("<no END>");
    // Without the removal the next run would append to these lines, and the old END could be taken
    // for its own.
    fs::remove(out);
    return lines;
}
} // namespace

TEST(ShowException, LogsTheFullTextAndShowsTheText)
{
    VLogCapture log;
    uitest::VDialogScript dialogs({wxID_OK, wxID_OK});
    const VSimpleException ours(L"Не удалось открыть файл", L"(a.s5f)", L"/src/data_set.cpp", 12);
    ShowException(ours, nullptr);
    // A what() that is not valid UTF-8 still reaches the operator.
    ShowStdException(std::runtime_error("bad \xff\xfe bytes"), nullptr);

    // Stops the test here on a wrong count, because the lines below index both dialogs.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
    EXPECT_EQ(dialogs.shown[0].message, ours.GetText());
    EXPECT_EQ(dialogs.shown[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    EXPECT_EQ(dialogs.shown[1].caption, L"Ошибка");
    // Only the readable parts are compared; how the two invalid bytes are shown is left open.
    EXPECT_EQ(dialogs.shown[1].message.substr(0, 4), L"bad ");
    EXPECT_NE(dialogs.shown[1].message.find(L"bytes"), std::wstring::npos);
    // For the first exception the log gets the full text while the dialog gets the shorter one;
    // for the second both get the same text.
    EXPECT_EQ(log.At(1), (std::vector<std::wstring>{ours.GetFullText(), dialogs.shown[1].message}));
}

TEST(GetScaledWindowSize, BySizeClass)
{
    const wxSize display = wxGetDisplaySize();
    ASSERT_EQ(display, wxSize(1280, 1024)) << "the test's X server screen";
    // The sizes are 0.5, 0.7 and 0.9 of the screen: 1280 * 0.7 = 896 and 1024 * 0.7 = 716.8, about
    // 717. Classes outside 0 to 2, here 3 and -1, fall back to the half-size window.
    struct Case
    {
        int sizeClass;
        wxSize size;
    } cases[] = {{0, {640, 512}}, {1, {896, 717}}, {2, {1152, 922}}, {3, {640, 512}}, {-1, {640, 512}}};
    for (const Case& c : cases)
    {
        const wxSize s = GetScaledWindowSize(c.sizeClass);
        EXPECT_EQ(s.GetWidth(), c.size.GetWidth()) << c.sizeClass;
        // The heights for 0.7 and 0.9 are not whole numbers, so rounding either way is accepted;
        // the widths are exact.
        EXPECT_NEAR(s.GetHeight(), c.size.GetHeight(), 1) << c.sizeClass;
    }
}

TEST(GetDocumentFolder, ByTheSaveMode)
{
    VBuildReportOptions& options = VSingleton<VBuildReportOptions>::Instance();
    // Never created from its file: the singleton's error.
    try
    {
        // Has to run before SetInitialized(true) below, since the error depends on the options
        // still being uninitialized.
        GetDocumentFolder(nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Object class VBuildReportOptions is not initialaized."),
                  std::string::npos)
            << e.what();
    }
    options.SetInitialized(true);

    std::vector<VPathRequest> asked;
    std::wstring answer;
    // The lambda refers to the locals asked and answer, so the previous chooser must be back
    // before this test returns. Changing answer between calls changes what the next question
    // yields.
    const VPathChooser previous = SetPathChooser(
        [&](const VPathRequest& r)
        {
            asked.push_back(r);
            return answer;
        });
    options.SetValue(L"SAVE_FOLDER", L"/srv/отчёты");
    options.SetValue(L"SAVE_MODE", L"В пользовательскую папку");
    EXPECT_EQ(GetDocumentFolder(nullptr), VFolders::Instance().GetReportFolder().GetFullPath());
    options.SetValue(L"SAVE_MODE", L"В произвольную папку");
    EXPECT_EQ(GetDocumentFolder(nullptr), L"/srv/отчёты");
    EXPECT_TRUE(asked.empty());

    options.SetValue(L"SAVE_MODE", L"Спрашивать при сохранении");
    answer = L"/home/op/docs";
    EXPECT_EQ(GetDocumentFolder(nullptr), L"/home/op/docs");
    answer.clear(); // cancelled
    // A cancelled question comes back as an empty path, not as the configured folder or an error.
    EXPECT_EQ(GetDocumentFolder(nullptr), L"");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, VPathRequest::FOLDER);
    EXPECT_EQ(asked[0].message, L"Укажите папку для сохранения документов...");
    // In the asking mode SAVE_FOLDER is only the place where the question starts.
    EXPECT_EQ(asked[0].start, L"/srv/отчёты");
    EXPECT_EQ(asked[0].style, wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER);
    SetPathChooser(previous);
    options.SetInitialized(false);
}

TEST(OpenReportFile, StartsTheProgramWithThePathAsOneArgument)
{
    const fs::path dir = testprofile::MakeTempFolder("open");
    const fs::path out = dir / "args.txt";
    // The space in the program's name makes the quotes around it in the command necessary.
    const fs::path echo = dir / "echo args";
    WriteEchoProgram(echo, out);
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    // Copied into a string, because a later setenv may invalidate the pointer that getenv
    // returned.
    const std::string oldPath = std::getenv("PATH");
    // A shell would split or expand this name at its spaces, quotes, & and $(x). Its unchanged
    // arrival shows that the path is passed as one literal argument.
    const std::string reportNarrow = (dir / "отчёт \"1\" & b; $(x).html").string();
    const std::wstring report = Utf8ToWide(reportNarrow);
    const std::wstring program = L"\"" + Utf8ToWide(echo.string()) + L"\"";
    VLogCapture log(VLogCapture::EveryLevel{});

    // Without %f the report path is not added at all, and of two %f only the first is replaced.
    struct Case
    {
        std::wstring command;
        std::vector<std::string> args;
    } cases[] = {
        {program + L" --open %f", {"--open", reportNarrow}},
        {program + L" --view \"two words\"", {"--view", "two words"}},
        {program + L" %f %f", {reportNarrow, "%f"}},
    };
    for (const Case& c : cases)
    {
        OpenReportFile(c.command, report);
        EXPECT_EQ(EchoedArguments(out), c.args);
    }
    EXPECT_TRUE(log.Holds(L"Выполнение команды: " + program + L" --open " + report, 4));

    // A missing program, or none: the default command with the same file.
    WriteEchoProgram(bin / "xdg-open", out);
    // The folder goes in front of the old PATH so that this xdg-open is found before an installed
    // one.
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    for (const std::wstring& command : {std::wstring(L"/nonexistent/viewer %f"), std::wstring()})
    {
        log = VLogCapture(VLogCapture::EveryLevel{});
        OpenReportFile(command, report);
        EXPECT_EQ(EchoedArguments(out), std::vector<std::string>{reportNarrow});
        std::wstring shown = command;
        // An empty command has no %f; replace() at npos would throw.
        if (!shown.empty())
            shown.replace(shown.find(L"%f"), 2, report);
        EXPECT_TRUE(log.Holds(L"Не удалось выполнить команду \"" + shown +
                                  L"\". Попытка открыть отчетную форму командой по умолчанию...",
                              4));
    }

    // Neither starts: the caller gets the default command in the error.
    setenv("PATH", dir.c_str(), 1);
    try
    {
        OpenReportFile(L"/nonexistent/viewer %f", report);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        const std::string expected =
            "Не удалось выполнить команду по умолчанию. xdg-open " + reportNarrow + " ";
        // Only the beginning is compared, so the text after the command may vary.
        EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
    }
    setenv("PATH", oldPath.c_str(), 1);
    // Every viewer started above must also be waited for after it ends. The count covers the whole
    // process, so children left by other code would show up here too.
    EXPECT_TRUE(uitest::PumpUntil([] { return UnreapedChildren() == 0; }));
    fs::remove_all(dir);
}
